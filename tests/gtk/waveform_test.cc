// The waveform view, drawn by its own render into cairo's script surface,
// so that order, colours, widths, paths and captions can be read back as
// they reach the target through the view's layers. Paths come back in
// cairo's 24.8 fixed point. The trace reaches the target as a rasterised
// mask, so its geometry is read from the view's own trace points; that the
// mask draws those points is the pixel comparison's job (trace_picture_test).
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/cairo_script.h"
#include "support/unusable.h"
#include "tone/tone_state.h"
#include "ui/layout.h"
#include "ui/waveform_render.h"
#include "ui/waveform_snapshot.h"
#include "ui/waveform_texts.h"
#include "ui/waveform_picture.h"
#include "ui/waveform_view.h"
#include "util/cairo_ptr.h"

namespace {

using namespace tonmira;

constexpr double FIXED_EPS = 1.0 / 256 + 1e-9;

using tonmira::testing::Op;
using tonmira::testing::PathOp;
using tonmira::testing::record;

// A first draw, as a new view or a new size makes it: every layer afresh.
std::vector<Op> record_view(int width, int height, tone::SharedTone& shared,
                            double entry_line_width = 2.0) {
  return record(width, height, [&](cairo_t* cr) {
    cairo_set_line_width(cr, entry_line_width);
    ui::WaveformCache cache;
    ui::render_waveform(cr, width, height, shared, cache);
  });
}

// The y of the view's trace in each column (x = 14 + column), as its draw
// computes them.
std::vector<double> trace_of(int width, int height, tone::SharedTone& shared) {
  ui::WaveformSnapshot snap;
  EXPECT_TRUE(ui::take_snapshot(shared, snap));
  std::vector<double> y;
  ui::trace_points(snap, width, height, ui::zoom_for(ui::shown_amplitude(snap)), y);
  return y;
}

void edit(const tone::ToneRef& shared, const std::function<void(tone::ToneState&)>& f) {
  auto guard = shared->lock();
  f(*guard);
}

// A ring in which every slot has a value of its own, so that the trace
// shows which sample each column picked: the sample of age a (0 = newest)
// is amplitude × u(a), and u repeats only every 1000 ages.
double u(std::size_t age) { return static_cast<double>((age * 919) % 1000) / 500.0 - 0.999; }

void fill_by_age(tone::ToneState& s, double gain, std::uint64_t write_index) {
  s.gain = gain;
  s.write_index = write_index;
  for (std::size_t slot = 0; slot < tone::RING_SIZE; ++slot) {
    const std::size_t age = (write_index + tone::RING_SIZE - 1 - slot) % tone::RING_SIZE;
    s.capture[slot] = static_cast<float>(gain * tone::HEADROOM * u(age));
  }
}

std::vector<Op> of_kind(const std::vector<Op>& ops, Op::Kind kind) {
  std::vector<Op> out;
  for (const Op& op : ops)
    if (op.kind == kind) out.push_back(op);
  return out;
}

const Op* find_text(const std::vector<Op>& ops, const std::string& prefix) {
  for (const Op& op : ops)
    if (op.kind == Op::TEXT && op.text.starts_with(prefix)) return &op;
  return nullptr;
}

void expect_colour(const Op& op, std::vector<double> want) {
  ASSERT_EQ(op.source.size(), want.size()) << op.text;
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(op.source[i], want[i], 1e-9) << op.text;
}

void expect_segment(const std::vector<PathOp>& path, std::size_t i, double x0, double y0,
                    double x1, double y1) {
  ASSERT_LT(i + 1, path.size());
  EXPECT_EQ(path[i].op, "m");
  EXPECT_EQ(path[i + 1].op, "l");
  EXPECT_NEAR(path[i].args.at(0), x0, FIXED_EPS);
  EXPECT_NEAR(path[i].args.at(1), y0, FIXED_EPS);
  EXPECT_NEAR(path[i + 1].args.at(0), x1, FIXED_EPS);
  EXPECT_NEAR(path[i + 1].args.at(1), y1, FIXED_EPS);
}

TEST(WaveformView, DrawsLayersInOrderWithTheirColoursAndWidths) {
  for (bool sounding : {true, false}) {
    for (double entry_width : {2.0, 3.5}) {
      SCOPED_TRACE(::testing::Message() << "sounding " << sounding << ", entry width " << entry_width);
      auto shared = tone::make_tone_state(48000);
      if (sounding) edit(shared, [](tone::ToneState& s) { fill_by_age(s, 0.5, 100); });
      const auto ops = record_view(640, 378, *shared, entry_width);

      std::vector<Op::Kind> kinds;
      for (const Op& op : ops) kinds.push_back(op.kind);
      std::vector<Op::Kind> want = {Op::PAINT, Op::STROKE, Op::STROKE, Op::STROKE, Op::TEXT,
                                    Op::TEXT,  Op::TEXT,   Op::TEXT,   Op::TEXT};
      want.push_back(sounding ? Op::MASK : Op::TEXT);
      ASSERT_EQ(kinds, want);

      expect_colour(ops[0], {0.08, 0.08, 0.10});
      expect_colour(ops[1], {0.18, 0.18, 0.22});
      EXPECT_EQ(ops[1].line_width, entry_width);
      expect_colour(ops[2], {0.35, 0.35, 0.40, 0.7});
      EXPECT_EQ(ops[2].line_width, 1.0);
      expect_colour(ops[3], {0.85, 0.85, 0.88, 0.8});
      EXPECT_NEAR(ops[3].line_width, 1.3, 1e-9);

      const struct {
        const char* prefix;
        double size;
        std::vector<double> colour;
      } texts[] = {
          {"Frequency: ", 17, {1.0, 1.0, 1.0, 0.95}},
          {"Amplitude: ", 15, {1.0, 1.0, 1.0, 0.95}},
          {"Time Window: ", 13, {0.85, 0.90, 1.0, 0.85}},
          {"-", 12, {0.75, 0.80, 0.90, 0.85}},
          {"now", 12, {0.75, 0.80, 0.90, 0.85}},
      };
      for (std::size_t i = 0; i < std::size(texts); ++i) {
        const Op& op = ops[4 + i];
        EXPECT_TRUE(op.text.starts_with(texts[i].prefix)) << op.text;
        EXPECT_EQ(op.font_size, texts[i].size) << op.text;
        expect_colour(op, texts[i].colour);
      }

      const Op& last = ops.back();
      if (sounding) {
        expect_colour(last, {0.20, 0.90, 0.30});
      } else {
        EXPECT_EQ(last.text, "No recent tone output");
        EXPECT_EQ(last.font_size, 14);
        expect_colour(last, {0.90, 0.75, 0.30, 0.95});
        EXPECT_NEAR(last.x, 20.0, 1e-9);
        EXPECT_NEAR(last.y, 0.6 * 378 - 10, FIXED_EPS);
      }
    }
  }
}

// The captions' font, as the texts set it on the context they draw on.
TEST(WaveformView, CaptionsDrawInBoldSans) {
  auto shared = tone::make_tone_state(48000);
  ui::WaveformSnapshot snap;
  ASSERT_TRUE(ui::take_snapshot(*shared, snap));
  const double amplitude = ui::shown_amplitude(snap);
  ui::WaveformTexts texts(snap, amplitude, ui::zoom_for(amplitude));
  CairoPtr<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 378));
  CairoPtr<cairo_t> cr(cairo_create(surface.get()));
  texts.draw(cr.get(), 640, 378);
  cairo_font_face_t* face = cairo_get_font_face(cr.get());
  ASSERT_EQ(cairo_font_face_get_type(face), CAIRO_FONT_TYPE_TOY);
  EXPECT_STREQ(cairo_toy_font_face_get_family(face), "Sans");
  EXPECT_EQ(cairo_toy_font_face_get_slant(face), CAIRO_FONT_SLANT_NORMAL);
  EXPECT_EQ(cairo_toy_font_face_get_weight(face), CAIRO_FONT_WEIGHT_BOLD);
}

