// What an adjustment layer does to the colour beneath it, read from the layer's own block and worked
// out once, as Photoshop applies it (measured against its merged images: docs/compositing.md).
//
// Tone adjustments (levels, curves, exposure, brightness/contrast, invert, posterize) are a table per
// channel; the others work on whole pixels. A colour lookup without a table of its own (none chosen)
// and a vibrance of 0 change nothing. The compositor blends the adjusted colour over the colour it came
// from with the layer's mask, opacity, fill and blend mode; an adjustment never changes coverage.
#ifndef LAMIVEX_ADJUSTMENT_H
#define LAMIVEX_ADJUSTMENT_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "composite/ColorAdjustments.h"
#include "format/LayerRecord.h"

namespace adjust {

using Table = std::array<uint8_t, 256>;

class Adjustment {
  public:
    enum class Kind : uint8_t {
        kTables,     // a table per colour channel
        kThreshold,  // white where the luminosity reaches the level, else black
        kHueSaturation,
        kColorBalance,
        kChannelMixer,
        kSelectiveColor,
        kPhotoFilter,
        kBlackWhite,
        kVibrance,
        kGradientMap,
    };

    // The adjustment that record describes, or nothing when it carries none this compositor draws
    // (a kind not drawn yet, or a block too damaged to mean anything): the report then names it.
    static std::optional<Adjustment> Read(const LayerRecord& record);
    // Why Read gives nothing for record, in words, for the report ("a selective color adjustment is not
    // applied: its block is damaged or of a form not known"); with inThisDocument false, why what Read
    // gave is not drawn in the document's colour mode and depth.
    static std::string WhyNot(const LayerRecord& record, bool inThisDocument = true);

    // The adjusted colour of n RGBA pixels from in into out (RGBA, alpha left as it is); in and out may
    // be the same. The adjustments on whole pixels remember the colours they last worked out.
    void Apply(const uint8_t* in, uint8_t* out, int64_t n);

    // What is drawn only to within a few levels of Photoshop, in words for the report; empty when the
    // adjustment is drawn as Photoshop draws it.
    std::string approximation;

    Kind kind = Kind::kTables;
    std::array<Table, 3> tables{};  // red, green, blue
    int32_t level = 128;            // threshold
    HueSaturation hueSaturation;
    ColorBalance colorBalance;
    ChannelMixer channelMixer;
    SelectiveColor selectiveColor;
    PhotoFilter photoFilter;
    BlackWhite blackWhite;
    Vibrance vibrance;
    GradientMap gradientMap;

  private:
    // The whole-pixel function of kind, on n pixels.
    void Pixels(const uint8_t* in, uint8_t* out, int64_t n) const;
    // Colours worked out, by a hash of the colour: key 0x1RRGGBB, value the result. Pictures repeat
    // their colours, and a whole-pixel adjustment costs far more than a look-up.
    std::vector<uint32_t> cacheKeys, cacheValues;
};

// The tone tables (exposed for the tests). Each writes a whole table from the stored settings, any
// values the file holds: out-of-range ones are clamped, never trusted.
Table LevelsTable(int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh, int32_t gamma100);
// points: (input, output) pairs in any order; fewer than two distinct inputs give the identity.
Table CurveTable(std::vector<std::array<int32_t, 2>> points);
// nullopt for values that are not numbers.
std::optional<Table> ExposureTable(double exposure, double offset, double gamma);
Table PosterizeTable(int32_t levels);
// Brightness from -150 to 150 and contrast from -50 to 100 (the legacy form: -100 to 100 each).
Table BrightnessContrastTable(int32_t brightness, int32_t contrast, bool legacy);
Table Identity();
// b[a[x]] for every x: a table after another.
Table Then(const Table& a, const Table& b);

}  // namespace adjust

#endif
