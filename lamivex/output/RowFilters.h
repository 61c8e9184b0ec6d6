// The five PNG row filters, written for the vectoriser, and the choice among them per row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lvx::output {

enum : int { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterAverage = 3, kFilterPaeth = 4 };

// Filters row (n bytes, bpp bytes a pixel; prior is the row above, zeros above the first) with PNG
// filter type into out[0..n): each byte less its predictor, modulo 256.
void filterRow(int type, const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out);

// The sum of the absolute values of residuals taken as signed bytes: the usual estimate of how well
// deflate compresses a filtered row (small differences, small sum).
uint64_t absoluteSum(const uint8_t* residuals, size_t n);

// Filters row with the filter whose residuals have the smallest absolute sum, into out; returns its
// type. scratch holds n bytes.
int filterRowMinimumSum(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out,
                        uint8_t* scratch);

}  // namespace lvx::output
