// Checks what a sound server's sink monitor recorded against the bursts a
// test played. The server resamples, so nothing is compared bit for bit;
// each burst is measured instead:
//   - frequency from zero crossings over the sustain;
//   - level from a least-squares sine fit over the sustain (a high tone has
//     few samples per cycle at the sink's rate, and its sample peak reads low);
//   - each fade from the tone's envelope, which must lie on a straight line
//     in dB with the generator's slope; its -60 dB point (re the tone) fixes
//     the burst's start and end, since the first and last samples lie near
//     -160 dB and vanish in the resampler;
//   - the whole waveform against a model of the burst placed by its phase,
//     which shows any gap, jump or left-over of a cut burst;
//   - exact zeros between groups of bursts, none inside a burst; a restart
//     may leave a short silence between the cut burst and the next.
//   sink_check FILE[,FILE2] RATE CHANNELS [--verdicts JSONL] BURST...
// FILE2, a second recorder's recording of the same monitor, fills in what
// the first one lost; only a gap in both is the program's.
// BURST is F:D, F:D:cut or F:drag (see burst_plan.h). Prints one line per
// checked burst with its figures; exit 0 when all hold.
// JSONL gets the same findings appended as JSON lines for programs to read,
// each with its "kind" (burst, gap, restart, drag, groups, recording,
// recorders, recorder_slip, unreadable, channels_differ, unaligned, plan,
// result) and its figures; a line that judges has "verdict": "ok" or "fail",
// and the last line, of kind result, is the whole check's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "burst_plan.h"
#include "support/burst_core.h"
#include "support/json_line.h"
#include "support/raw_samples.h"

namespace {

using tonmira::testing::JsonLine;

// The JSON lines' file; without one, the findings are printed only.
class VerdictFile {
 public:
  explicit VerdictFile(const char* path)
      : file_(path != nullptr ? std::fopen(path, "a") : nullptr, &std::fclose) {}
  bool failed_to_open(const char* path) const { return path != nullptr && !file_; }
  void write(const JsonLine& line) {
    if (file_) std::fprintf(file_.get(), "%s\n", line.str().c_str());
  }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

const char* verdict_of(bool ok) { return ok ? "ok" : "fail"; }

// The generator's own figures.
constexpr double PI = tonmira::tone::TWO_PI / 2;
constexpr double HEADROOM = tonmira::tone::HEADROOM;
constexpr double BURST_S = tonmira::tone::BURST_SECONDS;
constexpr double RAMP_S = tonmira::tone::RAMP_SECONDS;
constexpr double FLOOR_DB = tonmira::tone::FADE_FLOOR_DB;
constexpr double FADE_DB_PER_S = -FLOOR_DB / RAMP_S;
// The -60 dB point (re the tone) of each fade, from the burst's nearer end.
constexpr double MINUS60_S = (FLOOR_DB + 60.0) / -FADE_DB_PER_S;

// What must hold.
constexpr double MAX_FREQUENCY_ERROR = 1e-4;  // relative: 0.01 %
constexpr double MAX_LEVEL_ERROR_DB = 0.05;
constexpr double MAX_SLOPE_ERROR = 0.005;  // relative, of 320 dB/s
constexpr double MAX_LINE_ERROR_DB = 0.2;  // envelope off its straight line
constexpr double MAX_RESIDUAL_DB = -50.0;  // waveform off the model, re the tone
// Zeros that separate two groups of bursts; shorter runs inside a group are gaps.
constexpr double SILENCE_S = 0.3;
// The longest silence a restart may leave between a cut burst and the next:
// the stream's lead (TONMIRA_LEAD_MS), a graph cycle that came while the
// queue was being refilled, or a server slow to start a stream anew during
// a fast drag. The new burst starts at FLOOR_DB, so none of it is heard.
constexpr double MAX_RESTART_GAP_S = 0.250;
// Resampler smear at the ends of a group, where exact zeros may appear.
constexpr double EDGE_S = 0.002;
// Envelope points kept for a fade's line, in dB re the tone.
constexpr double LINE_LOW_DB = -100.0;
constexpr double LINE_HIGH_DB = -6.0;

struct Segment {
  std::size_t first = 0;  // first nonzero frame
  std::size_t last = 0;   // last nonzero frame
};

struct Fade {
  double slope = 0.0;       // dB/s
  double line_error = 0.0;  // dB, largest
  double minus60 = 0.0;     // s
};

struct Figures {
  double start = 0.0;           // s, where the burst's phase is 0
  double envelope_start = 0.0;  // s, where its fades put the start
  double frequency = 0.0;
  double amplitude = 0.0;
  Fade in;
  std::optional<Fade> out;
  double residual_db = 0.0;
};

class Signal {
 public:
  Signal(std::vector<float> x, double rate) : x_(std::move(x)), rate_(rate) {}

