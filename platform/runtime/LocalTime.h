// The broken-down local time of a moment: the one call of the clock that differs per target
// (LocalTime_posix.cpp, LocalTime_win.cpp).
#pragma once
#include <ctime>

namespace lvx::detail {

// False when the system cannot convert the moment.
bool LocalTime(std::time_t moment, std::tm* out);

}  // namespace lvx::detail
