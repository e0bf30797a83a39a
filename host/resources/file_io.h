// Files as the host keeps them: whole-file reads, durable replacement of a file, and the few
// system calls beneath them (an open file, its lock, a folder's free space), each answering
// "disk: " and the system's description of a failure. The calls themselves live in
// file_io_linux.cpp and file_io_windows.cpp; what is built on them lives in file_io.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "../result.h"

namespace kalemba {

// "disk: " and the system's description of `code` (errno).
Error disk_error_from_errno(int code);

// An open file of the system (a descriptor on Linux, a handle on Windows), closed when it goes.
// Reads and writes name their offset, so that what is read back is what the file holds there
// whatever else used the file. A file is never inherited by a program this process starts.
class NativeFile {
 public:
  NativeFile() = default;
  // Takes ownership of a descriptor or a handle (-1: none).
  explicit NativeFile(std::intptr_t native) : native_(native) {}
  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) noexcept;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  ~NativeFile();  // closes it, which releases its lock; a failure to close goes unreported

  bool is_open() const { return native_ != -1; }
  // Closes it, in every case, and reports what the system said.
  Status close();

  // Up to `buffer.size()` bytes from `offset`; 0 at the end of the file.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const;
  // Writes every byte at `offset`.
  Status write_at(std::uint64_t offset, std::string_view bytes);
  // Writes every byte at the end of a file opened by open_for_append. `appended`, when given,
  // counts the bytes that reached the file, also when the write fails part way.
  Status append(std::string_view bytes, std::size_t* appended = nullptr);
  Result<std::uint64_t> size() const;
  Status truncate(std::uint64_t length);
  // Flushes the data and the file's metadata to the disk (fsync).
  Status sync();
  // Flushes what reading the data back needs (fdatasync): not the times of access.
  Status sync_data();
  // Takes an exclusive lock, held until the file is closed, without waiting: false when another
  // open of the file, in this process or another, holds it. Only other lockers are kept out:
  // the lock does not stop anyone reading or writing the file.
  Result<bool> lock_exclusive_nowait();
  // Whether `path` names this very file now, neither renamed nor removed since it was opened.
  bool is_named(const std::filesystem::path& path) const;
  // Gives the file these permission bits. Windows has no such bits: a file there takes the
  // access list of its folder (the user's own for the per-user data folder), and this does
  // nothing.
  Status set_permissions(std::filesystem::perms permissions);

 private:
  std::intptr_t native_ = -1;
  bool locked_ = false;
};

// An existing file, for reading.
Result<NativeFile> open_for_reading(const std::filesystem::path& path);
// For reading and writing, created empty when missing (0644 less the umask: a downloaded file).
Result<NativeFile> open_or_create(const std::filesystem::path& path);
// For appending, created when missing (0600: private). A link standing at the name is refused,
// never followed.
Result<NativeFile> open_for_append(const std::filesystem::path& path);
// For reading and writing, created here and nowhere else: fails when anything stands at the
// name, a link or a reparse point included (`name_taken` then says so). `owner_only` creates it
// 0600, otherwise 0666 less the umask, as any new file the learner saves.
Result<NativeFile> create_new_file(const std::filesystem::path& path, bool owner_only,
                                   bool* name_taken = nullptr);

// Removes the file or the link at `path`, never a folder (nor what a link points to); false
// when nothing was removed.
bool remove_file(const std::filesystem::path& path);

// Renames `from` over `to` in one step: a reader sees the old file or the new one.
Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries (after a rename into it or a new file in it); "disk: ..." on failure.
Status sync_folder(const std::filesystem::path& folder);

// Bytes an unprivileged user may still write in `folder`, or "disk: ...".
Result<std::uint64_t> free_space_of(const std::filesystem::path& folder);

// The system's reason why this user may not create files in `folder`; nullopt when it may.
std::optional<std::string> cannot_create_in(const std::filesystem::path& folder);

// An exclusive lock on a folder among the processes of this program, taken when made (waiting
// for another holder) and released when it goes. Best effort: where the system offers no such
// lock, nothing is held, and the callers' own mutexes still order their threads.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  std::intptr_t native_ = -1;
};

// The whole file, or nullopt on any failure (missing, a folder, unreadable).
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// A new version of `target`, written beside it and moved over it in one step, so that a
// reader or a power cut sees the old file or the new one, never a part of either. The
// temporary is created safely (create_new_file): with a random name of its own, or, when the
// format fixes its name, after removing whatever file or link stands there, so a planted link
// cannot redirect the write. `commit` flushes the data, renames it over the target and flushes
// the folder; a file never committed is removed. A target that is a symbolic link is replaced
// by the new file; the file it pointed to is left as it was.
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

  // Appends to what was written so far.
  Status write(std::string_view bytes);
  const std::filesystem::path& temporary() const { return temporary_; }
  // The temporary itself, opened for reading and writing: a caller may read back what it wrote
  // (to verify it) or change its permissions before the commit.
  NativeFile& file() { return file_; }
  const NativeFile& file() const { return file_; }
  // Gives the file `permissions` when asked, then flushes it, renames it over the target and
  // flushes the folder.
  Status commit(std::optional<std::filesystem::perms> permissions = std::nullopt);

 private:
  AtomicFile(std::filesystem::path target, std::filesystem::path temporary, NativeFile file)
      : target_(std::move(target)), temporary_(std::move(temporary)), file_(std::move(file)) {}
  void discard();
  std::filesystem::path target_, temporary_;
  NativeFile file_;
  std::uint64_t written_ = 0;
};

// Replaces `target` atomically with `bytes` through an AtomicFile; `target` is left as it was
// on any failure.
Status replace_file(const std::filesystem::path& target, std::string_view bytes,
                    std::optional<std::filesystem::perms> permissions = std::nullopt,
                    std::optional<std::filesystem::path> fixed_temporary = std::nullopt);

}  // namespace kalemba