  std::size_t size() const { return x_.size(); }
  double rate() const { return rate_; }
  float operator[](std::size_t i) const { return x_[i]; }
  double time(std::size_t i) const { return static_cast<double>(i) / rate_; }
  std::size_t index(double t) const {
    const double i = std::round(t * rate_);
    if (i <= 0) return 0;
    return std::min(static_cast<std::size_t>(i), x_.size());
  }

  // Upward zero crossings in [a, b), interpolated: cycles per second.
  double zero_crossing_frequency(double a, double b) const {
    double first = -1.0;
    double last = -1.0;
    long cycles = -1;
    for (std::size_t i = std::max<std::size_t>(index(a), 1); i < index(b); ++i) {
      if (x_[i - 1] < 0.0f && x_[i] >= 0.0f) {
        const double frac = x_[i - 1] / (static_cast<double>(x_[i - 1]) - x_[i]);
        const double t = (static_cast<double>(i - 1) + frac) / rate_;
        if (first < 0) first = t;
        last = t;
        ++cycles;
      }
    }
    return cycles > 0 ? static_cast<double>(cycles) / (last - first) : 0.0;
  }

  // Least-squares s*sin(w(t-centre)) + c*cos(w(t-centre)) over [from, to).
  void sine_fit(double hz, double from, double to, double centre, double& s, double& c) const {
    const double w = 2 * PI * hz;
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (std::size_t i = index(from); i < index(to); ++i) {
      const double ph = w * (time(i) - centre);
      const double si = std::sin(ph), co = std::cos(ph);
      ss += si * si;
      cc += co * co;
      sc += si * co;
      xs += x_[i] * si;
      xc += x_[i] * co;
    }
    const double det = ss * cc - sc * sc;
    s = (xs * cc - xc * sc) / det;
    c = (xc * ss - xs * sc) / det;
  }

  // Amplitude of the tone around t: a Hann-weighted complex demodulation
  // over `len` frames, which passes the tone and rejects its image at 2f.
  double envelope(double hz, double t, std::size_t len) const {
    const double w = 2 * PI * hz;
    const std::size_t centre = index(t);
    if (centre < len / 2 || centre + len / 2 >= x_.size()) return 0.0;
    double re = 0, im = 0, wsum = 0;
    for (std::size_t k = 0; k < len; ++k) {
      const std::size_t i = centre - len / 2 + k;
      const double hann =
          0.5 - 0.5 * std::cos(2 * PI * (static_cast<double>(k) + 0.5) / static_cast<double>(len));
      const double ph = w * time(i);
      re += hann * x_[i] * std::cos(ph);
      im += hann * x_[i] * std::sin(ph);
      wsum += hann;
    }
    return 2.0 * std::hypot(re, im) / wsum;
  }

