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
    {&LamivexCompositeReport::effects, "layer carries effects that are not drawn exactly",
     "layers carry effects that are not drawn exactly"},
    {&LamivexCompositeReport::adjustments, "adjustment layer is not applied exactly",
     "adjustment layers are not applied exactly"},
    {&LamivexCompositeReport::fills, "fill layer is drawn approximately",
     "fill layers are drawn approximately"},
    {&LamivexCompositeReport::texts, "text layer is drawn from its stored pixels",
     "text layers are drawn from their stored pixels"},
    {&LamivexCompositeReport::shapes, "shape is drawn approximately", "shapes are drawn approximately"},
    {&LamivexCompositeReport::smartObjects, "smart object is drawn from its stored pixels",
     "smart objects are drawn from their stored pixels"},
    {&LamivexCompositeReport::vectorMasks, "vector mask is drawn approximately",
     "vector masks are drawn approximately"},
    {&LamivexCompositeReport::maskParameters, "mask has a feather that is approximated",
     "masks have a feather that is approximated"},
    {&LamivexCompositeReport::dissolves, "layer in dissolve mode is drawn as normal",
     "layers in dissolve mode are drawn as normal"},
    {&LamivexCompositeReport::blendIf, "layer or group has blend-if ranges that are not applied",
     "layers or groups have blend-if ranges that are not applied"},
    {&LamivexCompositeReport::knockouts, "layer has a knockout that is not drawn as stored",
     "layers have a knockout that is not drawn as stored"},
};

}  // namespace

void WriteCompositeSummary(LamivexCompositeReport& report, const std::vector<std::string>& notes) {
    std::string text;
    for (const Phrase& p : kPhrases) {
        const int32_t n = report.*p.count;
        if (n == 0) continue;
        text += text.empty() ? "approximate: " : "; ";
        text += std::to_string(n) + " " + (n == 1 ? p.one : p.many);
    }
    if (text.empty())
        text = notes.empty() ? "exact: the file holds everything that was drawn" : "approximate:";
    // Notes name layers (UTF-8): whole notes only, so that a cut never splits a character.
    for (size_t i = 0; i < notes.size(); ++i) {
        const std::string more = (i == 0 ? " (" : "; ") + notes[i];
        if (text.size() + more.size() + 1 > sizeof report.summary - 1) break;
        text += more;
        if (i + 1 == notes.size() || text.size() + 3 + notes[i + 1].size() + 1 > sizeof report.summary - 1)
            text += ")";
    }
    const size_t n = std::min(text.size(), sizeof report.summary - 1);
    std::memcpy(report.summary, text.data(), n);
    report.summary[n] = '\0';
}
