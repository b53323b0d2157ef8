#include "core/cstring.h"

#include "core/conversions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace cloud {

namespace {

// Static buffers: header followed by the terminating NUL. Never counted or freed.
struct StaticBuffer {
  CStringHeader header;
  char text[4];
};
alignas(8) StaticBuffer g_empty{{-1, 0, 0}, {0, 0, 0, 0}};
alignas(8) StaticBuffer g_null{{-1, -1, 0}, {0, 0, 0, 0}};

struct StaticWBuffer {
  CStringHeader header;
  char16_t text[2];
};
alignas(8) StaticWBuffer g_wempty{{-1, 0, 0}, {0, 0}};

inline CStringHeader* HeaderOf(char* text) {
  return reinterpret_cast<CStringHeader*>(text - sizeof(CStringHeader));
}

// The count is shared by threads that copy one text: read it atomically too.
inline int32_t Refs(const CStringHeader* h) { return __atomic_load_n(&h->refs, __ATOMIC_ACQUIRE); }
inline bool IsStatic(const CStringHeader* h) { return Refs(h) < 0; }

}  // namespace

// ---------------- CString ----------------

char* CString::Allocate(int32_t n) {
  // header (12 bytes), n characters, NUL: exactly n + 13 bytes.
  auto* raw = static_cast<char*>(std::malloc(sizeof(CStringHeader) + static_cast<size_t>(n) + 1));
  if (!raw) throw std::bad_alloc();
  auto* h = reinterpret_cast<CStringHeader*>(raw);
  h->refs = 1;
  h->length = n;
  h->capacity = n;
  char* text = raw + sizeof(CStringHeader);
  text[n] = 0;
  return text;
}

// The static buffers never reach free() (negative count), which the
// optimiser cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
void CString::ReleaseText(char* text) noexcept {
  CStringHeader* h = HeaderOf(text);
  if (IsStatic(h)) return;
  if (__atomic_sub_fetch(&h->refs, 1, __ATOMIC_ACQ_REL) <= 0) std::free(h);
}
#pragma GCC diagnostic pop

void CString::Adopt(char* text) noexcept {
  ReleaseText(FText);
  FText = text;
}

CString::CString() noexcept : FText(g_empty.text) {}

CString::CString(const char* text, int32_t length) : FText(g_empty.text) {
  if (!text) return;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  if (length == 0) return;
  FText = Allocate(length);
  std::memcpy(FText, text, static_cast<size_t>(length));
}

CString::CString(const CString& other) noexcept : FText(other.FText) {
  CStringHeader* h = Header();
  if (!IsStatic(h)) __atomic_add_fetch(&h->refs, 1, __ATOMIC_RELAXED);
}

CString::CString(CString&& other) noexcept : FText(other.FText) { other.FText = g_empty.text; }

CString::~CString() { ReleaseText(FText); }

CString& CString::operator=(const CString& other) noexcept {
  if (FText != other.FText) {
    CStringHeader* h = HeaderOf(other.FText);
    if (!IsStatic(h)) __atomic_add_fetch(&h->refs, 1, __ATOMIC_RELAXED);
    Adopt(other.FText);
  }
  return *this;
}

CString& CString::operator=(CString&& other) noexcept {
  if (this != &other) {
    Adopt(other.FText);
    other.FText = g_empty.text;
  }
  return *this;
}

CString& CString::operator=(const char* text) {
  CString copy(text);
  *this = std::move(copy);
  return *this;
}

CString CString::Null() noexcept {
  CString s;
  s.FText = g_null.text;
  return s;
}

void CString::Empty() noexcept { Adopt(g_empty.text); }
void CString::SetNull() noexcept { Adopt(g_null.text); }

void CString::MakeUnique() {
  CStringHeader* h = Header();
  if (IsStatic(h) || Refs(h) < 2) return;
  char* text = Allocate(h->length);
  std::memcpy(text, FText, static_cast<size_t>(h->length));
  Adopt(text);
}

char* CString::PrepareWrite(int32_t n) {
  if (n == 0) {
    Empty();
    return FText;
  }
  if (n < 0) {
    SetNull();
    return FText;
  }
  CStringHeader* h = Header();
  if (IsStatic(h) || Refs(h) > 1 || h->capacity < n) {
    Adopt(Allocate(n));
  } else {
    h->length = n;
    FText[n] = 0;
  }
  return FText;
}

