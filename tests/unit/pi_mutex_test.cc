#include "util/pi_mutex.h"

#include <gtest/gtest.h>

namespace {

// An unlock by a thread that does not hold the mutex is the program's
// fault; it must stop the program with the call's reason, not pass unseen.
TEST(PiMutexDeathTest, AFailureOfPthreadAbortsWithItsReason) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer stops a wrong unlock before pthread sees it";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        tonmira::PiMutex mutex;
        mutex.unlock();
      },
      "PiMutex: pthread_mutex_unlock: Operation not permitted");
}

}  // namespace
