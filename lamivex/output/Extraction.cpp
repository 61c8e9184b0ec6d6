/*
 * Extracts one document into a folder: describe reads the size and every layer, chooseItems picks
 * the merged image, layers and masks in write order, and Extraction::run decodes each item on the
 * calling thread, then hands the pixels to a WriterQueue. The queue's write step saves a PNG, and
 * its completion step settles the counts, the events and the manifest entries. The loop and the
 * completion steps share manifest_, outcome_, description_.layers and cut_. run must set
 * manifest_.mergedBlank before any decode, because decode reads it to choose the composite. The
 * manifest is written only after the queue finishes, and only when nothing was cut short.
 */
#include "Extraction.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "Crop.h"
#include "FileNames.h"
#include "Image.h"
#include "LayerWords.h"
#include "Manifest.h"
#include "OutputFolder.h"
#include "PngFile.h"
#include "WriterPool.h"

namespace lvx::output {

namespace {

// checkSettings rejects settings whose flags hold any bit outside this set.
constexpr uint32_t kKnownFlags = LAMIVEX_EXTRACT_MASKS | LAMIVEX_EXTRACT_COMPOSITE_IF_BLANK |
                                 LAMIVEX_EXTRACT_RENDERED | LAMIVEX_EXTRACT_DEPTH16 |
                                 LAMIVEX_EXTRACT_COLOR_MANAGED | LAMIVEX_EXTRACT_NO_SYNC;
// The manifest's crop name, looked up by settings.crop after checkSettings has kept that value
// between LAMIVEX_CROP_NONE and LAMIVEX_CROP_VISIBLE.
constexpr const char* kCropNames[] = {"none", "canvas", "visible"};

// One image to decode and write.
struct Item {
    // Merged items carry index -1; Layer and Mask items carry a layer index below the layer count.
    enum class What { Merged, Layer, Mask } what;
    int32_t index;
};

// The document as the extraction reads it: its size and every layer with its name.
struct Description {
    LamivexDocInfo info{};
    std::vector<ManifestLayer> layers;

