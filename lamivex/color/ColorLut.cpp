#include "ColorLut.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        cell8[a].resize(256);
        for (size_t v = 0; v < 256; ++v) {
            const int32_t cell = std::min(static_cast<int32_t>(at8[a][v] >> 12), points - 2);
            cell8[a][v] = static_cast<uint32_t>(cell * stride[a]) << 13 |
                          (at8[a][v] - static_cast<uint32_t>(cell * kOne));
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

void ColorLut::Cmyk8(const uint8_t* const* in, ptrdiff_t step, int64_t n, uint8_t* out, bool bgra) const {
    const int r = bgra ? 2 : 0, b = bgra ? 0 : 2;
    const int16_t* grid = nodes.data();
    // Runs of one colour are common (flat areas, margins): the last pixel's result is kept.
    uint32_t previous = 0;
    uint8_t rgb[4] = {};
    bool have = false;
    for (int64_t i = 0; i < n; ++i, out += 4) {
        const uint8_t v[4] = {in[0][i * step], in[1][i * step], in[2][i * step], in[3][i * step]};
        uint32_t key;
        std::memcpy(&key, v, 4);
        if (have && key == previous) {
            out[r] = rgb[0], out[1] = rgb[1], out[b] = rgb[2];
            continue;
        }
        const uint32_t cells[4] = {cell8[0][v[0]], cell8[1][v[1]], cell8[2][v[2]], cell8[3][v[3]]};
        constexpr uint32_t kFraction = (1u << 13) - 1;
        int32_t f[3] = {static_cast<int32_t>(cells[0] & kFraction),
                        static_cast<int32_t>(cells[1] & kFraction),
                        static_cast<int32_t>(cells[2] & kFraction)};
        int32_t s[3] = {stride[0], stride[1], stride[2]};
        SortDescending(f, s);
        const int16_t* c0 = grid + (cells[0] >> 13) + (cells[1] >> 13) + (cells[2] >> 13) + (cells[3] >> 13);
        const int16_t* c1 = c0 + s[0];
        const int16_t* c2 = c1 + s[1];
        const int16_t* c3 = c2 + s[2];
        const auto fk = static_cast<int32_t>(cells[3] & kFraction);
        const int32_t w[4] = {kOne - f[0], f[0] - f[1], f[1] - f[2], f[2]};
#if defined(__SSE2__)
        // Each node is red, green, blue, 0 as four int16_t: two corners a multiply-add, both cubes, then
        // black's weights on the two cubes' results; the sums are Interpolate's, term for term.
        const auto load = [](const int16_t* p) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        };
        const auto pair = [](int32_t a, int32_t b) {
            return _mm_set1_epi32(
                static_cast<int32_t>((static_cast<uint32_t>(b) << 16) | static_cast<uint16_t>(a)));
        };
        const __m128i w01 = pair(w[0], w[1]), w23 = pair(w[2], w[3]), half = _mm_set1_epi32(kOne / 2);
        const auto cube = [&](ptrdiff_t at) {
            const __m128i a = _mm_madd_epi16(_mm_unpacklo_epi16(load(c0 + at), load(c1 + at)), w01);
            const __m128i b = _mm_madd_epi16(_mm_unpacklo_epi16(load(c2 + at), load(c3 + at)), w23);
            return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(a, b), half), 12);
        };
        const __m128i low = cube(0), high = cube(stride[3]);
        const __m128i both = _mm_unpacklo_epi16(_mm_packs_epi32(low, low), _mm_packs_epi32(high, high));
        __m128i value = _mm_madd_epi16(both, pair(kOne - fk, fk));
        value = _mm_srai_epi32(_mm_add_epi32(value, _mm_set1_epi32(1 << 18)), 19);
        value = _mm_packus_epi16(_mm_packs_epi32(value, value), value);
        const auto bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(value));
        rgb[0] = static_cast<uint8_t>(bytes), rgb[1] = static_cast<uint8_t>(bytes >> 8);
        rgb[2] = static_cast<uint8_t>(bytes >> 16);
#else
        int32_t lowHigh[2][3];
        for (int h = 0; h < 2; ++h) {
            const ptrdiff_t at = h ? stride[3] : 0;
            for (int c = 0; c < 3; ++c)
                lowHigh[h][c] = (c0[at + c] * w[0] + c1[at + c] * w[1] + c2[at + c] * w[2] +
                                 c3[at + c] * w[3] + kOne / 2) >>
                                12;
        }
        for (int c = 0; c < 3; ++c)
            rgb[c] = Out8(lowHigh[0][c] * (kOne - fk) + lowHigh[1][c] * fk);
#endif
        out[r] = rgb[0], out[1] = rgb[1], out[b] = rgb[2];
        previous = key;
        have = true;
    }
}

void ColorLut::Row8(const uint8_t* const* in, ptrdiff_t step, int64_t n, uint8_t* out, bool bgra) const {
    if (inputs == 4) {
        Cmyk8(in, step, n, out, bgra);
        return;
    }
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
