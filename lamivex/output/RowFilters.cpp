#include "RowFilters.h"

#include <cstring>
#include <utility>

namespace lvx::output {

namespace {

// Each loop runs over the bytes that have a left neighbour apart from the first pixel's, so its body
// holds no branch and the compiler vectorises it; residuals depend only on the raw rows.

void sub(const uint8_t* row, size_t n, size_t bpp, uint8_t* out) {
    for (size_t i = 0; i < bpp && i < n; ++i)
        out[i] = row[i];
    for (size_t i = bpp; i < n; ++i)
        out[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
}

void up(const uint8_t* row, const uint8_t* prior, size_t n, uint8_t* out) {
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(row[i] - prior[i]);
}

void average(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out) {
    for (size_t i = 0; i < bpp && i < n; ++i)
        out[i] = static_cast<uint8_t>(row[i] - (prior[i] >> 1));
    for (size_t i = bpp; i < n; ++i)
        out[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + prior[i]) >> 1));
}

void paeth(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out) {
    // Without a left neighbour the predictor is the byte above.
    for (size_t i = 0; i < bpp && i < n; ++i)
        out[i] = static_cast<uint8_t>(row[i] - prior[i]);
    for (size_t i = bpp; i < n; ++i) {
        const int a = row[i - bpp], b = prior[i], c = prior[i - bpp];
        const int pa = b > c ? b - c : c - b;  // |p - a| with p = a + b - c
        const int pb = a > c ? a - c : c - a;
        const int sum = a + b - 2 * c, pc = sum < 0 ? -sum : sum;
        const int predictor = ((pa <= pb) & (pa <= pc)) ? a : pb <= pc ? b : c;
        out[i] = static_cast<uint8_t>(row[i] - predictor);
    }
}

}  // namespace

void filterRow(int type, const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out) {
    switch (type) {
        case kFilterNone:
            std::memcpy(out, row, n);
            break;
        case kFilterSub:
            sub(row, n, bpp, out);
            break;
        case kFilterUp:
            up(row, prior, n, out);
            break;
        case kFilterAverage:
            average(row, prior, n, bpp, out);
            break;
        default:
            paeth(row, prior, n, bpp, out);
            break;
    }
}

uint64_t absoluteSum(const uint8_t* residuals, size_t n) {
    uint64_t total = 0;
    // In blocks whose sums fit 32 bits, which the vectoriser handles better.
    for (size_t start = 0; start < n; start += 1 << 20) {
        const size_t end = n - start < (size_t{1} << 20) ? n : start + (size_t{1} << 20);
        uint32_t sum = 0;
        for (size_t i = start; i < end; ++i) {
            const int value = static_cast<int8_t>(residuals[i]);
            sum += static_cast<uint32_t>(value < 0 ? -value : value);
        }
        total += sum;
    }
    return total;
}

int filterRowMinimumSum(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out,
                        uint8_t* scratch) {
    // The best so far stays in out; each other filter is tried in the scratch row, swapped in when
    // smaller.
    uint8_t* best = out;
    uint8_t* trial = scratch;
    filterRow(kFilterNone, row, prior, n, bpp, best);
    uint64_t bestSum = absoluteSum(best, n);
    int bestType = kFilterNone;
    for (int type = kFilterSub; type <= kFilterPaeth; ++type) {
        filterRow(type, row, prior, n, bpp, trial);
        const uint64_t sum = absoluteSum(trial, n);
        if (sum < bestSum) {
            bestSum = sum;
            bestType = type;
            std::swap(best, trial);
        }
    }
    if (best != out) std::memcpy(out, best, n);
    return bestType;
}

}  // namespace lvx::output
