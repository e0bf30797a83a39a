// The platform services' system questions on Windows.
#include <windows.h>
#include <mmdeviceapi.h>

#include <string>

#include "services.h"

namespace kalemba {

std::string_view system_name() { return "windows"; }

// Asks the audio system for its default playback endpoint. COM is started for this call when
// the thread has not started it; a thread started in the other apartment model uses it as it is.
std::string sound_output_here() {
  const HRESULT started = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IMMDeviceEnumerator* devices = nullptr;
  IMMDevice* speakers = nullptr;
  HRESULT found = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                   reinterpret_cast<void**>(&devices));
  if (SUCCEEDED(found)) found = devices->GetDefaultAudioEndpoint(eRender, eConsole, &speakers);
  if (speakers) speakers->Release();
  if (devices) devices->Release();
  if (SUCCEEDED(started)) CoUninitialize();
  if (SUCCEEDED(found)) return "present";
  if (found == E_NOTFOUND) return "none";  // no playback device at all
  return "unknown";
}

}  // namespace kalemba
