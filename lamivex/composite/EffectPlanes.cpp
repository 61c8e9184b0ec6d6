#include "composite/EffectPlanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

namespace fx {

namespace {

// Standard deviation of the effects' blur, as a share of its size (measured).
constexpr double kSigmaPerSize = 0.44;
// The Gaussian is cut at this many standard deviations (measured: 2.0 and 3.0 do worse).
constexpr double kCut = 2.5;
// Beyond this standard deviation, box passes stand in for the Gaussian.
constexpr double kLargestExactSigma = 24;
// Up to this radius, grown shapes are exact.
constexpr double kLargestExactRadius = 16;

size_t AreaOf(const lvx::RECT& r) {
    const int64_t w = int64_t{r.right} - r.left, h = int64_t{r.bottom} - r.top;
    if (w <= 0 || h <= 0) return 0;
    const uint64_t area = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (area > std::numeric_limits<size_t>::max() / 8) throw std::bad_alloc();
    return static_cast<size_t>(area);
}

// Three running means of width w along each line of n values (step apart), zero beyond the line.
void BoxPasses(float* line, int64_t n, ptrdiff_t step, int64_t w, std::vector<float>& scratch) {
    const int64_t h = (w - 1) / 2;
    scratch.resize(static_cast<size_t>(n));
    for (int pass = 0; pass < 3; ++pass) {
        for (int64_t i = 0; i < n; ++i)
            scratch[static_cast<size_t>(i)] = line[i * step];
        double sum = 0;
        for (int64_t i = 0; i < std::min(h, n); ++i)
            sum += scratch[static_cast<size_t>(i)];
        for (int64_t i = 0; i < n; ++i) {
            if (i + h < n) sum += scratch[static_cast<size_t>(i + h)];
            if (i - h - 1 >= 0) sum -= scratch[static_cast<size_t>(i - h - 1)];
            line[i * step] = static_cast<float>(sum / static_cast<double>(w));
        }
    }
}

void BoxBlur(Plane& p, double sigma) {
    // Three passes of width w have variance 3 (w^2 - 1) / 12.
    int64_t w = static_cast<int64_t>(std::lround(std::sqrt(4 * sigma * sigma + 1)));
    if (w % 2 == 0) ++w;
    const int64_t width = p.Width(), height = p.Height();
    std::vector<float> f(p.v.begin(), p.v.end()), scratch;
    for (int64_t y = 0; y < height; ++y)
        BoxPasses(f.data() + y * width, width, 1, w, scratch);
    for (int64_t x = 0; x < width; ++x)
        BoxPasses(f.data() + x, height, width, w, scratch);
    for (size_t i = 0; i < f.size(); ++i)
        p.v[i] = static_cast<uint8_t>(std::clamp(std::floor(f[i] + 0.5f), 0.0f, 255.0f));
}

void GaussianBlur(Plane& p, double sigma) {
    const auto radius = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(kCut * sigma)));
    std::vector<int64_t> weights;
    int64_t sum = 0;
    for (int64_t j = -radius; j <= radius; ++j) {
        const double x = static_cast<double>(j) / sigma;
        weights.push_back(static_cast<int64_t>(std::floor(65536.0 * std::exp(-0.5 * x * x) + 0.5)));
        sum += weights.back();
    }
    const int64_t width = p.Width(), height = p.Height();
    // Along the rows into values x 256, then down the columns, each rounded.
    std::vector<uint32_t> rows(p.v.size());
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* in = p.v.data() + y * width;
        uint32_t* out = rows.data() + y * width;
        for (int64_t x = 0; x < width; ++x) {
            int64_t total = 0;
            const int64_t x0 = std::max<int64_t>(0, x - radius), x1 = std::min(width, x + radius + 1);
            for (int64_t xx = x0; xx < x1; ++xx)
                total += weights[static_cast<size_t>(xx - x + radius)] * in[xx];
            out[x] = static_cast<uint32_t>((total * 256 + sum / 2) / sum);
        }
    }
    std::vector<int64_t> column(static_cast<size_t>(width));
    for (int64_t y = 0; y < height; ++y) {
        std::fill(column.begin(), column.end(), 0);
        const int64_t y0 = std::max<int64_t>(0, y - radius), y1 = std::min(height, y + radius + 1);
        for (int64_t yy = y0; yy < y1; ++yy) {
            const int64_t wj = weights[static_cast<size_t>(yy - y + radius)];
            const uint32_t* in = rows.data() + yy * width;
            for (int64_t x = 0; x < width; ++x)
                column[static_cast<size_t>(x)] += wj * in[x];
        }
        uint8_t* out = p.Row(p.rect.top + y);
        const int64_t scale = sum * 256;
        for (int64_t x = 0; x < width; ++x)
            out[x] = static_cast<uint8_t>(
                std::min<int64_t>(255, (column[static_cast<size_t>(x)] + scale / 2) / scale));
    }
}

