#include "composite/CompositeReport.h"

#include <cstring>
#include <string>

namespace {

struct Phrase {
    int32_t LamivexCompositeReport::*count;
    const char* one;   // "1 " and this
    const char* many;  // "N " and this
};

constexpr Phrase kPhrases[] = {
    {&LamivexCompositeReport::effects, "layer carries effects that are not drawn",
     "layers carry effects that are not drawn"},
    {&LamivexCompositeReport::adjustments, "adjustment layer is not applied",
     "adjustment layers are not applied"},
    {&LamivexCompositeReport::fills, "fill layer is drawn from its stored pixels",
     "fill layers are drawn from their stored pixels"},
    {&LamivexCompositeReport::texts, "text layer is drawn from its stored pixels",
     "text layers are drawn from their stored pixels"},
    {&LamivexCompositeReport::shapes, "shape is drawn from its stored pixels",
     "shapes are drawn from their stored pixels"},
    {&LamivexCompositeReport::smartObjects, "smart object is drawn from its stored pixels",
     "smart objects are drawn from their stored pixels"},
    {&LamivexCompositeReport::vectorMasks, "layer has a vector mask or stroke that is not drawn",
     "layers have a vector mask or stroke that is not drawn"},
    {&LamivexCompositeReport::maskParameters, "mask has a density or feather that is approximated",
     "masks have a density or feather that is approximated"},
    {&LamivexCompositeReport::dissolves, "layer in dissolve mode is drawn as normal",
     "layers in dissolve mode are drawn as normal"},
    {&LamivexCompositeReport::blendIf, "layer has blend-if ranges that are not applied",
     "layers have blend-if ranges that are not applied"},
    {&LamivexCompositeReport::knockouts, "layer has a knockout that is not applied",
     "layers have a knockout that is not applied"},
};

}  // namespace

void WriteCompositeSummary(LamivexCompositeReport& report) {
    std::string text;
    for (const Phrase& p : kPhrases) {
        const int32_t n = report.*p.count;
        if (n == 0) continue;
        text += text.empty() ? "approximate: " : "; ";
        text += std::to_string(n) + " " + (n == 1 ? p.one : p.many);
    }
    if (text.empty()) text = "exact: the file holds everything that was drawn";
    // Every phrase is ASCII, so a cut cannot split a character; the longest text fits anyway.
    const size_t n = std::min(text.size(), sizeof report.summary - 1);
    std::memcpy(report.summary, text.data(), n);
    report.summary[n] = '\0';
}
