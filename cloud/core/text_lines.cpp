/*
 * Reads and writes line-based text over a CStreamBase. A reader works out the encoding from a
 * byte-order mark or from the zero pattern of the first six bytes. It then finds the line end from
 * the first CR or LF and rewinds past the mark. ReadLine pulls 16384-byte chunks through a
 * CStreamBuffer and decodes one 8-bit byte or one UTF-16 unit at a time. A writer's first
 * WriteLine runs BeginWrite, which may write the mark and fixes the terminator bytes. The path
 * helpers split at slashes, backslashes and a drive colon.
 */
#include "core/text_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/conversions.h"

namespace cloud {

namespace {

// Size of FChunk, the block each Refill takes from the read-ahead buffer; SeekText sets it.
constexpr size_t kChunk = 16384;

// Exchanges the two bytes of a unit, e.g. 0x0041 becomes 0x4100; used for big-endian UTF-16.
uint16_t Swap(uint16_t u) noexcept { return static_cast<uint16_t>((u >> 8) | (u << 8)); }

}  // namespace

CTextStream::CTextStream(CStreamBase* stream, uint32_t flags) noexcept : FStream(stream), FFlags(flags) {
  if (FStream) FStream->AddRef();
}

CTextStream::~CTextStream() {
  // Detaches the read-ahead buffer from the stream before this object's own stream reference is
  // released.
  FBuffer.SetSource(nullptr);
  if (FStream) FStream->Release();
}

uint32_t CTextStream::DetectEncoding() {
  if (!FStream) return FFlags;
  int32_t position = 0;
  // Saves the current position (origin 1) so the six-byte probe from offset 0 leaves the caller's
  // place unchanged.
  FStream->Seek(0, 1, &position);
  FStream->Seek(0, 0, nullptr);
  uint8_t b[6] = {};
  int32_t n = 0;
  FStream->Read(b, 6, &n);
  FStream->Seek(position, 0, nullptr);

  uint32_t encoding = kText8Bit;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    encoding = kTextUtf16 | kTextBom;
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    encoding = kTextUtf16 | kTextBom | kTextBigEndian;
  } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    encoding = kText8Bit | kTextBom | kTextUtf8Bom;
  } else if (n == 6) {
    // Without a mark, six bytes alternating nonzero and zero (like 'a',0,'b',0,'c',0) mean UTF-16
    // little-endian and the opposite pattern big-endian; fewer than six bytes stay 8-bit.
    if (b[0] && !b[1] && b[2] && !b[3] && b[4] && !b[5])
      encoding = kTextUtf16;
    else if (!b[0] && b[1] && !b[2] && b[3] && !b[4] && b[5])
      encoding = kTextUtf16 | kTextBigEndian;
  }
  // Keeps only the earlier line-end flags; the encoding, mark and byte-order bits are replaced.
  FFlags = (FFlags & (kTextLineCR | kTextLineLF)) | encoding;
  return FFlags;
}

void CTextStream::SeekText(int32_t offset) {
  FBuffer.SetSource(FStream);  // drops whatever was read ahead
  FBuffer.Seek(offset, 0, nullptr);
  FChunk.resize(kChunk);
  // An empty chunk makes the next NextUnit refill from the new byte offset.
  FChunkPos = FChunkLen = 0;
}

bool CTextStream::Refill() {
  int32_t n = 0;
  FBuffer.Read(FChunk.data(), static_cast<int32_t>(FChunk.size()), &n);
  FChunkPos = 0;
  // A read error or end of data gives n <= 0, which leaves the chunk empty and returns false.
  FChunkLen = n > 0 ? static_cast<size_t>(n) : 0;
  return FChunkLen > 0;
}

bool CTextStream::NextUnit(uint16_t& unit) {
  if (FChunkPos >= FChunkLen && !Refill()) return false;
  if (!(FFlags & kTextUtf16)) {
    unit = FChunk[FChunkPos++];
    return true;
  }
  uint8_t pair[2];
  for (uint8_t& byte : pair) {
    if (FChunkPos >= FChunkLen && !Refill()) return false;  // an odd last byte ends the text
    byte = FChunk[FChunkPos++];
  }
  // Bytes are joined little-endian, so FE FF from big-endian text gives 0xFFFE and Swap turns it
  // into 0xFEFF.
  unit = static_cast<uint16_t>(pair[0] | (pair[1] << 8));
  if (FFlags & kTextBigEndian) unit = Swap(unit);
  return true;
}