 private:
  std::vector<float> x_;
  double rate_;
};

// The generator's envelope at `tau` seconds into a burst of `length` seconds.
double model_gain(double tau, double length) {
  if (tau < 0 || tau >= BURST_S || tau >= length) return 0.0;
  const double edge = std::min(tau, BURST_S - tau);
  const double db = std::min(0.0, edge * FADE_DB_PER_S + FLOOR_DB);
  return std::pow(10.0, db / 20.0);
}

// Frames of the envelope window: at least two periods and 4 ms, a whole
// number of periods.
std::size_t envelope_len(double hz, double rate) {
  const double periods = std::max(2.0, std::ceil(0.004 * hz));
  return static_cast<std::size_t>(std::round(periods * rate / hz));
}

// The Hann window's gain on an exponential envelope of `slope` dB/s, which
// lifts a fade's reading; taken off before the line is fitted.
double hann_bias_db(double slope, std::size_t len, double rate) {
  const double k = slope * std::log(10.0) / 20.0;
  double num = 0, den = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const double hann =
        0.5 - 0.5 * std::cos(2 * PI * (static_cast<double>(i) + 0.5) / static_cast<double>(len));
    num += hann * std::exp(k * (static_cast<double>(i) - static_cast<double>(len) / 2.0) / rate);
    den += hann;
  }
  return 20.0 * std::log10(num / den);
}

// A fade between `from` and `to` seconds, its envelope in dB re `amplitude`.
std::optional<Fade> measure_fade(const Signal& x, double hz, double amplitude, double from,
                                 double to, double sign) {
  const std::size_t len = envelope_len(hz, x.rate());
  const double bias = hann_bias_db(sign * FADE_DB_PER_S, len, x.rate());
  std::vector<double> ts, ls;
  for (double t = from; t < to; t += 0.001) {
    const double env = x.envelope(hz, t, len);
    if (env <= 0) continue;
    const double db = 20.0 * std::log10(env / amplitude) - bias;
    if (db >= LINE_LOW_DB && db <= LINE_HIGH_DB) {
      ts.push_back(t);
      ls.push_back(db);
    }
  }
  if (ts.size() < 50) return std::nullopt;
  const double n = static_cast<double>(ts.size());
  double st = 0, sl = 0, stt = 0, stl = 0;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    st += ts[i];
    sl += ls[i];
    stt += ts[i] * ts[i];
    stl += ts[i] * ls[i];
  }
  Fade f;
  f.slope = (n * stl - st * sl) / (n * stt - st * st);
  const double icept = (sl - f.slope * st) / n;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    f.line_error = std::max(f.line_error, std::fabs(ls[i] - (icept + f.slope * ts[i])));
  }
  f.minus60 = (-60.0 - icept) / f.slope;
  return f;
}

// Largest distance of the recording from the model burst over [from, to),
// in dB re the tone.
double residual_db(const Signal& x, double hz, double amplitude, double start, double length,
                   double from, double to) {
  const double w = 2 * PI * hz;
  double worst = 0;
  for (std::size_t i = x.index(from); i < x.index(to); ++i) {
    const double tau = x.time(i) - start;
    const double m = amplitude * model_gain(tau, length) * std::sin(w * tau);
    worst = std::max(worst, std::fabs(x[i] - m));
  }
  return 20.0 * std::log10(std::max(worst, 1e-30) / amplitude);
}

struct Verdict {
  bool ok = true;
  std::string why;
  void require(bool holds, const std::string& what) {
    if (!holds && ok) {
      ok = false;
      why = what;
    }
  }
};

// One burst whose start lies near `guess` and which sounds for
// `length` seconds (BURST_S unless the next burst cuts it).
std::optional<Figures> measure(const Signal& x, double guess, double length, std::string& why) {
  Figures f;
  const double from = guess + RAMP_S + 0.02;
  const double to = guess + std::min(BURST_S - RAMP_S, length) - 0.02;
  if (to - from < 0.2) {
    why = "too little sustain to measure";
    return std::nullopt;
  }
  f.frequency = x.zero_crossing_frequency(from, to);
  const double centre = (from + to) / 2;
  double s = 0, c = 0;
  x.sine_fit(f.frequency, from, to, centre, s, c);
  f.amplitude = std::hypot(s, c);

  const auto in = measure_fade(x, f.frequency, f.amplitude, guess + 0.02, guess + RAMP_S - 0.02, 1);
  if (!in) {
    why = "no fade-in found";
    return std::nullopt;
  }
  f.in = *in;
  double start = f.in.minus60 - MINUS60_S;
  if (length >= BURST_S) {
    f.out = measure_fade(x, f.frequency, f.amplitude, guess + BURST_S - RAMP_S + 0.02,
                         guess + BURST_S - 0.02, -1);
    if (!f.out) {
      why = "no fade-out found";
      return std::nullopt;
    }
    start = (start + f.out->minus60 - (BURST_S - MINUS60_S)) / 2;
  }
  f.envelope_start = start;

  // The fit gives the phase at the centre; the burst starts at phase 0, one
  // whole period from the next candidate. The envelope says which.
  const double w = 2 * PI * f.frequency;
  const double period = 1.0 / f.frequency;
  const double phase_zero = centre - std::atan2(c, s) / w;
  const double k = std::round((start - phase_zero) / period);
  const double end = guess + std::min(length, BURST_S);
  double best = 1e9;
  for (double dk = -1; dk <= 1; ++dk) {
    const double t0 = phase_zero + (k + dk) * period;
    const double r =
        residual_db(x, f.frequency, f.amplitude, t0, length, t0 + EDGE_S, end - EDGE_S);
    if (r < best) {
      best = r;
      f.start = t0;
    }
  }
  f.residual_db = best;
  return f;
}