char* CString::GetBuffer(int32_t n) {
  CStringHeader* h = Header();
  const int32_t len = h->length < 0 ? 0 : h->length;
  const int32_t need = n > len ? n : len;
  if (IsStatic(h) || Refs(h) > 1 || h->capacity < need) {
    if (need == 0) return FText;  // the static empty buffer, read-only but holds the NUL
    char* text = Allocate(need);
    std::memcpy(text, FText, static_cast<size_t>(len));
    text[len] = 0;
    HeaderOf(text)->length = len;
    Adopt(text);
  }
  return FText;
}

void CString::ReleaseBuffer(int32_t length) {
  CStringHeader* h = Header();
  if (IsStatic(h)) return;
  if (length < 0) length = static_cast<int32_t>(strnlen(FText, static_cast<size_t>(h->capacity)));
  if (length > h->capacity) length = h->capacity;
  h->length = length;
  FText[length] = 0;
}

void CString::Append(const char* bytes, int32_t n) {
  if (IsNull()) return;
  if (n < 0) {
    SetNull();
    return;
  }
  if (n == 0) return;
  CStringHeader* h = Header();
  const int32_t len = h->length;
  const int32_t total = len + n;
  if (IsStatic(h) || Refs(h) > 1 || h->capacity < total) {
    char* text = Allocate(total);
    std::memcpy(text, FText, static_cast<size_t>(len));
    std::memcpy(text + len, bytes, static_cast<size_t>(n));
    Adopt(text);
  } else {
    std::memmove(FText + len, bytes, static_cast<size_t>(n));
    h->length = total;
    FText[total] = 0;
  }
}

CString& CString::operator+=(const char* text) {
  if (text) Append(text, static_cast<int32_t>(std::strlen(text)));
  return *this;
}

CString& CString::operator+=(const CString& text) {
  if (text.IsNull()) return *this;
  const CString keep(text);  // the source may be this string
  Append(keep.FText, keep.GetLength());
  return *this;
}

CString operator+(const CString& a, const CString& b) {
  if (a.IsNull() || b.IsNull()) return CString::Null();
  CString r;
  char* p = r.PrepareWrite(a.GetLength() + b.GetLength());
  std::memcpy(p, a.c_str(), static_cast<size_t>(a.GetLength()));
  std::memcpy(p + a.GetLength(), b.c_str(), static_cast<size_t>(b.GetLength()));
  return r;
}

CString operator+(const CString& a, const char* b) {
  if (a.IsNull()) return CString::Null();
  return a + CString(b);
}

CString operator+(const char* a, const CString& b) {
  if (b.IsNull()) return CString::Null();
  return CString(a) + b;
}

int32_t CString::Insert(int32_t index, char c) {
  const int32_t len = Size();
  if (index < 0) index = 0;
  if (index > len) index = len;
  char* text = Allocate(len + 1);
  std::memcpy(text, FText, static_cast<size_t>(index));
  text[index] = c;
  std::memcpy(text + index + 1, FText + index, static_cast<size_t>(len - index));
  Adopt(text);
  return len + 1;
}

int32_t CString::Replace(const char* oldText, const char* newText) {
  if (!oldText || !*oldText || IsNull()) return 0;
  if (!newText) newText = "";
  const auto oldLen = static_cast<int32_t>(std::strlen(oldText));
  const auto newLen = static_cast<int32_t>(std::strlen(newText));
  int32_t count = 0;
  for (const char* p = std::strstr(FText, oldText); p; p = std::strstr(p + oldLen, oldText)) ++count;
  if (count == 0) return 0;
  const int32_t len = GetLength();
  const int32_t total = len + (newLen - oldLen) * count;
  // Build into a fresh buffer: simple and never overlaps the source.
  char* text = Allocate(total);
  char* out = text;
  const char* src = FText;
  for (const char* p = std::strstr(src, oldText); p; p = std::strstr(src, oldText)) {
    std::memcpy(out, src, static_cast<size_t>(p - src));
    out += p - src;
    std::memcpy(out, newText, static_cast<size_t>(newLen));
    out += newLen;
    src = p + oldLen;
  }
  std::memcpy(out, src, static_cast<size_t>(FText + len - src));
  Adopt(text);
  return count;
}

