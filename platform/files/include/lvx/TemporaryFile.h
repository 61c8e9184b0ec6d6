// A file written under a temporary name beside its final path and renamed over it only when complete,
// so that no reader ever meets a partial file under the final name. The name is PATH.tmp-XXXXXX; while
// the file exists it is registered (PendingFiles.h), so that an interruption of the program removes it.
// The part that differs between targets (creating, renaming, removing, catching the interruption) is
// in TemporaryFile_<target>.cpp.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "lvx/PendingFiles.h"

namespace lvx {

class TemporaryFile {
  public:
    // Creates the file, open for writing; file() is null when it could not be (error() says why).
    explicit TemporaryFile(const std::string& finalPath);
    // Removes the file unless commit() renamed it.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::FILE* file() const { return file_; }
    const std::string& error() const { return error_; }
    // Flushes and closes the file and renames it over the final path (replacing a file there);
    // "" or what went wrong. Durably: the file's bytes reach the disk before the rename, and the rename
    // itself after it (the folder is flushed on Linux; on Windows the move is written through), so that
    // after a power cut a file under its final name is whole.
    std::string commit();

    // Makes an interruption of the program (SIGINT, SIGTERM and SIGHUP; on Windows Ctrl+C and the
    // console closing) remove every temporary file being written, by any thread.
    static void removeAllOnInterrupt();
    // Removes every temporary file being written, by any thread, now: for a program that catches the
    // interruption itself (lvx/Interruption.h). Safe in a signal or console handler.
    static void removeAll();

  private:
    std::string finalPath_;
    std::string name_;
    std::FILE* file_ = nullptr;
    bool created_ = false;
    std::string error_;
    std::optional<PendingFile> pending_;  // released after the file is removed
};

}  // namespace lvx