void CTextStream::DetectLineEnd() {
  if (!FStream) return;
  if (!(FFlags & (kText8Bit | kTextUtf16))) DetectEncoding();
  FCR = 13;
  FLF = 10;
  // Text starts after the mark: 3 bytes for EF BB BF, 2 for a UTF-16 mark, 0 without one.
  const int32_t start = !(FFlags & kTextBom) ? 0 : (FFlags & kTextUtf8Bom) ? 3 : 2;
  if (!(FFlags & (kTextLineCR | kTextLineLF))) {
    SeekText(start);
    uint16_t u = 0;
    // Stops at the first CR or LF; a CR followed by LF sets both flags. With neither found no flag
    // is set, so ReadLine ends lines only at CR.
    while (NextUnit(u)) {
      if (u == FLF) {
        FFlags |= kTextLineLF;
        break;
      }
      if (u == FCR) {
        FFlags |= kTextLineCR;
        if (NextUnit(u) && u == FLF) FFlags |= kTextLineLF;
        break;
      }
    }
  }
  // Rewinds again because the scan consumed units.
  SeekText(start);
  FLineEndKnown = true;
}

bool CTextStream::ReadLine(CString& line, int32_t* bytesConsumed) {
  if (bytesConsumed) *bytesConsumed = 0;
  line.Empty();
  if (!FStream) return false;
  if (!FLineEndKnown) DetectLineEnd();

  // Worked case with the CR flag only: "a" CR LF "b" reads as "a", then "b", since the LF opening
  // the second line is dropped.
  const bool lfEnds = (FFlags & kTextLineLF) != 0;
  const bool wide = (FFlags & kTextUtf16) != 0;
  std::string narrow;
  std::u16string units;
  narrow.reserve(200);
  int32_t consumed = 0;
  bool ended = false;
  for (;;) {
    uint16_t u = 0;
    if (!NextUnit(u)) {
      ended = true;
      break;
    }
    // Line-end units are counted too: "ab" CR LF in UTF-16 gives 8.
    consumed += UnitBytes();
    if (u == FCR) {
      if (lfEnds) continue;
      break;
    }
    if (u == FLF) {
      if (lfEnds) break;
      continue;
    }
    // Comes after the line-end checks, so CR and LF are never dropped here.
    if (FSkipControl && u < 32) continue;
    if (wide)
      units.push_back(static_cast<char16_t>(u));
    else
      narrow.push_back(static_cast<char>(u));
  }
  if (bytesConsumed) *bytesConsumed = consumed;
  if (wide) {
    line = WideToUtf8(CWString(units.data(), static_cast<int32_t>(units.size())));
  } else {
    line = CString(narrow.data(), static_cast<int32_t>(narrow.size()));
    line.RepairUtf8();
  }
  // A last line without terminator still returns true; only an empty read at the end gives false.
  return !ended || !line.IsEmpty();
}

bool CTextStream::BeginWrite() {
  FWriting = true;
  if (!FStream) return false;
  // An unset encoding becomes 8-bit and an unset line end becomes CR LF.
  if (!(FFlags & (kText8Bit | kTextUtf16))) FFlags |= kText8Bit;
  if (!(FFlags & (kTextLineCR | kTextLineLF))) FFlags |= kTextLineCR | kTextLineLF;

  int32_t position = 0;
  FStream->Seek(0, 1, &position);
  // The mark is written only at position 0; a stream already past its start gets none.
  const bool atStart = position == 0;
  const bool wide = (FFlags & kTextUtf16) != 0;
  const bool big = wide && (FFlags & kTextBigEndian);
  bool ok = true;
  if (atStart && (FFlags & kTextBom)) {
    static const uint8_t kLE[] = {0xFF, 0xFE}, kBE[] = {0xFE, 0xFF}, kUtf8[] = {0xEF, 0xBB, 0xBF};
    int32_t written = 0;
    if (wide)
      ok = FStream->Write(big ? kBE : kLE, 2, &written) == kStreamOk && written == 2;
    else if (FFlags & kTextUtf8Bom)
      ok = FStream->Write(kUtf8, 3, &written) == kStreamOk && written == 3;
  }

  FTerminatorLen = 0;
  // CR LF in UTF-16 little-endian is 0D 00 0A 00, four bytes, which fills FTerminator.
  auto put = [&](uint8_t c) {
    if (!wide) {
      FTerminator[FTerminatorLen++] = c;
    } else if (big) {
      FTerminator[FTerminatorLen++] = 0;
      FTerminator[FTerminatorLen++] = c;
    } else {
      FTerminator[FTerminatorLen++] = c;
      FTerminator[FTerminatorLen++] = 0;
    }
  };
  if (FFlags & kTextLineCR) put(13);
  if (FFlags & kTextLineLF) put(10);
  return ok;
}

