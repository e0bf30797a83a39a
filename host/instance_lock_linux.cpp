// The instance lock on Linux: flock on "instance.lock" in the data folder, with the holder's
// process number written into the file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "instance_lock_linux.h"

namespace kalemba {

namespace {

// Takes the errno value as an argument, since a later system call may change errno.
Error disk(int code) { return error("disk", std::error_code(code, std::generic_category()).message()); }

// The process number the holder wrote, or "" when the file holds none.
std::string holder_of(int fd) {
  char buffer[32] = {};
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return "";
  // The whole text must be one positive number once the trailing newline is cut: "4242\n" gives
  // "4242", while "12ab", "0" or "-5" gives "" and the message names no process.
  std::string_view text(buffer, static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  long pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 0) return "";
  return std::to_string(pid);
}

}  // namespace

// The nullptr becomes an empty std::function, which makes the other overload call the real flock.
Result<InstanceLock> take_instance_lock(const std::filesystem::path& file) { return take_instance_lock(file, nullptr); }

Result<InstanceLock> take_instance_lock(const std::filesystem::path& file,
                                        const std::function<int(int fd, int operation)>& lock) {
  InstanceLock result;
  // No O_TRUNC: the file is opened before the lock is decided, and emptying it would erase the
  // current holder's number. O_CLOEXEC matters because a flock belongs to the open file, so a
  // program started from this one would otherwise inherit the descriptor and keep the lock.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return disk(errno);
  result.fd = fd;
  int rc;
  do {
    rc = lock ? lock(fd, LOCK_EX | LOCK_NB) : ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    // Written only once the lock is held. The file is emptied first: "99\n" written over "12345\n"
    // would leave "99\n45\n", which holder_of rejects.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Best effort: without the number a second start still ends, naming no process.
    if (::ftruncate(fd, 0) == 0) {
      [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return result;
  }
  // Saved before holder_of and close, which can overwrite errno.
  const int why = errno;
  if (why == EWOULDBLOCK) {
    const std::string holder = holder_of(fd);
    ::close(fd);
    result.fd = InstanceLock::kNoHandle;
    result.outcome = InstanceLock::Outcome::held_by_another;
    result.message = held_by_another_message(file.parent_path(), holder);
    return result;
  }
  if (why == ENOLCK) {
    // The descriptor stays open in result.fd though nothing is locked, so the caller releases it
    // as usual.
    result.outcome = InstanceLock::Outcome::file_system_unable;
    result.message = "attention : le système de fichiers de " + file.parent_path().string() +
                     " ne permet pas de verrouiller " + file.filename().string() +
                     " ; Kalemba démarre sans pouvoir vérifier qu'il n'est pas déjà ouvert. Ne l'ouvrez qu'une fois.";
    return result;
  }
  ::close(fd);
  return disk(why);
}

void release_instance_lock(InstanceLock::Handle handle) {
  if (handle != InstanceLock::kNoHandle) ::close(static_cast<int>(handle));
}

}  // namespace kalemba