TEST(WaveformView, FrameGridAndZeroLineFollowTheSize) {
  auto shared = tone::make_tone_state(48000);
  const double w = 500, h = 300;
  const auto strokes = of_kind(record_view(500, 300, *shared), Op::STROKE);
  ASSERT_GE(strokes.size(), 3u);

  ASSERT_EQ(strokes[0].path.size(), 1u);
  EXPECT_EQ(strokes[0].path[0].op, "rectangle");
  EXPECT_EQ(strokes[0].path[0].args, (std::vector<double>{0.5, 0.5, w - 1, h - 1}));

  // The plot lies 14 px inside the left, right and top edges and 20 px above
  // the bottom one; the grid cuts it into 8 rows and 10 columns.
  const auto& grid = strokes[1].path;
  ASSERT_EQ(grid.size(), 40u);
  const double rows[] = {14, 47.25, 80.5, 113.75, 147, 180.25, 213.5, 246.75, 280};
  for (std::size_t i = 0; i < std::size(rows); ++i) expect_segment(grid, 2 * i, 14, rows[i], 486, rows[i]);
  const double columns[] = {14, 61.2, 108.4, 155.6, 202.8, 250, 297.2, 344.4, 391.6, 438.8, 486};
  for (std::size_t j = 0; j < std::size(columns); ++j)
    expect_segment(grid, 18 + 2 * j, columns[j], 14, columns[j], 280);

  ASSERT_EQ(strokes[2].path.size(), 2u);
  expect_segment(strokes[2].path, 0, 14, 180, 486, 180);  // 60 % of the height, not mid-plot
}