bool CTextStream::WriteLine(const CString& line) {
  if (!FStream) return false;
  if (!FWriting && !BeginWrite()) return false;
  int32_t written = 0;
  bool ok;
  if (FFlags & kTextUtf16) {
    const CWString units = Utf8ToWide(line);
    const bool big = (FFlags & kTextBigEndian) != 0;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(units.GetLength()) * 2);
    for (char16_t u : units.view()) {
      const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      // 0x20AC becomes AC 20 little-endian or 20 AC big-endian.
      bytes.push_back(big ? hi : lo);
      bytes.push_back(big ? lo : hi);
    }
    const int32_t n = static_cast<int32_t>(bytes.size());
    // An empty line writes no text bytes, only the terminator.
    ok = n == 0 || (FStream->Write(bytes.data(), n, &written) == kStreamOk && written == n);
  } else {
    const int32_t n = line.Size();
    ok = n == 0 || (FStream->Write(line.c_str(), n, &written) == kStreamOk && written == n);
  }
  if (!ok) return false;
  return FTerminatorLen == 0 ||
         (FStream->Write(FTerminator, FTerminatorLen, &written) == kStreamOk && written == FTerminatorLen);
}

// ---- paths and files ----------------------------------------------------------

namespace {

// Index of the last character that ends a path part, or -1.
int32_t LastDelimiter(const CString& path, bool dotToo) {
  const char* p = path.c_str();
  for (int32_t i = path.Size() - 1; i >= 0; --i) {
    const char c = p[i];
    if (c == '/' || c == '\\') return i;
    // A colon counts only as the second character after a letter, as in "c:"; OR-ing 0x20 folds
    // ASCII upper case to lower.
    if (c == ':' && i == 1 && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z')) return i;
    if (dotToo && c == '.') return i;
  }
  return -1;
}

}  // namespace

// "dir/a.txt" gives "dir/"; with no separator the index -1 gives an empty result.
CString ExtractFilePath(const CString& path) { return path.Left(LastDelimiter(path, false) + 1); }

CString ExtractFileDir(const CString& path) {
  const int32_t i = LastDelimiter(path, false);
  if (i < 0) return CString();
  const char c = path[i];
  // "/x" and "c:\x" keep their root; "c:x" keeps the drive.
  const bool root = c == ':' || i == 0 || (i == 2 && path[1] == ':');
  return path.Left(root ? i + 1 : i);
}

// With no separator the whole path is the name.
CString ExtractFileName(const CString& path) { return path.Mid(LastDelimiter(path, false) + 1); }

CString ChangeFileExt(const CString& path, const CString& extension) {
  const int32_t i = LastDelimiter(path, true);
  // Only a dot after the last separator counts: "a.b/c" with ".txt" gives "a.b/c.txt".
  const CString stem = (i >= 0 && path[i] == '.') ? path.Left(i) : path;
  return stem + extension;
}

bool FileExists(const CString& path) {
  if (path.IsEmpty()) return false;
  struct stat st {};
  // stat follows symbolic links, so a link to a file counts; folders give false.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool RemoveFile(const CString& path) {
  if (path.IsEmpty()) return false;
  if (::unlink(path.c_str()) == 0) return true;
  struct stat st {};
  // lstat checks the path itself; a missing path or a folder stops here, otherwise owner write
  // permission is added before the second unlink.
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  return ::unlink(path.c_str()) == 0;
}

}  // namespace cloud
