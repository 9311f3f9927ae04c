/*
 * Moves the calling thread to SCHED_FIFO at priority 10, or the policy's maximum if lower, and
 * ignores a refusal.
 */
#include "audio/realtime_thread.h"

#include <sched.h>

#include <algorithm>

namespace tonmira::audio {

void request_realtime_priority() {
  if (!TONMIRA_REALTIME) return;
  constexpr int PRIORITY = 10;
  sched_param param{};
  param.sched_priority = std::min(PRIORITY, sched_get_priority_max(SCHED_FIFO));
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace tonmira::audio
