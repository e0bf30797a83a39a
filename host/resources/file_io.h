// Whole-file reads and writes with the system's description of a failure.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "../result.h"

namespace kalemba {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// "disk: " and the system's description of `code` (errno).
Error disk_error_from_errno(int code);

// `mode` as for fopen ("rb", "wb", "ab"). The handle writes straight through (no buffer),
// so a failure shows on the write that meets it.
Result<FileHandle> open_file(const std::filesystem::path& path, const char* mode);

// Writes every byte or answers "disk: ...".
Status write_all(std::FILE* file, std::string_view bytes);

// Closes and reports a failure to write out what was buffered.
Status close_file(FileHandle file);

// The whole file, or nullopt on any failure (missing, a folder, unreadable).
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Creates or truncates `path`, writes `bytes` and closes it: "disk: ..." on failure.
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// A new version of `target`, written beside it and moved over it in one step, so that a
// reader or a power cut sees the old file or the new one, never a part of either. The
// temporary is created safely with O_EXCL|O_NOFOLLOW: with a random name of its own, or, when
// the format fixes its name, after removing whatever stands there, so a planted link cannot
// redirect the write. `commit` flushes the data (fsync), renames it over the target and
// flushes the folder; a file never committed is removed. A target that is a symbolic link is
// replaced by the new file; the file it pointed to is left as it was.
//
// The new file's mode: `permissions` when given (set before anything is written: learner data
// is 0600); else the mode of the regular file it replaces; else 0666 less the umask, as any
// new file the learner saves.
class AtomicFile {
 public:
  // "disk: ..." when the temporary cannot be created.
  static Result<AtomicFile> create(const std::filesystem::path& target,
                                   std::optional<std::filesystem::path> fixed_temporary = std::nullopt,
                                   std::optional<std::filesystem::perms> permissions = std::nullopt);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  AtomicFile(const AtomicFile&) = delete;
  ~AtomicFile();

  Status write(std::string_view bytes);
  const std::filesystem::path& temporary() const { return temporary_; }
  int fd() const { return fd_; }
  // Gives the file `permissions` when asked, then fsync, rename over the target, folder fsync.
  Status commit(std::optional<std::filesystem::perms> permissions = std::nullopt);

 private:
  AtomicFile(std::filesystem::path target, std::filesystem::path temporary, int fd)
      : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}
  void discard();
  std::filesystem::path target_, temporary_;
  int fd_ = -1;
};

// Flushes a folder's entries (after a rename into it); "disk: ..." on failure.
Status sync_folder(const std::filesystem::path& folder);

// Replaces `target` atomically with `bytes` through an AtomicFile; `target` is left as it was
// on any failure.
Status replace_file(const std::filesystem::path& target, std::string_view bytes,
                    std::optional<std::filesystem::perms> permissions = std::nullopt,
                    std::optional<std::filesystem::path> fixed_temporary = std::nullopt);

}  // namespace kalemba
