#include "composite/LayerEffects.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "format/Descriptor.h"
#include "paint/DescriptorColor.h"

namespace fx {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Photoshop's limits on the settings: sizes up to 250 pixels, distances up to 30000.
constexpr double kMaxSize = 250;
constexpr double kMaxDistance = 30000;

// The blend mode an effect names ("BlnM" values).
blend::Mode ModeOf(std::string_view key) {
    struct Name {
        std::string_view key;
        blend::Mode mode;
    };
    static constexpr Name kNames[] = {
        {"Nrml", blend::Mode::kNormal},
        {"Dslv", blend::Mode::kDissolve},
        {"Drkn", blend::Mode::kDarken},
        {"Mltp", blend::Mode::kMultiply},
        {"CBrn", blend::Mode::kColorBurn},
        {"linearBurn", blend::Mode::kLinearBurn},
        {"darkerColor", blend::Mode::kDarkerColor},
        {"Lghn", blend::Mode::kLighten},
        {"Scrn", blend::Mode::kScreen},
        {"CDdg", blend::Mode::kColorDodge},
        {"linearDodge", blend::Mode::kLinearDodge},
        {"lighterColor", blend::Mode::kLighterColor},
        {"Ovrl", blend::Mode::kOverlay},
        {"SftL", blend::Mode::kSoftLight},
        {"HrdL", blend::Mode::kHardLight},
        {"vividLight", blend::Mode::kVividLight},
        {"linearLight", blend::Mode::kLinearLight},
        {"pinLight", blend::Mode::kPinLight},
        {"hardMix", blend::Mode::kHardMix},
        {"Dfrn", blend::Mode::kDifference},
        {"Xclu", blend::Mode::kExclusion},
        {"blendSubtraction", blend::Mode::kSubtract},
        {"blendDivide", blend::Mode::kDivide},
        {"H   ", blend::Mode::kHue},
        {"Strt", blend::Mode::kSaturation},
        {"Clr ", blend::Mode::kColor},
        {"Lmns", blend::Mode::kLuminosity},
    };
    for (const Name& n : kNames)
        if (n.key == key) return n.mode;
    return blend::Mode::kNormal;
}

uint8_t Percent(psd::DescRef d, std::string_view key, double fallback) {
    return static_cast<uint8_t>(std::lround(std::clamp(d.Number(key, fallback), 0.0, 100.0) * 255.0 / 100.0));
}

// The colour of a colour object, or fallback.
std::array<uint8_t, 3> ColorOf(psd::DescRef color, std::array<uint8_t, 3> fallback) {
    const auto c = paint::ColorOf(color);
    if (!c) return fallback;
    const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return {byte(c->r), byte(c->g), byte(c->b)};
}

// A contour (under key: "TrnS", a satin's "MpgS") other than the straight line from (0, 0) to (255, 255).
bool CurvedContour(psd::DescRef d, std::string_view key = "TrnS") {
    const psd::DescRef points = d.Get(key).Get("Crv ");
    if (!points) return false;
    if (points.Size() != 2) return true;
    return points[0].Number("Hrzn", 0) != 0 || points[0].Number("Vrtc", 0) != 0 ||
           points[1].Number("Hrzn", 255) != 255 || points[1].Number("Vrtc", 255) != 255;
}

// The instances of one kind of effect, top first as the descriptor lists them: the list of the
// multiple form when there is one, else the single object.
std::vector<psd::DescRef> Instances(psd::DescRef root, std::string_view single, std::string_view multi) {
    std::vector<psd::DescRef> out;
    const psd::DescRef list = multi.empty() ? psd::DescRef() : root.Get(multi);
    if (list) {
        for (size_t i = 0; i < list.Size(); ++i)
            out.push_back(list[i]);
    } else if (const psd::DescRef one = root.Get(single)) {
        out.push_back(one);
    }
    return out;
}

// Effects name the gradient's interpolation "gs99"; fill layers "gradientsInterpolationMethod".
paint::Interpolation InterpolationOf(psd::DescRef e) {
    const std::string_view method = e.Enum("gs99");
    if (method == "Lnr ") return paint::Interpolation::kLinear;
    if (method == "Perc") return paint::Interpolation::kPerceptual;
    return paint::InterpolationOf(e);
}

// What a gradient in an effect draws only approximately: random (noise) gradients, and blending in a
// space other than the document's (the corpus's one such gradient overlay is within 6, not 1).
template <typename Note>
void GradientNotes(psd::DescRef e, const Effect& effect, Note note) {
    if (effect.ramp.Approximate()) note("'s noise gradient is approximated");
    if (!effect.ramp.Problem().empty()) note("'s gradient: " + effect.ramp.Problem());
    if (InterpolationOf(e) != paint::Interpolation::kClassic)
        note("'s gradient interpolation is approximated");
}

// The angle of the light an effect uses: the document's global one unless it has its own.
double LightAngle(psd::DescRef e, double globalAngle) {
    return e.Bool("uglg", true) ? globalAngle : e.Number("lagl", globalAngle);
}

bool On(psd::DescRef e) {
    return e.Bool("enab", false) && e.Bool("present", true);
}

}  // namespace

