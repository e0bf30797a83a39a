#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

Result<AtomicFile> AtomicFile::create(const std::filesystem::path& target,
                                      std::optional<std::filesystem::path> fixed_temporary) {
  std::filesystem::path temporary;
  int fd = -1;
  if (fixed_temporary) {
    temporary = *fixed_temporary;
    ::unlink(temporary.c_str());  // a stale file or a planted link goes; a link's target is untouched
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return disk_error_from_errno(errno);
  } else {
    std::string name = ".";  // built piecewise: GCC 12 warns falsely (-Wrestrict) on "." + string
    name += target.filename().string();
    name += ".tmp-XXXXXX";
    std::string pattern = (target.parent_path() / name).string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return disk_error_from_errno(errno);
    // mkstemp makes 0600: a new file gets the usual mode, a replaced one keeps its own, so a
    // private file does not become readable by others when it is rewritten.
    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                            ? (existing.st_mode & 07777)
                            : 0644;
    ::fchmod(fd, mode);
    temporary = pattern;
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
  auto file = AtomicFile::create(target, std::move(fixed_temporary));
  if (!file) return std::move(file).take_error();
  if (auto written = file.value().write(bytes); !written) return written;
  return file.value().commit(permissions);
}

}  // namespace kalemba
