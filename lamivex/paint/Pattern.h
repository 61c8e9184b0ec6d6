// The patterns a document carries, for pattern fill layers and pattern overlays: the global blocks
// "Patt", "Pat2" and "Pat3" after the layers, each a list of patterns (a version, the image mode, the
// size, a name, an identifier, a colour table when indexed, then the channels as a "virtual memory
// array list": for each channel whether it is written, its rectangle, depth and compression, raw or
// run-length). 8-bit RGB, greyscale and indexed patterns are read, with transparency when the file
// carries it; a pattern is decoded the first time a layer asks for it.
//
// A pattern's pixels tile the canvas from an origin (the canvas's corner plus the settings' "phase",
// moved by the layer's box when linked with it); a scale other than 100 % is drawn nearest-neighbour,
// which is not Photoshop's resampling, and the paint says so.
#ifndef LAMIVEX_PAINT_PATTERN_H
#define LAMIVEX_PAINT_PATTERN_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/LayerRecord.h"
#include "paint/Paint.h"

namespace paint {

struct PatternImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight, row after row
};

class Patterns {
  public:
    // Patterns larger than this on a side are not drawn (the memory a file can ask for stays bounded).
    static constexpr int32_t kLargestSide = 8192;

    Patterns() = default;
    // The patterns of a document's global blocks (any of them damaged stops the reading of that block
    // only).
    explicit Patterns(const std::vector<InfoBlock>& globalBlocks);

    // The pattern with identifier id, decoded, or null (none such, not drawn, or damaged); why in
    // problem. Decoded once, however many layers use it.
    std::shared_ptr<const PatternImage> Find(std::string_view id, std::string& problem) const;

  private:
    struct Entry {
        std::string id;
        const uint8_t* bytes;  // the pattern, from its version on, inside its block
        uint64_t size;
        mutable std::shared_ptr<const PatternImage> decoded;
        mutable std::string problem;  // why it cannot be drawn, once tried
    };
    std::vector<Entry> entries;
};

// Decodes one pattern from its size bytes; null with why in problem.
std::shared_ptr<const PatternImage> DecodePattern(const uint8_t* bytes, uint64_t size, std::string& problem);

// Pixels x0 .. x0 + n - 1 of canvas row y of image tiled with its pixel (0, 0) at (originX, originY),
// scale 1 its stored size: red, green, blue and opacity (each n bytes).
void PatternRow(const PatternImage& image, double originX, double originY, double scale, int64_t y,
                int64_t x0, int64_t n, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* opacity);

class PatternPaint final : public Paint {
  public:
    // The pattern's pixel (0, 0) lands on canvas (originX, originY); scale 1 is the stored size.
    PatternPaint(std::shared_ptr<const PatternImage> image, double originX, double originY, double scale);
    void Row(int64_t y, int64_t x0, int64_t n, uint8_t* red, uint8_t* green, uint8_t* blue,
             uint8_t* opacity) const override;

  private:
    std::shared_ptr<const PatternImage> image;
    double originX, originY, scale;
};

// A pattern fill ("PtFl": "Ptrn" with its "Idnt", "Scl ", "phase", "Algn") of a layer whose box is
// layerBox.
DescribedPaint PatternFill(psd::DescRef settings, const Box& layerBox, const Patterns& patterns);

}  // namespace paint

#endif
