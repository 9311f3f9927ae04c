// Checks a fake device's F32 file against the tone generator, frame for
// frame, for a whole series of bursts: silence, then each burst exactly as
// the generator gives it, a cut burst followed by exactly LEAD_FRAMES of
// silence and the fresh start of the next, silence between groups and after
// the last. A restart drops what the device had not yet played, so a burst
// is cut where the device was, and the stream's lead of silence follows; in
// a drag a lead may be cut in turn, which only lengthens the silence, and a
// burst may be cut within its first few frames.
//   exact_check FILE CHANNELS RATE SKIP_FRAMES LEAD_FRAMES BURST...
// BURST is F:D, F:D:cut or F:drag (see burst_plan.h). Prints one line per
// burst found; exit 0 when every frame matches.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "burst_plan.h"
#include "support/burst_core.h"
#include "support/raw_samples.h"

using namespace tonmira::tone;

namespace {

constexpr int MAX_DB = 120;
// Frames that tell two levels of a burst apart: the fade-in starts near
// -160 dB, but every level still gives distinct floats there.
constexpr std::size_t PROBE_FRAMES = 64;

struct Run {
  std::size_t frames = 0;  // frames that matched the generator
  bool whole = false;      // all N frames of the burst matched
};

class Recording {
 public:
  Recording(std::vector<float> mono, std::uint32_t rate)
      : samples_(std::move(mono)), generator_(rate) {}

  std::size_t frames() const { return samples_.size(); }
  float at(std::size_t f) const { return samples_[f]; }

  // Compares the file from `start` with a fresh burst; `limit` frames at most.
  Run run(std::size_t start, int hz, int db, std::size_t limit) const {
    Run r;
    r.frames = generator_.run(hz, db, limit, [&](std::uint64_t i, float v) {
      return start + i < frames() && at(start + i) == v;
    });
    r.whole = r.frames == generator_.length();
    return r;
  }

  bool starts_like(std::size_t start, int hz, int db) const {
    const Run r = run(start, hz, db, PROBE_FRAMES);
    return r.frames == PROBE_FRAMES || r.whole;
  }

  // A burst that a restart cut within its first PROBE_FRAMES: its frames
  // equal the generator up to the next lead's silence. The first frame is
  // 0.0 at every level and the second tells the level, so two must match.
  bool cut_early_like(std::size_t start, int hz, int db) const {
    const Run r = run(start, hz, db, PROBE_FRAMES);
    return r.frames >= 2 && r.frames < PROBE_FRAMES && start + r.frames < frames() &&
           at(start + r.frames) == 0.0f;
  }

  std::uint32_t rate() const { return generator_.rate(); }

 private:
  std::vector<float> samples_;
  // One record for every run: a restart sets every burst field afresh.
  mutable tonmira::testing::GeneratorBurst generator_;
};

double seconds(const Recording& rec, std::size_t frame) {
  return static_cast<double>(frame) / rec.rate();
}

int fail(const std::string& what, std::size_t frame, const Recording& rec) {
  std::printf("FAIL: %s (frame %zu, %.4f s)\n", what.c_str(), frame, seconds(rec, frame));
  return 1;
}

void report(int count, const std::string& what, std::size_t start, const Recording& rec,
            const std::string& how) {
  std::printf("burst %d: %s at frame %zu (%.4f s), %s\n", count, what.c_str(), start,
              seconds(rec, start), how.c_str());
}

std::string level(int hz, int db) {
  return std::to_string(hz) + " Hz -" + std::to_string(db) + " dB";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: exact_check FILE CHANNELS RATE SKIP_FRAMES BUFFER_FRAMES BURST...\n");
    return 2;
  }
  const auto channels = static_cast<unsigned>(std::atoi(argv[2]));
  const auto rate = static_cast<std::uint32_t>(std::atol(argv[3]));
  const std::size_t skip = std::strtoull(argv[4], nullptr, 10);
  const std::size_t lead = std::strtoull(argv[5], nullptr, 10);
  const auto plan = e2e::parse_plan(argc - 6, argv + 6);
  if (!plan || channels == 0 || rate == 0 || lead == 0) return 2;

  auto samples = tonmira::testing::read_raw_samples<float>(argv[1]);
  if (!samples) {
    std::printf("FAIL: cannot read %s\n", argv[1]);
    return 1;
  }
  const Recording rec(tonmira::testing::first_channel(*samples, channels), rate);
  if (const auto f = tonmira::testing::first_differing_frame(*samples, channels))
    return fail("the channels of a frame differ", *f, rec);