// How far the view's caption font moves the pen over `text`.
double caption_advance(const std::string& text, double size) {
  CairoPtr<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
  CairoPtr<cairo_t> cr(cairo_create(surface.get()));
  cairo_select_font_face(cr.get(), "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr.get(), size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr.get(), text.c_str(), &extents);
  return extents.x_advance;
}

TEST(WaveformView, CaptionsShowTheRecordAndSitWhereTheyBelong) {
  const double w = 640, h = 378;
  const struct {
    double gain;
    double time_window;
    const char* amplitude;
    const char* window;
    double window_x;
  } cases[] = {
      {1.0, 0.5, "Amplitude: 0.99999900  |  Output: 99.999900%  |  Zoom: x1.00",
       "Time Window: 0.500 s  |  Sample Rate: 48000 Hz", w - 320},
      {0.01, 0.009, "Amplitude: 0.00999999  |  Output: 0.999999%  |  Zoom: x100.00",
       "Time Window: 0.009 s (9.0 ms)  |  Sample Rate: 48000 Hz", w - 360},
      {0.0, 0.010, "Amplitude: 0.00000000  |  Output: 0.000000%  |  Zoom: x1.00",
       "Time Window: 0.010 s  |  Sample Rate: 48000 Hz", w - 320},
      // The ring limits this window to 32768 samples; the caption still
      // shows what the control asks for.
      {0.5, 1.0, "Amplitude: 0.49999950  |  Output: 49.999950%  |  Zoom: x2.00",
       "Time Window: 1.000 s  |  Sample Rate: 48000 Hz", w - 320},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    auto shared = tone::make_tone_state(48000);
    edit(shared, [&](tone::ToneState& s) {
      s.gain = c.gain;
      s.time_window = c.time_window;
      s.frequency_hz = 1000;
    });
    const auto ops = record_view(640, 378, *shared);

    const struct {
      std::string text;
      double x, y;
    } want[] = {
        {"Frequency: 1000 Hz", 20, 28},
        {c.amplitude, 20, 50},
        {"-", 14, h - 6},
        {"now", w - 42, h - 6},
    };
    for (const auto& t : want) {
      const Op* op = find_text(ops, t.text.substr(0, 5));
      ASSERT_NE(op, nullptr) << t.text;
      EXPECT_EQ(op->text, t.text);
      EXPECT_NEAR(op->x, t.x, 1e-9) << t.text;
      EXPECT_NEAR(op->y, t.y, 1e-9) << t.text;
    }

    // The time-window caption is placed by the width of its text in the
    // view's font (the rule is checked on its own below), and never runs
    // past the plot's edge.
    const Op* op = find_text(ops, "Time ");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->text, c.window);
    EXPECT_NEAR(op->y, 28, 1e-9);
    const double advance = caption_advance(c.window, 13.0);
    EXPECT_NEAR(op->x, ui::window_caption_x(w, c.time_window < 0.01, advance), 1e-6);
    EXPECT_LE(op->x + advance, w - 14 + 1e-6);
  }
}

TEST(WaveformView, TimeWindowCaptionKeepsItsPlaceUnlessItWouldRunPastThePlot) {
  const struct {
    double width;
    bool short_window;
    double advance;
    double x;
  } cases[] = {
      {640, false, 300, 320},  // fits: W − 320
      {640, false, 306, 320},  // exactly fits
      {640, true, 340, 280},   // the longer form: W − 360
      {640, false, 359, 267},  // too wide: ends at W − 14
      {640, true, 426, 200},
      {900, false, 359, 527},
      {300, false, 100, -20},  // a narrow view: its place is left of the edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " " << c.short_window << " " << c.advance);
    EXPECT_DOUBLE_EQ(ui::window_caption_x(c.width, c.short_window, c.advance), c.x);
  }
}

