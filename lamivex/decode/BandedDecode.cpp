// Decoding in bands of rows. All channels of a band are decoded while the band is in the cache and
// each output pixel is written once, instead of one pass over the whole buffer per channel. The result
// equals the plane-by-plane route (DecodePlain) byte for byte: per pixel the same operations run in the
// same order on the same bytes. Both routes consume the same plane plan; this one takes only intact
// plans. Whatever it does not take (an empty image, more than kMaxChannels channels, a one-row band that
// does not fit the scratch buffer, any damaged or out-of-file data) goes to DecodePlain, which then also
// defines what the buffer holds after a failure.
#include <algorithm>
#include <array>
#include <cstring>

#include "decode/PixelMath.h"
#include "decode/VectorMoves.h"
#include "decode/ImageDecoder.h"
#include "file/CoreError.h"
#include "lvx/System.h"

namespace {

constexpr size_t kMaxChannels = 64;
constexpr int64_t kBandPixels = 16384;  // 64 KiB of output: a band's planes stay in the L2 cache
// Images whose output is larger than this are written around the cache: the host cannot find them
// there afterwards anyway, and plain stores would first read every line they write.
constexpr int64_t kStreamBytes = int64_t{8} << 20;

// A planned plane as the bands consume it, row after row from its first row.
struct BandPlane {
    const PlanePlan* plan;
    int64_t nextRow;      // document row of the next row to decode
    uint64_t countAt;     // run-length: the next row's place in the table of byte counts
    const uint8_t* rows;  // the next row's stored bytes
    const uint8_t* band;  // lane writers: the current band's rows
};

void ScaleRow(uint8_t* alpha, const uint8_t* by, int64_t n) {
    for (int64_t x = 0; x < n; ++x)
        alpha[x] = Scale(alpha[x], by[x]);
}

void ScaleRow(uint8_t* alpha, uint8_t by, int64_t n) {
    for (int64_t x = 0; x < n; ++x)
        alpha[x] = Scale(alpha[x], by);
}

// Decodes the next rows of a plane into out (width bytes each), or for raw planes points at them. The
// plan proved every row's stored bytes inside the file.
const uint8_t* NextRows(BandPlane& p, int64_t rows, uint8_t* out) {
    const int64_t width = Width(p.plan->rect);
    p.nextRow += rows;
    if (!p.plan->rle) {
        const uint8_t* at = p.rows;
        p.rows += rows * width;
        return at;
    }
    for (int64_t y = 0; y < rows; ++y) {
        const size_t count = p.plan->RowCount(p.countAt);
        CZanPsdDecomp::DecodeRow(p.rows, count, width, out + y * width);
        p.countAt += 1;
        p.rows += count;
    }
    return out;
}

// One intact image in bands: the steps in the order DecodeBanded runs them.
class BandedDecoder {
  public:
    BandedDecoder(const ImagePlan& plan, uint8_t* buffer, uint8_t* scratch)
        : plan(plan), rect(plan.rect), w(Width(rect)), h(Height(rect)), buffer(buffer), scratch(scratch) {
        for (size_t k = 0; k < plan.count; ++k) {
            const PlanePlan& p = plan.planes[k];
            planes[k] = BandPlane{&p, p.rect.top, 0, p.data, nullptr};
            if (p.role == PlaneRole::kLane) writer[p.lane] = &planes[k];
            // Every mask plane covers the same rectangle (empty when the stored one is inverted).
            if (p.role == PlaneRole::kMask) maskWidth = Width(p.rect);
        }
    }

    // Sizes the bands and lays out their regions in the scratch buffer: a row of 0xFF for absent lanes,
    // one region per run-length lane writer, the alpha band, and the mask rows. False when not even a
    // band of one row fits.
    bool LayOut(uint64_t scratchSize) {
        int64_t regions = 1 + (plan.maskMode ? 1 : 0);
        for (const BandPlane* p : writer)
            regions += p && p->plan->rle;
        const auto need = [&](int64_t rows) {
            return static_cast<uint64_t>(rows * (regions * w + maskWidth));
        };
        bandRows = std::clamp<int64_t>(kBandPixels / std::max<int64_t>(w, 1), 1, std::max<int64_t>(h, 1));
        while (bandRows > 1 && need(bandRows) > scratchSize)
            bandRows = (bandRows + 1) / 2;
        if (need(bandRows) > scratchSize) return false;

        uint8_t* next = scratch;
        auto region = [&](int64_t bytes) {
            uint8_t* at = next;
            next += bytes;
            return at;
        };
        opaque = region(bandRows * w);
        alphaBand = plan.maskMode ? region(bandRows * w) : nullptr;
        for (size_t lane = 0; lane < 4; ++lane)
            if (writer[lane] && writer[lane]->plan->rle) laneRegion[lane] = region(bandRows * w);
        maskRows = region(bandRows * maskWidth);
        return true;
    }

    // Planes whose bytes end up nowhere are decoded first, for their errors alone.
    void DecodeUnwrittenPlanes() {
        for (size_t k = 0; k < plan.count; ++k) {
            BandPlane& p = planes[k];
            if (p.plan->role != PlaneRole::kDecodeOnly || !p.plan->rle) continue;
            for (int64_t y = 0; y < Height(p.plan->rect); ++y)
                NextRows(p, 1, scratch);
        }
    }

