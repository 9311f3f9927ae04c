// Inside the ALSA layer: the real-time priority of the threads on the
// audio path.
#pragma once

#include <pthread.h>

#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace tonmira::audio {

// A modest real-time priority keeps the stream fed while other programs load
// the machine. Where the system does not grant it, normal priority is fine
// and not worth a message.
void request_realtime_priority();

// Sound-server plugins start their client threads inside snd_pcm_open, and a
// thread inherits the policy of the thread that creates it. Opening from a
// real-time thread therefore puts the plugin's threads on the audio path at
// our priority too; a starved client thread drops out like a starved stream
// thread. Runs `work` inline if no thread can be started.
template <class Work>
auto on_realtime_thread(Work work) -> decltype(work()) {
  std::optional<decltype(work())> result;
  try {
    std::thread opener([&] {
      pthread_setname_np(pthread_self(), "tonmira-open");
      request_realtime_priority();
      result.emplace(work());
    });
    opener.join();
  } catch (const std::system_error&) {
    if (!result) result.emplace(work());
  }
  return std::move(*result);
}

}  // namespace tonmira::audio
