#include "paint/Pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "decode/PsdDecomp.h"
#include "file/CoreError.h"
#include "format/BlockCursor.h"

namespace paint {

namespace {

// The identifier after the name: a Pascal string.
std::string ReadHeaderId(BlockCursor& c) {
    c.U32();  // version
    c.U32();  // image mode
    c.U32();  // height, width
    const uint32_t nameUnits = c.U32();
    if (!c.Has(uint64_t{nameUnits} * 2)) return {};
    c.Take(uint64_t{nameUnits} * 2);
    const uint8_t length = c.U8();
    const uint8_t* id = c.Take(length);
    return id != nullptr ? std::string(reinterpret_cast<const char*>(id), length) : std::string();
}

std::string_view WithoutNul(std::string_view s) {
    while (!s.empty() && s.back() == '\0')
        s.remove_suffix(1);
    return s;
}

// One channel of the virtual memory array list into plane (width x height bytes), written telling
// whether the file holds it. Why not, in words, for a damaged one; null when it is read.
const char* ReadChannel(BlockCursor& c, int32_t width, int32_t height, std::vector<uint8_t>& plane,
                        bool& written) {
    written = false;
    const uint32_t isWritten = c.U32();
    if (c.failed) return "a pattern's channel list ends early";
    if (isWritten == 0) return nullptr;
    const uint32_t length = c.U32();
    if (c.failed) return "a pattern's channel list ends early";
    if (length == 0) return nullptr;
    const uint8_t* body = c.Take(length);
    if (length < 23 || body == nullptr) return "a pattern's channel runs past its pattern";
    BlockCursor b(body, length);
    b.U32();  // depth
    const uint32_t top = b.U32(), left = b.U32(), bottom = b.U32(), right = b.U32();
    const uint32_t depth = b.U16();
    const uint8_t compression = b.U8();
    if (depth != 8) return "a pattern of other than 8 bits a channel is not drawn";
    if (top != 0 || left != 0 || bottom != static_cast<uint32_t>(height) ||
        right != static_cast<uint32_t>(width))
        return "a pattern's channel of another size than the pattern";
    const uint64_t area = uint64_t(width) * uint64_t(height);
    plane.assign(area, 0);
    written = true;
    if (compression == 0) {
        const uint8_t* raw = b.Take(area);
        if (raw == nullptr) return "a pattern's channel holds fewer bytes than its size";
        std::memcpy(plane.data(), raw, area);
        return nullptr;
    }
    if (compression != 1) return "a pattern's channel of an unknown compression";
    const uint8_t* counts = b.Take(uint64_t(height) * 2);
    if (counts == nullptr) return "a pattern's run-length counts run past its channel";
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t count = static_cast<uint32_t>(counts[2 * y] << 8 | counts[2 * y + 1]);
        const uint8_t* row = b.Take(count);
        if (row == nullptr) return "a pattern's run-length row runs past its channel";
        try {
            CZanPsdDecomp::DecodeRow(row, count, width, plane.data() + uint64_t(y) * uint64_t(width));
        } catch (const CoreError&) {
            return "a pattern's run-length row does not decode to its width";
        }
    }
    return nullptr;
}

}  // namespace

Patterns::Patterns(const std::vector<InfoBlock>& globalBlocks) {
    for (const InfoBlock& block : globalBlocks) {
        if (!block.Is("Patt") && !block.Is("Pat2") && !block.Is("Pat3")) continue;
        BlockCursor c(block.data.Data(), block.data.Size());
        // Each pattern: its length, then its bytes, padded to 4.
        while (c.Has(4)) {
            const uint32_t length = c.U32();
            const uint8_t* bytes = c.Take(length);
            if (bytes == nullptr) break;
            c.Take(std::min<uint64_t>((4 - length % 4) % 4, block.data.Size() - c.At()));
            BlockCursor header(bytes, length);
            std::string id = ReadHeaderId(header);
            if (!header.failed && !id.empty())
                entries.push_back(Entry{std::move(id), bytes, length, nullptr, {}});
        }
    }
}

std::shared_ptr<const PatternImage> Patterns::Find(std::string_view id, std::string& problem) const {
    id = WithoutNul(id);
    for (const Entry& e : entries)
        if (WithoutNul(e.id) == id) {
            if (!e.decoded && e.problem.empty()) e.decoded = DecodePattern(e.bytes, e.size, e.problem);
            problem = e.problem;
            return e.decoded;
        }
    problem = "a pattern the document does not carry is not drawn";
    return nullptr;
}

