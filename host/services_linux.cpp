// The platform services' system questions on Linux.
#include "services_linux.h"

#include <cstdlib>
#include <system_error>

#include "services.h"

namespace kalemba {

std::string_view system_name() { return "linux"; }

std::string sound_output_state(const std::filesystem::path& dev_snd, const char* pulse_server,
                               const std::optional<std::filesystem::path>& runtime_dir) {
  // An empty PULSE_SERVER counts as unset; the null test comes first because getenv answers null
  // for a variable that is not there.
  if (pulse_server && *pulse_server) return "present";
  std::error_code code;
  if (runtime_dir) {
    for (const char* socket : {"pulse/native", "pipewire-0"})
      if (std::filesystem::exists(*runtime_dir / socket, code)) return "present";
  }
  // Given an error code, the iterator of a missing folder equals the end, so the loop is skipped
  // and the answer is "none", not an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dev_snd, code)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("pcmC") && name.ends_with("p")) return "present";
  }
  return "none";
}

std::string sound_output_here() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::optional<std::filesystem::path> runtime_dir;
  // An empty value is dropped too: joined to it, "pulse/native" would be looked up in the current
  // directory.
  if (runtime && *runtime) runtime_dir = runtime;
  return sound_output_state("/dev/snd", std::getenv("PULSE_SERVER"), runtime_dir);
}

}  // namespace kalemba