// Squared distance from each cell to the nearest site (sites have distance 0): along the columns, then
// the lower envelope of parabolas along the rows (Felzenszwalb and Huttenlocher). Far beyond every
// site (or with none) the distance is huge.
void SquaredDistances(const std::vector<uint8_t>& site, int64_t width, int64_t height,
                      std::vector<float>& d2) {
    constexpr float kFar = 1e30f;
    d2.assign(site.size(), kFar);
    for (int64_t x = 0; x < width; ++x) {
        int64_t last = -1;
        for (int64_t y = 0; y < height; ++y) {
            if (site[static_cast<size_t>(y * width + x)]) last = y;
            if (last >= 0)
                d2[static_cast<size_t>(y * width + x)] = static_cast<float>((y - last) * (y - last));
        }
        last = -1;
        for (int64_t y = height - 1; y >= 0; --y) {
            if (site[static_cast<size_t>(y * width + x)]) last = y;
            float& d = d2[static_cast<size_t>(y * width + x)];
            if (last >= 0) d = std::min(d, static_cast<float>((last - y) * (last - y)));
        }
    }
    std::vector<double> f(static_cast<size_t>(width)), z(static_cast<size_t>(width) + 1);
    std::vector<int64_t> v(static_cast<size_t>(width));
    for (int64_t y = 0; y < height; ++y) {
        float* row = d2.data() + y * width;
        int64_t k = -1;
        for (int64_t q = 0; q < width; ++q) {
            f[static_cast<size_t>(q)] = row[q];
            if (row[q] >= kFar) continue;
            double s = 0;
            while (k >= 0) {
                const int64_t p = v[static_cast<size_t>(k)];
                s = ((f[static_cast<size_t>(q)] + static_cast<double>(q * q)) -
                     (f[static_cast<size_t>(p)] + static_cast<double>(p * p))) /
                    (2.0 * static_cast<double>(q - p));
                if (s > z[static_cast<size_t>(k)]) break;
                --k;
            }
            ++k;
            v[static_cast<size_t>(k)] = q;
            z[static_cast<size_t>(k)] = k == 0 ? -1e300 : s;
            z[static_cast<size_t>(k) + 1] = 1e300;
        }
        if (k < 0) continue;
        int64_t j = 0;
        for (int64_t q = 0; q < width; ++q) {
            while (z[static_cast<size_t>(j) + 1] < static_cast<double>(q))
                ++j;
            const int64_t p = v[static_cast<size_t>(j)];
            const double dx = static_cast<double>(q - p);
            row[q] = static_cast<float>(dx * dx + f[static_cast<size_t>(p)]);
        }
    }
}

// Whether any cell within reach (a square of cells around it) is non-zero: a running count along the
// rows, then down the columns.
std::vector<uint8_t> AnyWithin(const std::vector<uint8_t>& v, int64_t width, int64_t height, int64_t reach) {
    std::vector<uint32_t> across(v.size());
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* in = v.data() + y * width;
        uint32_t* out = across.data() + y * width;
        uint32_t count = 0;
        for (int64_t x = 0; x < std::min(reach, width); ++x)
            count += in[x] != 0;
        for (int64_t x = 0; x < width; ++x) {
            if (x + reach < width) count += in[x + reach] != 0;
            if (x - reach - 1 >= 0) count -= in[x - reach - 1] != 0;
            out[x] = count;
        }
    }
    std::vector<uint8_t> any(v.size());
    for (int64_t x = 0; x < width; ++x) {
        uint64_t count = 0;
        for (int64_t y = 0; y < std::min(reach, height); ++y)
            count += across[static_cast<size_t>(y * width + x)];
        for (int64_t y = 0; y < height; ++y) {
            if (y + reach < height) count += across[static_cast<size_t>((y + reach) * width + x)];
            if (y - reach - 1 >= 0) count -= across[static_cast<size_t>((y - reach - 1) * width + x)];
            any[static_cast<size_t>(y * width + x)] = count != 0;
        }
    }
    return any;
}

double Weight(double r, double distance) {
    return std::clamp(r + 1 - distance, 0.0, 1.0);
}

}  // namespace

