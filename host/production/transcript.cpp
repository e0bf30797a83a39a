/*
 * Joins the recogniser's segments into one trimmed text and refuses a missing or malformed one.
 * Validation and trimming both step through the bytes with decode_at, whose length of 0 tells them
 * that no character starts there.
 */
#include "transcript.h"

#include <cstdint>

namespace kalemba {

namespace {

// The code point starting at text[i] and its length in bytes, for valid UTF-8; length 0 when
// the bytes there do not form one (bad lead or continuation, overlong, surrogate, > U+10FFFF).
struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;
};

// The caller must pass i < text.size(), since the lead byte is read before any length check. For
// C3 A9 the lead gives 3, and (3 << 6) | 0x29 makes 0xE9.
Decoded decode_at(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t length;
  char32_t code;
  char32_t min;
  if (lead < 0x80) return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
    min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
    min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
    min = 0x10000;
  } else {
    // A continuation byte, or 0xF8 and above, cannot start a character.
    return {};
  }
  if (i + length > text.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // The minimum catches overlong forms: C0 AF decodes to 0x2F, below 0x80.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    Decoded d = decode_at(text, i);
    if (d.length == 0) return false;
    i += d.length;
  }
  return true;
}

// Returns a view into the caller's bytes, which must outlive it. Malformed bytes stop the trimming
// at either end.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Decoded d = decode_at(text, begin);
    if (d.length == 0 || !is_white_space(d.code)) break;
    begin += d.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;  // back to the lead byte of the last code point
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    Decoded d = decode_at(text, start);
    // The character must reach exactly to end; a stray continuation byte after "a" gives length 1
    // against 2 and stops here.
    if (d.length != end - start || !is_white_space(d.code)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

Result<std::string> join_segments(const std::vector<const char*>& segments) {
  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (!segments[i]) return error("the recogniser gave no text for segment " + std::to_string(i));
    std::string_view text(segments[i]);
    // Each segment must be valid alone, so a character split across two is refused.
    if (!is_valid_utf8(text)) return error("the text of segment " + std::to_string(i) + " is not valid UTF-8");
    joined += text;
  }
  // Copies the view, since joined is destroyed on return.
  return std::string(trim_white_space(joined));
}

}  // namespace kalemba
