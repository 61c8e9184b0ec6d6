#include "composite/BlendModes.h"

#include <cstring>

namespace blend {

namespace {

struct Key {
    char key[5];
    Mode mode;
};
constexpr Key kKeys[] = {
    {"norm", Mode::kNormal},      {"diss", Mode::kDissolve},    {"dark", Mode::kDarken},
    {"mul ", Mode::kMultiply},    {"idiv", Mode::kColorBurn},   {"lbrn", Mode::kLinearBurn},
    {"dkCl", Mode::kDarkerColor}, {"lite", Mode::kLighten},     {"scrn", Mode::kScreen},
    {"div ", Mode::kColorDodge},  {"lddg", Mode::kLinearDodge}, {"lgCl", Mode::kLighterColor},
    {"over", Mode::kOverlay},     {"sLit", Mode::kSoftLight},   {"hLit", Mode::kHardLight},
    {"vLit", Mode::kVividLight},  {"lLit", Mode::kLinearLight}, {"pLit", Mode::kPinLight},
    {"hMix", Mode::kHardMix},     {"diff", Mode::kDifference},  {"smud", Mode::kExclusion},
    {"fsub", Mode::kSubtract},    {"fdiv", Mode::kDivide},      {"hue ", Mode::kHue},
    {"sat ", Mode::kSaturation},  {"colr", Mode::kColor},       {"lum ", Mode::kLuminosity},
    {"pass", Mode::kPassThrough},
};

}  // namespace

Mode ModeOfKey(const char key[4]) {
    for (const Key& k : kKeys)
        if (std::memcmp(k.key, key, 4) == 0) return k.mode;
    return Mode::kNormal;
}

}  // namespace blend
