// Construction, the parse driver and bounded access to the mapped file.
#include <cstring>

#include "format/LamivexDocument.h"
#include "lamivex.h"

CLamivex::CLamivex(const char* path, int32_t maxDimension) {
    file.emplace(path, lvx::GENERIC_READ, lvx::FILE_SHARE_READ, lvx::OPEN_EXISTING);
    mapping.emplace(file->handle);
    reader = CZanReader(mapping->view, mapping->size);
    Parse(maxDimension);
}

CLamivex::CLamivex(const uint8_t* bytes, uint64_t size, CZanScratch& scratch)
    : reader(bytes, size), decomp(scratch) {}

void CLamivex::Parse(int32_t maxDimension, uint64_t maxPixels) {
    channelDataStart = nullptr;
    LocateSections();
    ValidateHeader(maxDimension);
    if (layerCount != 0) ReadLayerRecords();
    ReadImageResources();
    if (layerCount != 0) LocateChannelData();
    SizeScratchBuffer(maxPixels);
    SizePlanStore();
}

void CLamivex::OutOfFile(uint64_t end) const {
    throw CException{LAMIVEX_OUT_OF_FILE, reading.part, reading.layer, end};
}

void CLamivex::Damaged(const char* what) const {
    throw CException{LAMIVEX_OUT_OF_FILE, what, reading.layer};
}

// The checks themselves live in the bounded reader; these turn its refusals into 303.
void CLamivex::CheckPosition(const uint8_t* position) const {
    if (!reader.Contains(position)) OutOfFile(reader.OffsetOf(position) + 1);
}

CZanBytes CLamivex::Bytes(const uint8_t* position, uint64_t length) const {
    CZanBytes bytes;
    if (!reader.Take(position, length, bytes)) OutOfFile(reader.OffsetOf(position) + length);
    return bytes;
}

void CLamivex::CheckRange(const uint8_t* position, uint64_t length) const {
    Bytes(position, length);
}

const uint8_t* CLamivex::Advance(const uint8_t* position, uint64_t offset) const {
    CheckRange(position, offset);
    return position + offset;
}

uint8_t CLamivex::Read8(const uint8_t* p) const {
    return Bytes(p, 1).At(0);
}

uint16_t CLamivex::Read16(const uint8_t* p) const {
    return Bytes(p, 2).Be16(0);
}

uint32_t CLamivex::Read32(const uint8_t* p) const {
    return Bytes(p, 4).Be32(0);
}

lvx::RECT CLamivex::ReadRect(const uint8_t* p) const {
    return Bytes(p, 16).Rect(0);
}
