/*
 * Implements the stream family: a growable heap buffer, a view of borrowed bytes, a file
 * descriptor, and a read-ahead buffer over another stream. All of them share status codes, a
 * 32-bit size range, and a CopyTo that moves data in 10 KiB blocks. Whole-stream helpers use these
 * to reach one contiguous block, copying into memory when a stream has none of its own. They also
 * deflate or inflate one stream into another with zlib, optionally with a preset dictionary. Byte
 * counts and positions handed out are zeroed first, so a failed call reports zero.
 */
#include "core/streams.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace cloud {

namespace {

// CopyTo moves at most kCopyBlock bytes per read/write pair; the zlib functions read and write in
// blocks of kZipBlock.
constexpr int32_t kCopyBlock = 10240;
constexpr int32_t kZipBlock = 60000;

template <class T>
inline void Zero(T* out) noexcept {
  if (out) *out = 0;
}

// Target of a seek from an origin; false for an unknown origin.
inline bool SeekTarget(int32_t offset, int32_t origin, int32_t position, int32_t size, int64_t& target) noexcept {
  // Origins are 0 from the start, 1 from the current position and 2 from the end. The sum is
  // formed in 64 bits, so position 2147483000 plus offset 1000 does not wrap and is left for the
  // caller to reject.
  switch (origin) {
    case 0: target = offset; return true;
    case 1: target = int64_t{position} + offset; return true;
    case 2: target = int64_t{size} + offset; return true;
    default: return false;
  }
}

// Maps the pages of a large growth in one call: writing them one page fault
// at a time is what limits big downloads.
void PrefaultGrowth(uint8_t* block, size_t from, size_t to) noexcept {
#ifdef MADV_POPULATE_WRITE
  // Only growths of 1 MiB or more are prefaulted. The start rounds up and the end rounds down to
  // page boundaries, so only whole pages inside the new part are touched, and a failing madvise is
  // ignored.
  constexpr size_t kMinGrowth = size_t{1} << 20;
  if (to - from < kMinGrowth) return;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + from + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + to) & ~(page - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);  // a hint only
#endif
}

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
using HeapBlock = std::unique_ptr<uint8_t, FreeDeleter>;

// Null when malloc fails; every caller turns that into kStreamNoMemory or false.
inline HeapBlock AllocBlock(int32_t n) noexcept { return HeapBlock(static_cast<uint8_t*>(std::malloc(n))); }

// The read of both memory streams: up to count bytes of data[0, size) from
// position on, which then moves past them.
int32_t ReadSpan(const uint8_t* data, int32_t size, int32_t& position, void* buffer, int32_t count,
                 int32_t* bytesRead) noexcept {
  Zero(bytesRead);
  // No data, or a position at or past the end, reports kStreamEnd even for a zero count. A short
  // tail returns what is left: size 10, position 7 and count 5 copy 3 bytes and leave the position
  // at 10.
  if (!data || position >= size) return kStreamEnd;
  if (count == 0) return kStreamOk;
  if (count < 0 || !buffer) return kStreamBadArg;
  const int32_t n = std::min(count, size - position);
  std::memcpy(buffer, data + position, static_cast<size_t>(n));
  position += n;
  if (bytesRead) *bytesRead = n;
  return kStreamOk;
}

}  // namespace

// ---- CStreamBase ----

int32_t CStreamBase::CopyTo(CStreamBase* dest, int32_t count, int32_t* bytesRead, int32_t* bytesWritten) {
  Zero(bytesRead);
  Zero(bytesWritten);
  if (!dest || count < 0) return kStreamBadArg;
  if (count == 0) return kStreamOk;
  HeapBlock block = AllocBlock(kCopyBlock);
  if (!block) return kStreamNoMemory;
  int32_t totalRead = 0, totalWritten = 0, result = kStreamOk;
  // Stops when count bytes are copied, at the source's end (zero bytes read with kStreamOk or
  // kStreamEnd counts as success), or at the first failure. For example, count 25000 reads 10240,
  // 10240 and then 4520.
  while (totalRead < count) {
    int32_t got = 0;
    const int32_t status = Read(block.get(), std::min(count - totalRead, kCopyBlock), &got);
    if (got <= 0) {
      if (status != kStreamOk && status != kStreamEnd) result = status;
      break;
    }
    totalRead += got;
    int32_t put = 0;
    const int32_t ws = dest->Write(block.get(), got, &put);
    totalWritten += std::max(put, 0);
    // A short write ends the copy as an I/O error; the bytes written so far are still counted.
    if (ws != kStreamOk || put < got) {
      result = kStreamIoError;
      break;
    }
  }
  if (bytesRead) *bytesRead = totalRead;
  if (bytesWritten) *bytesWritten = totalWritten;
  return result;
}

