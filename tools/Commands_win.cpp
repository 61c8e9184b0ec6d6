#include "Commands.h"

namespace lvx::host {

// The Windows program reads documents only: the plug-in commands host modules through the Linux
// component stand-in; on Windows a host calls the modules through the system's COM.
namespace {
constexpr Command kCommands[] = {
    {"info", "describe a document and its layers", runInfo},
    {"extract", "write the merged image and the layers as PNG files", runExtract},
};
}  // namespace

std::span<const Command> commands() {
    return kCommands;
}

}  // namespace lvx::host