    LamivexRect canvas() const { return LamivexRect{0, 0, info.width, info.height}; }
};

// Fills description from the library, and the first failing call ends it with that call's code and
// the library's text for it. A negative layer count leaves no layers.
Status describe(LamivexDoc* document, Description& description) {
    if (const int32_t code = LamivexDoc_GetInfo(document, &description.info); code != 0)
        return Status::failure(code, LamivexDoc_ResultText(code));
    description.layers.resize(static_cast<size_t>(std::max(description.info.layerCount, 0)));
    for (int32_t i = 0; i < description.info.layerCount; ++i) {
        ManifestLayer& layer = description.layers[static_cast<size_t>(i)];
        if (const int32_t code = LamivexDoc_GetLayer(document, i, &layer.info); code != 0)
            return Status::failure(code, LamivexDoc_ResultText(code));
        // The name is copied into layer.name and the pointer cleared, so the stored info keeps no
        // pointer to the library's string and later code reads only layer.name.
        layer.name = layer.info.name != nullptr ? layer.info.name : "";
        layer.info.name = nullptr;
    }
    return {};
}

// The images chosen, in the order they are written: the merged image, then by layer index, a layer's
// mask after its picture. A chosen group brings every layer inside it; with masks, its own mask too.
Status chooseItems(const Description& description, const ExtractSettings& settings,
                   std::vector<Item>& items) {
    const auto count = static_cast<int32_t>(description.layers.size());
    // With no list, every layer and the merged image are chosen. With a list, only what it names
    // is chosen, plus the contents of chosen groups. Index -1 picks the merged image, and a
    // repeated index is still chosen once.
    bool merged = !settings.images;
    std::vector<bool> chosen(description.layers.size(), !settings.images);
    if (settings.images) {
        for (const int32_t index : *settings.images) {
            if (index == -1) {
                merged = true;
            } else if (index < 0 || index >= count) {
                return Status::failure(LAMIVEX_BAD_INDEX, "no layer " + std::to_string(index) +
                                                              " (the document has " + std::to_string(count) +
                                                              (count == 1 ? " layer)" : " layers)"));
            } else {
                chosen[static_cast<size_t>(index)] = true;
            }
        }
    }
    // A group's layers lie right below its index; walking down from the top reaches nested groups after
    // the group that holds them.
    for (size_t i = chosen.size(); i-- > 0;) {
        const LamivexLayer& layer = description.layers[i].info;
        if (!chosen[i] || layer.kind != LAMIVEX_KIND_GROUP) continue;
        // The count is clamped to i so the fill never starts below index 0. A group at 5 with
        // descendantCount 3 marks 2, 3 and 4, and a negative count marks nothing.
        const size_t inside = std::min<size_t>(static_cast<size_t>(std::max(layer.descendantCount, 0)), i);
        std::fill(chosen.begin() + static_cast<std::ptrdiff_t>(i - inside),
                  chosen.begin() + static_cast<std::ptrdiff_t>(i), true);
    }
    items.clear();
    if (merged) items.push_back({Item::What::Merged, -1});
    for (int32_t i = 0; i < count; ++i) {
        const LamivexLayer& layer = description.layers[static_cast<size_t>(i)].info;
        if (!chosen[static_cast<size_t>(i)]) continue;
        // A group yields no picture of its own but can still yield a mask item.
        if (layer.kind != LAMIVEX_KIND_GROUP) items.push_back({Item::What::Layer, i});
        if ((settings.flags & LAMIVEX_EXTRACT_MASKS) && layer.mask.present)
            items.push_back({Item::What::Mask, i});
    }
    return {};
}

// An empty library message falls back to the generic text for the code.
Status failureOf(int32_t code, const LamivexError& error) {
    // Every function that fills the error also returns its code; the words are the library's own.
    return Status::failure(code, error.message[0] != '\0' ? error.message : LamivexDoc_ResultText(code));
}

Status noMemory() {
    return Status::failure(LAMIVEX_NO_MEMORY, LamivexDoc_ResultText(LAMIVEX_NO_MEMORY));
}

// Sizes image for rect in format; false when memory runs out (a 32-bit process cannot hold the largest
// images at all).
bool allocate(Image& image, uint32_t format, const LamivexRect& rect) {
    image.format = format;
    image.rect = rect;
    // The byte count is LamivexDoc_ImageSize scaled by pixelSize/4: where that gives 400 for a
    // rect, GRAY8 needs 100 bytes and RGBA16 needs 800. A count that size_t cannot hold fails as
    // out of memory.
    const uint64_t bytes = LamivexDoc_ImageSize(&rect) / 4 * static_cast<uint64_t>(pixelSize(format));
    if (bytes > std::numeric_limits<size_t>::max()) return false;
    try {
        image.pixels.resize(static_cast<size_t>(bytes));
        return true;
    } catch (const std::bad_alloc&) {
        // On bad_alloc the buffer is left empty, and callers turn false into LAMIVEX_NO_MEMORY.
        image.pixels = {};
        return false;
    }
}

// The crop done, the bytes past the kept pixels are dropped.
void crop(Image& image, int32_t how, const LamivexRect& canvas) {
    cropImage(image.pixels.data(), image.format, image.rect, canvas, how);
    // The size kept is width × height × pixel size of the image after cropImage, or 0 when the
    // crop leaves nothing; run then reports that image as having no pixels.
    image.pixels.resize(
        image.empty() ? 0 : static_cast<size_t>(image.width() * image.height() * pixelSize(image.format)));
}

uint32_t pictureFormatOf(LamivexDoc* document, const ExtractSettings& settings) {
    LamivexFormat format{};
    format.size = sizeof format;
    LamivexDoc_GetFormat(document, &format);
    // The library's format is read into a zeroed struct with its size set. RGBA16 is chosen only
    // with DEPTH16 and a depth above 8, so a 16-bit document without the flag, or an 8-bit one
    // with it, gives RGBA8.
    return (settings.flags & LAMIVEX_EXTRACT_DEPTH16) && format.depth > 8 ? LAMIVEX_PIXELS_RGBA16
                                                                          : LAMIVEX_PIXELS_RGBA8;
}

class Extraction {
  public:
    // The deadline counts from construction; overdue ignores it when timeLimit is zero or
    // negative.
    Extraction(LamivexDoc* document, const std::string& folder, const ExtractSettings& settings,
               ExtractOutcome& outcome)
        : document_(document),
          folder_(folder),
          settings_(settings),
          outcome_(outcome),
          deadline_(std::chrono::steady_clock::now() + settings.timeLimit),
          pictureFormat_(pictureFormatOf(document, settings)),
          pictureOptions_(
              (pictureFormat_ == LAMIVEX_PIXELS_RGBA16 ? uint32_t{LAMIVEX_RGBA16} : 0u) |
              (settings.flags & LAMIVEX_EXTRACT_COLOR_MANAGED ? uint32_t{LAMIVEX_COLOR_MANAGED} : 0u)) {}

