#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "Image.h"
#include "lamivex.h"
#include "lamivexdoc.h"

namespace lvx::host {

// What went wrong: the library's code and its message in words ("16 bits per channel: only 8-bit
// documents are read").
struct Failure {
    int32_t code = 0;
    std::string message;

    // "<message> (code N)", the end of every failure line the program prints.
    std::string text() const;
};

// One layer of the tree as the document interface describes it, with its name kept as a string.
struct Layer {
    LamivexLayer info{};  // info.name is left null: name below outlives the document
    std::string name;

    bool isGroup() const { return info.kind == LAMIVEX_KIND_GROUP; }
    bool hasMask() const { return info.mask.present != 0; }
};

// What a composite draws: the whole document or one group, with layers or groups drawn hidden or
// visible whatever their own flags say, over transparency or an opaque colour.
struct CompositeChoice {
    int32_t group = -1;  // a group's index, or -1 for the whole document
    std::vector<int32_t> hide;
    std::vector<int32_t> show;
    bool opaque = false;
    uint8_t background[3]{};  // red, green, blue when opaque
};

// --max-pixels N of a command line: the pixel budget every later Document::open passes to the library
// (LamivexOpenOptions.maxPixels). Reports a bad value and returns false; true when it is absent.
bool takeMaxPixels(std::string_view command, const CommandLine& line);

// An open document of the document interface (lamivexdoc.h). Any number may be open at once; one is
// used from one thread at a time.
class Document {
  public:
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Opens the document at path (UTF-8); null with failure filled when it cannot be read.
    static std::unique_ptr<Document> open(const std::string& path, Failure& failure);
    // The one document a command takes: its only operand, opened. Null with the problem reported and
    // status set when there is none or more than one (kExitUsage) or it cannot be read (kExitDocument).
    static std::unique_ptr<Document> openOperand(std::string_view command, const CommandLine& line,
                                                 int& status);

    const LamivexDocInfo& info() const { return info_; }
    // Version (PSD or PSB), colour mode and depth.
    const LamivexFormat& format() const { return format_; }
    LamivexRect canvas() const { return LamivexRect{0, 0, info_.width, info_.height}; }
    const std::vector<Layer>& layers() const { return layers_; }

    // The document's handle, for the output library (lamivexout.h); valid while this object lives.
    LamivexDoc* handle() const { return handle_; }
    // Flattens the layers as choice says into a canvas-sized image (LamivexDoc_Composite, blue-green-
    // red-alpha). summary receives the compositor's words: "exact: ..." or "approximate: ..." (what the
    // file holds only as stored pixels).
    bool composite(const CompositeChoice& choice, Image& image, std::string& summary, Failure& failure);

  private:
    explicit Document(LamivexDoc* handle) : handle_(handle) {}

    LamivexDoc* handle_;
    LamivexDocInfo info_{};
    LamivexFormat format_{};
    std::vector<Layer> layers_;
};

}  // namespace lvx::host