JsonLine burst_line(int n, const e2e::Expected& e) {
  JsonLine line("burst");
  line.integer("n", n).integer("hz", e.hz).integer("db", e.db);
  line.text("plan", e.kind == e2e::Kind::cut ? "cut" : "whole");
  return line;
}

// A burst that could not be measured.
void report_unmeasured(VerdictFile& json, int n, const e2e::Expected& e, const std::string& why) {
  std::printf("burst %d: %s: FAIL: %s\n", n, e2e::describe(e).c_str(), why.c_str());
  json.write(burst_line(n, e).text("verdict", "fail").text("why", why));
}

// A measured burst, with how long it sounded when the next one cut it.
void report(VerdictFile& json, int n, const e2e::Expected& e, const Figures& f, const Verdict& v,
            std::optional<double> cut_after) {
  const double ferr = (f.frequency - e.hz) / e.hz * 100.0;
  const double level = 20.0 * std::log10(f.amplitude / HEADROOM);
  JsonLine line = burst_line(n, e);
  line.text("verdict", verdict_of(v.ok));
  if (!v.ok) line.text("why", v.why);
  line.number("start_s", f.start)
      .number("frequency_hz", f.frequency)
      .number("frequency_error_pct", ferr)
      .number("level_db", level)
      .number("level_error_db", level + e.db)
      .number("fade_in_db_per_s", f.in.slope)
      .number("fade_in_line_db", f.in.line_error);
  std::printf(
      "burst %d: %s at %.4f s: %.4f Hz (%+.5f %%), %.3f dB (%+.4f dB), fade in %+.2f dB/s "
      "(line within %.3f dB)",
      n, e2e::describe(e).c_str(), f.start, f.frequency, ferr, level, level + e.db, f.in.slope,
      f.in.line_error);
  if (f.out) {
    const double spacing = f.out->minus60 - f.in.minus60;
    const double duration_error_ms = (spacing - (BURST_S - 2 * MINUS60_S)) * 1000.0;
    std::printf(
        ", fade out %+.2f dB/s (line within %.3f dB), -60 dB points %.5f s apart (%+.3f ms)",
        f.out->slope, f.out->line_error, spacing, duration_error_ms);
    line.number("fade_out_db_per_s", f.out->slope)
        .number("fade_out_line_db", f.out->line_error)
        .number("duration_error_ms", duration_error_ms);
  }
  const double phase_offset_us = (f.start - f.envelope_start) * 1e6;
  std::printf(", phase 0 %+.1f us from the fades' start, waveform within %.1f dB: %s%s\n",
              phase_offset_us, f.residual_db, v.ok ? "OK" : "FAIL: ", v.ok ? "" : v.why.c_str());
  line.number("phase_offset_us", phase_offset_us).number("residual_db", f.residual_db);
  if (cut_after) {
    std::printf("  cut %.4f s after its start\n", *cut_after);
    line.number("cut_after_s", *cut_after);
  }
  json.write(line);
}

Verdict judge(const e2e::Expected& e, const Figures& f, double guess) {
  Verdict v;
  const double period = 1.0 / e.hz;
  v.require(std::fabs(f.frequency - e.hz) <= MAX_FREQUENCY_ERROR * e.hz, "frequency");
  const double level = 20.0 * std::log10(f.amplitude / HEADROOM);
  v.require(std::fabs(level + e.db) <= MAX_LEVEL_ERROR_DB, "level");
  v.require(std::fabs(f.in.slope / FADE_DB_PER_S - 1) <= MAX_SLOPE_ERROR, "fade-in slope");
  v.require(f.in.line_error <= MAX_LINE_ERROR_DB, "fade-in not linear in dB");
  if (f.out) {
    v.require(std::fabs(f.out->slope / -FADE_DB_PER_S - 1) <= MAX_SLOPE_ERROR, "fade-out slope");
    v.require(f.out->line_error <= MAX_LINE_ERROR_DB, "fade-out not linear in dB");
    const double spacing = f.out->minus60 - f.in.minus60;
    v.require(std::fabs(spacing - (BURST_S - 2 * MINUS60_S)) <= period, "duration");
  }
  // A burst starts at phase 0: its fades and its phase name the same start.
  v.require(std::fabs(f.envelope_start - f.start) <= period / 4, "fades and phase disagree");
  v.require(std::fabs(f.start - guess) <= 0.005, "burst not where its edges are");
  v.require(f.residual_db <= MAX_RESIDUAL_DB, "waveform off the burst (gap or jump)");
  return v;
}