    Status run();

  private:
    Status decode(const Item& item, Image& image, std::string& composite);
    void settle(const Item& item, const std::string& file, const Status& status, const std::string& composite,
                int32_t what);
    void tell(int32_t what, const Item& item, const std::string& file, const Status& status,
              const std::string& composite);
    // Past the time limit (on any thread).
    bool overdue() const {
        return settings_.timeLimit.count() > 0 && std::chrono::steady_clock::now() >= deadline_;
    }

    LamivexDoc* document_;
    // These are references to the caller's objects, so an Extraction must not outlive them; the
    // temporary in extractDocument does not.
    const std::string& folder_;
    const ExtractSettings& settings_;
    ExtractOutcome& outcome_;
    Description description_;
    Manifest manifest_;
    const std::chrono::steady_clock::time_point deadline_;
    // The pixel format and decode options of the stored pictures (layers and the merged image): 16 bits
    // where asked for and the document holds more than 8.
    const uint32_t pictureFormat_;
    const uint32_t pictureOptions_;
    bool cut_ = false;  // cancelled or overdue: some chosen image was not written
};

// Takes one of five paths: a mask in GRAY8 at its mask rect; a rendered layer in RGBA8 at the rect
// the library reports; a stored layer in pictureFormat_ at its bounds; the composite in RGBA8 at
// the canvas when COMPOSITE_IF_BLANK meets a blank stored merged image; or else the stored merged
// image. An empty rect returns success with an empty image before any decode call, and a failing
// call clears the pixels.
Status Extraction::decode(const Item& item, Image& image, std::string& composite) {
    LamivexError error{};
    LamivexRect delivered{};
    int32_t code = 0;
    const LamivexRect canvas = description_.canvas();
    if (item.what == Item::What::Mask) {
        const LamivexMask& mask = description_.layers[static_cast<size_t>(item.index)].info.mask;
        if (!allocate(image, LAMIVEX_PIXELS_GRAY8, mask.rect)) return noMemory();
        if (image.empty()) return {};
        code = LamivexDoc_DecodeMask(document_, item.index, image.pixels.data(), image.pixels.size(),
                                     &delivered, &error);
    } else if (item.what == Item::What::Layer && (settings_.flags & LAMIVEX_EXTRACT_RENDERED)) {
        LamivexRect rect{};
        code = LamivexDoc_RenderLayerRect(document_, item.index, &rect, &error);
        if (code == 0) {
            if (!allocate(image, LAMIVEX_PIXELS_RGBA8, rect)) return noMemory();
            if (image.empty()) return {};
            code = LamivexDoc_RenderLayer(document_, item.index, nullptr, image.pixels.data(),
                                          image.pixels.size(), &delivered, nullptr, &error);
        }
    } else if (item.what == Item::What::Layer) {
        if (!allocate(image, pictureFormat_,
                      description_.layers[static_cast<size_t>(item.index)].info.bounds))
            return noMemory();
        if (image.empty()) return {};
        code = LamivexDoc_DecodeLayer(document_, item.index, pictureOptions_, image.pixels.data(),
                                      image.pixels.size(), &delivered, &error);
    } else if ((settings_.flags & LAMIVEX_EXTRACT_COMPOSITE_IF_BLANK) && manifest_.mergedBlank) {
        if (!allocate(image, LAMIVEX_PIXELS_RGBA8, canvas)) return noMemory();
        if (image.empty()) return {};
        LamivexCompositeReport report{};
        code = LamivexDoc_Composite(document_, nullptr, image.pixels.data(), image.pixels.size(), &delivered,
                                    &report, &error);
        if (code == 0) composite = report.summary;
    } else {
        if (!allocate(image, pictureFormat_, canvas)) return noMemory();
        if (image.empty()) return {};
        code = LamivexDoc_DecodeMerged(document_, pictureOptions_, image.pixels.data(), image.pixels.size(),
                                       &delivered, &error);
    }
    if (code != 0) {
        image.pixels.clear();
        return failureOf(code, error);
    }
    // The rect the library says it delivered replaces the requested one before cropping.
    image.rect = delivered;
    // A mask has no transparency to trim: the visible crop keeps the part on the canvas.
    const int32_t how = item.what == Item::What::Mask && settings_.crop == LAMIVEX_CROP_VISIBLE
                            ? LAMIVEX_CROP_CANVAS
                            : settings_.crop;
    crop(image, how, canvas);
    return {};
}

// The event's strings point into file, status and composite, so they are valid only for the
// duration of the callback call.
void Extraction::tell(int32_t what, const Item& item, const std::string& file, const Status& status,
                      const std::string& composite) {
    if (settings_.callback == nullptr) return;
    const LamivexExtractEvent event{what,
                                    item.index,
                                    item.what == Item::What::Mask ? 1 : 0,
                                    status.code,
                                    file.c_str(),
                                    status.message.c_str(),
                                    composite.c_str()};
    settings_.callback(settings_.context, &event);
}

// A manifest failure counts as a write failure, and any event not named here counts as written.
// first keeps only the earliest failing status that reaches settle.
void Extraction::settle(const Item& item, const std::string& file, const Status& status,
                        const std::string& composite, int32_t what) {
    if (what == LAMIVEX_EXTRACT_DECODE_FAILED) {
        ++outcome_.decodeFailures;
    } else if (what == LAMIVEX_EXTRACT_WRITE_FAILED || what == LAMIVEX_EXTRACT_MANIFEST_FAILED) {
        ++outcome_.writeFailures;
    } else if (what == LAMIVEX_EXTRACT_NO_PIXELS) {
        ++outcome_.noPixels;
    } else {
        ++outcome_.written;
    }
    if (!status.ok() && outcome_.first.ok()) outcome_.first = status;
    tell(what, item, file, status, composite);
}

Status Extraction::run() {
    // A failure to describe or choose returns before outcome_.first is set and before the folder
    // is touched; a folder failure does set it.
    if (Status status = describe(document_, description_); !status.ok()) return status;
    std::vector<Item> items;
    if (Status status = chooseItems(description_, settings_, items); !status.ok()) return status;
    // images counts every chosen item up front, so the timeout message can compare it with what
    // was written.
    outcome_.images = static_cast<int32_t>(items.size());
    std::unique_ptr<FolderLock> lock;  // until the manifest is written
    if (Status status = prepareFolder(folder_, lock); !status.ok()) {
        outcome_.first = status;
        return status;
    }
    manifest_.document = settings_.document;
    manifest_.width = description_.info.width;
    manifest_.height = description_.info.height;
    manifest_.mergedBlank = description_.info.merged == LAMIVEX_MERGED_BLANK;
    manifest_.crop = kCropNames[settings_.crop];

    // Without a pool, one of our own that writes each image on this thread.
    std::unique_ptr<WriterPool> own;
    WriterPool* pool = settings_.pool;
    if (pool == nullptr) {
        own = std::make_unique<WriterPool>(0, 1, 1);
        pool = own.get();
    }
    const PngEncoding encoding = pngEncodingFor(settings_.compression);
    const bool sync = (settings_.flags & LAMIVEX_EXTRACT_NO_SYNC) == 0;
    // base is the folder with a '/' added only when it lacks one.
    const std::string base = folder_.back() == '/' ? folder_ : folder_ + "/";
    // The composite stands in for a blank stored merged image.
    const bool compositing = (settings_.flags & LAMIVEX_EXTRACT_COMPOSITE_IF_BLANK) && manifest_.mergedBlank;
    {
        WriterQueue queue(*pool);
        for (const Item& item : items) {
            // Cancellation and the deadline are checked before each decode, and once cut_ is set
            // no manifest is written.
            if (pool->cancelled() || overdue()) {
                cut_ = true;
                break;
            }
            const ManifestLayer* layer =
                item.index >= 0 ? &description_.layers[static_cast<size_t>(item.index)] : nullptr;
            const bool mask = item.what == Item::What::Mask;
            // The merged image is always merged.png. Layer and mask names carry the index, so they
            // stay unique even when layers share a name.
            std::string file = layer == nullptr ? imageFileName(-1, {})
                               : mask           ? maskFileName(item.index, layer->name)
                                                : imageFileName(item.index, layer->name);
            Image image = queue.spare();
            std::string composite;
            Status status;
            {
                const WriterPool::Turn turn(*pool);
                // Only the decode runs under the pool's Turn; naming, posting and submitting
                // happen outside it.
                status = decode(item, image, composite);
            }
            if (!status.ok()) {
                // A failed mask reads "mask of <message>" and a failed composite "composite:
                // <message>", so the event tells which image failed.
                if (mask) status.message = "mask of " + status.message;
                if (layer == nullptr && compositing) status.message = "composite: " + status.message;
                // Decode failures and empty images are posted rather than settled here, so their
                // settle goes through the queue like the completions of submitted images.
                queue.post([this, item, file, status](const Status&) {
                    settle(item, file, status, {}, LAMIVEX_EXTRACT_DECODE_FAILED);
                });
                continue;
            }
            if (image.empty()) {
                queue.post([this, item, file](const Status&) {
                    settle(item, file, {}, {}, LAMIVEX_EXTRACT_NO_PIXELS);
                });
                continue;
            }
            ManifestFile entry;
            entry.file = file;
            entry.image = layer == nullptr ? "merged" : mask ? "mask" : "layer";
            // bounds is the delivered rect after cropping. uncropped is the canvas for the merged
            // image and the mask rect for a mask. For a layer it is the layer bounds, or for a
            // rendered layer the rect RenderLayerRect reports, with that call's error ignored.
            entry.bounds = image.rect;
            if (layer == nullptr) {
                entry.uncropped = description_.canvas();
            } else {
                entry.layer = item.index;
                entry.name = layer->name;
                entry.kind = kindName(layer->info.kind);
                entry.parent = layer->info.parent;
                entry.uncropped = mask ? layer->info.mask.rect : layer->info.bounds;
                LamivexError unused{};
                if (!mask && (settings_.flags & LAMIVEX_EXTRACT_RENDERED))
                    LamivexDoc_RenderLayerRect(document_, item.index, &entry.uncropped, &unused);
            }
            const std::string path = base + file;
            queue.submit(
                std::move(image),
                [this, path, encoding, sync](const Image& written) {
                    // Past the deadline the file is not written; its completion sees
                    // LAMIVEX_TIMED_OUT and only sets cut_.
                    if (overdue()) return Status::failure(LAMIVEX_TIMED_OUT, {});  // dropped
                    return writePngFile(path, written.view(), false, encoding, sync);
                },
                [this, item, entry = std::move(entry),
                 composite = std::move(composite)](const Status& written) {
                    // A cancelled or dropped write is neither counted nor reported as an event;
                    // cut_ makes run end without a manifest.
                    if (written.code == LAMIVEX_CANCELLED || written.code == LAMIVEX_TIMED_OUT) {
                        cut_ = true;
                        return;
                    }
                    if (!written.ok()) {
                        settle(item, entry.file,
                               Status::failure(written.code, "cannot write the PNG file: " + written.message),
                               {}, LAMIVEX_EXTRACT_WRITE_FAILED);
                        return;
                    }
                    // Entries enter the manifest in completion order, and the layer records which
                    // file or mask file was written for it.
                    manifest_.files.push_back(entry);
                    if (item.index >= 0) {
                        ManifestLayer& layer = description_.layers[static_cast<size_t>(item.index)];
                        (item.what == Item::What::Mask ? layer.maskFile : layer.file) = entry.file;
                    }
                    // A composite summary is kept in both the manifest and the outcome.
                    if (!composite.empty()) manifest_.composite = outcome_.composite = composite;
                    settle(item, entry.file, {}, composite, LAMIVEX_EXTRACT_WRITTEN);
                });
        }
        // The queue is finished inside the block, before cut_ and the counts are read below.
        queue.finish();
    }
    // A cut with the pool cancelled reports LAMIVEX_CANCELLED, and any other cut is a timeout: a
    // limit of 5000 with 3 of 10 written gives "took longer than its time limit of 5000 ms: 3 of
    // 10 images written, no manifest".
    if (cut_ && pool->cancelled())
        return Status::failure(LAMIVEX_CANCELLED, "cancelled before every image was written");
    if (cut_) {
        return Status::failure(LAMIVEX_TIMED_OUT, "took longer than its time limit of " +
                                                      std::to_string(settings_.timeLimit.count()) +
                                                      " ms: " + std::to_string(outcome_.written) + " of " +
                                                      std::to_string(outcome_.images) +
                                                      " images written, no manifest");
    }
    // The manifest comes last, so a folder with one is complete.
    manifest_.complete = outcome_.decodeFailures == 0 && outcome_.writeFailures == 0;
    // description_.layers is moved out here, after the last completion step that writes into it.
    manifest_.layers = std::move(description_.layers);
    if (Status status = writeWholeFile(base + kManifestFileName, manifest_.json(), sync); !status.ok()) {
        status.message = "cannot write the manifest: " + status.message;
        // The manifest failure is also counted and sent as an event with layer index -1.
        settle(Item{Item::What::Merged, -1}, kManifestFileName, status, {}, LAMIVEX_EXTRACT_MANIFEST_FAILED);
        return status;
    }
    outcome_.manifest = true;
    // A manifest that was written but records failures still returns LAMIVEX_INCOMPLETE, with the
    // first failure's message.
    if (!manifest_.complete) return Status::failure(LAMIVEX_INCOMPLETE, outcome_.first.message);
    return {};
}

}  // namespace

// Each check fails with LAMIVEX_INVALID_ARGUMENT: flags outside kKnownFlags, a crop outside
// NONE..VISIBLE, or a compression outside DEFAULT..BEST.
Status checkSettings(const ExtractSettings& settings) {
    if ((settings.flags & ~kKnownFlags) != 0)
        return Status::failure(LAMIVEX_INVALID_ARGUMENT, "unknown flags");
    if (settings.crop < LAMIVEX_CROP_NONE || settings.crop > LAMIVEX_CROP_VISIBLE)
        return Status::failure(LAMIVEX_INVALID_ARGUMENT, "unknown crop");
    if (settings.compression < LAMIVEX_PNG_DEFAULT || settings.compression > LAMIVEX_PNG_BEST)
        return Status::failure(LAMIVEX_INVALID_ARGUMENT, "unknown compression");
    return {};
}

// Runs the same checks, description and choice as an extraction without touching any folder, so
// count matches the outcome's images.
Status countImages(LamivexDoc* document, const ExtractSettings& settings, int32_t& count) {
    if (Status status = checkSettings(settings); !status.ok()) return status;
    Description description;
    if (Status status = describe(document, description); !status.ok()) return status;
    std::vector<Item> items;
    if (Status status = chooseItems(description, settings, items); !status.ok()) return status;
    count = static_cast<int32_t>(items.size());
    return {};
}

Status extractDocument(LamivexDoc* document, const std::string& folder, const ExtractSettings& settings,
                       ExtractOutcome& outcome) {
    // The outcome is reset first, so a settings error still leaves it zeroed.
    outcome = ExtractOutcome{};
    if (Status status = checkSettings(settings); !status.ok()) return status;
    return Extraction(document, folder, settings, outcome).run();
}

}  // namespace lvx::output
