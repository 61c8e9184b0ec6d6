// The documents of an extract command line and the folder each one's files go to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lvx::host {

struct DocumentPlace {
    std::string path;       // the document, as given, or its folder operand joined with its place there
    std::string outputDir;  // where its images and manifest go
    bool renamed = false;   // another document took its plain folder name: its folder keeps the extension
};

// An operand or a folder inside one that gives no documents: it makes the run answer 1.
struct FolderProblem {
    std::string folder;
    std::string why;  // "cannot read the folder: ...", "no documents in the folder ...", "not a file ..."
};

struct DocumentList {
    std::vector<DocumentPlace> documents;  // operands in order; a folder's documents sorted by path
    std::vector<FolderProblem> problems;   // operands and folders that gave no documents
    bool single = false;                   // one document operand: it writes straight into its folder
    bool hasFolder = false;                // some operand is a folder
};

// True for a name that ends in ".psd", in any case: the files a folder contributes.
bool isDocumentName(std::string_view name);

// The documents inside folder (paths relative to it, with '/'), sorted, with those of its subfolders when
// recursive; each folder that cannot be listed (a file where a folder should be, one the user may not
// read) is a problem, "cannot read the folder: ...", and the rest is still taken.
void listFolder(const std::string& folder, bool recursive, std::vector<std::string>& found,
                std::vector<FolderProblem>& problems);

// Expands the operands. One operand that is not a folder writes into `output`, or by default into the
// document's name without its extension in the current directory. Otherwise every document gets a
// folder inside `output` (default: the current directory): a document operand the folder of its
// name without its extension, and a folder operand a folder of its own name holding the folder tree
// it walks, each document of it in a folder of its name without the extension ("scans" with
// scans/2019/a.psd gives OUT/scans/2019/a/); where two would share a folder, the later keeps its
// extension (the output library's rule, LamivexOut_DocumentFolders). A folder contributes its files
// named *.psd (any case); with recursive, those of its subfolders too. Names starting with "." are
// skipped (hidden files and folders, and the "._NAME.psd" companions macOS leaves on other file
// systems) and symbolic links to folders are not followed, so the walk ends; links to files are taken.
// A folder that has no name (the root) adds no level. A folder operand that gives no document, and an
// operand that is neither a file nor a folder (a device, a pipe: opening it could wait for ever), are
// problems.
DocumentList listDocuments(const std::vector<std::string>& operands, const std::optional<std::string>& output,
                           bool recursive);

}  // namespace lvx::host
