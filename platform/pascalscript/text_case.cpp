/*
 * Upper- or lower-cases text one character at a time: mapText decodes each valid UTF-8 sequence to
 * a code point, passes it through upperOf or lowerOf and re-encodes it with appendUtf8, while any
 * byte that starts no valid sequence is mapped as a Latin-1 character and kept as one byte.
 */
#include "pascalscript/text_case.h"

#include <cstdint>

namespace pascalscript {

namespace {

uint32_t upperOf(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Letters in these ranges pair with a code point 32 lower; 0xF7 has no pair.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  // In the Latin Extended-A runs capital and small letters alternate, so which parity is the small
  // one depends on the run.
  if (c >= 0x100 && c <= 0x137 && (c & 1)) return c - 1;
  if (c >= 0x139 && c <= 0x148 && !(c & 1)) return c - 1;
  if (c >= 0x14A && c <= 0x177 && (c & 1)) return c - 1;
  if (c >= 0x179 && c <= 0x17E && !(c & 1)) return c - 1;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

uint32_t lowerOf(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x137 && !(c & 1)) return c + 1;
  if (c >= 0x139 && c <= 0x148 && (c & 1)) return c + 1;
  if (c >= 0x14A && c <= 0x177 && !(c & 1)) return c + 1;
  if (c >= 0x179 && c <= 0x17E && (c & 1)) return c + 1;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Length of a valid UTF-8 sequence at s[k], or 0.
size_t utf8Length(std::string_view s, size_t k, uint32_t& cp) {
  uint8_t b = uint8_t(s[k]);
  // Lead bytes 0xC2..0xDF give 2, 0xE0..0xEF give 3 and 0xF0..0xF4 give 4; continuation bytes,
  // 0xC0 and 0xC1 give 0, and the 3 this yields for 0xF5 upward is undone on the next line.
  size_t n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (b >= 0xF5) n = 0;
  if (n == 0 || k + n > s.size()) return 0;
  // Keeps the lead byte's payload bits; e.g. E2 82 AC builds 0x2, then 0x82, then 0x20AC.
  cp = b & (0xFF >> (n + 1));
  for (size_t j = 1; j < n; ++j) {
    uint8_t c = uint8_t(s[k + j]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Rejects overlong 3- and 4-byte forms; refusing 0xC0 and 0xC1 above already excludes overlong
  // 2-byte ones.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;
  return n;
}

template <uint32_t (*map)(uint32_t)>
std::string mapText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t k = 0; k < s.size();) {
    uint8_t b = uint8_t(s[k]);
    if (b < 0x80) {
      out += char(map(b));
      ++k;
      continue;
    }
    uint32_t cp = 0;
    size_t n = utf8Length(s, k, cp);
    // E.g. a lone 0xFF upper-cases to 0x178, which does not fit a byte, so the byte stays
    // unchanged.
    if (n == 0) {  // a Latin-1 byte
      uint32_t m = map(b);
      out += char(m <= 0xFF ? m : b);
      ++k;
      continue;
    }
    appendUtf8(out, map(cp));
    k += n;
  }
  return out;
}

}  // namespace

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::string textToUpper(std::string_view s) { return mapText<upperOf>(s); }
std::string textToLower(std::string_view s) { return mapText<lowerOf>(s); }

}  // namespace pascalscript
