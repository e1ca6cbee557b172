#include <time.h>

#include "common/clock.h"
#include "common/windows_text.h"

namespace wv {

bool LocalTime(std::time_t t, std::tm& local) { return localtime_s(&local, &t) == 0; }

// The tick count goes on while the computer sleeps.
int64_t MillisSinceBoot() { return int64_t(GetTickCount64()); }

}  // namespace wv
