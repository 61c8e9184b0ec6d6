#include "LocalTime.h"

namespace lvx::detail {

bool LocalTime(std::time_t moment, std::tm* out) {
    return localtime_r(&moment, out) != nullptr;
}

}  // namespace lvx::detail