std::vector<Segment> segments(const Signal& x) {
  std::vector<Segment> out;
  const auto gap = static_cast<std::size_t>(SILENCE_S * x.rate());
  std::size_t i = 0;
  while (i < x.size()) {
    while (i < x.size() && x[i] == 0.0f) ++i;
    if (i == x.size()) break;
    Segment s{i, i};
    std::size_t zeros = 0;
    for (; i < x.size() && zeros < gap; ++i) {
      if (x[i] == 0.0f) {
        ++zeros;
      } else {
        zeros = 0;
        s.last = i;
      }
    }
    out.push_back(s);
  }
  return out;
}

// Runs of two or more exact zeros inside a segment, EDGE_S away from its
// edges: (first frame, length).
std::vector<std::pair<std::size_t, std::size_t>> zero_runs(const Signal& x, const Segment& s) {
  const auto edge = static_cast<std::size_t>(EDGE_S * x.rate());
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t run = 0;
  for (std::size_t i = s.first + edge; i + edge <= s.last; ++i) {
    if (x[i] == 0.0f) {
      ++run;
    } else {
      if (run >= 2) runs.emplace_back(i - run, run);
      run = 0;
    }
  }
  return runs;
}

// The first channel of a raw float recording; every channel must carry it.
std::optional<std::vector<float>> read_mono(VerdictFile& json, const std::string& path,
                                            std::size_t channels, double rate) {
  const auto read = tonmira::testing::read_raw_samples<float>(path);
  if (!read) {
    std::printf("FAIL: cannot read %s\n", path.c_str());
    json.write(JsonLine("unreadable").text("verdict", "fail").text("file", path));
    return std::nullopt;
  }
  if (const auto f = tonmira::testing::first_differing_frame(*read, channels)) {
    const double at = static_cast<double>(*f) / rate;
    std::printf("FAIL: the channels differ at %.4f s\n", at);
    json.write(JsonLine("channels_differ").text("verdict", "fail").number("at_s", at));
    return std::nullopt;
  }
  return tonmira::testing::first_channel(*read, channels);
}

