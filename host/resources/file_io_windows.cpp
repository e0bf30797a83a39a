// The file calls of file_io.h on Windows: handles from CreateFileW with UTF-16 paths (a user
// folder named "Zoë" or "李" works), errors in the system's own words. Handles are opened
// without a security descriptor, so no program this process starts inherits them, and shared
// for reading, writing and deleting, as a file on Linux is: a partial file can be renamed into
// place while it is still open.
#include <windows.h>

#include <cstdint>
#include <random>
#include <string>

#include "file_io.h"
#include "../windows_text.h"

namespace kalemba {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The lock of lock_exclusive_nowait covers one byte far beyond any file this program writes.
// A lock on Windows forbids others to read or write the bytes it covers; a byte nobody uses
// makes it a lock among lockers only, as flock is on Linux.
constexpr DWORD kLockOffsetHigh = 0x40000000;  // 2^62

HANDLE handle_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
std::intptr_t native_of(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// The system's description of `code` in UTF-8.
std::string describe(DWORD code) {
  std::string out = system_message(code);
  return out.empty() ? "system error " + std::to_string(code) : out;
}

Error disk_error(DWORD code) { return error("disk", describe(code)); }
Error last_disk_error() { return disk_error(GetLastError()); }

Result<NativeFile> open_handle(const fs::path& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_disk_error();
  return NativeFile(native_of(handle));
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// One call moves at most 1 GiB (a DWORD counts the bytes).
DWORD piece_of(std::size_t size) { return static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30)); }

}  // namespace

NativeFile::~NativeFile() { (void)close(); }

Status NativeFile::close() {
  if (!is_open()) return ok_status();
  HANDLE handle = handle_of(native_);
  if (locked_) {
    // Released now rather than whenever the system gets to it after the handle goes.
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(handle, 0, 1, 0, &at);
  }
  const BOOL closed = CloseHandle(handle);
  const DWORD code = GetLastError();
  native_ = -1;
  locked_ = false;
  if (!closed) return disk_error(code);
  return ok_status();
}

Result<std::size_t> NativeFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
  OVERLAPPED at = at_offset(offset);
  DWORD read = 0;
  if (!ReadFile(handle_of(native_), buffer.data(), piece_of(buffer.size()), &read, &at)) {
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF) return std::size_t{0};  // an offset at or past the end
    return disk_error(code);
  }
  return static_cast<std::size_t>(read);
}

Status NativeFile::write_at(std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    OVERLAPPED at = at_offset(offset);
    DWORD written = 0;
    if (!WriteFile(handle_of(native_), bytes.data(), piece_of(bytes.size()), &written, &at)) return last_disk_error();
    if (written == 0) return disk_error(ERROR_DISK_FULL);
    bytes.remove_prefix(written);
    offset += written;
  }
  return ok_status();
}

Status NativeFile::append(std::string_view bytes, std::size_t* appended) {
  std::size_t done = 0;
  Status out = ok_status();
  while (done < bytes.size()) {
    // Both halves of the offset at 0xFFFFFFFF: the write goes to the end of the file.
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFF;
    at.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    if (!WriteFile(handle_of(native_), bytes.data() + done, piece_of(bytes.size() - done), &written, &at)) {
      out = last_disk_error();
      break;
    }
    if (written == 0) {
      out = disk_error(ERROR_DISK_FULL);
      break;
    }
    done += written;
  }
  if (appended) *appended = done;
  return out;
}

Result<std::uint64_t> NativeFile::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(native_), &size)) return last_disk_error();
  return static_cast<std::uint64_t>(size.QuadPart);
}

Status NativeFile::truncate(std::uint64_t length) {
  // Every read and write names its offset: moving the file pointer here disturbs none.
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(handle_of(native_), at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_of(native_)))
    return last_disk_error();
  return ok_status();
}

Status NativeFile::sync() {
  if (!FlushFileBuffers(handle_of(native_))) return last_disk_error();
  return ok_status();
}

