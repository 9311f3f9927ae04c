// Checks a device's file of interleaved samples against the tone generator,
// frame for frame, for a whole series of bursts: silence, then each burst
// exactly as the generator gives it in the file's sample type, a cut burst
// followed by exactly `lead` frames of silence and the fresh start of the
// next, silence between groups and after the last. A restart drops what the
// device had not yet played, so a burst is cut where the device was, and the
// stream's lead of silence follows; in a drag a lead may be cut in turn,
// which only lengthens the silence, and a burst may be cut within its first
// few frames. Every channel must carry the same samples. The frame_check
// program runs it on a file for the scripts; tests call it in-process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/sample_types.h"
#include "e2e/burst_plan.h"
#include "support/burst_core.h"
#include "support/raw_samples.h"

namespace tonmira::testing {

using e2e::Expected;
using BurstPlan = std::vector<std::vector<Expected>>;

// 0 when every frame matches, 1 when one does not, 2 for a format that no
// stream runs in; and one line per burst found, or what failed.
struct FrameCheck {
  int status = 2;
  std::string report;
};

namespace frame_check_detail {

using tonmira::audio::from_float;

inline constexpr int MAX_DB = 120;
// Frames past a burst's leading silence that tell two levels of it apart:
// the fade-in starts near -160 dB, but every level still gives distinct
// floats there.
inline constexpr std::size_t PROBE_FRAMES = 63;

struct Run {
  std::size_t frames = 0;  // frames that matched the generator
  bool whole = false;      // all N frames of the burst matched
};

template <class T>
class Recording {
 public:
  Recording(std::vector<T> mono, std::uint32_t rate) : samples_(std::move(mono)), generator_(rate) {}

  std::size_t frames() const { return samples_.size(); }
  bool silent(std::size_t f) const { return samples_[f] == SILENCE; }
  // The first frame from `f` on that is not silent; frames() if none is.
  std::size_t sound_from(std::size_t f) const {
    while (f < frames() && silent(f)) ++f;
    return f;
  }

  // Compares the file from `start` with a fresh burst; `limit` frames at most.
  Run run(std::size_t start, int hz, int db, std::size_t limit) const {
    Run r;
    r.frames = generator_.run(hz, db, limit, [&](std::uint64_t i, float v) {
      return start + i < frames() && samples_[start + i] == from_float<T>(v);
    });
    r.whole = r.frames == generator_.length();
    return r;
  }

  // The frames a fresh burst begins with that the sample type gives as
  // silence: the first, at phase 0, and in the integer types those where
  // the fade-in still rounds to nothing. At least 1.
  std::size_t leading_silence(int hz, int db) const {
    const auto key = std::make_pair(hz, db);
    const auto known = leading_.find(key);
    if (known != leading_.end()) return known->second;
    const std::size_t n = generator_.run(hz, db, generator_.length(), [](std::uint64_t, float v) {
      return from_float<T>(v) == SILENCE;
    });
    return leading_[key] = n;
  }

  bool starts_like(std::size_t start, int hz, int db) const {
    const std::size_t probe = leading_silence(hz, db) + PROBE_FRAMES;
    const Run r = run(start, hz, db, probe);
    return r.frames == probe || r.whole;
  }

  // A burst that a restart cut within its first probe: its frames equal the
  // generator up to the next lead's silence. The first sound tells the
  // level, so it must match.
  bool cut_early_like(std::size_t start, int hz, int db) const {
    const std::size_t k = leading_silence(hz, db);
    const Run r = run(start, hz, db, k + PROBE_FRAMES);
    return r.frames > k && r.frames < k + PROBE_FRAMES && start + r.frames < frames() &&
           silent(start + r.frames);
  }

  std::uint32_t rate() const { return generator_.rate(); }