// Two recorders of one monitor hold the same samples, shifted by where each
// started. Under load a recorder may also lose a whole cycle in a silence
// and be shifted by it from then on, so the two are lined up anew at each
// group of sound. A block that one of them lost inside a group reads as
// zeros there and not in the other: a fault of that recorder, filled in
// from the other. Zeros in both are the program's. False when the two do
// not line up.
bool fill_recorder_gaps(VerdictFile& json, std::vector<float>& a, const std::vector<float>& b,
                        double rate) {
  const auto quiet = static_cast<std::size_t>(SILENCE_S * rate);
  // Where each group of sound starts: the first sample heard after a silence.
  auto onsets = [quiet](const std::vector<float>& x) {
    std::vector<std::size_t> out;
    std::size_t below = quiet;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (std::fabs(x[i]) < 1e-6f) {
        ++below;
        continue;
      }
      if (below >= quiet) out.push_back(i);
      below = 0;
    }
    return out;
  };
  // The fades begin far below what onsets() hears; the silence is zeros.
  auto middle_of_silence_before = [&a](std::size_t onset) {
    std::size_t first = onset;
    while (first > 0 && a[first - 1] != 0.0f) --first;
    std::size_t last = first;
    while (last > 0 && a[last - 1] == 0.0f) --last;
    return (last + first) / 2;
  };
  const std::vector<std::size_t> in_a = onsets(a);
  const std::vector<std::size_t> in_b = onsets(b);
  constexpr std::size_t SPAN = 4800;
  using Index = std::ptrdiff_t;
  const auto max_slip = static_cast<Index>(0.5 * rate);  // well beyond a lost cycle
  auto unaligned = [&json](const char* why, double at) {
    json.write(JsonLine("unaligned").text("verdict", "fail").text("why", why).number("at_s", at));
    return false;
  };
  if (in_a.empty() || in_b.empty()) {
    std::printf("FAIL: the recordings hold no sound to line them up by\n");
    return unaligned("no sound", std::nan(""));
  }
  // Each group's stretch: from halfway into the silence before it to
  // halfway into the one after; taken before anything is filled in.
  std::vector<std::size_t> bounds{0};
  for (std::size_t g = 1; g < in_a.size(); ++g) bounds.push_back(middle_of_silence_before(in_a[g]));
  bounds.push_back(a.size());
  std::size_t filled = 0;
  Index shift = static_cast<Index>(in_b[0]) - static_cast<Index>(in_a[0]);
  for (std::size_t g = 0; g < in_a.size(); ++g) {
    const auto ia = static_cast<Index>(in_a[g]);
    // B's onset nearest to where the last shift puts this group.
    Index best = -1;
    for (const std::size_t ib : in_b) {
      const Index off = static_cast<Index>(ib) - ia - shift;
      if (std::abs(off) <= max_slip && (best < 0 || std::abs(off) < std::abs(best - ia - shift)))
        best = static_cast<Index>(ib);
    }
    if (best < 0 || static_cast<std::size_t>(ia) + SPAN > a.size() ||
        static_cast<std::size_t>(best) + SPAN > b.size()) {
      std::printf("FAIL: the second recording has no group of sound at %.4f s\n",
                  static_cast<double>(ia) / rate);
      return unaligned("no group of sound in the second", static_cast<double>(ia) / rate);
    }
    std::size_t same = 0;
    const float* from_a = a.data() + ia;
    const float* from_b = b.data() + best;
    for (std::size_t k = 0; k < SPAN; ++k) same += from_a[k] == from_b[k];
    if (same < SPAN * 9 / 10) {
      std::printf("FAIL: the two recordings differ at %.4f s (%zu of %zu samples alike)\n",
                  static_cast<double>(ia) / rate, same, SPAN);
      return unaligned("different samples", static_cast<double>(ia) / rate);
    }
    if (g > 0 && best - ia != shift) {
      std::printf("recorders: one slipped by %td frames before the sound at %.4f s\n",
                  best - ia - shift, static_cast<double>(ia) / rate);
      json.write(JsonLine("recorder_slip")
                     .integer("frames", best - ia - shift)
                     .number("at_s", static_cast<double>(ia) / rate));
    }
    shift = best - ia;
    for (std::size_t i = bounds[g]; i < bounds[g + 1]; ++i) {
      const Index j = static_cast<Index>(i) + shift;
      if (a[i] != 0.0f || j < 0 || j >= static_cast<Index>(b.size())) continue;
      if (b[static_cast<std::size_t>(j)] != 0.0f) {
        a[i] = b[static_cast<std::size_t>(j)];
        ++filled;
      }
    }
  }
  std::printf("recorders: %zu frames that one of them lost, taken from the other\n", filled);
  json.write(JsonLine("recorders").integer("filled_frames", static_cast<long long>(filled)));
  return true;
}

}  // namespace

// Both the person's line and the programs' line of the check's outcome.
int finish(VerdictFile& json, bool ok, int status) {
  std::printf("%s\n", ok ? "OK" : "FAIL");
  json.write(JsonLine("result").text("verdict", verdict_of(ok)));
  return status;
}

