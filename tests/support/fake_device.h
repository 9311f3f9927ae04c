// An in-process output device: fixed ranges, an optional name, and streams
// that never run on their own; a test pulls buffers through pull().
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/output.h"

namespace tonmira::testing {

struct FakeStreamLog {
  audio::StreamConfig config;
  audio::DataCallback data;
  audio::ErrorCallback error;
  bool playing = false;
  audio::StreamHealth health;  // what the stream reports; tests set it
  int wakes = 0;
  audio::StreamTiming timing;  // what the stream reports
};

class FakeStream final : public audio::OutputStream {
 public:
  explicit FakeStream(std::shared_ptr<FakeStreamLog> log) : log_(std::move(log)) {}
  Status play() override {
    if (play_error) return Error{*play_error};
    log_->playing = true;
    return {};
  }
  audio::StreamHealth health() const override { return log_->health; }
  audio::StreamTiming timing() const override { return log_->timing; }
  void wake() override { ++log_->wakes; }
  std::optional<std::string> play_error;

 private:
  std::shared_ptr<FakeStreamLog> log_;
};

class FakeDevice final : public audio::OutputDevice {
 public:
  std::optional<std::string> device_name = "Fake Output";
  std::optional<std::string> ranges_error;
  std::optional<std::string> build_error;
  std::optional<std::string> play_error;
  std::vector<audio::SupportedRange> ranges;
  std::shared_ptr<FakeStreamLog> last_stream;
  // Sees every stream built, for tests that no longer hold the device.
  std::function<void(std::shared_ptr<FakeStreamLog>)> on_build;

  Result<std::string> name() const override {
    if (!device_name) return Error{"no name"};
    return *device_name;
  }
  Result<std::vector<audio::SupportedRange>> supported_ranges() const override {
    if (ranges_error) return Error{*ranges_error};
    return ranges;
  }
  Result<std::unique_ptr<audio::OutputStream>> build_stream(const audio::StreamConfig& config,
                                                            audio::DataCallback data,
                                                            audio::ErrorCallback error) override {
    if (build_error) return Error{*build_error};
    if (auto checked = audio::check_callbacks(data, error); !checked) {
      return std::move(checked).error();
    }
    // Granted as planned, as a device without limits of its own would.
    const audio::StreamTiming granted =
        audio::planned_timing(config.sample_rate, config.callback_frames);
    last_stream = std::make_shared<FakeStreamLog>(
        FakeStreamLog{config, std::move(data), std::move(error), false, {}, 0, granted});
    if (on_build) on_build(last_stream);
    auto stream = std::make_unique<FakeStream>(last_stream);
    stream->play_error = play_error;
    return std::unique_ptr<audio::OutputStream>(std::move(stream));
  }
};

// Devices handed out each time the program asks for the default one: the
// queue's in turn (an empty slot: no device that time), then a copy of
// `after` every time (none while it is empty). Every stream built on them
// is kept.
struct DeviceSequence {
  std::vector<std::optional<FakeDevice>> queue;
  std::optional<FakeDevice> after;
  std::vector<std::shared_ptr<FakeStreamLog>> streams;
  int asked = 0;

  std::function<std::unique_ptr<audio::OutputDevice>()> source() {
    return [this]() -> std::unique_ptr<audio::OutputDevice> {
      const auto turn = static_cast<std::size_t>(asked++);
      const std::optional<FakeDevice>& next = turn < queue.size() ? queue[turn] : after;
      if (!next) return nullptr;
      auto device = std::make_unique<FakeDevice>(*next);
      device->on_build = [this](std::shared_ptr<FakeStreamLog> log) {
        streams.push_back(std::move(log));
      };
      return device;
    };
  }
  const std::shared_ptr<FakeStreamLog>& last() const { return streams.back(); }
};

inline audio::SupportedRange range(std::uint16_t channels, std::uint32_t lo, std::uint32_t hi,
                                   audio::SampleFormat format) {
  return {channels, lo, hi, format};
}

}  // namespace tonmira::testing
