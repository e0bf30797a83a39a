#include "file_io.h"

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

namespace kalemba {

namespace fs = std::filesystem;

Error disk_error_from_errno(int code) {
  return error("disk", std::generic_category().message(code ? code : EIO));
}

NativeFile::NativeFile(NativeFile&& other) noexcept
    : native_(std::exchange(other.native_, -1)), locked_(std::exchange(other.locked_, false)) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    NativeFile old(std::move(*this));  // closed when this ends
    native_ = std::exchange(other.native_, -1);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

std::optional<std::string> read_whole_file(const fs::path& path) {
  auto file = open_for_reading(path);
  if (!file) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (;;) {
    auto n = file.value().read_at(out.size(), buffer);
    if (!n) return std::nullopt;  // a folder may open, then fail to read
    if (n.value() == 0) return out;
    out.append(buffer, n.value());
  }
}

namespace {

// A name for the temporary beside `target` that nothing else uses: ".<name>.tmp-" and six
// random letters or digits. Built as a path, so a name in any script stays as it was.
fs::path temporary_name(const fs::path& target, std::mt19937_64& random) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix = ".tmp-";
  for (int i = 0; i < 6; ++i) suffix += kChars[random() % (sizeof kChars - 1)];
  fs::path name = ".";
  name += target.filename();
  name += suffix;
  return target.parent_path() / name;
}

}  // namespace

Result<AtomicFile> AtomicFile::create(const fs::path& target, std::optional<fs::path> fixed_temporary,
                                      std::optional<fs::perms> permissions) {
  // Created as any new file is, 0666 less the umask, unless given permissions of its own;
  // those are set before a byte is written, so private data is never readable by others.
  // Read and write, as mkstemp opens: a caller may read back what it wrote (to verify it).
  const bool owner_only = permissions.has_value();
  fs::path temporary;
  NativeFile file;
  if (fixed_temporary) {
    temporary = *fixed_temporary;
    remove_file(temporary);  // a stale file or a planted link goes; a link's target is untouched
    auto created = create_new_file(temporary, owner_only);
    if (!created) return std::move(created).take_error();
    file = std::move(created).value();
  } else {
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; !file.is_open(); ++attempt) {
      temporary = temporary_name(target, random);
      bool taken = false;
      auto created = create_new_file(temporary, owner_only, &taken);
      if (created) {
        file = std::move(created).value();
      } else if (!taken || attempt == 100) {
        return std::move(created).take_error();
      }
    }
  }
  std::optional<fs::perms> mode = permissions;
  if (!mode) {
    // A replaced file keeps its own mode, so a private file does not become readable by others
    // when it is rewritten. A symbolic link is replaced by the new file, never followed: its
    // target's mode is not copied.
    std::error_code ec;
    const fs::file_status existing = fs::symlink_status(target, ec);
    if (!ec && fs::is_regular_file(existing)) mode = existing.permissions();
  }
  if (mode) {
    if (auto set = file.set_permissions(*mode); !set) {
      file = NativeFile();
      remove_file(temporary);
      return std::move(set).take_error();
    }
  }
  return AtomicFile(target, std::move(temporary), std::move(file));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      file_(std::move(other.file_)),
      written_(other.written_) {
  other.temporary_.clear();
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  file_ = NativeFile();  // closed before the name goes (Windows removes no open file)
  if (!temporary_.empty()) remove_file(temporary_);
  temporary_.clear();
}

Status AtomicFile::write(std::string_view bytes) {
  if (!file_.is_open()) return error("disk", "the file is closed");
  if (auto written = file_.write_at(written_, bytes); !written) return written;
  written_ += bytes.size();
  return ok_status();
}

Status AtomicFile::commit(std::optional<fs::perms> permissions) {
  if (!file_.is_open()) return error("disk", "the file is closed");
  if (permissions) {
    if (auto set = file_.set_permissions(*permissions); !set) {
      discard();
      return set;
    }
  }
  Status synced = file_.sync();
  Status closed = file_.close();  // closed in every case: the file is not used again
  if (!synced || !closed) {
    discard();
    return synced ? closed : synced;
  }
  if (auto renamed = rename_over(temporary_, target_); !renamed) {
    discard();
    return renamed;
  }
  temporary_.clear();
  return sync_folder(target_.parent_path());
}

Status replace_file(const fs::path& target, std::string_view bytes, std::optional<fs::perms> permissions,
                    std::optional<fs::path> fixed_temporary) {
  auto file = AtomicFile::create(target, std::move(fixed_temporary), permissions);
  if (!file) return std::move(file).take_error();
  if (auto written = file.value().write(bytes); !written) return written;
  return file.value().commit();
}

}  // namespace kalemba