int main(int argc, char** argv) {
  // --verdicts may stand anywhere, so that a caller that puts the
  // recordings first can still give it.
  const char* verdicts = nullptr;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--verdicts") == 0 && i + 1 < argc) {
      verdicts = argv[++i];
    } else {
      args.push_back(argv[i]);
    }
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: sink_check FILE[,FILE2] RATE CHANNELS [--verdicts JSONL] BURST...\n");
    return 2;
  }
  VerdictFile json(verdicts);
  if (json.failed_to_open(verdicts)) {
    std::fprintf(stderr, "sink_check: cannot append to %s\n", verdicts);
    return 2;
  }
  const double rate = std::atof(argv[2]);
  const auto channels = static_cast<std::size_t>(std::atoi(argv[3]));
  const auto plan = e2e::parse_plan(argc - 4, argv + 4);
  if (!plan || rate <= 0 || channels == 0) return 2;

  const std::string files = argv[1];
  const auto comma = files.find(',');
  auto mono = read_mono(json, files.substr(0, comma), channels, rate);
  if (!mono) return finish(json, false, 1);
  if (comma != std::string::npos) {
    const auto other = read_mono(json, files.substr(comma + 1), channels, rate);
    if (!other) return finish(json, false, 1);
    if (!fill_recorder_gaps(json, *mono, *other, rate)) return finish(json, false, 1);
  }
  const Signal x(std::move(*mono), rate);
  const auto found = segments(x);
  std::printf("recording: %.3f s, %zu groups of sound\n", static_cast<double>(x.size()) / rate,
              found.size());
  json.write(JsonLine("recording")
                 .number("seconds", static_cast<double>(x.size()) / rate)
                 .integer("groups", static_cast<long long>(found.size())));
  for (const auto& s : found) {
    std::printf("  sound from %.4f to %.4f s (%.4f s)\n", x.time(s.first), x.time(s.last),
                x.time(s.last) - x.time(s.first));
  }
  if (found.size() != plan->size()) {
    std::printf("FAIL: %zu groups of sound, expected %zu\n", found.size(), plan->size());
    json.write(JsonLine("groups")
                   .text("verdict", "fail")
                   .integer("found", static_cast<long long>(found.size()))
                   .integer("expected", static_cast<long long>(plan->size())));
    return finish(json, false, 1);
  }

  bool ok = true;
  int n = 0;
  for (std::size_t g = 0; g < found.size(); ++g) {
    const Segment& s = found[g];
    const auto& group = (*plan)[g];
    // The last burst of a group runs whole: it ends where the sound ends.
    const double last_start = x.time(s.last) - BURST_S;
    // A restart drops what the server still holds of the cut burst, and a
    // server starts the new stream after a short silence: that silence,
    // before the last burst, is the restart's. Inside a burst, silence is a
    // dropout.
    std::optional<double> first_gap;
    for (const auto& [at, length] : zero_runs(x, s)) {
      const double start = x.time(at);
      const double ms = static_cast<double>(length) / rate * 1000.0;
      if (group.size() == 2 && start + static_cast<double>(length) / rate <= last_start + EDGE_S &&
          ms <= MAX_RESTART_GAP_S * 1000.0) {
        std::printf("  restart: %.1f ms of silence at %.4f s\n", ms, start);
        json.write(JsonLine("restart").number("ms", ms).number("at_s", start));
        if (!first_gap) first_gap = start;
      } else {
        std::printf("FAIL: a gap of %zu zero frames (%.1f ms) at %.4f s inside the sound\n", length,
                    ms, start);
        json.write(JsonLine("gap")
                       .text("verdict", "fail")
                       .integer("frames", static_cast<long long>(length))
                       .number("ms", ms)
                       .number("at_s", start));
        ok = false;
      }
    }
    if (group.size() > 2) {
      std::printf("FAIL: at most one burst may come before the last of a group\n");
      json.write(JsonLine("plan").text("verdict", "fail").text("why", "more than one burst cut"));
      return finish(json, false, 2);
    }
    if (group.size() == 2) {
      const e2e::Expected& first = group[0];
      const double cut_after = first_gap.value_or(last_start) - x.time(s.first);
      if (first.kind == e2e::Kind::drag) {
        std::printf("  drag on %d Hz: %.3f s of sound before the last burst\n", first.hz,
                    cut_after);
        json.write(JsonLine("drag").integer("hz", first.hz).number("sound_s", cut_after));
      } else {
        std::string why;
        const auto f = measure(x, x.time(s.first), cut_after, why);
        ++n;
        if (!f) {
          report_unmeasured(json, n, first, why);
          ok = false;
        } else {
          const Verdict v = judge(first, *f, x.time(s.first));
          report(json, n, first, *f, v, cut_after);
          ok = ok && v.ok;
        }
      }
    }
    const e2e::Expected& last = group.back();
    std::string why;
    const auto f = measure(x, last_start, BURST_S, why);
    ++n;
    if (!f) {
      report_unmeasured(json, n, last, why);
      ok = false;
      continue;
    }
    Verdict v = judge(last, *f, last_start);
    if (group.size() == 1) {
      // Silence up to the burst and after it: the sound is the burst alone.
      v.require(std::fabs(x.time(s.first) - f->start) <= 0.003, "sound before the burst");
    }
    report(json, n, last, *f, v, std::nullopt);
    ok = ok && v.ok;
  }
  return finish(json, ok, ok ? 0 : 1);
}