Plane::Plane(const lvx::RECT& r) : rect(r), v(AreaOf(r), 0) {}

uint8_t Plane::At(int64_t x, int64_t y) const {
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return 0;
    return v[static_cast<size_t>((y - rect.top) * Width() + (x - rect.left))];
}

int64_t BlurReach(double size) {
    const double sigma = kSigmaPerSize * size;
    if (sigma < 0.3) return 0;
    if (sigma <= kLargestExactSigma) return static_cast<int64_t>(std::ceil(kCut * sigma));
    return 3 * (static_cast<int64_t>(std::lround(std::sqrt(4 * sigma * sigma + 1))) / 2 + 1);
}

void Blur(Plane& p, double size) {
    const double sigma = kSigmaPerSize * size;
    if (sigma < 0.3 || p.v.empty()) return;
    if (sigma <= kLargestExactSigma)
        GaussianBlur(p, sigma);
    else
        BoxBlur(p, sigma);
}

void Invert(Plane& p) {
    for (uint8_t& v : p.v)
        v = static_cast<uint8_t>(255 - v);
}

Plane Shifted(const Plane& src, const lvx::RECT& rect, int64_t dx, int64_t dy) {
    Plane out(rect);
    for (int64_t y = rect.top; y < rect.bottom; ++y) {
        const int64_t sy = y - dy;
        if (sy < src.rect.top || sy >= src.rect.bottom) continue;
        uint8_t* o = out.Row(y);
        const uint8_t* in = src.Row(sy);
        const int64_t x0 = std::max<int64_t>(rect.left, src.rect.left + dx);
        const int64_t x1 = std::min<int64_t>(rect.right, src.rect.right + dx);
        for (int64_t x = x0; x < x1; ++x)
            o[x - rect.left] = in[x - dx - src.rect.left];
    }
    return out;
}

void Dilate(Plane& p, double r, uint8_t outside) {
    if (r <= 0 || p.v.empty()) return;
    // Padded by the disk's reach with the value beyond the plane, so that it acts like any other.
    const auto reach = static_cast<int64_t>(std::ceil(r + 1));
    const int64_t w = p.Width(), h = p.Height(), pw = w + 2 * reach, ph = h + 2 * reach;
    std::vector<uint8_t> padded(AreaOf(lvx::RECT{0, 0, static_cast<int32_t>(pw), static_cast<int32_t>(ph)}),
                                outside);
    for (int64_t y = 0; y < h; ++y)
        std::copy(p.v.begin() + y * w, p.v.begin() + (y + 1) * w, padded.begin() + (y + reach) * pw + reach);
    if (r <= kLargestExactRadius) {
        struct Offset {
            ptrdiff_t at;
            double weight;
        };
        std::vector<Offset> disk;
        for (int64_t dy = -reach; dy <= reach; ++dy)
            for (int64_t dx = -reach; dx <= reach; ++dx) {
                const double weight = Weight(r, std::sqrt(static_cast<double>(dx * dx + dy * dy)));
                if (weight > 0) disk.push_back({static_cast<ptrdiff_t>(dy * pw + dx), weight});
            }
        const std::vector<uint8_t> near = AnyWithin(padded, pw, ph, reach);
        for (int64_t y = 0; y < h; ++y) {
            uint8_t* out = p.v.data() + y * w;
            for (int64_t x = 0; x < w; ++x) {
                const size_t at = static_cast<size_t>((y + reach) * pw + x + reach);
                if (padded[at] == 255 || !near[at]) continue;  // full, or nothing within reach
                double best = padded[at];
                for (const Offset& o : disk)
                    best = std::max(
                        best, padded[static_cast<size_t>(static_cast<ptrdiff_t>(at) + o.at)] * o.weight);
                out[x] = static_cast<uint8_t>(std::floor(best + 0.5));
            }
        }
        return;
    }
    // Large radii: from the distance to the nearest cell at least half covered, whose edge lies within
    // half a pixel of it.
    std::vector<uint8_t> site(padded.size());
    for (size_t i = 0; i < padded.size(); ++i)
        site[i] = padded[i] >= 128;
    std::vector<float> d2;
    SquaredDistances(site, pw, ph, d2);
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* out = p.v.data() + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const size_t at = static_cast<size_t>((y + reach) * pw + x + reach);
            const double grown = 255 * Weight(r, std::sqrt(static_cast<double>(d2[at])));
            out[x] = static_cast<uint8_t>(std::floor(std::max<double>(grown, padded[at]) + 0.5));
        }
    }
}

}  // namespace fx
