#include "ColorLut.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace color {

namespace {

constexpr int32_t kOne = 4096;        // a whole cell
constexpr int32_t kNodeFull = 32640;  // 255 x 128

// (fraction, stride) pairs sorted by fraction, largest first, without branches the data decides.
inline void SortDescending(int32_t f[3], int32_t s[3]) {
    const auto order = [&](int i, int j) {
        const bool swap = f[i] < f[j];
        const int32_t fi = swap ? f[j] : f[i], fj = swap ? f[i] : f[j];
        const int32_t si = swap ? s[j] : s[i], sj = swap ? s[i] : s[j];
        f[i] = fi, f[j] = fj, s[i] = si, s[j] = sj;
    };
    order(0, 1);
    order(1, 2);
    order(0, 1);
}

// round(v x 257 / 2^19 ... ) for the outputs: 8 and 16 bits of a value scaled by 2^19 per 8-bit step.
inline uint8_t Out8(int32_t v) {
    return static_cast<uint8_t>((v + (1 << 18)) >> 19);
}
inline uint16_t Out16(int32_t v) {
    return static_cast<uint16_t>((int64_t{v} * 257 + (1 << 18)) >> 19);
}

}  // namespace

ColorLut::ColorLut(int inputs, int points, const Axis* axes, const Sampler& sample)
    : inputs(inputs), points(points) {
    for (int a = 0; a < inputs; ++a)
        this->axes[a] = axes[a];
    // z (the third input) varies fastest, then y, x and black.
    stride[2] = 4;
    stride[1] = 4 * points;
    stride[0] = 4 * points * points;
    stride[3] = 4 * points * points * points;
    size_t count = 1;
    for (int a = 0; a < inputs; ++a)
        count *= static_cast<size_t>(points);
    nodes.resize(count * 4);

    // Sampled in slices of one grid line's worth of cubes, to keep the sampler's buffers small.
    const size_t chunk = static_cast<size_t>(points) * points;
    std::vector<float> in(chunk * 4), out(chunk * 3);
    for (size_t first = 0; first < count; first += chunk) {
        const size_t m = std::min(chunk, count - first);
        for (size_t i = 0; i < m; ++i) {
            size_t rest = first + i;
            const size_t z = rest % points;
            rest /= points;
            const size_t y = rest % points;
            rest /= points;
            const size_t x = rest % points;
            const size_t k = rest / points;
            const size_t index[4] = {x, y, z, k};
            for (int a = 0; a < inputs; ++a)
                in[i * inputs + a] = static_cast<float>(index[a]) / static_cast<float>(points - 1);
        }
        sample(in.data(), out.data(), m);
        for (size_t i = 0; i < m; ++i)
            for (int c = 0; c < 3; ++c) {
                const float v = std::clamp(out[i * 3 + c], 0.0f, 1.0f);  // not a number: 0 below
                nodes[(first + i) * 4 + c] =
                    static_cast<int16_t>(std::lround((v == v ? v : 0.0f) * static_cast<float>(kNodeFull)));
            }
    }

    const auto last = static_cast<uint32_t>(points - 1) * kOne;
    for (int a = 0; a < inputs; ++a) {
        at8[a].resize(256);
        const uint64_t full = this->axes[a].full8;
        for (uint32_t v = 0; v < 256; ++v) {
            const uint64_t p = (2 * uint64_t{v} * last + full) / (2 * full);
            at8[a][v] = static_cast<uint32_t>(std::min<uint64_t>(p, last));
        }
    }
}

uint32_t ColorLut::Position16(int axis, uint32_t v) const {
    const uint64_t full = axes[axis].full16;
    const auto last = static_cast<uint64_t>(points - 1) * kOne;
    return static_cast<uint32_t>(std::min<uint64_t>((2 * uint64_t{v} * last + full) / (2 * full), last));
}