// The size is found by seeking to the end and back. A stream that cannot seek gives 0, and one
// that moved but cannot return throws CNExcept{7}.
int32_t CStreamBase::GetSize() {
  int32_t position = 0, end = 0;
  if (Seek(0, 1, &position) != kStreamOk) return 0;
  if (Seek(0, 2, &end) != kStreamOk) return 0;
  if (Seek(position, 0, nullptr) != kStreamOk) throw CNExcept{7};
  return end;
}

// ---- CStreamMemory ----

CStreamMemory::CStreamMemory() noexcept { Open(nullptr, 0); }

CStreamMemory::~CStreamMemory() { std::free(FBuffer); }

// Path and flags are ignored: opening drops any content and starts an empty buffer of
// kInitialCapacity bytes. It returns 0 when that allocation fails, and writes then fail with
// kStreamNoMemory.
int16_t CStreamMemory::Open(const char*, uint32_t) {
  Close();
  FBuffer = static_cast<uint8_t*>(std::malloc(kInitialCapacity));
  if (!FBuffer) return 0;
  FCapacity = kInitialCapacity;
  return 1;
}

void CStreamMemory::Close() noexcept {
  std::free(FBuffer);
  FBuffer = nullptr;
  FSize = FPosition = FCapacity = 0;
}

// Capacity at least doubles, capped at INT32_MAX. Capacity 1000 with a need of 1500 gives 2000,
// and a need of 5000 gives 5000; a need beyond INT32_MAX fails at once.
bool CStreamMemory::Reserve(int64_t needed) noexcept {
  if (needed <= FCapacity) return true;
  if (needed > INT32_MAX) return false;
  const int64_t grown = std::min<int64_t>(std::max<int64_t>(needed, int64_t{FCapacity} * 2), INT32_MAX);
  auto* fresh = static_cast<uint8_t*>(std::realloc(FBuffer, static_cast<size_t>(grown)));
  if (!fresh) return false;  // the old buffer and content stay
  // Prefaulting covers only the part beyond the old capacity, and it runs before FBuffer is
  // replaced.
  PrefaultGrowth(fresh, FCapacity, static_cast<size_t>(grown));
  FBuffer = fresh;
  FCapacity = static_cast<int32_t>(grown);
  return true;
}

int32_t CStreamMemory::Grow(int64_t n) noexcept {
  // Only grows; a smaller n leaves the size alone.
  if (n <= FSize) return kStreamOk;
  if (!Reserve(n)) return kStreamNoMemory;
  // Bytes added by growing are zero, never stale content of the buffer.
  std::memset(FBuffer + FSize, 0, static_cast<size_t>(n - FSize));
  FSize = static_cast<int32_t>(n);
  return kStreamOk;
}

int32_t CStreamMemory::Read(void* buffer, int32_t count, int32_t* bytesRead) {
  return ReadSpan(FBuffer, FSize, FPosition, buffer, count, bytesRead);
}

int32_t CStreamMemory::Write(const void* bytes, int32_t count, int32_t* bytesWritten) {
  Zero(bytesWritten);
  if (count == 0) return kStreamOk;
  if (count < 0 || !bytes) return kStreamBadArg;
  if (!FBuffer) return kStreamNoMemory;
  // The end is formed in 64 bits, so a write near INT32_MAX fails in Reserve instead of wrapping.
  // Writing inside the content overwrites it; writing past the end extends the size.
  const int64_t end = int64_t{FPosition} + count;
  if (!Reserve(end)) return kStreamNoMemory;
  std::memcpy(FBuffer + FPosition, bytes, static_cast<size_t>(count));
  FPosition = static_cast<int32_t>(end);
  FSize = std::max(FSize, FPosition);
  if (bytesWritten) *bytesWritten = count;
  return kStreamOk;
}

int32_t CStreamMemory::Seek(int32_t offset, int32_t origin, int32_t* newPos) {
  Zero(newPos);
  int64_t target = 0;
  if (!SeekTarget(offset, origin, FPosition, FSize, target) || target < 0) return kStreamBadArg;
  // Seeking past the end grows the stream with zero bytes: size 10 and Seek(5, 2) give size 15,
  // with bytes 10 to 14 zero.
  if (target > FSize) {
    const int32_t status = Grow(target);
    if (status != kStreamOk) return status;
  }
  FPosition = static_cast<int32_t>(target);
  if (newPos) *newPos = FPosition;
  return kStreamOk;
}