// Windows has no lighter flush than FlushFileBuffers.
Status NativeFile::sync_data() { return sync(); }

Result<bool> NativeFile::lock_exclusive_nowait() {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(handle_of(native_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION) return false;
    return disk_error(code);
  }
  locked_ = true;
  return true;
}

bool NativeFile::is_named(const fs::path& path) const {
  BY_HANDLE_FILE_INFORMATION held{}, named{};
  if (!GetFileInformationByHandle(handle_of(native_), &held)) return false;
  // Attributes only: opening the name this way disturbs no one who has the file open.
  HANDLE other = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(other, &named);
  CloseHandle(other);
  return got && held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         held.nFileIndexHigh == named.nFileIndexHigh && held.nFileIndexLow == named.nFileIndexLow;
}

// A file takes the access list of its folder; the per-user data folder's list keeps other
// users out, which is what 0600 says on Linux.
Status NativeFile::set_permissions(fs::perms) { return ok_status(); }

Result<NativeFile> open_for_reading(const fs::path& path) { return open_handle(path, GENERIC_READ, OPEN_EXISTING); }

Result<NativeFile> open_or_create(const fs::path& path) {
  return open_handle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
}

Result<NativeFile> open_for_append(const fs::path& path) {
  // The reparse point itself is opened, never what it points to; a file that is one is refused,
  // as O_NOFOLLOW refuses a link.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_disk_error();
  NativeFile file(native_of(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return last_disk_error();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return disk_error(ERROR_CANT_RESOLVE_FILENAME);
  return file;
}

Result<NativeFile> create_new_file(const fs::path& path, bool, bool* name_taken) {
  // CREATE_NEW fails when anything stands at the name, as O_EXCL does; with
  // FILE_FLAG_OPEN_REPARSE_POINT a link there is never followed to create its target.
  if (name_taken) *name_taken = false;
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return NativeFile(native_of(handle));
  const DWORD code = GetLastError();
  if (name_taken) *name_taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
  return disk_error(code);
}

bool remove_file(const fs::path& path) { return DeleteFileW(path.c_str()) != 0; }

Status rename_over(const fs::path& from, const fs::path& to) {
  // Windows cannot flush a folder (sync_folder): MOVEFILE_WRITE_THROUGH returns only once the
  // rename is on the disk, which is what flushing the folder after it does on Linux.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return last_disk_error();
  return ok_status();
}

// Windows has no way to flush a folder's entries: renames are written through (rename_over),
// and a new file's entry goes to the disk with the file's own metadata when it is flushed.
Status sync_folder(const fs::path&) { return ok_status(); }

Result<std::uint64_t> free_space_of(const fs::path& folder) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(folder.empty() ? nullptr : folder.c_str(), &available, nullptr, nullptr))
    return last_disk_error();
  return static_cast<std::uint64_t>(available.QuadPart);
}

std::optional<std::string> cannot_create_in(const fs::path& folder) {
  // The folder's access list decides, and reading it right is the system's job: try it, with a
  // file of a random name that goes when its handle closes.
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0;; ++attempt) {
    const fs::path probe = folder / (".kalemba-probe-" + std::to_string(random() % 1000000000));
    HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return std::nullopt;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS || attempt == 100) return system_message(code);
  }
}

FolderLock::FolderLock(const fs::path& folder) {
  // A named mutex stands for the folder: a handle on the folder itself would keep others from
  // listing it.
  const std::wstring name = folder_object_name(L"be.meltrova.kalemba-folder-", folder);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!mutex) return;
  // An abandoned mutex (its holder ended without releasing it) is ours all the same.
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return;
  }
  native_ = native_of(mutex);
}

FolderLock::~FolderLock() {
  if (native_ == -1) return;
  ReleaseMutex(handle_of(native_));
  CloseHandle(handle_of(native_));
}

}  // namespace kalemba