void CString::Trim() {
  const int32_t len = Size();
  int32_t b = 0;
  int32_t e = len;
  while (b < e && FText[b] == ' ') ++b;
  while (e > b && FText[e - 1] == ' ') --e;
  if (b == 0 && e == len) return;
  *this = Mid(b, e - b);
}

void CString::FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) {
    Empty();
    return;
  }
  char* text = Allocate(n);
  std::vsnprintf(text, static_cast<size_t>(n) + 1, format, args);
  HeaderOf(text)->length = static_cast<int32_t>(std::strlen(text));
  Adopt(text);
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

CString CString::Formatted(const char* format, ...) {
  CString s;
  va_list args;
  va_start(args, format);
  s.FormatV(format, args);
  va_end(args);
  return s;
}

int32_t CString::Find(char c) const noexcept {
  if (GetLength() <= 0) return -1;
  const void* p = std::memchr(FText, c, static_cast<size_t>(GetLength()));
  return p ? static_cast<int32_t>(static_cast<const char*>(p) - FText) : -1;
}

int32_t CString::Find(const char* text) const noexcept {
  if (IsNull()) return -1;
  const char* p = std::strstr(FText, text ? text : "");
  return p ? static_cast<int32_t>(p - FText) : -1;
}

CString CString::Mid(int32_t start, int32_t count) const {
  const int32_t len = Size();
  const int32_t requested = start;
  if (start < 0) start = 0;
  if (count < 0) count = 0;
  if (start > len) return CString();
  if (start + count > len) count = len - start;
  if (count == 0) return CString();
  if (requested <= 0 && count >= len) return *this;
  return CString(FText + start, count);
}

CString CString::Left(int32_t n) const {
  if (n <= 0) return CString();
  if (n >= Size()) return *this;
  return CString(FText, n);
}

CString CString::Right(int32_t n) const {
  if (n <= 0) return CString();
  if (n >= Size()) return *this;
  return CString(FText + Size() - n, n);
}

int32_t CString::Compare(const char* text) const noexcept {
  const int c = std::strcmp(FText, text ? text : "");
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void CString::RepairUtf8() {
  // Invalid anywhere: the whole text was 8-bit single-byte text.
  if (IsNull() || !FindInvalidUtf8(FText)) return;
  *this = AnsiToUtf8(*this);
}

// ---------------- UTF-8 ----------------

const char* FindInvalidUtf8(const char* text) noexcept {
  if (!text) return nullptr;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  auto cont = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
  while (*p) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!cont(p[1])) return reinterpret_cast<const char*>(p);
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!cont(p[1]) || !cont(p[2])) return reinterpret_cast<const char*>(p);
      if (c == 0xE0 && p[1] < 0xA0) return reinterpret_cast<const char*>(p);
      if (c == 0xED && p[1] >= 0xA0) return reinterpret_cast<const char*>(p);
      if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) return reinterpret_cast<const char*>(p);
      p += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(p[1]) || !cont(p[2]) || !cont(p[3])) return reinterpret_cast<const char*>(p);
      if (c == 0xF0 && p[1] < 0x90) return reinterpret_cast<const char*>(p);
      if (c == 0xF4 && p[1] >= 0x90) return reinterpret_cast<const char*>(p);
      p += 4;
    } else {
      return reinterpret_cast<const char*>(p);
    }
  }
  return nullptr;
}