  const std::uint64_t n = burst_length(rate);
  const std::string whole = "all " + std::to_string(n) + " frames equal the generator";
  std::size_t pos = skip;
  int count = 0;
  // After a cut: the lead of silence, then the next burst's first frame,
  // which is 0.0 too (phase 0). Returns where that burst starts. In a drag
  // the next restart may come while the device still plays the lead, which
  // it then cuts as it cuts a burst: more silence, never less.
  auto after_lead = [&](std::size_t cut, bool leads_may_be_cut) -> std::optional<std::size_t> {
    std::size_t f = cut;
    while (f < rec.frames() && rec.at(f) == 0.0f) ++f;
    const std::size_t silent = f - cut;
    if (silent != lead + 1 && !(leads_may_be_cut && silent > lead + 1)) return std::nullopt;
    if (silent > lead + 1) std::printf("  and %zu frames of a lead that a restart cut\n", silent - lead - 1);
    return f - 1;
  };

  for (const auto& group : *plan) {
    // A group starts after silence; its first frame is 0.0 like the
    // silence before it, since a burst starts at phase 0.
    std::size_t nz = pos;
    while (nz < rec.frames() && rec.at(nz) == 0.0f) ++nz;
    if (nz == rec.frames())
      return fail("no sound where " + e2e::describe(group[0]) + " was due", pos, rec);
    if (nz == pos) return fail("sound without silence before it", pos, rec);
    std::size_t start = nz - 1;

    for (std::size_t i = 0; i < group.size(); ++i) {
      const e2e::Expected& e = group[i];
      if (e.kind == e2e::Kind::drag) {
        // Bursts of levels the test did not see, each cut, until one runs
        // whole: that one closes the group and must be the next entry. It
        // is tried first, since a drag may pass its level on the way.
        const e2e::Expected& last = group[i + 1];
        for (;;) {
          int hz = last.hz;
          int db = last.db;
          if (!rec.starts_like(start, hz, db)) {
            hz = e.hz;
            db = 0;
            while (db <= MAX_DB && !rec.starts_like(start, hz, db)) ++db;
          }
          // A fast drag may restart while the device has played only the
          // burst's first few frames.
          if (db > MAX_DB) {
            db = 0;
            while (db <= MAX_DB && !rec.cut_early_like(start, hz, db)) ++db;
          }
          if (db > MAX_DB)
            return fail("no burst of the generator on " + std::to_string(e.hz) + " Hz starts here",
                        start, rec);
          const Run r = rec.run(start, hz, db, n);
          ++count;
          if (r.whole) {
            if (hz != last.hz || db != last.db) {
              return fail("the drag ended in a whole burst of " + level(hz, db) + ", not " +
                              e2e::describe(last),
                          start, rec);
            }
            report(count, e2e::describe(last), start, rec, whole);
            start += n;
            break;
          }
          report(count, level(hz, db) + " (drag)", start, rec,
                 "cut after " + std::to_string(r.frames) + " frames");
          const auto next = after_lead(start + r.frames, true);
          if (!next) return fail("no lead of " + std::to_string(lead) + " silent frames after a cut", start + r.frames, rec);
          start = *next;
        }
        ++i;  // the closing entry was checked with the drag
        continue;
      }

      const Run r = rec.run(start, e.hz, e.db, n);
      ++count;
      if (e.kind == e2e::Kind::cut) {
        if (r.whole) return fail(e2e::describe(e) + " ran whole, it was to be cut", start, rec);
        if (r.frames < 2) return fail(e2e::describe(e) + " does not start here", start, rec);
        // The fresh burst follows the lead, from its own first sample.
        report(count, e2e::describe(e), start, rec,
               std::to_string(r.frames) + " frames equal the generator, then cut");
        const auto next = after_lead(start + r.frames, false);
        if (!next) return fail("no lead of " + std::to_string(lead) + " silent frames after a cut", start + r.frames, rec);
        start = *next;
        continue;
      }
      if (!r.whole) {
        return fail("frame " + std::to_string(r.frames) + " of " + e2e::describe(e) +
                        " differs from the generator",
                    start + r.frames, rec);
      }
      report(count, e2e::describe(e), start, rec, whole);
      start += n;
    }
    pos = start;
  }
  for (std::size_t f = pos; f < rec.frames(); ++f) {
    if (rec.at(f) != 0.0f) return fail("sound after the last burst", f, rec);
  }
  std::printf("OK: %d bursts, %zu silent frames after the last\n", count, rec.frames() - pos);
  return 0;
}