 private:
  static constexpr T SILENCE = tonmira::audio::SILENCE<T>;
  std::vector<T> samples_;
  // One record for every run: a restart sets every burst field afresh.
  mutable tonmira::testing::GeneratorBurst generator_;
  mutable std::map<std::pair<int, int>, std::size_t> leading_;
};

// Where the next burst may start: silence from `floor` (exactly there when
// `exact`) up to `sound`, its first sound, less its own leading silence.
// After a cut, `floor` is where the lead ends.
struct Gap {
  std::size_t floor = 0;
  std::size_t sound = 0;
  bool exact = false;
  bool after_lead = false;
};

template <class T>
std::optional<std::size_t> place(const Recording<T>& rec, const Gap& gap, int hz, int db) {
  const std::size_t k = rec.leading_silence(hz, db);
  if (gap.sound < gap.floor + k) return std::nullopt;
  const std::size_t start = gap.sound - k;
  if (gap.exact && start != gap.floor) return std::nullopt;
  return start;
}

template <class T>
class Checker {
 public:
  Checker(const Recording<T>& rec, std::size_t lead) : rec_(rec), lead_(lead) {}
  const std::string& report() const { return report_; }

  int check(const std::vector<std::vector<e2e::Expected>>& plan, std::size_t skip) {
    const std::uint64_t n = tonmira::tone::burst_length(rec_.rate());
    std::size_t pos = skip;
    for (const auto& group : plan) {
      // A group starts after silence; its first frame is silent like the
      // silence before it, since a burst starts at phase 0.
      Gap gap{pos, rec_.sound_from(pos), false, false};
      if (gap.sound == rec_.frames())
        return fail("no sound where " + e2e::describe(group[0]) + " was due", pos);
      if (gap.sound == pos) return fail("sound without silence before it", pos);

      for (std::size_t i = 0; i < group.size(); ++i) {
        const e2e::Expected& e = group[i];
        if (e.kind == e2e::Kind::drag) {
          const auto end = drag(gap, e.hz, group[i + 1]);
          if (!end) return 1;
          pos = *end;
          ++i;  // the closing entry was checked with the drag
          continue;
        }
        const auto start = place(rec_, gap, e.hz, e.db);
        if (!start) {
          if (gap.exact) return no_lead(gap.floor - lead_);
          return fail(e2e::describe(e) + " does not start here", gap.sound);
        }
        const Run r = rec_.run(*start, e.hz, e.db, n);
        ++count_;
        if (e.kind == e2e::Kind::cut) {
          if (r.whole) return fail(e2e::describe(e) + " ran whole, it was to be cut", *start);
          if (r.frames <= rec_.leading_silence(e.hz, e.db))
            return fail(e2e::describe(e) + " does not start here", *start);
          // The fresh burst follows the lead, from its own first sample.
          report(e2e::describe(e), *start,
                 std::to_string(r.frames) + " frames equal the generator, then cut");
          const auto next = after_cut(*start + r.frames, false);
          if (!next) return 1;
          gap = *next;
          continue;
        }
        if (!r.whole) {
          if (*start + r.frames == rec_.frames())
            return fail(e2e::describe(e) + " runs past the end of the file", *start);
          return fail("frame " + std::to_string(r.frames) + " of " + e2e::describe(e) +
                          " differs from the generator",
                      *start + r.frames);
        }
        report(e2e::describe(e), *start, whole(n));
        pos = *start + n;
      }
    }
    for (std::size_t f = pos; f < rec_.frames(); ++f) {
      if (!rec_.silent(f)) return fail("sound after the last burst", f);
    }
    say("OK: %d bursts, %zu silent frames after the last\n", count_, rec_.frames() - pos);
    return 0;
  }

 private:
  // Bursts of levels the test did not see, each cut, until one runs whole:
  // that one closes the group and must be `last`. It is tried first, since a
  // drag may pass its level on the way. Where the group ends; none on a
  // failure, which it has reported.
  std::optional<std::size_t> drag(Gap gap, int drag_hz, const e2e::Expected& last) {
    const std::uint64_t n = tonmira::tone::burst_length(rec_.rate());
    for (;;) {
      int hz = last.hz;
      int db = last.db;
      auto start = place(rec_, gap, hz, db);
      if (!start || !rec_.starts_like(*start, hz, db)) {
        hz = drag_hz;
        start = find_level(gap, hz, db, &Recording<T>::starts_like);
      }
      // A fast drag may restart while the device has played only the
      // burst's first few frames.
      if (!start) start = find_level(gap, hz, db, &Recording<T>::cut_early_like);
      if (!start) {
        fail("no burst of the generator on " + std::to_string(drag_hz) + " Hz starts here",
             gap.sound);
        return std::nullopt;
      }
      if (gap.after_lead && *start > gap.floor)
        say("  and %zu frames of a lead that a restart cut\n", *start - gap.floor);
      const Run r = rec_.run(*start, hz, db, n);
      ++count_;
      if (r.whole) {
        if (hz != last.hz || db != last.db) {
          fail("the drag ended in a whole burst of " + level(hz, db) + ", not " +
                   e2e::describe(last),
               *start);
          return std::nullopt;
        }
        report(e2e::describe(last), *start, whole(n));
        return *start + n;
      }
      report(level(hz, db) + " (drag)", *start, "cut after " + std::to_string(r.frames) + " frames");
      const auto next = after_cut(*start + r.frames, true);
      if (!next) return std::nullopt;
      gap = *next;
    }
  }

