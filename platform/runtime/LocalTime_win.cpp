#include "LocalTime.h"

namespace lvx::detail {

bool LocalTime(std::time_t moment, std::tm* out) {
    return localtime_s(out, &moment) == 0;
}

}  // namespace lvx::detail