TEST(WaveformView, SilenceNoticeReplacesTheTraceOnlyWhenTheWholeRingIsQuiet) {
  const float just_above = std::nextafter(1e-9f, 1.0f);
  const struct {
    const char* name;
    std::size_t slot;  // far from the displayed window (write index 0, 0.01 s)
    float value;
    bool has_signal;
  } cases[] = {
      {"all zero", 5, 0.0f, false},
      {"exactly 1e-9f", 5, 1e-9f, false},
      {"exactly -1e-9f", 5, -1e-9f, false},
      {"NaN", 5, std::numeric_limits<float>::quiet_NaN(), false},
      {"just above 1e-9f", 5, just_above, true},
      {"just below -1e-9f", 20000, -just_above, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shared = tone::make_tone_state(48000);
    edit(shared, [&](tone::ToneState& s) {
      s.time_window = 0.01;
      s.capture[c.slot] = c.value;
    });
    const auto ops = record_view(640, 378, *shared);
    const Op* notice = find_text(ops, "No recent tone output");
    EXPECT_EQ(of_kind(ops, Op::STROKE).size(), 3u);
    if (c.has_signal) {
      EXPECT_EQ(notice, nullptr);
      EXPECT_EQ(of_kind(ops, Op::MASK).size(), 1u);
      // The window itself is silent: a flat trace on the zero line.
      const auto y = trace_of(640, 378, *shared);
      ASSERT_EQ(y.size(), 612u);
      for (double v : y) EXPECT_NEAR(v, 0.6 * 378, 1e-9);
    } else {
      EXPECT_NE(notice, nullptr);
      EXPECT_TRUE(of_kind(ops, Op::MASK).empty());
    }
  }
}

TEST(WaveformView, TracePicksOneSamplePerColumnOldestToNewest) {
  const struct {
    int width;
    std::uint32_t rate;
    double time_window;
    std::uint64_t write_index;
    std::size_t n;
  } cases[] = {
      {640, 48000, 0.001, 100, 48},       // fewer samples than columns: repeats
      {640, 48000, 0.5, 100, 24000},      // more: skips, and the window wraps
      {640, 48000, 0.5, 0, 24000},        // window ends at the ring's end
      {640, 48000, 1.0, 31000, 32768},    // the whole ring
      {900, 1000, 0.001, 7, 2},           // a product below 2 still shows 2 samples
      {30, 48000, 0.01, 100, 480},        // two columns: oldest to newest
      {29, 48000, 0.01, 100, 480},        // one column: a lone starting point
  };
  const int height = 378;
  const double gain = 0.25;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width << ", n " << c.n << ", write index "
                                      << c.write_index);
    auto shared = tone::make_tone_state(c.rate);
    edit(shared, [&](tone::ToneState& s) {
      s.time_window = c.time_window;
      fill_by_age(s, gain, c.write_index);
    });
    const auto path = trace_of(c.width, height, *shared);
    const std::size_t columns = static_cast<std::size_t>(c.width - 28);
    ASSERT_EQ(path.size(), columns);
    // A lone point is no line: nothing to draw.
    EXPECT_EQ(of_kind(record_view(c.width, height, *shared), Op::MASK).size(), columns > 1 ? 1u : 0u);

    const double amplitude = gain * tone::HEADROOM;
    for (std::size_t col = 0; col < columns; ++col) {
      const double t = col == 0 ? 0.0 : static_cast<double>(col) / (c.width - 28 - 1);
      const auto k = static_cast<std::size_t>(t * static_cast<double>(c.n - 1));
      const std::size_t age = c.n - 1 - k;
      const float sample = static_cast<float>(amplitude * u(age));
      const double y = 0.6 * height - static_cast<double>(sample) / amplitude * (height - 34) * 0.42;
      ASSERT_NEAR(path[col], y, 1e-6) << "column " << col << ", sample " << k;
    }
    // Column 0 is the oldest sample of the window, the last the newest.
    const double top = 0.6 * height;
    // (u in double here; the ring holds it in float.)
    EXPECT_NEAR(path.front(), top - u(c.n - 1) * (height - 34) * 0.42, 1e-4);
    EXPECT_NEAR(path.back(), top - u(columns > 1 ? 0 : c.n - 1) * (height - 34) * 0.42, 1e-4);
  }
}

