// The system's clocks where the platforms differ.
#pragma once
#include <cstdint>
#include <ctime>

namespace wv {

// The local calendar time of t; false when the system has none for it.
bool LocalTime(std::time_t t, std::tm& local);

// Milliseconds since boot, counting time the computer was suspended: a session's time runs on at
// the server while a laptop sleeps.
int64_t MillisSinceBoot();

}  // namespace wv
