/* A stand-in for the installer in the updater's tests (test code only): it records that it ran
   and with which command line, in UTF-8, in "<its own path>.ran", and ends. */
#include <windows.h>

int wmain(void) {
  wchar_t self[32768];
  DWORD length = GetModuleFileNameW(NULL, self, 32768 - 8);
  if (length == 0 || length >= 32768 - 8) return 3;
  lstrcatW(self, L".ran");
  const wchar_t* line = GetCommandLineW();
  char text[65536];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, text, sizeof text, NULL, NULL);
  if (bytes <= 0) return 3;
  HANDLE file = CreateFileW(self, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  BOOL ok = WriteFile(file, text, (DWORD)(bytes - 1), &written, NULL);
  CloseHandle(file);
  return ok ? 0 : 3;
}