TEST(WaveformView, FullScaleToneReachesTheSameHeightAtEveryGain) {
  for (double gain : {1.0, 0.01, 1e-6}) {
    SCOPED_TRACE(gain);
    auto shared = tone::make_tone_state(48000);
    edit(shared, [&](tone::ToneState& s) {
      s.gain = gain;
      s.time_window = 0.01;
      s.capture[tone::RING_SIZE - 1] = static_cast<float>(-gain * tone::HEADROOM);  // newest
    });
    EXPECT_EQ(of_kind(record_view(640, 400, *shared), Op::MASK).size(), 1u);
    // Unclipped: below the grid's bottom edge at 380.
    EXPECT_NEAR(trace_of(640, 400, *shared).back(), 393.72, 1e-4);
  }
}

// The view is 900 px wide in the window at its default size. There the
// longest notice of each kind, with the longest wait, is whole inside the
// plot, in the font the view draws with.
TEST(WaveformView, StoppedNoticeIsWholeInsideThePlotAtTheDefaultSize) {
  const int w = 900, h = 360;
  for (const int code : {EPIPE, ENODEV, EBUSY, ESTRPIPE, EIO}) {
    SCOPED_TRACE(code);
    auto shared = tone::make_tone_state(192000);
    tone::mark_output_stopped(*shared, code, "Input/output error", 32);
    const auto ops = record_view(w, h, *shared);
    int lines = 0;
    for (const Op& op : of_kind(ops, Op::TEXT)) {
      if (op.y <= 0.6 * h - 14) continue;  // the captions above
      if (op.y >= h - 14) continue;         // the time axis
      ++lines;
      EXPECT_GE(op.x, 14);
      EXPECT_LE(op.x + caption_advance(op.text, op.font_size), w - 14) << op.text;
    }
    EXPECT_EQ(lines, 3);
  }
}

// What the window knows of the output stream: a stopped output replaces
// the trace (and the silence notice) with a notice that says what happened
// and what comes next; a dropout adds a line under the captions and leaves
// the trace.
TEST(WaveformView, StoppedOutputAndDropoutNotices) {
  const double h = 378;
  const struct {
    const char* name;
    bool stopped;
    bool dropout;
    bool loud;  // a tone in the ring, or silence
    bool trace, stopped_notice, dropout_line, silence_notice;
  } cases[] = {
      {"stopped while sounding", true, false, true, false, true, false, false},
      {"stopped in silence", true, false, false, false, true, false, false},
      {"stopped after a dropout", true, true, true, false, true, false, false},
      {"dropout while sounding", false, true, true, true, false, true, false},
      {"dropout, then silence", false, true, false, false, false, true, true},
      {"neither", false, false, true, true, false, false, false},
  };
  const std::string error = "Broken pipe";
  const std::string what = "The sound server closed the connection (Broken pipe)";
  const std::string next = "Trying again every second. Check that the sound server is running.";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shared = tone::make_tone_state(48000);
    if (c.stopped) tone::mark_output_stopped(*shared, EPIPE, error.c_str(), 1);
    if (c.loud) edit(shared, [](tone::ToneState& s) { fill_by_age(s, 0.5, 100); });  // as the stop found it
    shared->output_status().dropout = c.dropout;
    const auto ops = record_view(640, 378, *shared);
    EXPECT_EQ(of_kind(ops, Op::STROKE).size(), 3u);
    EXPECT_EQ(of_kind(ops, Op::MASK).size(), c.trace ? 1u : 0u);
    EXPECT_EQ(find_text(ops, "No recent tone output") != nullptr, c.silence_notice);

    const Op* stopped = find_text(ops, "Audio output stopped");
    const Op* happened = find_text(ops, "The sound server");
    const Op* coming = find_text(ops, "Trying again");
    ASSERT_EQ(stopped != nullptr, c.stopped_notice);
    ASSERT_EQ(happened != nullptr, c.stopped_notice);
    ASSERT_EQ(coming != nullptr, c.stopped_notice);
    if (stopped) {
      EXPECT_EQ(stopped->text, "Audio output stopped");
      EXPECT_EQ(happened->text, what);
      EXPECT_EQ(coming->text, next);
      EXPECT_EQ(stopped->font_size, 14);
      EXPECT_NEAR(stopped->x, 20, 1e-9);
      EXPECT_NEAR(stopped->y, 0.6 * h - 10, FIXED_EPS);
      const Op* above = stopped;
      for (const Op* line : {happened, coming}) {
        SCOPED_TRACE(line->text);
        expect_colour(*line, {0.90, 0.75, 0.30, 0.95});  // the silence notice's
        EXPECT_LT(line->font_size, stopped->font_size);
        EXPECT_NEAR(line->x, 20, 1e-9);
        EXPECT_GE(line->y - line->font_size, above->y);  // below, not over it
        above = line;
      }
      // The zero line at 60 % of the height passes above the lines' capitals.
      EXPECT_GE(happened->y - 0.73 * happened->font_size, 0.6 * h + 0.65 + 2);
      EXPECT_LE(coming->y, h - 20);  // above the grid's bottom edge
    }

    const Op* dropout = find_text(ops, "Dropout during this tone");
    ASSERT_EQ(dropout != nullptr, c.dropout_line);
    if (dropout) {
      EXPECT_EQ(dropout->text, "Dropout during this tone");
      // Under the amplitude caption (baseline 50, 15 px), inside the plot.
      EXPECT_GE(dropout->y - dropout->font_size, 50 + 4);
      EXPECT_GE(dropout->x, 14);
      EXPECT_LT(dropout->y, 0.6 * h - 14 - 10);  // clear of the notices by the zero line
      ASSERT_EQ(dropout->source.size(), 4u);
      EXPECT_GT(dropout->source[0], dropout->source[1]);  // a warning: red over green
    }
  }
}

