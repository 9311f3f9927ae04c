// The bursts a test expects, in the order it caused them, as given on the
// command lines of the sink and frame checkers:
//   F:D      a whole 3-second burst of F Hz at D dB
//   F:D:cut  a burst of F Hz at D dB that the next one cuts short
//   F:drag   one or more bursts of F Hz at levels the test did not see (a
//            drag passes through them), each cut by the next; the last one
//            of them is cut by the burst that follows the token
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

enum class Kind { whole, cut, drag };

struct Expected {
  int hz = 0;
  int db = 0;  // unused for Kind::drag
  Kind kind = Kind::whole;
};

inline std::optional<Expected> parse_expected(const std::string& text) {
  Expected e;
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  e.hz = std::atoi(text.substr(0, colon).c_str());
  std::string rest = text.substr(colon + 1);
  if (rest == "drag") {
    e.kind = Kind::drag;
  } else {
    const auto second = rest.find(':');
    if (second != std::string::npos) {
      if (rest.substr(second + 1) != "cut") return std::nullopt;
      e.kind = Kind::cut;
      rest = rest.substr(0, second);
    }
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    e.db = std::atoi(rest.c_str());
  }
  if (e.hz <= 0) return std::nullopt;
  return e;
}

// Groups of bursts that sound without silence between them: any number of
// cut or drag entries, closed by one whole burst.
inline std::optional<std::vector<std::vector<Expected>>> parse_plan(int argc, char** argv) {
  std::vector<std::vector<Expected>> groups(1);
  for (int i = 0; i < argc; ++i) {
    const auto e = parse_expected(argv[i]);
    if (!e) {
      std::fprintf(stderr, "bad burst '%s' (F:D, F:D:cut or F:drag)\n", argv[i]);
      return std::nullopt;
    }
    if (!groups.back().empty() && groups.back().back().kind == Kind::drag &&
        e->kind != Kind::whole) {
      std::fprintf(stderr, "a drag must be followed by a whole burst\n");
      return std::nullopt;
    }
    groups.back().push_back(*e);
    if (e->kind == Kind::whole) groups.emplace_back();
  }
  if (!groups.back().empty()) {
    std::fprintf(stderr, "the last burst must be a whole one\n");
    return std::nullopt;
  }
  groups.pop_back();
  return groups;
}

// Whether a burst of the plan is cut, so that a lead of silence follows it.
inline bool has_cuts(const std::vector<std::vector<Expected>>& plan) {
  for (const auto& group : plan)
    if (group.size() > 1) return true;
  return false;
}

inline std::string describe(const Expected& e) {
  if (e.kind == Kind::drag) return std::to_string(e.hz) + " Hz (drag)";
  return std::to_string(e.hz) + " Hz -" + std::to_string(e.db) + " dB" +
         (e.kind == Kind::cut ? " (cut)" : "");
}

}  // namespace e2e
