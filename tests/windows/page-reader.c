/* Walks an interactive installer, as a learner pressing "Next" would, until a page shows a text
 * holding `word`, then prints the texts of that page's controls, one per line in UTF-8, and leaves
 * the window open (the test photographs it, then ends the installer). The installer is the
 * visible dialog window whose title holds "Kalemba"; its "Next" button is the control with
 * identifier 1.
 *   page-reader.exe WORD     exit 0 with the texts printed; 1 when no installer window appears,
 *                            or it closes, or no page shows the word within a minute */
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <shellapi.h>

static HWND installer;

static BOOL CALLBACK find_installer(HWND w, LPARAM unused) {
  (void)unused;
  wchar_t cls[64], title[256];
  if (!IsWindowVisible(w)) return TRUE;
  GetClassNameW(w, cls, 64);
  GetWindowTextW(w, title, 256);
  if (wcscmp(cls, L"#32770") == 0 && wcsstr(title, L"Kalemba")) {
    installer = w;
    return FALSE;
  }
  return TRUE;
}

static void print_utf8(const wchar_t* text) {
  char out[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, NULL, NULL);
  if (n > 1) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out, (DWORD)(n - 1), &written, NULL);
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "\n", 1, &written, NULL);
  }
}

static const wchar_t* word;
static int word_shown;
static BOOL CALLBACK look(HWND w, LPARAM print) {
  wchar_t text[2048];
  if (!IsWindowVisible(w) || GetWindowTextW(w, text, 2048) == 0) return TRUE;
  if (wcsstr(text, word)) word_shown = 1;
  if (print) print_utf8(text);
  return TRUE;
}

int main(void) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 2) {
    fprintf(stderr, "usage: page-reader.exe WORD\n");
    return 2;
  }
  word = argv[1];
  for (int i = 0; i < 600 && !installer; ++i) {
    EnumWindows(find_installer, 0);
    if (!installer) Sleep(100);
  }
  if (!installer) {
    fprintf(stderr, "no installer window\n");
    return 1;
  }
  for (int i = 0; i < 60; ++i) {
    if (!IsWindow(installer)) {
      fprintf(stderr, "the installer closed\n");
      return 1;
    }
    word_shown = 0;
    EnumChildWindows(installer, look, 0);
    if (word_shown) {
      EnumChildWindows(installer, look, 1);
      return 0;
    }
    HWND next = GetDlgItem(installer, 1);
    if (next && IsWindowEnabled(next)) SendMessageW(next, BM_CLICK, 0, 0);
    Sleep(1000);
  }
  fprintf(stderr, "no page showed the word\n");
  return 1;
}
