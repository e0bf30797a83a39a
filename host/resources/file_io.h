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

// Replaces `target` atomically: writes `bytes` to `temporary` (beside it), gives it
// `permissions` when asked, then renames it over `target`. On any failure the temporary file
// is removed and `target` is left as it was.
Status replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary,
                    std::string_view bytes,
                    std::optional<std::filesystem::perms> permissions = std::nullopt);

}  // namespace kalemba