uint32_t DecodeUtf8Char(const char* text, const char* end) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* e = reinterpret_cast<const unsigned char*>(end);
  const unsigned char c = p[0];
  if (c < 0x80) return c;
  int n;
  uint32_t cp;
  if (c >= 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else if (c >= 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else {
    return 0;  // continuation byte where a lead byte is expected
  }
  if (e && p + n > e) return 0;
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  return cp;
}

// ---------------- quoting ----------------

CString QuoteString(const CString& value, const char* quote, const char* doubled) {
  CString v(value.c_str(), value.Size());
  v.Replace(quote, doubled);
  CString r(quote);
  r += v;
  r += quote;
  return r;
}

CString ReadQuotedItem(const char*& cursor, char quote) {
  if (!cursor || *cursor != quote) return CString();
  const char* p = cursor + 1;
  CString item;
  const char* run = p;
  for (;;) {
    if (*p == 0) {
      item.Append(run, static_cast<int32_t>(p - run));
      cursor = p;
      return item;
    }
    if (*p == quote) {
      if (p[1] == quote) {
        item.Append(run, static_cast<int32_t>(p - run) + 1);  // one quote kept
        p += 2;
        run = p;
        continue;
      }
      item.Append(run, static_cast<int32_t>(p - run));
      cursor = p + 1;
      return item;
    }
    ++p;
  }
}

// ---------------- CWString ----------------

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
void CWString::ReleaseText(char16_t* text) noexcept {
  auto* h = reinterpret_cast<CStringHeader*>(reinterpret_cast<char*>(text) - sizeof(CStringHeader));
  if (IsStatic(h)) return;
  if (__atomic_sub_fetch(&h->refs, 1, __ATOMIC_ACQ_REL) <= 0) std::free(h);
}
#pragma GCC diagnostic pop

CWString::CWString() noexcept : FText(g_wempty.text) {}

CWString::CWString(const char16_t* text, int32_t length) : FText(g_wempty.text) {
  if (!text) return;
  if (length < 0) {
    length = 0;
    while (text[length]) ++length;
  }
  if (length == 0) return;
  char16_t* p = PrepareWrite(length);
  std::memcpy(p, text, static_cast<size_t>(length) * 2);
}

CWString::CWString(const CWString& other) noexcept : FText(other.FText) {
  CStringHeader* h = Header();
  if (!IsStatic(h)) __atomic_add_fetch(&h->refs, 1, __ATOMIC_RELAXED);
}

CWString::CWString(CWString&& other) noexcept : FText(other.FText) { other.FText = g_wempty.text; }

CWString::~CWString() { ReleaseText(FText); }

CWString& CWString::operator=(const CWString& other) noexcept {
  if (FText != other.FText) {
    CWString copy(other);
    std::swap(FText, copy.FText);
  }
  return *this;
}

CWString& CWString::operator=(CWString&& other) noexcept {
  std::swap(FText, other.FText);
  return *this;
}

char16_t* CWString::PrepareWrite(int32_t n, bool keep) {
  CStringHeader* h = Header();
  const int32_t len = h->length < 0 ? 0 : h->length;
  if (n <= 0 && !keep) {
    ReleaseText(FText);
    FText = g_wempty.text;
    return FText;
  }
  if (IsStatic(h) || Refs(h) > 1 || h->capacity < n) {
    // header, n units, NUL unit: n * 2 + 14 bytes
    auto* raw = static_cast<char*>(std::malloc(sizeof(CStringHeader) + static_cast<size_t>(n) * 2 + 2));
    if (!raw) throw std::bad_alloc();
    auto* nh = reinterpret_cast<CStringHeader*>(raw);
    nh->refs = 1;
    nh->capacity = n;
    auto* text = reinterpret_cast<char16_t*>(raw + sizeof(CStringHeader));
    const int32_t kept = keep ? (len < n ? len : n) : 0;
    if (kept) std::memcpy(text, FText, static_cast<size_t>(kept) * 2);
    nh->length = keep ? kept : n;
    text[nh->length] = 0;
    ReleaseText(FText);
    FText = text;
  } else if (!keep) {
    h->length = n;
    FText[n] = 0;
  }
  return FText;
}

void CWString::MakeUnique() {
  CStringHeader* h = Header();
  if (IsStatic(h) || Refs(h) < 2) return;
  PrepareWrite(h->length, true);
}

void CWString::ReleaseBuffer(int32_t length) {
  CStringHeader* h = Header();
  if (IsStatic(h)) return;
  if (length < 0) {
    length = 0;
    while (length < h->capacity && FText[length]) ++length;
  }
  if (length > h->capacity) length = h->capacity;
  h->length = length;
  FText[length] = 0;
}

void CWString::SwapBytes() {
  MakeUnique();
  if (IsStatic(Header())) return;
  for (int32_t i = 0; i < GetLength(); ++i) {
    FText[i] = static_cast<char16_t>((FText[i] >> 8) | (FText[i] << 8));
  }
}

}  // namespace cloud
