// The file calls of file_io.h on Linux: descriptors opened with O_CLOEXEC, errors from errno.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "file_io.h"

namespace kalemba {

namespace fs = std::filesystem;

namespace {

int fd_of(std::intptr_t native) { return static_cast<int>(native); }

// Reads errno, so it must come directly after the failed call, before anything else can overwrite
// the code.
Error last_disk_error() { return disk_error_from_errno(errno); }

// `mode` matters only when `flags` holds O_CREAT and the file is new; an existing file keeps its
// mode.
Result<NativeFile> open_fd(const fs::path& path, int flags, mode_t mode = 0) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return last_disk_error();
  return NativeFile(fd);
}

}  // namespace

NativeFile::~NativeFile() {
  if (is_open()) ::close(fd_of(native_));
}

Status NativeFile::close() {
  if (!is_open()) return ok_status();
  const int rc = ::close(fd_of(native_));  // never retried: the descriptor is gone either way
  const int code = errno;
  // Forgotten even when close failed, so the destructor cannot close a number the system may since
  // have given to another file.
  native_ = -1;
  locked_ = false;
  if (rc != 0) return disk_error_from_errno(code);
  return ok_status();
}

// May return fewer bytes than asked before the end, so callers advance by the count and stop at 0,
// as read_whole_file does. An empty buffer also gives 0.
Result<std::size_t> NativeFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
  for (;;) {
    ssize_t n = ::pread(fd_of(native_), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_disk_error();
  }
}

// Loops because pwrite may take only part: if 4 of 10 bytes go in at offset 100, the other 6
// follow at 104. After a failure the bytes already written stay in the file.
Status NativeFile::write_at(std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd_of(native_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_disk_error();
    }
    // Zero sets no errno and would repeat forever, so it is reported as a full disk.
    if (n == 0) return disk_error_from_errno(ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return ok_status();
}

Status NativeFile::append(std::string_view bytes, std::size_t* appended) {
  // The descriptor was opened with O_APPEND: every write lands at the end.
  std::size_t done = 0;
  Status out = ok_status();
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_of(native_), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out = disk_error_from_errno(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (appended) *appended = done;
  return out;
}

Result<std::uint64_t> NativeFile::size() const {
  struct stat st {};
  if (::fstat(fd_of(native_), &st) != 0) return last_disk_error();
  return static_cast<std::uint64_t>(st.st_size);
}

Status NativeFile::truncate(std::uint64_t length) {
  if (::ftruncate(fd_of(native_), static_cast<off_t>(length)) != 0) return last_disk_error();
  return ok_status();
}

// The file's name belongs to its folder, which this does not flush; AtomicFile::commit calls
// sync_folder for that.
Status NativeFile::sync() {
  if (::fsync(fd_of(native_)) != 0) return last_disk_error();
  return ok_status();
}

Status NativeFile::sync_data() {
  if (::fdatasync(fd_of(native_)) != 0) return last_disk_error();
  return ok_status();
}

Result<bool> NativeFile::lock_exclusive_nowait() {
  // flock locks belong to the open file: two opens conflict in one process as in two.
  if (::flock(fd_of(native_), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    return last_disk_error();
  }
  locked_ = true;
  return true;
}

// Inode numbers repeat across file systems, so the device must match too. A missing `path` gives
// false.
bool NativeFile::is_named(const fs::path& path) const {
  struct stat held {}, named {};
  return ::fstat(fd_of(native_), &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Unlike the mode given to open, fchmod is not reduced by the umask.
Status NativeFile::set_permissions(fs::perms permissions) {
  if (::fchmod(fd_of(native_), static_cast<mode_t>(permissions)) != 0) return last_disk_error();
  return ok_status();
}

Result<NativeFile> open_for_reading(const fs::path& path) { return open_fd(path, O_RDONLY); }

Result<NativeFile> open_or_create(const fs::path& path) { return open_fd(path, O_RDWR | O_CREAT, 0644); }

Result<NativeFile> open_for_append(const fs::path& path) {
  return open_fd(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
}

Result<NativeFile> create_new_file(const fs::path& path, bool owner_only, bool* name_taken) {
  if (name_taken) *name_taken = false;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, owner_only ? 0600 : 0666);
  if (fd >= 0) return NativeFile(fd);
  const int code = errno;
  // Only a taken name lets AtomicFile::create try another random one; any other error ends its
  // loop at once.
  if (name_taken) *name_taken = code == EEXIST;
  return disk_error_from_errno(code);
}

bool remove_file(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

// Both names must be on one file system, which a temporary beside its target ensures.
Status rename_over(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_disk_error();
  return ok_status();
}

Status sync_folder(const fs::path& folder) {
  // A bare file name such as "a.txt" has an empty parent path, meaning the current folder.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_disk_error();
  int rc = ::fsync(fd);
  // Saved before close, which may change errno.
  int code = errno;
  ::close(fd);
  if (rc != 0) return disk_error_from_errno(code);
  return ok_status();
}

Result<std::uint64_t> free_space_of(const fs::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return last_disk_error();
  // Blocks are counted in f_frsize units: 1000 blocks of 4096 give 4096000 bytes. Both factors are
  // widened first so the product is computed in 64 bits.
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::optional<std::string> cannot_create_in(const fs::path& folder) {
  // Adding an entry to a folder needs both write and search permission.
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return std::nullopt;
  return std::generic_category().message(errno);
}

FolderLock::FolderLock(const fs::path& folder)
    : native_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (native_ < 0) {
    native_ = -1;
    return;
  }
  // Retried only when a signal interrupts the wait. Each FolderLock opens the folder anew, so a
  // thread that makes a second one for a folder it already holds waits forever.
  while (::flock(fd_of(native_), LOCK_EX) != 0 && errno == EINTR) {
  }
}

FolderLock::~FolderLock() {
  if (native_ != -1) ::close(fd_of(native_));  // closing releases the lock
}

}  // namespace kalemba
