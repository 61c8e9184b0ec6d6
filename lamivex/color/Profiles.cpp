/*
 * Converts a document's colours to sRGB with LittleCMS, starting from its embedded ICC profile or
 * a built-in D50 Lab profile. FromProfile and FromLab each make a private context with a silent
 * error handler, open and check the input profile, then call Handles::Connect to build the
 * floating-point transform. ToSrgb owns the Handles, and its destructor releases everything.
 * Sample rescales stored 0..1 values into LittleCMS's float units, transforms them and clamps the
 * result. PrepareDirect must succeed before Direct is used, since Direct runs the integer RGB
 * transforms that PrepareDirect creates.
 */
#include "Profiles.h"

#include <lcms2.h>

#include <algorithm>

namespace color {

namespace {

// LittleCMS reports errors through a handler; a damaged profile is answered by a null handle, which is
// all this code needs.
void Quiet(cmsContext, cmsUInt32Number, const char*) {}

// Any value other than gray, RGB or CMYK, including kLab, falls to the default and maps to Lab.
cmsColorSpaceSignature Signature(ToSrgb::Space space) {
    switch (space) {
        case ToSrgb::Space::kGray:
            return cmsSigGrayData;
        case ToSrgb::Space::kRgb:
            return cmsSigRgbData;
        case ToSrgb::Space::kCmyk:
            return cmsSigCmykData;
        default:
            return cmsSigLabData;
    }
}

// Used only to build the mismatch message in FromProfile.
const char* Name(cmsColorSpaceSignature s) {
    switch (s) {
        case cmsSigGrayData:
            return "greyscale";
        case cmsSigRgbData:
            return "RGB";
        case cmsSigCmykData:
            return "CMYK";
        case cmsSigLabData:
            return "Lab";
        default:
            return "another colour space";
    }
}

// sRGB's primaries and white with straight tone curves: where the linear light of a 32-bit document
// lands before the sRGB curve encodes it.
cmsHPROFILE LinearSrgb(cmsContext context) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* straight = cmsBuildGamma(context, 1.0);
    if (straight == nullptr) return nullptr;
    // One gamma-1.0 curve fills all three channel slots, so it is freed once.
    cmsToneCurve* curves[3] = {straight, straight, straight};
    cmsHPROFILE p = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
    cmsFreeToneCurve(straight);
    return p;
}

}  // namespace

struct ToSrgb::Handles {
    cmsContext context = nullptr;
    cmsHPROFILE in = nullptr;
    cmsHPROFILE out = nullptr;
    cmsHTRANSFORM transform = nullptr;
    // Index 0 gives 8-bit output and index 1 gives 16-bit. Only PrepareDirect fills these.
    cmsHTRANSFORM direct[2] = {};  // to 8 and 16 bits
    Space space = Space::kRgb;

    // Transforms and profiles are freed before the context they were created in.
    ~Handles() {
        if (transform != nullptr) cmsDeleteTransform(transform);
        for (cmsHTRANSFORM t : direct)
            if (t != nullptr) cmsDeleteTransform(t);
        if (in != nullptr) cmsCloseProfile(in);
        if (out != nullptr) cmsCloseProfile(out);
        if (context != nullptr) cmsDeleteContext(context);
    }