void ColorLut::Interpolate(const uint32_t* position, int32_t out[3]) const {
    int32_t cell[4] = {}, f[4] = {};
    for (int a = 0; a < inputs; ++a) {
        cell[a] = std::min(static_cast<int32_t>(position[a] >> 12), points - 2);
        f[a] = static_cast<int32_t>(position[a]) - cell[a] * kOne;
    }
    int32_t base = 0;
    for (int a = 0; a < inputs; ++a)
        base += cell[a] * stride[a];
    int32_t fs[3] = {f[0], f[1], f[2]}, s[3] = {stride[0], stride[1], stride[2]};
    SortDescending(fs, s);
    const int32_t w[4] = {kOne - fs[0], fs[0] - fs[1], fs[1] - fs[2], fs[2]};
    const auto cube = [&](int32_t at, int32_t value[3]) {
        const int16_t* c0 = nodes.data() + at;
        const int16_t* c1 = c0 + s[0];
        const int16_t* c2 = c1 + s[1];
        const int16_t* c3 = c2 + s[2];
        for (int c = 0; c < 3; ++c)
            value[c] = (c0[c] * w[0] + c1[c] * w[1] + c2[c] * w[2] + c3[c] * w[3] + kOne / 2) >> 12;
    };
    int32_t low[3];
    cube(base, low);
    if (inputs == 3) {
        for (int c = 0; c < 3; ++c)
            out[c] = low[c] * kOne;
        return;
    }
    int32_t high[3];
    cube(base + stride[3], high);
    for (int c = 0; c < 3; ++c)
        out[c] = low[c] * (kOne - f[3]) + high[c] * f[3];
}

template <typename Sample, typename Write>
void ColorLut::Rows(const Sample* const* in, ptrdiff_t step, int64_t n, Write write) const {
    uint32_t position[4] = {};
    for (int64_t i = 0; i < n; ++i) {
        for (int a = 0; a < inputs; ++a) {
            const Sample v = in[a][i * step];
            if constexpr (sizeof(Sample) == 1)
                position[a] = at8[a][v];
            else
                position[a] = Position16(a, v);
        }
        int32_t value[3];
        Interpolate(position, value);
        write(i, value);
    }
}

void ColorLut::Row8(const uint8_t* const* in, ptrdiff_t step, int64_t n, uint8_t* out, bool bgra) const {
    const int r = bgra ? 2 : 0, b = bgra ? 0 : 2;
    Rows(in, step, n, [&](int64_t i, const int32_t* v) {
        out[i * 4 + r] = Out8(v[0]);
        out[i * 4 + 1] = Out8(v[1]);
        out[i * 4 + b] = Out8(v[2]);
    });
}

void ColorLut::Row8To16(const uint8_t* const* in, ptrdiff_t step, int64_t n, uint16_t* out) const {
    Rows(in, step, n, [&](int64_t i, const int32_t* v) {
        for (int c = 0; c < 3; ++c)
            out[i * 4 + c] = Out16(v[c]);
    });
}

void ColorLut::Row16(const uint16_t* const* in, ptrdiff_t step, int64_t n, uint8_t* out, bool bgra) const {
    const int r = bgra ? 2 : 0, b = bgra ? 0 : 2;
    Rows(in, step, n, [&](int64_t i, const int32_t* v) {
        out[i * 4 + r] = Out8(v[0]);
        out[i * 4 + 1] = Out8(v[1]);
        out[i * 4 + b] = Out8(v[2]);
    });
}

void ColorLut::Row16To16(const uint16_t* const* in, ptrdiff_t step, int64_t n, uint16_t* out) const {
    Rows(in, step, n, [&](int64_t i, const int32_t* v) {
        for (int c = 0; c < 3; ++c)
            out[i * 4 + c] = Out16(v[c]);
    });
}

bool ColorLut::Identity() const {
    if (inputs != 3) return false;
    for (int x = 0; x < points; ++x)
        for (int y = 0; y < points; ++y)
            for (int z = 0; z < points; ++z) {
                const int16_t* node = nodes.data() + x * stride[0] + y * stride[1] + z * stride[2];
                const int index[3] = {x, y, z};
                for (int c = 0; c < 3; ++c) {
                    const double expected = static_cast<double>(index[c]) * kNodeFull / (points - 1);
                    if (std::abs(node[c] - expected) > 16) return false;
                }
            }
    return true;
}

}  // namespace color
