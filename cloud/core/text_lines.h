// Text read and written line by line over streams, in 8-bit or UTF-16
// encodings, with detection of byte-order marks and line ends; and small
// path and file functions on UTF-8 paths.
#pragma once

#include <cstdint>
#include <vector>

#include "core/cstring.h"
#include "core/streams.h"

namespace cloud {

// Text-stream flags.
enum : uint32_t {
  kText8Bit = 0x1,
  kTextUtf16 = 0x2,
  kTextBom = 0x100,           // a byte-order mark is present (or is to be written)
  kTextBigEndian = 0x200,     // UTF-16 big-endian
  kTextUtf8Bom = 0x4000000,   // the mark is EF BB BF
  kTextLineCR = 0x1000000,    // lines end with CR
  kTextLineLF = 0x2000000,    // lines end with LF (both: CR LF)
};

// One text over one stream, used either for reading or for writing.
//
// Reading: a CR ends the line unless the LF flag is set (then CR is
// dropped); an LF ends the line when the LF flag is set and is dropped
// otherwise. 8-bit lines that are not valid UTF-8 are taken as single-byte
// text and converted; UTF-16 lines are converted to UTF-8.
class CTextStream {
 public:
  // Holds a reference to the stream. flags 0: the reader detects them; the
  // writer uses 8-bit text with CR LF.
  explicit CTextStream(CStreamBase* stream, uint32_t flags = 0) noexcept;
  ~CTextStream();
  CTextStream(const CTextStream&) = delete;
  CTextStream& operator=(const CTextStream&) = delete;

  uint32_t GetFlags() const noexcept { return FFlags; }
  void SetFlags(uint32_t flags) noexcept { FFlags = flags; }
  // Drops control characters (below 32) other than the line ends.
  void SetSkipControlChars(bool skip) noexcept { FSkipControl = skip; }

  // Sets and returns the encoding flags from the first bytes of the stream;
  // the stream position is kept.
  uint32_t DetectEncoding();
  // Detects the encoding when unknown and the line end when no line-end flag
  // is set, then places the reader at the start of the text (after a mark).
  void DetectLineEnd();
  // The next line without its end; false at the end of the text (with an
  // empty line). bytesConsumed (may be null) receives the bytes read for it.
  bool ReadLine(CString& line, int32_t* bytesConsumed = nullptr);

  // Writes the mark when asked for and the stream is at its start; fixes the
  // line terminator. WriteLine calls it when it has not run.
  bool BeginWrite();
  // Writes the (UTF-8) line in the stream's encoding and the terminator.
  bool WriteLine(const CString& line);

 private:
  bool NextUnit(uint16_t& unit);
  bool Refill();
  void SeekText(int32_t offset);
  int32_t UnitBytes() const noexcept { return (FFlags & kTextUtf16) ? 2 : 1; }

  CStreamBase* FStream;
  uint32_t FFlags;
  bool FSkipControl = false;
  bool FLineEndKnown = false;
  bool FWriting = false;
  // Reading: the read-ahead buffer over the stream and our own block of it.
  CStreamBuffer FBuffer;
  std::vector<uint8_t> FChunk;
  size_t FChunkPos = 0;
  size_t FChunkLen = 0;
  uint16_t FCR = 13;
  uint16_t FLF = 10;
  // Writing: the line terminator in the stream's encoding.
  uint8_t FTerminator[4] = {};
  int32_t FTerminatorLen = 0;
};

// Path functions. Separators are "/" and "\" (names from Windows-made data);
// a drive prefix "c:" ends a path part too.
CString ExtractFilePath(const CString& path);  // up to and with the last separator
CString ExtractFileDir(const CString& path);   // the same without it (a root keeps it)
CString ExtractFileName(const CString& path);  // after the last separator
// Replaces the extension (the text from the last "." of the file name on);
// extension carries its dot.
CString ChangeFileExt(const CString& path, const CString& extension);

// An existing path that is not a folder; "" gives false.
bool FileExists(const CString& path);
// Deletes a file; when that fails, makes it writable and tries once more.
bool RemoveFile(const CString& path);

}  // namespace cloud
