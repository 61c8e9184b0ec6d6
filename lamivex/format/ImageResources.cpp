// The image resource walk: every block is kept as it is stored; 1026 (layer group ids) and 1057
// (version information) are read.
#include <cstring>

#include "format/LamivexDocument.h"
#include "lamivex.h"

namespace {
constexpr uint16_t kLayerGroups = 1026;
constexpr uint16_t kVersionInfo = 1057;
constexpr uint16_t kGlobalAngle = 1037;
constexpr uint16_t kGlobalAltitude = 1049;
}  // namespace

void CLamivex::ReadImageResources() {
    Reading("the image resources");
    const uint8_t* p = imageResources + 4;
    for (;;) {
        // A block that starts in the last bytes of the file has no room for its signature.
        CheckRange(p, 4);
        if (std::memcmp(p, "8BIM", 4) != 0) return;
        const uint16_t id = Read16(p + 4);
        const uint8_t nameLength = Read8(p + 6);
        const uint8_t* sizeField = Advance(p, 6 + ((uint64_t{nameLength} + 2) & ~uint64_t{1}));
        const uint32_t size = Read32(sizeField);
        resources.push_back(ResourceBlock{id, Bytes(p + 7, nameLength), Bytes(sizeField + 4, size)});
        if (id == kLayerGroups) ReadLayerGroups(sizeField);
        if (id == kVersionInfo) ReadVersionInfo(sizeField + 4, size);
        // The global light of layer effects: a signed 32-bit number of degrees each.
        CZanBytes value;
        if ((id == kGlobalAngle || id == kGlobalAltitude) && size >= 4 &&
            reader.Take(sizeField + 4, 4, value))
            (id == kGlobalAngle ? globalAngle : globalAltitude) = static_cast<int32_t>(value.Be32(0));
        const uint8_t* next = Advance(sizeField, 4 + ((uint64_t{size} + 1) & ~uint64_t{1}));
        CheckPosition(next);
        p = next;
    }
}

void CLamivex::ReadLayerGroups(const uint8_t* sizeField) {
    const uint32_t length = Read32(sizeField);
    const size_t count = layers.size();
    if (length / 2 < count)
        throw CException{LAMIVEX_GENERIC_ERROR,
                         "image resource 1026 holds fewer layer group ids than there are layers"};
    const CZanBytes ids = Bytes(sizeField + 4, 2 * uint64_t{count});
    for (size_t j = 0; j < count; ++j) {
        const uint16_t v = ids.Be16(2 * j);
        layers[j].groupId = v != 0 ? v : -1;
    }
}

// Version information: a 4-byte version, whether the merged image is the real flattened document, and
// the writer's name (a count and UTF-16 units). Photoshop stores a blank image and says so when
// "maximize compatibility" is off; other writers set the flag over real images, so only Photoshop's
// word is taken. Read only as far as it is whole; it never fails the open.
void CLamivex::ReadVersionInfo(const uint8_t* data, uint32_t size) {
    CZanBytes fields;
    if (size < 9 || !reader.Take(data, 9, fields) || fields.At(4) != 0) return;
    static constexpr char16_t kPhotoshop[] = u"Adobe Photoshop";
    constexpr uint64_t n = sizeof kPhotoshop / sizeof kPhotoshop[0] - 1;
    CZanBytes name;
    if (fields.Be32(5) < n || size < 9 + 2 * n || !reader.Take(data + 9, 2 * n, name)) return;
    for (uint64_t i = 0; i < n; ++i)
        if (name.Be16(2 * i) != kPhotoshop[i]) return;
    realMergedImage = false;
}

CZanBytes CLamivex::DocumentInfo() const {
    CZanBytes info;
    if (globalLayerMaskInfo == nullptr) return info;
    // The global layer mask information ends where its length says; what follows up to the merged
    // image is the document's own additional information. A damaged length leaves it empty.
    CZanBytes length;
    if (!reader.Take(globalLayerMaskInfo, 4, length)) return info;
    const uint64_t start = reader.OffsetOf(globalLayerMaskInfo) + 4 + length.Be32(0);
    const uint64_t end = reader.OffsetOf(imageData);
    if (start < end) reader.TakeAt(start, end - start, info);
    return info;
}
