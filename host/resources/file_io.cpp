#include "file_io.h"

#include <cerrno>
#include <system_error>

namespace kalemba {

namespace {

Error disk_error_from_errno(int code) {
  return error("disk", std::generic_category().message(code ? code : EIO));
}

}  // namespace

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

Status replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary,
                    std::string_view bytes, std::optional<std::filesystem::perms> permissions) {
  auto fail = [&temporary](Error e) -> Status {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return e;
  };
  if (auto written = write_whole_file(temporary, bytes); !written) return fail(std::move(written).take_error());
  std::error_code ec;
  if (permissions) std::filesystem::permissions(temporary, *permissions, ec);
  if (!ec) std::filesystem::rename(temporary, target, ec);
  if (ec) return fail(error("disk", ec.message()));
  return ok_status();
}

}  // namespace kalemba
