// A PSD or PSB file as parsed once: its header, colour mode data, image resources, layer records with
// where each channel's data lies, global tagged blocks and where the merged image's data lies. Every
// position is an offset into the bytes its reader views, proven inside them where the parse read it;
// nothing is copied but small fields. Both interfaces read documents through this value, which never
// changes once parsed.
#ifndef LAMIVEX_FORMAT_PSDFILE_H
#define LAMIVEX_FORMAT_PSDFILE_H

#include <cstdint>
#include <vector>

#include "file/ZanReader.h"
#include "format/LayerRecord.h"
#include "format/PsdHeader.h"

// The compression codes of channel data.
enum class Compression : uint16_t { kRaw = 0, kRle = 1, kZip = 2, kZipPredicted = 3 };

// An image resource block: its id, data and name (a Pascal string as stored, usually empty).
struct ImageResource {
    uint16_t id;
    CZanBytes data;
    CZanBytes name;
};

// Where the layer records were read: the layer info, or (its count 0) one of the global blocks in which
// Photoshop stores the layers of 16- and 32-bit documents.
enum class LayerOrigin : uint8_t { kNone, kLayerInfo, kLr16, kLr32, kLayr };

struct PsdFile {
    CZanReader reader;
    PsdHeader header{};
    CZanBytes colorModeData;
    std::vector<ImageResource> resources;  // in stored order
    std::vector<LayerRecord> layers;
    // The layer count with its sign: negative says the first extra channel of the merged image is its
    // transparency.
    int16_t storedLayerCount = 0;
    LayerOrigin layerOrigin = LayerOrigin::kNone;
    std::vector<InfoBlock> globalBlocks;  // the tagged blocks after the global layer mask information
    uint64_t mergedAt = 0;                // the merged image data: its compression code
    // The version-information resource's word on the merged image: false when Photoshop says the stored
    // one is not the flattened document (a blank placeholder). True without that resource.
    bool realMergedImage = true;
    // The pixels of the largest plane that a decode can produce (the canvas, a layer's bounds, a mask's
    // rectangle): what scratch memory must hold.
    int64_t largestPlane = 0;

    bool Large() const { return header.version == 2; }
    // The last resource block with id, or null.
    const ImageResource* Resource(uint16_t id) const;
    // The last global block with key, or null.
    const InfoBlock* GlobalBlock(const char* key) const;
};

#endif