    // The transform from in to sRGB in floating point; false when LittleCMS cannot make it.
    bool Connect(bool linear) {
        out = linear ? LinearSrgb(context) : cmsCreate_sRGBProfileTHR(context);
        if (out == nullptr) return false;
        // Indexed by Space's numeric order (gray, RGB, CMYK, Lab). A new Space value needs an
        // entry at the same position here.
        static const cmsUInt32Number kFormats[] = {TYPE_GRAY_FLT, TYPE_RGB_FLT, TYPE_CMYK_FLT, TYPE_Lab_FLT};
        transform = cmsCreateTransformTHR(
            context, in, kFormats[static_cast<int>(space)], out, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
            cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        return transform != nullptr;
    }
};

ToSrgb::ToSrgb(std::unique_ptr<Handles> handles) : handles(std::move(handles)) {}
ToSrgb::~ToSrgb() = default;

std::unique_ptr<ToSrgb> ToSrgb::FromProfile(const uint8_t* icc, size_t size, Space space, bool linearRgb,
                                            std::string* why) {
    auto h = std::make_unique<Handles>();
    h->space = space;
    h->context = cmsCreateContext(nullptr, nullptr);
    // A context that cannot be created is reported as an allocation failure, not as a bad file.
    if (h->context == nullptr) throw std::bad_alloc();
    cmsSetLogErrorHandlerTHR(h->context, Quiet);
    // Sizes above 32 bits are refused before the narrowing cast.
    if (size > UINT32_MAX ||
        (h->in = cmsOpenProfileFromMemTHR(h->context, icc, static_cast<cmsUInt32Number>(size))) == nullptr) {
        *why = "the embedded colour profile cannot be read";
        return nullptr;
    }
    const cmsColorSpaceSignature has = cmsGetColorSpace(h->in);
    // For example, a CMYK profile in an RGB document yields "the embedded colour profile is for
    // CMYK, not RGB".
    if (has != Signature(space)) {
        *why = std::string("the embedded colour profile is for ") + Name(has) + ", not " +
               Name(Signature(space));
        return nullptr;
    }
    const cmsProfileClassSignature kind = cmsGetDeviceClass(h->in);
    // Device link, abstract and named-colour profiles describe no colour space of their own, so
    // they are refused.
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass) {
        *why = "the embedded colour profile is not a colour space's";
        return nullptr;
    }
    if (linearRgb) {
        if (space != Space::kRgb || !cmsIsMatrixShaper(h->in)) {
            *why = "the embedded colour profile has no linear form";
            return nullptr;
        }
        cmsToneCurve* straight = cmsBuildGamma(h->context, 1.0);
        // Writes gamma-1.0 curves over the opened profile's three TRC tags so the input is read as
        // linear light. The && chain stops at the first failed write.
        const bool written = straight != nullptr && cmsWriteTag(h->in, cmsSigRedTRCTag, straight) &&
                             cmsWriteTag(h->in, cmsSigGreenTRCTag, straight) &&
                             cmsWriteTag(h->in, cmsSigBlueTRCTag, straight);
        if (straight != nullptr) cmsFreeToneCurve(straight);
        if (!written) throw std::bad_alloc();
    }
    if (!h->Connect(linearRgb)) {
        *why = "the embedded colour profile cannot be used";
        return nullptr;
    }
    return std::unique_ptr<ToSrgb>(new ToSrgb(std::move(h)));
}

std::unique_ptr<ToSrgb> ToSrgb::FromLab() {
    auto h = std::make_unique<Handles>();
    h->space = Space::kLab;
    h->context = cmsCreateContext(nullptr, nullptr);
    if (h->context == nullptr) throw std::bad_alloc();
    cmsSetLogErrorHandlerTHR(h->context, Quiet);
    // The null white point gives D50.
    h->in = cmsCreateLab4ProfileTHR(h->context, nullptr);  // D50
    // No file data is involved here, so failure throws instead of returning null with a reason.
    if (h->in == nullptr || !h->Connect(false)) throw std::bad_alloc();
    return std::unique_ptr<ToSrgb>(new ToSrgb(std::move(h)));
}

int ToSrgb::Channels() const {
    return handles->space == Space::kGray ? 1 : handles->space == Space::kCmyk ? 4 : 3;
}

// The input format is always RGB, so this suits RGB profiles only. If the 8-bit transform fails,
// false returns before direct[1] is made.
bool ToSrgb::PrepareDirect(bool in16) {
    for (int wide = 0; wide < 2; ++wide) {
        handles->direct[wide] = cmsCreateTransformTHR(
            handles->context, handles->in, in16 ? TYPE_RGB_16 : TYPE_RGB_8, handles->out,
            wide ? TYPE_RGB_16 : TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
        if (handles->direct[wide] == nullptr) return false;
    }
    return true;
}

void ToSrgb::Direct(const void* rgb, void* out, size_t count, bool out16) const {
    cmsDoTransform(handles->direct[out16 ? 1 : 0], rgb, out, static_cast<cmsUInt32Number>(count));
}

void ToSrgb::Sample(float* in, float* out, size_t count) const {
    const int channels = Channels();
    for (size_t i = 0; i < count; ++i) {
        // The rescaling is done in place, which is why the header says in is overwritten.
        float* v = in + i * static_cast<size_t>(channels);
        // For CMYK, a stored 0.25 becomes 75 % ink.
        if (handles->space == Space::kCmyk) {
            for (int c = 0; c < 4; ++c)
                v[c] = 100.0f * (1.0f - v[c]);  // ink percentages; stored 1 is no ink
        } else if (handles->space == Space::kLab) {
            // For Lab, a stored L of 0.5 becomes 50, and a stored a of 0.5 becomes 127.5 - 128 =
            // -0.5.
            v[0] *= 100.0f;
            v[1] = v[1] * 255.0f - 128.0f;
            v[2] = v[2] * 255.0f - 128.0f;
        }
    }
    cmsDoTransform(handles->transform, in, out, static_cast<cmsUInt32Number>(count));
    // The output always has three values per colour. NaN fails the > 0 test and becomes 0.
    for (size_t i = 0; i < count * 3; ++i)
        out[i] = out[i] > 0 ? std::min(out[i], 1.0f) : 0.0f;
}

}  // namespace color
