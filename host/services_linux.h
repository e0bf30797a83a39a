// The Linux side of the platform services, where it reads the system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kalemba {

// Whether this computer has anything to play sound on: "present" when the sound folder
// `dev_snd` (/dev/snd) holds an ALSA playback device (pcmC<card>D<device>p) or a sound server
// is there to ask (PULSE_SERVER set, or a PulseAudio or PipeWire socket in `runtime_dir`,
// $XDG_RUNTIME_DIR); "none" otherwise: the web view would then play every clip into nothing.
std::string sound_output_state(const std::filesystem::path& dev_snd, const char* pulse_server,
                               const std::optional<std::filesystem::path>& runtime_dir);

}  // namespace kalemba
