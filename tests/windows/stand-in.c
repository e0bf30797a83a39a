// A stand-in for kalemba.exe in the installer tests: it appends one line naming its version
// (and the folder it runs from) to the file named by KALEMBA_STAND_IN_LOG, then stays alive for
// KALEMBA_STAND_IN_SECONDS seconds, holding its own image open as a running program does.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#ifndef STAND_IN_VERSION
#error "build with -DSTAND_IN_VERSION=\"x.y.z\""
#endif

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show) {
  (void)instance; (void)previous; (void)command_line; (void)show;
  const wchar_t* log = _wgetenv(L"KALEMBA_STAND_IN_LOG");
  if (log && *log) {
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(NULL, self, MAX_PATH);
    wchar_t line[MAX_PATH + 64];
    _snwprintf(line, MAX_PATH + 64, L"kalemba %ls %ls\n", L"" STAND_IN_VERSION, self);
    line[MAX_PATH + 63] = L'\0';
    char utf8[4 * (MAX_PATH + 64)];
    int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8, NULL, NULL);
    FILE* file = _wfopen(log, L"ab");
    if (file && size > 1) fwrite(utf8, 1, (size_t)size - 1, file);
    if (file) fclose(file);
  }
  const wchar_t* seconds = _wgetenv(L"KALEMBA_STAND_IN_SECONDS");
  if (seconds && *seconds) Sleep((DWORD)(_wtof(seconds) * 1000));
  return 0;
}
