// Files that must survive a power cut: whole-line appends flushed to the disk one by one, and
// whole-file replacement by rename. Several threads and processes may write the same file: each
// append is one write(2) under an exclusive advisory lock, so lines never interleave.
#pragma once

#include <string>
#include <string_view>

namespace lp {

// Appends `bytes` in a single write and fdatasyncs. An empty (or new) file gets `first_line` first.
// A file whose last byte is not '\n' (a line torn by a power cut) gets "\n\n" first: the new data
// starts on a fresh line, and the empty line marks the one before as torn for readers, even where
// the cut happened to leave something that looks whole. False on any failure, with the reason in
// *error when given.
bool AppendDurably(const std::string& path, std::string_view first_line, std::string_view bytes,
                   std::string* error = nullptr);

// Writes `content` to a temporary file beside path, syncs it and renames it over path, so a reader
// sees the old or the new content, never a mix.
bool ReplaceDurably(const std::string& path, std::string_view content, std::string* error = nullptr);

// The whole file; false when it cannot be read (a missing file reads as empty and true).
bool ReadWholeFile(const std::string& path, std::string& out);

// An exclusive advisory lock on a lock file (created when missing), held while the object lives.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace lp
