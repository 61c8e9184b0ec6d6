// The Umbrino plug-in as a host meets it: its caption and its Run, which has no dialog and always
// answers false (Clr1 and Clr2 unused). Its names and identifiers are its row of
// plugins/PluginIdentities.cmake.
#include "ModuleState.h"
#include "UmbrinoEffect.h"
#include "lvx/PluginServer.h"

namespace lvx::plugin {

std::string DataText() {
    return "Размытие";
}

bool DataRun(int32_t hdc, int16_t w, int16_t h, int32_t, int32_t) {
    plugins::BlendDiagonal(LvxGdi_DeviceContextFromInt32(hdc), w, h);
    return false;
}

}  // namespace lvx::plugin
