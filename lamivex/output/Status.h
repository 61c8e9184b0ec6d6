// What a step of the writers answers: a result code (0 for success) and, on failure, words for people.
#pragma once

#include <cstdint>
#include <string>

namespace lvx::output {

struct Status {
    int32_t code = 0;
    std::string message;

    bool ok() const { return code == 0; }
    static Status failure(int32_t code, std::string message) { return Status{code, std::move(message)}; }
};

}  // namespace lvx::output
