// The audio output interface: the default output device, what it supports,
// and output streams that pull samples from a data callback on a thread of
// their own. The ALSA implementation lives behind alsa_output.h; tests swap
// in fakes through these two classes. Which thread runs what, and what each
// may not do: docs/architecture.md.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "audio/format.h"
#include "audio/sample_types.h"
#include "audio/stream_timing.h"
#include "util/result.h"

namespace tonmira::audio {

struct SupportedRange {
  std::uint16_t channels = 0;
  std::uint32_t min_rate = 0;  // Hz, inclusive
  std::uint32_t max_rate = 0;  // Hz, inclusive
  SampleFormat format = SampleFormat::F32;
};

// Frames the data callback fills per call, unless a config asks otherwise.
inline constexpr std::uint32_t FRAMES_PER_CALLBACK = 256;

struct StreamConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t callback_frames = FRAMES_PER_CALLBACK;  // frames per data callback
};

// What a data callback says of the buffer it has just filled.
enum class Fill {
  Append,         // plays after what is queued
  ReplaceQueued,  // starts something new: what is still queued is stale, drop it
};

// Data callbacks run on the stream's own thread, once per buffer, with
// channels x callback_frames interleaved samples to fill. A call with an
// empty span only asks whether something new starts: ReplaceQueued then
// drops the queue, and the next buffer begins the new thing. They must not allocate,
// print, or block on anything but the tone record's mutex. The alternative
// chosen also chooses the stream's sample type: one per entry of
// SampleTypes.
template <class T>
using SampleCallback = std::function<Fill(std::span<T>)>;

namespace detail {
template <class List>
struct CallbackVariant;
template <class... Entries>
struct CallbackVariant<SampleTypeList<Entries...>> {
  using type = std::variant<SampleCallback<typename Entries::type>...>;
};
}  // namespace detail

using DataCallback = detail::CallbackVariant<SampleTypes>::type;

template <class Callback>
struct CallbackSample;
template <class T>
struct CallbackSample<SampleCallback<T>> {
  using type = T;
};
// The buffer type of one alternative of DataCallback, as std::visit hands it.
template <class Callback>
using sample_of = typename CallbackSample<std::remove_cvref_t<Callback>>::type;

// An error of the running stream.
struct StreamError {
  int code = 0;           // the errno value (positive)
  std::string_view text;  // the library's description; lives as long as the process
};

// Called on the stream's thread, between data callbacks and never inside
// one, for an error of the running stream. It may print, but must not touch
// the UI, take the tone record's lock, or play, stop or destroy the stream:
// the UI thread learns what happened from health(). It may come again for
// each later error.
using ErrorCallback = std::function<void(const StreamError& error)>;

// An error value when either callback is empty: a stream calls both.
[[nodiscard]] inline Status check_callbacks(const DataCallback& data, const ErrorCallback& error) {
  if (std::visit([](const auto& callback) { return !callback; }, data)) {
    return Error{"The stream has no data callback"};
  }
  if (!error) return Error{"The stream has no error callback"};
  return {};
}

// What the stream's thread has met so far. Any thread may ask.
struct StreamHealth {
  std::uint64_t underruns = 0;  // times the device ran dry and playing went on
  bool stopped = false;         // stopped for good; a new stream is needed
  int error_code = 0;           // once stopped, the errno value of why (positive)
  std::string reason;           // the library's text for why, once stopped
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;  // stops the stream and joins its thread
  [[nodiscard]] virtual Status play() = 0;
  [[nodiscard]] virtual StreamHealth health() const = 0;
  // Any thread; fixed from the stream's building on.
  [[nodiscard]] virtual StreamTiming timing() const = 0;
  // Any thread: the data callback has news (a restart), so the stream asks
  // it now, with an empty buffer, rather than when the device next has
  // room. Never blocks.
  virtual void wake() = 0;
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  [[nodiscard]] virtual Result<std::string> name() const = 0;
  [[nodiscard]] virtual Result<std::vector<SupportedRange>> supported_ranges() const = 0;
  // Builds a stream that is not yet playing; the callbacks are owned by the
  // stream and released with it. Refuses empty callbacks (check_callbacks).
  [[nodiscard]] virtual Result<std::unique_ptr<OutputStream>> build_stream(
      const StreamConfig& config, DataCallback data, ErrorCallback error) = 0;
};

}  // namespace tonmira::audio