TEST(WaveformView, UnusableRecordGetsTheBackgroundLayerOnly) {
  auto shared = tone::make_tone_state(48000);
  edit(shared, [](tone::ToneState& s) { fill_by_age(s, 1.0, 0); });
  tonmira::testing::make_unusable(shared);
  const auto ops = record_view(640, 378, *shared);
  std::vector<Op::Kind> kinds;
  for (const Op& op : ops) kinds.push_back(op.kind);
  EXPECT_EQ(kinds, (std::vector<Op::Kind>{Op::PAINT, Op::STROKE, Op::STROKE, Op::STROKE}));
}

TEST(WaveformView, WindowLengthRoundsSaturatesAndClamps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::uint32_t rate;
    double time_window;
    std::size_t n;
  } cases[] = {
      {48000, 0.5, 24000}, {48000, 0.009, 432}, {48000, 0.010, 480}, {48000, 0.001, 48},
      {48000, 1.0, 32768}, {1000, 0.001, 2},    {2, 1.25, 3},        {2, 1.75, 4},
      {48000, -1.0, 2},    {48000, nan, 2},     {4000000000u, 1e300, 32768},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::window_length(c.rate, c.time_window, tone::RING_SIZE), c.n)
        << c.rate << " Hz x " << c.time_window << " s";
}

// A drawing area of 420 x 260 with the view attached, in an offscreen
// window; the window is the test's to destroy.
struct ViewOnItsOwn {
  ViewOnItsOwn(const tone::ToneRef& shared) : window(gtk_offscreen_window_new()) {
    widgets.waveform_area = GRef<GtkWidget>::share(gtk_drawing_area_new());
    gtk_widget_set_size_request(widgets.waveform_area.get(), 420, 260);
    gtk_container_add(GTK_CONTAINER(window), widgets.waveform_area.get());
    ui::attach_waveform_view(widgets, shared);
  }
  GtkWidget* window;
  ui::WindowWidgets widgets;
};