    void DecodeBands() {
        std::memset(opaque, 0xFF, static_cast<size_t>(bandRows * w));
        const bool stream = w * h * 4 > kStreamBytes;
        for (int64_t by = 0; by < h; by += bandRows) {
            const int64_t n = std::min(bandRows, h - by);
            DecodeLanes(n);
            if (plan.maskMode) ComposeAlpha(rect.top + by, n);
            const auto lane = [&](size_t i) { return writer[i] ? writer[i]->band : opaque; };
            vec::Interleave(buffer + by * w * 4, lane(0), lane(1), lane(2),
                            plan.maskMode ? alphaBand : lane(3), static_cast<size_t>(n * w), stream);
        }
    }

    // Mask rows below the layer still have to decode cleanly.
    void FinishMaskRows() {
        for (size_t k = 0; k < plan.count; ++k) {
            BandPlane& p = planes[k];
            if (p.plan->role == PlaneRole::kMask && p.plan->rle)
                while (p.nextRow < p.plan->rect.bottom)
                    NextRows(p, 1, maskRows);
        }
    }

  private:
    void DecodeLanes(int64_t n) {
        for (size_t lane = 0; lane < 4; ++lane)
            if (writer[lane]) writer[lane]->band = NextRows(*writer[lane], n, laneRegion[lane]);
    }

    // Transparency planes and masks, in list order, on the alpha band of n rows from document row top.
    void ComposeAlpha(int64_t top, int64_t n) {
        const int64_t bottom = top + n;
        std::memset(alphaBand, 0xFF, static_cast<size_t>(n * w));
        for (size_t k = 0; k < plan.count; ++k) {
            BandPlane& p = planes[k];
            if (p.plan->role == PlaneRole::kAlpha) {
                const uint8_t* rows = NextRows(p, n, alphaBand);
                if (rows != alphaBand) std::memcpy(alphaBand, rows, static_cast<size_t>(n * w));
            } else if (p.plan->role == PlaneRole::kMask) {
                ApplyMask(p, top, bottom);
            }
        }
    }

    void ApplyMask(BandPlane& p, int64_t top, int64_t bottom) {
        const lvx::RECT& mr = p.plan->rect;
        const int64_t mw = Width(mr);
        const uint8_t maskDefault = plan.layer->mask.defaultColor;
        // Run-length rows above the band (above the layer, in the first band) are decoded and dropped;
        // raw rows are read where they lie, so none is visited in vain (a raw mask of width 0 may claim
        // billions of rows).
        const int64_t through = std::min<int64_t>(bottom, mr.bottom);
        while (p.plan->rle && p.nextRow < through) {
            const int64_t y = p.nextRow;
            NextRows(p, 1, y >= top ? maskRows + (y - top) * mw : maskRows);
        }
        auto maskRow = [&](int64_t y) {
            return p.plan->rle ? maskRows + (y - top) * mw : p.plan->data + (y - mr.top) * mw;
        };
        lvx::RECT inside{};
        const bool any = lvx::IntersectRect(&inside, &mr, &rect);
        for (int64_t y = top; y < bottom; ++y) {
            uint8_t* alpha = alphaBand + (y - top) * w;
            if (!any || y < inside.top || y >= inside.bottom) {
                ScaleRow(alpha, maskDefault, w);
                continue;
            }
            const int64_t left = inside.left - int64_t{rect.left}, right = inside.right - int64_t{rect.left};
            ScaleRow(alpha + left, maskRow(y) + (inside.left - int64_t{mr.left}), right - left);
            ScaleRow(alpha, maskDefault, left);
            ScaleRow(alpha + right, maskDefault, w - right);
        }
    }

    const ImagePlan& plan;
    const lvx::RECT rect;
    const int64_t w, h;
    uint8_t* const buffer;
    uint8_t* const scratch;
    std::array<BandPlane, kMaxChannels> planes{};
    std::array<BandPlane*, 4> writer{};
    int64_t maskWidth = 0;
    int64_t bandRows = 1;
    uint8_t* opaque = nullptr;
    uint8_t* alphaBand = nullptr;
    std::array<uint8_t*, 4> laneRegion{};
    uint8_t* maskRows = nullptr;
};

}  // namespace

bool ImageDecoder::DecodeBanded(const ImagePlan& plan, uint8_t* buffer, uint32_t bufferSize) const {
    const int64_t w = Width(plan.rect), h = Height(plan.rect);
    // An empty image has no rows to band; the plane-by-plane route checks its channels without
    // visiting rows that hold no pixel. ZIP planes are inflated whole, by that route.
    if (plan.channels > kMaxChannels || w == 0 || h == 0 || !plan.intact) return false;
    for (size_t k = 0; k < plan.count; ++k)
        if (plan.planes[k].role != PlaneRole::kSkip && plan.planes[k].compression >= Compression::kZip)
            return false;

    BandedDecoder decoder(plan, buffer, decomp.GetBuffer());
    if (!decoder.LayOut(decomp.BufferSize())) return false;
    try {
        decoder.DecodeUnwrittenPlanes();
        decoder.DecodeBands();
        decoder.FinishMaskRows();
    } catch (const CoreError&) {
        return false;
    }

    const uint64_t image = static_cast<uint64_t>(w * h) * 4;
    if (bufferSize > image) std::memset(buffer + image, 0xFF, bufferSize - image);
    for (size_t k = 0; k < plan.channels; ++k)
        lvx::Sleep(0);
    return true;
}
