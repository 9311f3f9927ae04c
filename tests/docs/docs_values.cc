// The values that this build owns and the docs may quote, one JSON line
// each: the owner's name as the docs write it, the value, the unit a quote
// gives it in and the word of a sentence that quotes it. The docs checker
// takes them from here rather than keeping numbers of its own.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "build_settings.h"
#include "tone/output_config.h"
#include "tone/tone_state.h"

namespace {

// The names and words are plain ASCII literals, so nothing needs escaping.
template <class Values>
void print(const char* name, const Values& values, const char* unit, const char* subject) {
  std::string list;
  for (const auto v : values) {
    if (!list.empty()) list += ',';
    list += std::to_string(v);
  }
  std::printf(R"({"kind":"value","name":"%s","unit":"%s","subject":"%s","values":[%s]})" "\n",
              name, unit, subject, list.c_str());
}

}  // namespace

int main() {
  using namespace tonmira;
  print("TONMIRA_BUFFER_MS", std::initializer_list<unsigned>{build::BUFFER_MS}, "ms", "buffer");
  print("TONMIRA_LEAD_MS", std::initializer_list<unsigned>{build::LEAD_MS}, "ms", "lead");
  print("tone::RING_SIZE", std::initializer_list<std::size_t>{tone::RING_SIZE}, "samples", "ring");
  print("PREFERRED_SAMPLE_RATES", tone::PREFERRED_SAMPLE_RATES, "Hz", "rate");
  return 0;
}