// The handler through a real widget: it reads the allocation, lets later
// handlers run, and its connection owns one reference to the record.
TEST(WaveformView, DrawHandlerUsesTheAllocationAndOwnsOneReference) {
  auto shared = tone::make_tone_state(48000);
  auto [window, widgets] = ViewOnItsOwn(shared);
  EXPECT_EQ(shared.use_count(), 2);

  bool later_ran = false;
  g_signal_connect(widgets.waveform_area.get(), "draw",
                   G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer ran) -> gboolean {
                     *static_cast<bool*>(ran) = true;
                     return FALSE;
                   }),
                   &later_ran);

  gtk_widget_show_all(window);
  while (gtk_events_pending()) gtk_main_iteration();
  GtkAllocation a;
  gtk_widget_get_allocation(widgets.waveform_area.get(), &a);
  ASSERT_EQ(a.width, 420);
  ASSERT_EQ(a.height, 260);

  later_ran = false;
  const auto ops = record(a.width, a.height, [&](cairo_t* cr) {
    gtk_widget_draw(widgets.waveform_area.get(), cr);
  });
  EXPECT_TRUE(later_ran);
  const auto strokes = of_kind(ops, Op::STROKE);
  ASSERT_FALSE(strokes.empty());
  EXPECT_EQ(strokes[0].path.at(0).args, (std::vector<double>{0.5, 0.5, 419, 259}));
  EXPECT_NE(find_text(ops, "No recent tone output"), nullptr);

  gtk_widget_destroy(window);
  EXPECT_EQ(shared.use_count(), 1);
}

// A screen reader cannot see the captions: the view's description says
// them, whether or not the view is ever drawn, and changes only when they
// do, since each change reaches every assistive client.
TEST(WaveformView, DescriptionSaysTheCaptionsAndNoticesUndrawnAndChangesOnlyWithThem) {
  auto shared = tone::make_tone_state(48000);
  auto [window, widgets] = ViewOnItsOwn(shared);  // never shown
  GtkWidget* area = widgets.waveform_area.get();
  AtkObject* view = gtk_widget_get_accessible(area);
  int changes = 0, draws = 0;
  g_signal_connect(view, "notify::accessible-description",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }),
                   &changes);
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) -> gboolean {
                     ++*static_cast<int*>(n);
                     return FALSE;
                   }),
                   &draws);
  // As the redraw timer runs it, while the stream moves the ring on.
  auto ticks = [&](int count) {
    for (int i = 0; i < count; ++i) {
      ui::describe_waveform(area, *shared);
      edit(shared, [](tone::ToneState& s) {
        for (int k = 0; k < 800; ++k) tone::next_sample(s);
      });
    }
  };

  const std::string rest = ". Time Window: 0.500 s, Sample Rate: 48000 Hz.";
  const std::string playing =
      "Frequency: 1000 Hz. Amplitude: 0.00999999, Output: 0.999999%, Zoom: x100.00" + rest;
  const std::string first =
      "Frequency: 20 Hz. Amplitude: 0.99999900, Output: 99.999900%, Zoom: x1.00" + rest;
  const struct {
    const char* name;
    std::function<void(tone::SharedTone&)> change;
    std::string description;
    int changes;  // the texts the view showed meanwhile
  } steps[] = {
      {"before any tone", [](tone::SharedTone&) {}, first + " No recent tone output.",
       0},  // ATK announces no first description
      // Its fade starts 160 dB down, below the view's threshold of silence,
      // so the notice stays for a few ticks.
      {"a burst",
       [](tone::SharedTone& t) { tone::restart_burst(*t.lock(), 1000, 0.01); }, playing, 2},
      {"a dropout in it", [](tone::SharedTone& t) { t.output_status().dropout = true; },
       playing + " Dropout during this tone.", 1},
      {"the output stopped",
       [](tone::SharedTone& t) { tone::mark_output_stopped(t, ENODEV, "No such device", 1); },
       playing + " Audio output stopped. The device went away (No such device). Trying again "
                 "every second. Check that the device is plugged in.",
       1},
      {"and tried less often",
       [](tone::SharedTone& t) {
         tone::mark_output_stopped(t, EBUSY, "Device or resource busy", 4);
       },
       playing + " Audio output stopped. The device is busy (Device or resource busy). Trying "
                 "again every 4 seconds. Check that no other program holds the device.",
       1},
      // The ring was cleared at the stop.
      {"playing again", [](tone::SharedTone& t) { tone::mark_output_playing(t); },
       playing + " No recent tone output.", 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(*shared);
    ticks(20);
    EXPECT_EQ(atk_object_get_description(view), step.description);
    EXPECT_EQ(changes, step.changes);
    changes = 0;
  }
  EXPECT_EQ(draws, 0);

  tonmira::testing::make_unusable(shared);
  ticks(1);
  EXPECT_STREQ(atk_object_get_description(view), "") << "an unusable record says nothing";
  gtk_widget_destroy(window);
}

}  // namespace