LayerEffects LayerEffects::Read(const LayerRecord& record, double globalAngle,
                                const paint::Patterns* patterns) {
    LayerEffects fx;
    const InfoBlock* block = record.Block("lmfx");
    if (block == nullptr) block = record.Block("lfx2");
    if (block == nullptr) {
        if (record.Block("lrFX") != nullptr) {
            fx.on = true;
            fx.notes.push_back("effects of the old kind (lrFX) are not drawn");
        }
        return fx;
    }
    // A version, then the descriptor.
    const psd::Descriptor d = psd::Descriptor::ParseVersioned(block->data, 4);
    const psd::DescRef root = d.Root();
    if (!root) {
        fx.on = true;
        fx.notes.push_back("effects whose description is damaged are not drawn (" + d.Failure() + ")");
        return fx;
    }
    if (!root.Bool("masterFXSwitch", true)) return fx;
    // Sizes are stored as drawn: the style's scale ("Scl ") says how it was scaled, not how to scale it
    // (measured: a stroke of size 1 under a scale of 208 % is one pixel wide in pt18 double-stroke).
    const auto size = [&](psd::DescRef e, std::string_view key, double limit) {
        return std::clamp(e.Number(key, 0), 0.0, limit);
    };

    struct KindKeys {
        Kind kind;
        std::string_view single, multi, name;
    };
    static constexpr KindKeys kKinds[] = {
        {Kind::kDropShadow, "DrSh", "dropShadowMulti", "drop shadow"},
        {Kind::kOuterGlow, "OrGl", "", "outer glow"},
        {Kind::kPatternOverlay, "patternFill", "", "pattern overlay"},
        {Kind::kGradientOverlay, "GrFl", "gradientFillMulti", "gradient overlay"},
        {Kind::kColorOverlay, "SoFi", "solidFillMulti", "colour overlay"},
        {Kind::kSatin, "ChFX", "", "satin"},
        {Kind::kInnerGlow, "IrGl", "", "inner glow"},
        {Kind::kInnerShadow, "IrSh", "innerShadowMulti", "inner shadow"},
        {Kind::kStroke, "FrFX", "frameFXMulti", "stroke"},
        {Kind::kBevel, "ebbl", "", "bevel and emboss"},
    };
    for (const KindKeys& k : kKinds) {
        std::vector<psd::DescRef> instances = Instances(root, k.single, k.multi);
        std::reverse(instances.begin(), instances.end());  // bottom first
        for (psd::DescRef e : instances) {
            if (!On(e)) continue;
            fx.on = true;
            const auto note = [&](const std::string& what) {
                fx.notes.push_back(std::string(k.name) + what);
            };
            const auto notDrawn = [&](const std::string& why) { note(why + " is not drawn"); };
            // The pattern of e into effect; false (and a note) when it cannot be drawn.
            const auto withPattern = [&](Effect& effect) {
                if (patterns == nullptr) return false;
                std::string problem;
                effect.pattern = patterns->Find(e.Get("Ptrn").Get("Idnt").Text(), problem);
                if (!effect.pattern) {
                    note(": " + problem);
                    return false;
                }
                effect.patternScale = std::clamp(e.Number("Scl ", 100) / 100, 0.01, 100.0);
                effect.phaseX = std::clamp(e.Get("phase").Number("Hrzn", 0), -1e6, 1e6);
                effect.phaseY = std::clamp(e.Get("phase").Number("Vrtc", 0), -1e6, 1e6);
                effect.patternAlign = e.Bool("Algn", true);
                if (effect.patternScale != 1)
                    note("'s pattern at a scale other than 100 % is drawn nearest-neighbour");
                return true;
            };
            Effect effect;
            effect.kind = k.kind;
            effect.mode = ModeOf(e.Enum("Md  "));
            effect.opacity = Percent(e, "Opct", 100);
            effect.color = ColorOf(e.Get("Clr "), {0, 0, 0});
            switch (k.kind) {
                case Kind::kDropShadow:
                case Kind::kInnerShadow: {
                    const double angle = LightAngle(e, globalAngle);
                    const double distance = size(e, "Dstn", kMaxDistance);
                    // Photoshop moves the shadow by whole pixels.
                    effect.dx = std::round(-std::cos(angle * kPi / 180) * distance);
                    effect.dy = std::round(std::sin(angle * kPi / 180) * distance);
                    effect.size = size(e, "blur", kMaxSize);
                    effect.spread = std::clamp(e.Number("Ckmt", 0), 0.0, 100.0) / 100;
                    effect.knocksOut = e.Bool("layerConceals", true);
                    if (e.Number("Nose", 0) > 0) note("'s noise is not drawn");
                    if (CurvedContour(e)) note("'s contour is not drawn");
                    break;
                }
                case Kind::kOuterGlow:
                case Kind::kInnerGlow:
                    effect.size = size(e, "blur", kMaxSize);
                    effect.spread = std::clamp(e.Number("Ckmt", 0), 0.0, 100.0) / 100;
                    effect.fromCenter = e.Enum("glwS") == "SrcC";
                    if (e.Get("Grad")) {
                        notDrawn(" with a gradient");
                        continue;
                    }
                    if (e.Enum("GlwT") == "PrBL") note("'s precise technique is drawn as the softer one");
                    if (e.Number("Nose", 0) > 0 || e.Number("ShdN", 0) > 0) note("'s noise is not drawn");
                    if (CurvedContour(e)) note("'s contour is not drawn");
                    break;
                case Kind::kGradientOverlay:
                    effect.gradient = true;
                    effect.ramp = paint::GradientRamp::FromDescriptor(e.Get("Grad"), InterpolationOf(e));
                    effect.placement = paint::GradientPlacement::FromDescriptor(e);
                    GradientNotes(e, effect, note);
                    // Every gradient overlay measured is off by more than 2 somewhere (pt18 shape-fx2:
                    // 63 on a polygon), so none is called exact.
                    note(" is drawn to within a few levels");
                    break;
                case Kind::kColorOverlay:
                    break;
                case Kind::kStroke: {
                    const std::string_view style = e.Enum("Styl");
                    effect.position = style == "InsF"   ? StrokePosition::kInside
                                      : style == "CtrF" ? StrokePosition::kCenter
                                                        : StrokePosition::kOutside;
                    effect.size = size(e, "Sz  ", kMaxSize);
                    const std::string_view fill = e.Enum("PntT");
                    if (fill == "GrFl") {
                        effect.gradient = true;
                        effect.ramp = paint::GradientRamp::FromDescriptor(e.Get("Grad"), InterpolationOf(e));
                        effect.placement = paint::GradientPlacement::FromDescriptor(e);
                        GradientNotes(e, effect, note);
                    } else if (fill == "Ptrn" && !withPattern(effect)) {
                        continue;
                    }
                    break;
                }
                case Kind::kPatternOverlay:
                    if (!withPattern(effect)) continue;
                    break;
                case Kind::kBevel: {
                    const std::string_view style = e.Enum("bvlS");
                    if (style == "strokeEmboss") {
                        notDrawn(" on a stroke");
                        continue;
                    }
                    effect.bevelStyle = style == "OtrB"   ? BevelStyle::kOuter
                                        : style == "Embs" ? BevelStyle::kEmboss
                                        : style == "PlEb" ? BevelStyle::kPillow
                                                          : BevelStyle::kInner;
                    effect.size = size(e, "blur", kMaxSize);
                    effect.soften = size(e, "Sftn", 16);
                    effect.depth = std::clamp(e.Number("srgR", 100), 1.0, 1000.0) / 100;
                    effect.up = e.Enum("bvlD") != "Out ";
                    effect.angle = LightAngle(e, globalAngle);
                    effect.altitude =
                        std::clamp(e.Bool("uglg", true) ? 30.0 : e.Number("Lald", 30), 0.0, 90.0);
                    if (e.Enum("bvlT") == "PrBL" || e.Enum("bvlT") == "Slmt")
                        note("'s chisel is drawn smooth");
                    if (CurvedContour(e) || e.Bool("useShape", false)) note("'s contours are not drawn");
                    if (e.Bool("useTexture", false)) note("'s texture is not drawn");
                    note(" is drawn as worked out, not measured against Photoshop");
                    // The shadow beneath the highlight, each with its own colour, mode and opacity.
                    Effect shadow = effect;
                    shadow.mode = ModeOf(e.Enum("sdwM"));
                    shadow.opacity = Percent(e, "sdwO", 75);
                    shadow.color = ColorOf(e.Get("sdwC"), {0, 0, 0});
                    fx.effects.push_back(shadow);
                    effect.highlight = true;
                    effect.mode = ModeOf(e.Enum("hglM"));
                    effect.opacity = Percent(e, "hglO", 75);
                    effect.color = ColorOf(e.Get("hglC"), {255, 255, 255});
                    break;
                }
                case Kind::kSatin: {
                    // Two copies of the shape, moved apart along the satin's own angle.
                    const double angle = e.Number("lagl", 19);
                    const double distance = size(e, "Dstn", 250);
                    effect.dx = std::round(std::cos(angle * kPi / 180) * distance);
                    effect.dy = std::round(-std::sin(angle * kPi / 180) * distance);
                    effect.size = size(e, "blur", kMaxSize);
                    effect.invert = e.Bool("Invr", false);
                    if (CurvedContour(e, "MpgS")) note("'s contour is not drawn");
                    note(" is drawn as worked out, not measured against Photoshop");
                    break;
                }
            }
            fx.effects.push_back(effect);
        }
    }
    return fx;
}

int64_t LayerEffects::Reach() const {
    double reach = 0;
    for (const Effect& e : effects) {
        switch (e.kind) {
            case Kind::kDropShadow:
                reach = std::max(reach, std::max(std::abs(e.dx), std::abs(e.dy)) + e.size);
                break;
            case Kind::kOuterGlow:
                reach = std::max(reach, e.size);
                break;
            case Kind::kBevel:
                // The relief blurs the shape over the size, then the soften: about 1.4 times each.
                if (e.bevelStyle != BevelStyle::kInner) reach = std::max(reach, 1.4 * (e.size + e.soften));
                break;
            case Kind::kStroke:
                if (e.position != StrokePosition::kInside)
                    reach = std::max(reach, e.position == StrokePosition::kCenter ? e.size / 2 : e.size);
                break;
            default:
                break;
        }
    }
    return static_cast<int64_t>(std::ceil(reach)) + 2;
}

}  // namespace fx
