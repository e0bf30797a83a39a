#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace kalemba {

Error disk_error_from_errno(int code) {
  return error("disk", std::generic_category().message(code ? code : EIO));
}

Result<FileHandle> open_file(const std::filesystem::path& path, const char* mode) {
  errno = 0;
  FileHandle file(std::fopen(path.c_str(), mode));
  if (!file) return disk_error_from_errno(errno);
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

Status write_all(std::FILE* file, std::string_view bytes) {
  errno = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    return disk_error_from_errno(errno);
  return ok_status();
}

Status close_file(FileHandle file) {
  errno = 0;
  if (std::fclose(file.release()) != 0) return disk_error_from_errno(errno);
  return ok_status();
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    out.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return std::nullopt;  // a folder opens, then fails to read
  return out;
}

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  auto file = open_file(path, "wb");
  if (!file) return std::move(file).take_error();
  if (auto written = write_all(file.value().get(), bytes); !written) return written;
  return close_file(std::move(file).value());
}

namespace {

// A name for the temporary beside `target` that nothing else uses: ".<name>.tmp-" and six
// random letters or digits.
std::string temporary_name(const std::filesystem::path& target, std::mt19937_64& random) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = ".";  // built piecewise: GCC 12 warns falsely (-Wrestrict) on "." + string
  name += target.filename().string();
  name += ".tmp-";
  for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
  return (target.parent_path() / name).string();
}

}  // namespace

Result<AtomicFile> AtomicFile::create(const std::filesystem::path& target,
                                      std::optional<std::filesystem::path> fixed_temporary,
                                      std::optional<std::filesystem::perms> permissions) {
  // Created as any new file is, 0666 less the umask, unless given permissions of its own;
  // those are set before a byte is written, so private data is never readable by others.
  // Read and write, as mkstemp opens: a caller may read back what it wrote (to verify it).
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const mode_t create_mode = permissions ? 0600 : 0666;
  std::filesystem::path temporary;
  int fd = -1;
  if (fixed_temporary) {
    temporary = *fixed_temporary;
    ::unlink(temporary.c_str());  // a stale file or a planted link goes; a link's target is untouched
    fd = ::open(temporary.c_str(), flags, create_mode);
    if (fd < 0) return disk_error_from_errno(errno);
  } else {
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; fd < 0; ++attempt) {
      temporary = temporary_name(target, random);
      fd = ::open(temporary.c_str(), flags, create_mode);
      if (fd < 0 && (errno != EEXIST || attempt == 100)) return disk_error_from_errno(errno);
    }
  }
  mode_t mode = 0;
  bool set_mode = false;
  if (permissions) {
    mode = static_cast<mode_t>(*permissions);
    set_mode = true;
  } else {
    // A replaced file keeps its own mode, so a private file does not become readable by others
    // when it is rewritten. A symbolic link is replaced by the new file, never followed: its
    // target's mode is not copied.
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
      mode = existing.st_mode & 07777;
      set_mode = true;
    }
  }
  if (set_mode && ::fchmod(fd, mode) != 0) {
    Error e = disk_error_from_errno(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return e;
  }
  return AtomicFile(target, std::move(temporary), fd);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), fd_(other.fd_) {
  other.fd_ = -1;
  other.temporary_.clear();
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

Status AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) return error("disk", "the file is closed");
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return disk_error_from_errno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

Status AtomicFile::commit(std::optional<std::filesystem::perms> permissions) {
  if (fd_ < 0) return error("disk", "the file is closed");
  if (permissions && ::fchmod(fd_, static_cast<mode_t>(*permissions)) != 0) {
    Error e = disk_error_from_errno(errno);
    discard();
    return e;
  }
  const bool synced = ::fsync(fd_) == 0;
  const int sync_errno = errno;
  const bool closed = ::close(fd_) == 0;  // closed in every case: the descriptor is not reused
  const int close_errno = errno;
  fd_ = -1;
  if (!synced || !closed) {
    Error e = disk_error_from_errno(synced ? close_errno : sync_errno);
    discard();
    return e;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Error e = disk_error_from_errno(errno);
    discard();
    return e;
  }
  temporary_.clear();
  return sync_folder(target_.parent_path());
}

Status sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return disk_error_from_errno(errno);
  int rc = ::fsync(fd);
  int code = errno;
  ::close(fd);
  if (rc != 0) return disk_error_from_errno(code);
  return ok_status();
}

Status replace_file(const std::filesystem::path& target, std::string_view bytes,
                    std::optional<std::filesystem::perms> permissions,
                    std::optional<std::filesystem::path> fixed_temporary) {
  auto file = AtomicFile::create(target, std::move(fixed_temporary), permissions);
  if (!file) return std::move(file).take_error();
  if (auto written = file.value().write(bytes); !written) return written;
  return file.value().commit();
}

}  // namespace kalemba
