// The exports of lamivexdoc.h that hand out the file's structures: blocks of additional information and
// image resources as stored, and the structures of known ones as JSON text.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "document/PsdDocument.h"
#include "format/StructureJson.h"
#include "format/TextDecoding.h"
#include "lamivexdoc.h"

namespace {

int32_t Fail(LamivexError* error, int32_t code, const std::string& message) {
    if (error != nullptr) {
        error->code = code;
        size_t n = std::min(message.size(), sizeof error->message - 1);
        while (n > 0 && n < message.size() && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(error->message, message.data(), n);
        error->message[n] = '\0';
    }
    return code;
}

void CopyText(char* out, size_t capacity, const std::string& text) {
    size_t n = std::min(text.size(), capacity - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

int32_t LamivexDoc_GetBlock(const LamivexDoc* document, int32_t index, int32_t n, LamivexBlock* block) {
    if (document == nullptr || block == nullptr) return LAMIVEX_INVALID_ARGUMENT;
    if (n < 0) return LAMIVEX_BAD_INDEX;
    try {
        const std::vector<InfoBlock>* blocks = &document->File().globalBlocks;
        if (index != -1) {
            LamivexLayer layer;
            if (document->Layer(index, layer) != LAMIVEX_OK) return LAMIVEX_BAD_INDEX;
            blocks = &document->File().layers[static_cast<size_t>(layer.record)].blocks;
        }
        if (static_cast<size_t>(n) >= blocks->size()) return LAMIVEX_BAD_INDEX;
        const InfoBlock* found = &(*blocks)[static_cast<size_t>(n)];
        *block = LamivexBlock{};
        std::memcpy(block->key, found->key, 4);
        block->data = found->data.Data();
        block->size = found->data.Size();
        return LAMIVEX_OK;
    } catch (const std::bad_alloc&) {
        return LAMIVEX_NO_MEMORY;
    }
}

int32_t LamivexDoc_GetResource(const LamivexDoc* document, int32_t n, LamivexResource* resource) {
    if (document == nullptr || resource == nullptr) return LAMIVEX_INVALID_ARGUMENT;
    const std::vector<ImageResource>& resources = document->File().resources;
    if (n < 0 || static_cast<size_t>(n) >= resources.size()) return LAMIVEX_BAD_INDEX;
    const ImageResource& found = resources[static_cast<size_t>(n)];
    try {
        *resource = LamivexResource{};
        resource->id = found.id;
        CopyText(resource->name, sizeof resource->name, PascalNameToUtf8(found.name));
        resource->data = found.data.Data();
        resource->size = found.data.Size();
        return LAMIVEX_OK;
    } catch (const std::bad_alloc&) {
        return LAMIVEX_NO_MEMORY;
    }
}

int32_t LamivexDoc_StructureJson(int32_t kind, const char* key, int32_t id, const uint8_t* data,
                                 uint64_t size, char* text, uint64_t capacity, uint64_t* length,
                                 LamivexError* error) {
    if ((data == nullptr && size != 0) || (text == nullptr && capacity != 0))
        return Fail(error, LAMIVEX_INVALID_ARGUMENT, "no bytes or no place for the text given");
    if (kind == LAMIVEX_STRUCTURE_BLOCK && (key == nullptr || std::strlen(key) != 4))
        return Fail(error, LAMIVEX_INVALID_ARGUMENT, "a block's key has four characters");
    try {
        CZanBytes bytes;
        CZanReader(data, size).TakeAt(0, size, bytes);
        psd::StructureResult result;
        switch (kind) {
            case LAMIVEX_STRUCTURE_BLOCK:
                result = psd::BlockJson(std::string(key, 4), bytes);
                break;
            case LAMIVEX_STRUCTURE_RESOURCE:
                result = psd::ResourceJson(id, bytes);
                break;
            case LAMIVEX_STRUCTURE_DESCRIPTOR:
                result = psd::VersionedDescriptorJson(bytes);
                break;
            case LAMIVEX_STRUCTURE_ENGINE_DATA:
                result = psd::EngineDataJson(bytes);
                break;
            default:
                return Fail(error, LAMIVEX_INVALID_ARGUMENT, "an unknown kind of structure");
        }
        if (result.code != LAMIVEX_OK) return Fail(error, result.code, result.failure);
        if (length != nullptr) *length = result.json.size();
        if (capacity <= result.json.size())
            return Fail(error, LAMIVEX_BUFFER_TOO_SMALL,
                        "the text takes " + std::to_string(result.json.size() + 1) + " bytes");
        std::memcpy(text, result.json.data(), result.json.size());
        text[result.json.size()] = '\0';
        return LAMIVEX_OK;
    } catch (const std::bad_alloc&) {
        return Fail(error, LAMIVEX_NO_MEMORY, "out of memory");
    }
}
