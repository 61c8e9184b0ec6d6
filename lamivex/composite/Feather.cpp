#include "composite/Feather.h"

#include <algorithm>
#include <cmath>

Feather::Feather(double sigma) {
    sigma = std::min(sigma, kMaxSigma);
    const auto radius = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(3.0 * sigma)));
    int64_t sum = 0;
    for (int64_t j = -radius; j <= radius; ++j) {
        const double x = static_cast<double>(j) / sigma;
        weights.push_back(static_cast<int64_t>(std::floor(65536.0 * std::exp(-0.5 * (x * x)) + 0.5)));
        sum += weights.back();
    }
    squareSum = sum * sum;
}

void Feather::Blur(const uint8_t* src, const lvx::RECT& rect, uint8_t outside, const lvx::RECT& box,
                   uint8_t* out) const {
    const int64_t r = Radius(), w = int64_t{box.right} - box.left, stride = int64_t{rect.right} - rect.left;
    // The columns whose values differ from outside and reach the box.
    const int64_t base = box.left - r;
    const int64_t c0 = std::max<int64_t>(base, rect.left), c1 = std::min<int64_t>(box.right + r, rect.right);
    std::vector<int64_t> column(static_cast<size_t>(w + 2 * r));
    const int64_t flat = int64_t{outside} * squareSum;
    for (int64_t y = box.top; y < box.bottom; ++y) {
        // Down the columns: rows y - r .. y + r.
        const int64_t y0 = std::max<int64_t>(y - r, rect.top), y1 = std::min<int64_t>(y + r + 1, rect.bottom);
        for (int64_t x = c0; x < c1; ++x)
            column[static_cast<size_t>(x - base)] = 0;
        for (int64_t yy = y0; yy < y1; ++yy) {
            const int64_t wj = weights[static_cast<size_t>(yy - (y - r))];
            const uint8_t* row = src + (yy - rect.top) * stride - rect.left;
            for (int64_t x = c0; x < c1; ++x)
                column[static_cast<size_t>(x - base)] += wj * (int64_t{row[x]} - outside);
        }
        // Along the row, then rounded once.
        uint8_t* o = out + (y - box.top) * w;
        for (int64_t x = box.left; x < box.right; ++x) {
            const int64_t x0 = std::max(x - r, c0), x1 = std::min(x + r + 1, c1);
            int64_t total = flat;
            for (int64_t xx = x0; xx < x1; ++xx)
                total += weights[static_cast<size_t>(xx - (x - r))] * column[static_cast<size_t>(xx - base)];
            o[x - box.left] = static_cast<uint8_t>((total + squareSum / 2) / squareSum);
        }
    }
}