std::shared_ptr<const PatternImage> DecodePattern(const uint8_t* bytes, uint64_t size, std::string& problem) {
    BlockCursor c(bytes, size);
    const uint32_t version = c.U32();
    const uint32_t mode = c.U32();
    c.U32();  // the size again
    const uint32_t nameUnits = c.U32();
    c.Take(uint64_t{nameUnits} * 2);
    c.Take(c.U8());
    if (c.failed || version != 1) {
        problem = "a damaged pattern is not drawn";
        return nullptr;
    }
    int colors = 0;
    const uint8_t* table = nullptr;
    if (mode == 3) {
        colors = 3;
    } else if (mode == 1) {
        colors = 1;
    } else if (mode == 2) {
        colors = 1;
        table = c.Take(256 * 3);
        c.Take(4);
    } else {
        problem = "a pattern of a colour mode other than RGB, greyscale or indexed is not drawn";
        return nullptr;
    }
    const uint32_t listVersion = c.U32();
    const uint32_t listLength = c.U32();
    const uint8_t* list = c.Take(listLength);
    if (c.failed || listVersion != 3 || list == nullptr) {
        problem = "a damaged pattern is not drawn";
        return nullptr;
    }
    BlockCursor l(list, listLength);
    const uint32_t top = l.U32(), left = l.U32(), bottom = l.U32(), right = l.U32();
    const uint32_t channels = l.U32();
    if (l.failed || bottom <= top || right <= left || bottom - top > uint32_t{Patterns::kLargestSide} ||
        right - left > uint32_t{Patterns::kLargestSide} || top != 0 || left != 0) {
        problem = l.failed || bottom <= top || right <= left
                      ? "a damaged pattern is not drawn"
                      : "a pattern larger than 8192 pixels a side is not drawn";
        return nullptr;
    }
    auto image = std::make_shared<PatternImage>();
    image->width = static_cast<int32_t>(right);
    image->height = static_cast<int32_t>(bottom);
    const uint64_t area = uint64_t(right) * bottom;
    // The colour channels come first among those written, then the transparency if there is one.
    std::vector<std::vector<uint8_t>> planes;
    std::vector<uint8_t> plane;
    for (uint64_t i = 0; i < uint64_t{channels} + 2 && planes.size() < static_cast<size_t>(colors) + 1; ++i) {
        bool written = false;
        if (const char* why = ReadChannel(l, image->width, image->height, plane, written)) {
            problem = why;
            return nullptr;
        }
        if (written) planes.push_back(std::move(plane));
    }
    if (planes.size() < static_cast<size_t>(colors)) {
        problem = "a pattern without its colour channels is not drawn";
        return nullptr;
    }
    image->rgba.resize(area * 4);
    for (uint64_t p = 0; p < area; ++p) {
        uint8_t* o = &image->rgba[p * 4];
        if (table != nullptr) {
            std::memcpy(o, table + planes[0][p] * 3, 3);
        } else {
            for (int k = 0; k < 3; ++k)
                o[k] = planes[static_cast<size_t>(colors == 3 ? k : 0)][p];
        }
        o[3] = planes.size() > static_cast<size_t>(colors) ? planes[static_cast<size_t>(colors)][p] : 255;
    }
    return image;
}

PatternPaint::PatternPaint(std::shared_ptr<const PatternImage> image, double originX, double originY,
                           double scale)
    : image(std::move(image)), originX(originX), originY(originY), scale(scale) {}

void PatternPaint::Row(int64_t y, int64_t x0, int64_t n, uint8_t* red, uint8_t* green, uint8_t* blue,
                       uint8_t* opacity) const {
    PatternRow(*image, originX, originY, scale, y, x0, n, red, green, blue, opacity);
}

void PatternRow(const PatternImage& image, double originX, double originY, double scale, int64_t y,
                int64_t x0, int64_t n, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* opacity) {
    const int64_t w = image.width, h = image.height;
    const auto wrap = [](double v, int64_t size) {
        const double m = std::fmod(std::floor(v), static_cast<double>(size));
        return static_cast<int64_t>(m < 0 ? m + static_cast<double>(size) : m);
    };
    const uint8_t* row = image.rgba.data() + wrap((static_cast<double>(y) - originY) / scale, h) * w * 4;
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* p = row + wrap((static_cast<double>(x0 + i) - originX) / scale, w) * 4;
        red[i] = p[0];
        green[i] = p[1];
        blue[i] = p[2];
        opacity[i] = p[3];
    }
}

DescribedPaint PatternFill(psd::DescRef settings, const Box& layerBox, const Patterns& patterns) {
    std::string problem;
    std::shared_ptr<const PatternImage> image =
        patterns.Find(settings.Get("Ptrn").Get("Idnt").Text(), problem);
    if (!image) return DescribedPaint{nullptr, problem};
    const double scale = std::clamp(settings.Number("Scl ", 100) / 100, 0.01, 100.0);
    const psd::DescRef phase = settings.Get("phase");
    double x = std::clamp(phase.Number("Hrzn", 0), -1e6, 1e6),
           y = std::clamp(phase.Number("Vrtc", 0), -1e6, 1e6);
    if (settings.Bool("Algn", false)) {
        x += layerBox.left;
        y += layerBox.top;
    }
    std::string note;
    if (scale != 1) note = "a pattern at a scale other than 100 % is drawn nearest-neighbour";
    return DescribedPaint{std::make_unique<PatternPaint>(std::move(image), x, y, scale), note};
}

}  // namespace paint
