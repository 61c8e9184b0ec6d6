// The plug-in commands on Windows. The program hosts plug-in modules through the Linux component layer;
// on Windows the modules are the system's own automation servers, registered with regsvr32 and called
// through the system's COM by any host (docs/plugins.md, "Plug-ins on Windows"), so these commands say so.
#include <cstdio>

#include "Commands.h"
#include "ExitStatus.h"

namespace lvx::host {

namespace {

int onWindows(const char* command) {
    std::fprintf(stderr,
                 "lamivex: '%s' hosts plug-in modules on Linux; on Windows register them with regsvr32 and "
                 "call them through the system's COM (see docs/plugins.md, \"Plug-ins on Windows\")\n",
                 command);
    return kExitUsage;
}

}  // namespace

int runRegister(const std::vector<std::string>&) {
    return onWindows("register");
}
int runUnregister(const std::vector<std::string>&) {
    return onWindows("unregister");
}
int runEffects(const std::vector<std::string>&) {
    return onWindows("effects");
}
int runApply(const std::vector<std::string>&) {
    return onWindows("apply");
}

}  // namespace lvx::host
