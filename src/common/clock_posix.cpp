/*
 * Implements the clock functions with POSIX calls.
 */
#include <time.h>

#include "common/clock.h"

namespace wv {

bool LocalTime(std::time_t t, std::tm& local) { return localtime_r(&t, &local) != nullptr; }

int64_t MillisSinceBoot() {
  timespec ts{};
  // Falls back to the monotonic clock when CLOCK_BOOTTIME fails.
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace wv
