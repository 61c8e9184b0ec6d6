// Runs each effect kernel with fixed parameters and generator state on the same test picture and
// writes the picture afterwards to FOLDER/<effect>.bgra (37 x 23, top-down BGRA), so that the Linux
// build's results and the Windows build's can be compared byte for byte (compare_kernels.py).
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "ButtonEffect.h"
#include "ColorsEffect.h"
#include "DiffuseEffect.h"
#include "MollivoEffect.h"
#include "UmbrinoEffect.h"
#include "lvx/Picture.h"
#include "lvx/runtime.h"

using namespace lvx::plugins;

namespace {

constexpr int kW = 37, kH = 23;

// The test picture of compare_umbrino.py: opaque, every channel varying.
void Fill(std::uint8_t* p) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x * 7 + y * 3);
            p[1] = static_cast<std::uint8_t>(x * x + y * 11);
            p[2] = static_cast<std::uint8_t>(x * y * 5 + 40);
            p[3] = 255;
        }
}

bool Run(const std::string& folder, const char* name, const std::function<void(HDC)>& effect) {
    lvx::Picture picture(kW, kH);
    Fill(picture.pixels());
    effect(picture.dc());
    picture.flush();
    const std::string path = folder + "/" + name + ".bgra";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(picture.pixels(), 1, kW * kH * 4, f) == kW * kH * 4;
    if (f != nullptr) ok = std::fclose(f) == 0 && ok;
    if (!ok) std::perror(path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = Run(folder, "colors", [](HDC dc) {
        ScaleColors(dc, kW, kH, ColorPercents{57, 130, 200}, [](int32_t) {});
    });
    ok &= Run(folder, "button", [](HDC dc) { DrawBevel(dc, kW, kH, 5, 0.35, [](int) {}); });
    ok &= Run(folder, "mollivo", [](HDC dc) {
        lvx::SetRndState(0x12345);
        BlurRepeatedly(dc, kW, kH, 3, [](int32_t) {});
    });
    for (auto [name, direction] : {std::pair{"diffuse-sluch", DiffuseDirection::Sluch},
                                   std::pair{"diffuse-sverhu", DiffuseDirection::Sverhu},
                                   std::pair{"diffuse-sprava", DiffuseDirection::Sprava}})
        ok &= Run(folder, name, [d = direction](HDC dc) {
            lvx::SetRndState(0xABCDE);
            DiffusePixels(dc, kW, kH, 4, d, [](int32_t) {});
        });
    ok &= Run(folder, "umbrino", [](HDC dc) { BlendDiagonal(dc, kW, kH); });
    return ok ? 0 : 1;
}
