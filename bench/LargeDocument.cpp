#include "LargeDocument.h"

#include <algorithm>
#include <random>
#include <string>
#include <utility>

using namespace psdtest;

namespace bench {

namespace {

// A plane of realistic content: a gradient, flat tiles and a band of noise (runs that compress and noise
// that does not). The seed shifts the values so that planes differ.
Bytes Content(int32_t width, int32_t height, uint32_t seed) {
    Bytes plane(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::mt19937 random(seed);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = plane.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            if (y < height / 3)
                row[x] = static_cast<uint8_t>((x * 255) / std::max(1, width - 1) + seed);
            else if (y < 2 * height / 3)
                row[x] = static_cast<uint8_t>(((x / 64 + y / 64) % 4) * 60 + seed);
            else
                row[x] = static_cast<uint8_t>(random());
        }
    }
    return plane;
}

}  // namespace

Document LargeDocument(int32_t width, int32_t height, uint32_t mergedChannels, bool raw) {
    Document d;
    d.width = static_cast<uint32_t>(width);
    d.height = static_cast<uint32_t>(height);
    d.channelCount = static_cast<uint16_t>(mergedChannels);
    d.mergedCompression = raw ? 0 : 1;
    for (uint32_t k = 0; k < mergedChannels; ++k)
        d.mergedPlanes.push_back(Content(width, height, 11 * k + 1));
    for (int i = 0; i < 8; ++i) {
        const int32_t w = width * (8 - i) / 8, h = height * (4 + i % 4) / 8;
        const int32_t left = (width - w) / 2 - 100 * i, top = (height - h) / 3;
        Layer layer = LayerAt(Rect{left, top, left + w, top + h}, {}, "layer " + std::to_string(i));
        for (int16_t id : {-1, 0, 1, 2}) {
            const Bytes plane = Content(w, h, static_cast<uint32_t>(i * 7 + id + 3));
            layer.channels.push_back(raw ? RawChannel(id, plane) : RleChannel(id, plane, w, h));
        }
        d.layers.push_back(std::move(layer));
    }
    return d;
}

}  // namespace bench