  // The level on `hz` whose burst is found by `test` where the gap lets it
  // start; sets `db` to it.
  std::optional<std::size_t> find_level(const Gap& gap, int hz, int& db,
                                        bool (Recording<T>::*test)(std::size_t, int, int) const) {
    for (db = 0; db <= MAX_DB; ++db) {
      const auto start = place(rec_, gap, hz, db);
      if (start && (rec_.*test)(*start, hz, db)) return start;
    }
    return std::nullopt;
  }

  // After a cut: the lead of silence, then the next burst's leading
  // silence. In a drag the next restart may come while the device still
  // plays the lead, which it then cuts as it cuts a burst: more silence,
  // never less.
  std::optional<Gap> after_cut(std::size_t cut, bool leads_may_be_cut) {
    const Gap gap{cut + lead_, rec_.sound_from(cut), !leads_may_be_cut, true};
    // Every burst's first frame is silent, so the lead and one more.
    if (gap.sound == rec_.frames() || gap.sound < gap.floor + 1) {
      no_lead(cut);
      return std::nullopt;
    }
    return gap;
  }

  int no_lead(std::size_t cut) {
    return fail("no lead of " + std::to_string(lead_) + " silent frames after a cut", cut);
  }

  int fail(const std::string& what, std::size_t frame) {
    say("FAIL: %s (frame %zu, %.4f s)\n", what.c_str(), frame, seconds(frame));
    return 1;
  }

  void report(const std::string& what, std::size_t start, const std::string& how) {
    say("burst %d: %s at frame %zu (%.4f s), %s\n", count_, what.c_str(), start,
                seconds(start), how.c_str());
  }

  static std::string whole(std::uint64_t n) {
    return "all " + std::to_string(n) + " frames equal the generator";
  }

  static std::string level(int hz, int db) {
    return std::to_string(hz) + " Hz -" + std::to_string(db) + " dB";
  }

  double seconds(std::size_t frame) const { return static_cast<double>(frame) / rec_.rate(); }

  // Appends one printf-formatted line to the report.
  template <class... Args>
  void say(const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return;
    std::string line(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(line.data(), line.size(), format, args...);
    line.pop_back();
    report_ += line;
  }

  const Recording<T>& rec_;
  std::size_t lead_;
  int count_ = 0;
  std::string report_;
};


}  // namespace frame_check_detail

// The file at `path`, of FORMAT's samples (F32, I16, U16) in `channels`
// channels at `rate`, checked from frame `skip` on against `plan`; `lead`
// may be 0 when no burst is cut.
[[nodiscard]] inline FrameCheck check_frames(const std::string& path, std::string_view format,
                                             unsigned channels, std::uint32_t rate,
                                             std::size_t skip, std::size_t lead,
                                             const BurstPlan& plan) {
  using namespace frame_check_detail;
  FrameCheck result;
  tonmira::audio::with_sample_type_named(format, [&](auto entry) {
    using T = typename decltype(entry)::type;
    const auto samples = read_raw_samples<T>(path);
    result.status = 1;
    if (!samples) {
      result.report = "FAIL: cannot read " + path + "\n";
      return;
    }
    if (const auto f = first_differing_frame(*samples, channels)) {
      char line[96];
      std::snprintf(line, sizeof line, "FAIL: the channels of a frame differ (frame %zu, %.4f s)\n",
                    *f, static_cast<double>(*f) / rate);
      result.report = line;
      return;
    }
    const Recording<T> rec(first_channel(*samples, channels), rate);
    Checker<T> checker(rec, lead);
    result.status = checker.check(plan, skip);
    result.report = checker.report();
  });
  return result;
}

}  // namespace tonmira::testing
