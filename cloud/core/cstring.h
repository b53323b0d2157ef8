// CString: the library's copy-on-write 8-bit text (UTF-8 by convention), with
// a distinguished null state meaning "no value". CWString is its 16-bit twin.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cloud {

// Header stored just before the characters of every buffer.
struct CStringHeader {
  int32_t refs;      // sharing strings; negative for the static buffers
  int32_t length;    // -1 marks the null string
  int32_t capacity;  // characters that fit without reallocation
};

class CString {
 public:
  CString() noexcept;  // empty
  CString(const char* text, int32_t length = -1);
  CString(std::string_view text) : CString(text.data(), static_cast<int32_t>(text.size())) {}
  CString(const CString& other) noexcept;
  CString(CString&& other) noexcept;
  ~CString();

  CString& operator=(const CString& other) noexcept;
  CString& operator=(CString&& other) noexcept;
  CString& operator=(const char* text);

  static CString Null() noexcept;

  void Empty() noexcept;
  void SetNull() noexcept;

  int32_t GetLength() const noexcept { return Header()->length; }
  // Length of the text, 0 for null.
  int32_t Size() const noexcept { return GetLength() < 0 ? 0 : GetLength(); }
  const char* c_str() const noexcept { return FText; }
  operator const char*() const noexcept { return FText; }
  std::string_view view() const noexcept { return {FText, static_cast<size_t>(Size())}; }
  bool IsNull() const noexcept { return GetLength() == -1; }
  bool IsEmpty() const noexcept { return GetLength() <= 0; }
  char operator[](int32_t i) const noexcept { return FText[i]; }

  void MakeUnique();
  // A unique buffer of at least n characters; the text is discarded.
  // n = 0 gives the empty buffer, n = -1 the null buffer.
  char* PrepareWrite(int32_t n);
  // A unique buffer of at least max(n, length) that keeps the text.
  char* GetBuffer(int32_t n);
  // Sets the length (-1: up to the first NUL) and writes the terminator.
  void ReleaseBuffer(int32_t length = -1);

  // Appends n bytes: null stays null, n < 0 makes the string null.
  void Append(const char* bytes, int32_t n);
  CString& operator+=(const char* text);
  CString& operator+=(const CString& text);
  CString& operator+=(char c) { Append(&c, 1); return *this; }

  int32_t Insert(int32_t index, char c);
  int32_t Replace(const char* oldText, const char* newText);
  void Trim();  // removes leading and trailing ' ' only

  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  static CString Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

  int32_t Find(char c) const noexcept;
  int32_t Find(const char* text) const noexcept;
  CString Mid(int32_t start, int32_t count) const;
  CString Mid(int32_t start) const { return Mid(start, GetLength() - start); }
  CString Left(int32_t n) const;
  CString Right(int32_t n) const;
  int32_t Compare(const char* text) const noexcept;  // unsigned bytes: -1, 0, 1

  void RepairUtf8();

  // True when this and other share one buffer (tests and copy checks).
  bool SharesBufferWith(const CString& other) const noexcept { return FText == other.FText; }
  int32_t RefCount() const noexcept { return Header()->refs; }
  int32_t Capacity() const noexcept { return Header()->capacity; }

  bool operator==(const CString& o) const noexcept { return IsNull() == o.IsNull() && view() == o.view(); }
  bool operator==(const char* o) const noexcept { return view() == std::string_view(o ? o : ""); }

 private:
  CStringHeader* Header() const noexcept {
    return reinterpret_cast<CStringHeader*>(FText - sizeof(CStringHeader));
  }
  static char* Allocate(int32_t n);
  static void ReleaseText(char* text) noexcept;
  void Adopt(char* text) noexcept;

  char* FText;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);

// 16-bit text with the same layout, used for UTF-16 conversions.
class CWString {
 public:
  CWString() noexcept;
  CWString(const char16_t* text, int32_t length = -1);
  CWString(const CWString& other) noexcept;
  CWString(CWString&& other) noexcept;
  ~CWString();
  CWString& operator=(const CWString& other) noexcept;
  CWString& operator=(CWString&& other) noexcept;

  int32_t GetLength() const noexcept { return Header()->length < 0 ? 0 : Header()->length; }
  const char16_t* c_str() const noexcept { return FText; }
  std::u16string_view view() const noexcept { return {FText, static_cast<size_t>(GetLength())}; }
  void MakeUnique();
  // n units, discarding (keep = false) or keeping the text.
  char16_t* PrepareWrite(int32_t n, bool keep = false);
  void ReleaseBuffer(int32_t length);
  void SwapBytes();

 private:
  CStringHeader* Header() const noexcept {
    return reinterpret_cast<CStringHeader*>(reinterpret_cast<char*>(FText) - sizeof(CStringHeader));
  }
  static void ReleaseText(char16_t* text) noexcept;
  char16_t* FText;
};

// UTF-8 helpers.
const char* FindInvalidUtf8(const char* text) noexcept;
uint32_t DecodeUtf8Char(const char* text, const char* end) noexcept;

// Quoting for the comma-separated text form of string lists.
CString QuoteString(const CString& value, const char* quote, const char* doubled);
CString ReadQuotedItem(const char*& cursor, char quote);

}  // namespace cloud