int32_t CStreamMemory::SetSize(int32_t size) {
  if (size < 0) return kStreamBadArg;
  if (size > FSize) {
    const int32_t status = Grow(size);
    if (status != kStreamOk) return status;
  } else {
    FSize = size;
    FPosition = std::min(FPosition, size);
  }
  // Shrinking to kInitialCapacity or less also gives back a large buffer. If that realloc fails,
  // the larger block is kept, which still holds the content.
  if (size <= kInitialCapacity && FCapacity > kInitialCapacity) {
    if (auto* smaller = static_cast<uint8_t*>(std::realloc(FBuffer, kInitialCapacity))) {
      FBuffer = smaller;
      FCapacity = kInitialCapacity;
    }
  }
  return kStreamOk;
}

// Hands out the live buffer, which any reallocation (growth by write, seek or SetSize, or Close)
// invalidates. The length is the content size, not the capacity.
int32_t CStreamMemory::GetContentPtr(void** pointer, int32_t* length) {
  if (!length || !pointer) return kStreamBadArg;
  *pointer = FBuffer;
  *length = FBuffer ? FSize : 0;
  return FBuffer ? kStreamOk : kStreamIoError;
}

// ---- CStreamPtrMemory ----

int16_t CStreamPtrMemory::Open(const char*, uint32_t) {
  // Opening only forgets the borrowed bytes; the path and flags play no part.
  Close();
  return 1;
}

void CStreamPtrMemory::Close() noexcept {
  FData = nullptr;
  FSize = FPosition = 0;
}

int32_t CStreamPtrMemory::Read(void* buffer, int32_t count, int32_t* bytesRead) {
  return ReadSpan(FData, FSize, FPosition, buffer, count, bytesRead);
}

int32_t CStreamPtrMemory::Write(const void* bytes, int32_t count, int32_t* bytesWritten) {
  Zero(bytesWritten);
  if (count < 0 || (!bytes && count > 0)) return kStreamBadArg;
  // Nothing is copied: later reads take the caller's bytes directly from position 0, so those
  // bytes must outlive the reads. A second Write replaces the first rather than appending.
  FData = static_cast<const uint8_t*>(bytes);
  FSize = count;
  FPosition = 0;
  if (bytesWritten) *bytesWritten = count;
  return kStreamOk;
}

int32_t CStreamPtrMemory::Seek(int32_t offset, int32_t origin, int32_t* newPos) {
  Zero(newPos);
  int64_t target = 0;
  // A borrowed view cannot grow, so a target past its size is rejected instead of zero-filled.
  if (!SeekTarget(offset, origin, FPosition, FSize, target) || target < 0 || target > FSize) return kStreamBadArg;
  FPosition = static_cast<int32_t>(target);
  if (newPos) *newPos = FPosition;
  return kStreamOk;
}

int32_t CStreamPtrMemory::GetContentPtr(void** pointer, int32_t* length) {
  if (!length || !pointer) return kStreamBadArg;
  *pointer = const_cast<uint8_t*>(FData);
  *length = FData ? FSize : 0;
  return FData ? kStreamOk : kStreamIoError;
}

// ---- CStreamFile ----

CStreamFile::~CStreamFile() { Close(); }

int16_t CStreamFile::Open(const char* path, uint32_t flags) {
  Close();
  if (!path || !*path) return 0;
  const bool read = flags & kOpenRead;
  const bool write = flags & kOpenWrite;
  if (!read && !write) return 0;
  int mode = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  // With kOpenCreate a writer truncates an existing file and a reader only creates a missing one.
  // Without it a writer still creates a missing file but keeps existing content, and a reader
  // needs the file to exist.
  if (flags & kOpenCreate) {
    mode |= O_CREAT | (write ? O_TRUNC : 0);
  } else if (write) {
    mode |= O_CREAT;  // writers open or create; readers need the file
  }
  // New files get mode 0644 before the process umask; the int16 result is 1 when the descriptor
  // opened.
  FHandle = ::open(path, mode, 0644);
  return IsOpen();
}

void CStreamFile::Close() noexcept {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
}

