/*
 * Converts text between UTF-8 and UTF-16, describes error codes and derives object names from
 * folders. The conversions call the API twice, once for the size and once to fill a string of that
 * size. Failures are not reported as errors: the conversions return empty text, and folder_key
 * goes on with the text it has.
 */
#include "windows_text.h"

#include <cstdint>

namespace kalemba {

namespace {

// "C:\Users\Zoë\AppData\Roaming\be.meltrova.kalemba" as the system would resolve it: absolute,
// separators as backslashes, no trailing one, in lower case (invariant rules, so that the result
// does not depend on the user's language). Two spellings of one folder that differ only in
// letter case give the same text, as they name the same folder.
std::wstring folder_key(const std::filesystem::path& folder) {
  std::wstring full = folder.wstring();
  // Without a buffer the call returns the size including the closing null; with one that fits, the
  // length without it. "C:\a" gives 5, then 4, so n < needed marks success. Otherwise the path
  // stays as given.
  if (const DWORD needed = GetFullPathNameW(full.c_str(), 0, nullptr, nullptr); needed > 0) {
    std::wstring resolved(needed, L'\0');
    const DWORD n = GetFullPathNameW(full.c_str(), needed, resolved.data(), nullptr);
    if (n > 0 && n < needed) full.assign(resolved.data(), n);
  }
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  // The trimming above stops at three characters so that a root such as "C:\" keeps its backslash.
  if (full.empty()) return full;
  const int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, full.data(), static_cast<int>(full.size()),
                                 nullptr, 0, nullptr, nullptr, 0);
  if (size <= 0) return full;
  std::wstring lower(static_cast<std::size_t>(size), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, full.data(), static_cast<int>(full.size()), lower.data(), size,
                nullptr, nullptr, 0);
  return lower;
}

}  // namespace

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  // The length is passed explicitly, so no closing null is counted or written. "Zoë" is 3 UTF-16
  // units and gives 4 bytes.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string system_message(DWORD code, HMODULE module) {
  wchar_t* text = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                      (module ? FORMAT_MESSAGE_FROM_HMODULE : 0);
  // With ALLOCATE_BUFFER the system stores the address of its own buffer in `text`, hence the
  // cast. IGNORE_INSERTS is needed because no arguments are supplied for placeholders such as %1.
  const DWORD length = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring_view message = length > 0 && text ? std::wstring_view(text, length) : std::wstring_view();
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                              message.back() == L'.'))
    message.remove_suffix(1);
  // Has to come before LocalFree, since `message` is only a view into the system's buffer.
  std::string out = utf8_from_wide(message);
  if (text) LocalFree(text);
  return out;
}

std::wstring folder_object_name(std::wstring_view prefix, const std::filesystem::path& folder) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // 64-bit FNV-1a over the UTF-16 text's bytes
  for (const wchar_t unit : folder_key(folder)) {
    const auto code = static_cast<std::uint64_t>(static_cast<std::uint16_t>(unit));
    // Low byte first: L'a' feeds 0x61, then 0x00. Processes meet on the same object only if they
    // compute the same name, so byte order and constants must not differ between them.
    for (const std::uint64_t byte : {code & 0xff, code >> 8}) {
      hash ^= byte;
      hash *= 0x100000001b3ull;
    }
  }
  std::wstring name = L"Local\\";
  name += prefix;
  // Writes 16 hexadecimal digits, highest first, keeping leading zeros.
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xf];
  return name;
}

}  // namespace kalemba
