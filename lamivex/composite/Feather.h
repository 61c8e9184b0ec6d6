// A mask's feather: a Gaussian blur whose standard deviation is the stored radius in pixels (measured
// against Photoshop's merged images: docs/compositing.md). Integer weights, so that every platform and
// the Python reference give the same values: w_j = round(65536 exp(-j^2 / 2 sigma^2)) for |j| up to
// ceil(3 sigma) (at least 1), one pass down the columns and one along the rows, summed exactly and
// rounded once: round(sum / S^2) with S the sum of the weights.
#ifndef LAMIVEX_FEATHER_H
#define LAMIVEX_FEATHER_H

#include <cstdint>
#include <vector>

#include "lvx/Rect.h"

class Feather {
  public:
    // Larger radii are taken as kMaxSigma: Photoshop's own limit is 1000 pixels, and it keeps the sums
    // inside 64 bits.
    static constexpr double kMaxSigma = 1000.0;

    explicit Feather(double sigma);

    // Pixels a blurred value reaches on each side.
    int64_t Radius() const { return static_cast<int64_t>(weights.size() / 2); }

    // Blurs a source that is outside everywhere but inside rect, where src holds its values (rows of
    // rect's width), and writes the values over box into out (rows of box's width). The work is over
    // rect alone: the sums are taken of the values less outside, which a uniform surrounding turns to
    // 0, so a wide feather costs no more than the mask it blurs.
    void Blur(const uint8_t* src, const lvx::RECT& rect, uint8_t outside, const lvx::RECT& box,
              uint8_t* out) const;

  private:
    std::vector<int64_t> weights;
    int64_t squareSum = 0;
};

#endif