int32_t CStreamFile::Read(void* buffer, int32_t count, int32_t* bytesRead) {
  Zero(bytesRead);
  if (FHandle < 0) return kStreamIoError;
  if (count < 0 || (!buffer && count > 0)) return kStreamBadArg;
  int32_t total = 0;
  // Retries after signals and partial reads, so a short total means end of file. End of file still
  // returns kStreamOk, with 0 bytes when nothing was left.
  while (total < count) {
    const ssize_t n = ::read(FHandle, static_cast<uint8_t*>(buffer) + total, static_cast<size_t>(count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return kStreamIoError;
    }
    if (n == 0) break;
    total += static_cast<int32_t>(n);
  }
  if (bytesRead) *bytesRead = total;
  return kStreamOk;
}

int32_t CStreamFile::Write(const void* bytes, int32_t count, int32_t* bytesWritten) {
  Zero(bytesWritten);
  if (FHandle < 0) return kStreamIoError;
  if (count < 0 || (!bytes && count > 0)) return kStreamBadArg;
  int32_t total = 0;
  // Partial writes are continued until every byte is out; on an error the bytes already written
  // are still reported.
  while (total < count) {
    const ssize_t n = ::write(FHandle, static_cast<const uint8_t*>(bytes) + total, static_cast<size_t>(count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (bytesWritten) *bytesWritten = total;
      return kStreamIoError;
    }
    total += static_cast<int32_t>(n);
  }
  if (bytesWritten) *bytesWritten = total;
  return kStreamOk;
}

int32_t CStreamFile::Seek(int32_t offset, int32_t origin, int32_t* newPos) {
  Zero(newPos);
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return kStreamBadArg;
  if (FHandle < 0) return kStreamIoError;
  const off_t at = ::lseek(FHandle, offset, kWhence[origin]);
  // Offsets beyond INT32_MAX are reported as an I/O error, though the descriptor's offset has
  // moved all the same.
  if (at < 0 || at > INT32_MAX) return kStreamIoError;
  if (newPos) *newPos = static_cast<int32_t>(at);
  return kStreamOk;
}

int32_t CStreamFile::SetSize(int32_t size) {
  if (FHandle < 0) return kStreamIoError;
  if (size < 0) return kStreamBadArg;
  // The position is kept when it lies inside the new size, and otherwise ends at the new end.
  // Position 500 with SetSize(200) leaves it at 200, while position 100 stays at 100.
  const off_t before = ::lseek(FHandle, 0, SEEK_CUR);
  if (before < 0 || ::lseek(FHandle, size, SEEK_SET) < 0) return kStreamIoError;
  if (::ftruncate(FHandle, size) != 0) return kStreamIoError;
  if (before < size) ::lseek(FHandle, before, SEEK_SET);
  return kStreamOk;
}

// A file has no contiguous block, so GetStreamBuffer falls back to copying it into memory.
int32_t CStreamFile::GetContentPtr(void** pointer, int32_t* length) {
  if (pointer) *pointer = nullptr;
  if (length) *length = 0;
  return kStreamIoError;
}

int32_t CStreamFile::Flush() {
  if (FHandle < 0) return kStreamIoError;
  ::fsync(FHandle);
  return kStreamOk;
}

// ---- CStreamBuffer ----

CStreamBuffer::~CStreamBuffer() { SetSource(nullptr); }

void CStreamBuffer::Discard() noexcept { FBuffer.Clear(); }

void CStreamBuffer::SetSource(CStreamBase* source) noexcept {
  // The new source is referenced before the old one is released, so passing the current source
  // again never drops its last reference. The buffer is emptied because its bytes came from the
  // old source.
  CCSLock lock(GetLock());
  if (source) source->AddRef();
  if (FSource) FSource->Release();
  FSource = source;
  Discard();
}

void CStreamBuffer::Close() noexcept { SetSource(nullptr); }

int32_t CStreamBuffer::Read(void* buffer, int32_t count, int32_t* bytesRead) {
  Zero(bytesRead);
  CCSLock lock(GetLock());
  if (!FSource) return kStreamIoError;
  if (count < 0 || (!buffer && count > 0)) return kStreamBadArg;
  int32_t delivered = 0;
  // Buffered bytes are used first; when they run out, the buffer is refilled with up to kRefill
  // bytes copied from the source and rewound. The loop ends when count is met or a refill brings
  // nothing, which still returns kStreamOk with fewer bytes. A failing source shows only as that
  // short count.
  while (delivered < count) {
    int32_t got = 0;
    FBuffer.Read(static_cast<uint8_t*>(buffer) + delivered, count - delivered, &got);
    delivered += got;
    if (delivered >= count) break;
    FBuffer.Clear();
    int32_t refilled = 0;
    FSource->CopyTo(&FBuffer, kRefill, nullptr, &refilled);
    FBuffer.Seek(0, 0, nullptr);
    if (refilled <= 0) break;
  }
  if (bytesRead) *bytesRead = delivered;
  return kStreamOk;
}

int32_t CStreamBuffer::Write(const void* bytes, int32_t count, int32_t* bytesWritten) {
  Zero(bytesWritten);
  CCSLock lock(GetLock());
  if (!FSource) return kStreamIoError;
  // Appended bytes are read after those already buffered.
  const int32_t readPos = FBuffer.Position();
  FBuffer.Seek(0, 2, nullptr);
  // The source itself is not written: these bytes live only in the buffer until read, and a Seek
  // or SetSource drops them.
  const int32_t status = FBuffer.Write(bytes, count, bytesWritten);
  FBuffer.Seek(readPos, 0, nullptr);
  return status;
}

int32_t CStreamBuffer::Seek(int32_t offset, int32_t origin, int32_t* newPos) {
  Zero(newPos);
  CCSLock lock(GetLock());
  if (!FSource) return kStreamIoError;
  // Read-ahead bytes belong to the old position, so they are dropped before the source moves. The
  // position reported is the source's own.
  Discard();
  return FSource->Seek(offset, origin, newPos);
}

int32_t CStreamBuffer::GetContentPtr(void** pointer, int32_t* length) {
  if (pointer) *pointer = nullptr;
  if (length) *length = 0;
  return kStreamIoError;
}

int32_t CStreamBuffer::Flush() {
  CCSLock lock(GetLock());
  return FSource ? FSource->Flush() : kStreamIoError;
}

// ---- whole-stream functions ----

CStreamBase* GetStreamBuffer(CStreamBase* stream, void** pointer, int32_t* length) {
  if (!stream || !pointer || !length) return nullptr;
  *pointer = nullptr;
  *length = 0;
  // The stream is rewound so that both its own block and the copy below cover it from the
  // beginning.
  stream->Seek(0, 0, nullptr);
  // A stream with its own block is returned itself, with one more reference; otherwise its content
  // is copied into a new memory stream. Either way the caller releases the result, and the pointer
  // is valid only while that result lives.
  if (stream->GetContentPtr(pointer, length) == kStreamOk) {
    stream->AddRef();
    return stream;
  }
  auto* copy = new (std::nothrow) CStreamMemory();
  if (!copy) return nullptr;
  if (stream->CopyTo(copy, INT32_MAX, nullptr, nullptr) != kStreamOk ||
      copy->GetContentPtr(pointer, length) != kStreamOk) {
    copy->Release();
    *pointer = nullptr;
    *length = 0;
    return nullptr;
  }
  return copy;
}

CStreamMemory* CopyStreamWithNul(CStreamBase* stream, void** pointer, int32_t* length, bool fromStart) {
  if (pointer) *pointer = nullptr;
  if (length) *length = 0;
  if (!stream || !pointer || !length) return nullptr;
  auto* copy = new (std::nothrow) CStreamMemory();
  if (!copy) return nullptr;
  if (fromStart) stream->Seek(0, 0, nullptr);
  const uint8_t nul = 0;
  int32_t put = 0;
  // The copy ends with one extra zero byte that is counted in length, so 5 bytes of content give
  // length 6. Without fromStart the copy begins at the stream's current position.
  if (stream->CopyTo(copy, INT32_MAX, nullptr, nullptr) != kStreamOk || copy->Write(&nul, 1, &put) != kStreamOk ||
      copy->GetContentPtr(pointer, length) != kStreamOk) {
    copy->Release();
    *pointer = nullptr;
    *length = 0;
    return nullptr;
  }
  return copy;
}

namespace {

// Writes the produced part of the output block; false on a short write.
bool WriteOut(CStreamBase* dest, const uint8_t* out, uInt produced) {
  if (produced == 0) return true;
  int32_t put = 0;
  // A write that stores fewer bytes than produced counts as failure.
  return dest->Write(out, static_cast<int32_t>(produced), &put) == kStreamOk && put == static_cast<int32_t>(produced);
}

struct Deflater {
  z_stream zs{};
  bool ready = false;
  ~Deflater() {
    if (ready) deflateEnd(&zs);
  }
};

struct Inflater {
  z_stream zs{};
  bool ready = false;
  ~Inflater() {
    if (ready) inflateEnd(&zs);
  }
};

// A stream's block as a dictionary; false when it has none or it is empty.
bool DictionaryBlock(CStreamBase* dictionary, void*& pointer, int32_t& length) {
  pointer = nullptr;
  length = 0;
  // An empty block counts as missing, so a dictionary that is given but empty makes both
  // directions fail.
  return dictionary->GetContentPtr(&pointer, &length) == kStreamOk && pointer && length > 0;
}

}  // namespace

bool CompressStream(CStreamBase* source, CStreamBase* dest, CStreamBase* dictionary) {
  if (!source || !dest) return false;
  Deflater d;
  // Compression level 6 with zlib's own header and checksum, the format inflateInit expects on the
  // way back.
  if (deflateInit(&d.zs, 6) != Z_OK) return false;
  d.ready = true;
  if (dictionary) {
    void* dict = nullptr;
    int32_t dictLen = 0;
    if (!DictionaryBlock(dictionary, dict, dictLen)) return false;
    if (deflateSetDictionary(&d.zs, static_cast<const Bytef*>(dict), static_cast<uInt>(dictLen)) != Z_OK) return false;
  }
  HeapBlock in = AllocBlock(kZipBlock), out = AllocBlock(kZipBlock);
  if (!in || !out) return false;
  if (source->Seek(0, 0, nullptr) != kStreamOk) return false;
  for (;;) {
    int32_t got = 0;
    const int32_t status = source->Read(in.get(), kZipBlock, &got);
    if (status == kStreamEnd) {
      got = 0;
    } else if (status != kStreamOk) {
      return false;
    }
    // A short block marks the end. With 120000 bytes the reads give 60000, 60000 and then 0, and
    // that empty read finishes the stream with Z_FINISH.
    const bool last = got < kZipBlock;
    d.zs.next_in = in.get();
    d.zs.avail_in = static_cast<uInt>(got);
    int rc = Z_OK;
    do {
      d.zs.next_out = out.get();
      d.zs.avail_out = kZipBlock;
      rc = deflate(&d.zs, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) return false;
      if (!WriteOut(dest, out.get(), kZipBlock - d.zs.avail_out)) return false;
    } while (last ? rc != Z_STREAM_END : d.zs.avail_out == 0);
    if (last) return true;
  }
}

bool DecompressStream(CStreamBase* source, CStreamBase* dest, CStreamBase* dictionary) {
  if (!source || !dest) return false;
  Inflater f;
  if (inflateInit(&f.zs) != Z_OK) return false;
  f.ready = true;
  HeapBlock in = AllocBlock(kZipBlock), out = AllocBlock(kZipBlock);
  if (!in || !out) return false;
  if (source->Seek(0, 0, nullptr) != kStreamOk) return false;
  for (;;) {
    int32_t got = 0;
    const int32_t status = source->Read(in.get(), kZipBlock, &got);
    if (status != kStreamOk && status != kStreamEnd) return false;
    // Zero bytes before Z_STREAM_END mean truncated input, and the call fails.
    if (got <= 0) return false;  // the data ended before the compressed stream did
    f.zs.next_in = in.get();
    f.zs.avail_in = static_cast<uInt>(got);
    for (;;) {
      f.zs.next_out = out.get();
      f.zs.avail_out = kZipBlock;
      const int rc = inflate(&f.zs, Z_NO_FLUSH);
      // After the dictionary is set, inflate is called again on the input it has not yet consumed.
      if (rc == Z_NEED_DICT) {
        void* dict = nullptr;
        int32_t dictLen = 0;
        if (!dictionary || !DictionaryBlock(dictionary, dict, dictLen)) return false;
        if (inflateSetDictionary(&f.zs, static_cast<const Bytef*>(dict), static_cast<uInt>(dictLen)) != Z_OK)
          return false;
        continue;
      }
      if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) return false;
      if (!WriteOut(dest, out.get(), kZipBlock - f.zs.avail_out)) return false;
      // Input after the end of the compressed stream is left unread and does not fail the call.
      if (rc == Z_STREAM_END) return true;
      // A block that was not filled means the input is used up (Z_BUF_ERROR
      // included: no progress without more input).
      if (f.zs.avail_out != 0) break;
    }
  }
}

}  // namespace cloud
