// One JSON object on one line: how a checker hands its verdicts to the
// programs that read them, beside the line a person reads.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace tonmira::testing {

class JsonLine {
 public:
  // Every line starts with its kind, so that a reader picks lines by it.
  explicit JsonLine(const char* kind) { text("kind", kind); }

  JsonLine& text(const char* key, const std::string& value) {
    std::string quoted = "\"";
    for (const char ch : value) {
      const auto u = static_cast<unsigned char>(ch);
      if (ch == '"' || ch == '\\') {
        quoted += '\\';
        quoted += ch;
      } else if (u < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
        quoted += escaped;
      } else {
        quoted += ch;
      }
    }
    return field(key, quoted + "\"");
  }

  // JSON has no NaN or infinity: a figure that could not be had is null.
  JsonLine& number(const char* key, double value) {
    if (!std::isfinite(value)) return field(key, "null");
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.9g", value);
    return field(key, digits);
  }

  JsonLine& integer(const char* key, long long value) { return field(key, std::to_string(value)); }

  std::string str() const { return body_ + "}"; }

 private:
  JsonLine& field(const char* key, const std::string& json) {
    if (body_.size() > 1) body_ += ',';
    body_ += '"';
    body_ += key;
    body_ += "\":";
    body_ += json;
    return *this;
  }

  std::string body_ = "{";
};

}  // namespace tonmira::testing
