/*
 * Tests the stream classes of core/streams.h through status codes, positions, sizes and contents.
 * They cover CStreamMemory with its capacity growth, CStreamPtrMemory over borrowed bytes,
 * CStreamFile and its read-only and read-write forms on real files, CStreamBuffer reading ahead
 * from a source stream, and the zlib-format CompressStream and DecompressStream. Every stream is
 * made with new and released by the local Ref guard. Content reads any stream's bytes through
 * GetStreamBuffer, which shares the stream's own block or makes a copy, and returns a holder to
 * release. Table-driven tests build a fresh stream per case, so no state carries between rows.
 */
#include "core/streams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace cloud;

namespace {

// Releases a counted object at scope end.
template <class T>
struct Ref {
  T* p;
  explicit Ref(T* object) : p(object) {}
  // Calls Release once when the guard goes out of scope and skips a null pointer.
  ~Ref() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  T* get() const { return p; }
};

// GetStreamBuffer points p at the bytes and returns the object that keeps them alive: the stream
// itself for a memory stream, or a copy for a file stream. The bytes are copied into the string
// before that holder is released.
std::string Content(CStreamBase* s) {
  void* p = nullptr;
  int32_t n = 0;
  CStreamBase* holder = GetStreamBuffer(s, &p, &n);
  std::string out(static_cast<const char*>(p), static_cast<size_t>(n));
  // The holder is null when no buffer could be had, as with a null stream.
  if (holder) holder->Release();
  return out;
}

// Writes at the current position and asserts that the whole count went in.
void Fill(CStreamBase* s, const std::string& bytes) {
  int32_t put = 0;
  ASSERT_EQ(s->Write(bytes.data(), static_cast<int32_t>(bytes.size()), &put), kStreamOk);
  ASSERT_EQ(put, static_cast<int32_t>(bytes.size()));
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // Named by process id, so every test of the process uses the same folder; each test creates it
    // and removes it with its contents when it ends.
    path = std::filesystem::temp_directory_path() / ("volantis_streams_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string File(const char* name) const { return (path / name).string(); }
};

}  // namespace

// One operation on a fresh memory stream holding `initial` bytes, its
// position at `start`; then the expected status, position, size and capacity.
struct MemoryCase {
  const char* name;
  int32_t initial;
  int32_t start;
  enum Op { kSeek, kSetSize, kRead, kWrite } op;
  int32_t arg1;  // seek offset, new size, read or write count
  int32_t arg2;  // seek origin
  int32_t status, position, size, capacity;
};

TEST(StreamMemory, CapacitySeekAndStatusTable) {
  // The capacities show the growth rule. A new stream has 4000, and growing doubles the capacity
  // when that is enough (5000 gives 8000) or else takes exactly the size needed (9000). Shrinking
  // from 6000 to 100 drops back to 4000, but to 5000 keeps 8000. Origins are 0 from the start, 1
  // from the current position and 2 from the end. Seeking past the end grows the stream, while a
  // seek before the start or origin 3 fails and leaves the position.
  const MemoryCase cases[] = {
      {"read at end", 10, 10, MemoryCase::kRead, 5, 0, kStreamEnd, 10, 10, 4000},
      {"read 0 in middle", 10, 5, MemoryCase::kRead, 0, 0, kStreamOk, 5, 10, 4000},
      {"read past end is short", 10, 8, MemoryCase::kRead, 5, 0, kStreamOk, 10, 10, 4000},
      {"write 5000 doubles", 0, 0, MemoryCase::kWrite, 5000, 0, kStreamOk, 5000, 5000, 8000},
      {"write 9000 takes what it needs", 0, 0, MemoryCase::kWrite, 9000, 0, kStreamOk, 9000, 9000, 9000},
      {"seek 10 past end grows", 20, 0, MemoryCase::kSeek, 10, 2, kStreamOk, 30, 30, 4000},
      {"seek from current", 20, 5, MemoryCase::kSeek, 3, 1, kStreamOk, 8, 20, 4000},
      {"seek before start", 20, 5, MemoryCase::kSeek, -6, 1, kStreamBadArg, 5, 20, 4000},
      {"seek bad origin", 20, 5, MemoryCase::kSeek, 0, 3, kStreamBadArg, 5, 20, 4000},
      {"seek far grows to target", 10, 0, MemoryCase::kSeek, 9000, 0, kStreamOk, 9000, 9000, 9000},
      {"shrink moves position back", 6000, 6000, MemoryCase::kSetSize, 100, 0, kStreamOk, 100, 100, 4000},
      {"shrink keeps earlier position", 6000, 50, MemoryCase::kSetSize, 5000, 0, kStreamOk, 50, 5000, 8000},
      {"grow by SetSize", 10, 3, MemoryCase::kSetSize, 50, 0, kStreamOk, 3, 50, 4000},
      {"negative size", 10, 3, MemoryCase::kSetSize, -1, 0, kStreamBadArg, 3, 10, 4000},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<CStreamMemory> s(new CStreamMemory());
    std::string init(static_cast<size_t>(c.initial), 'x');
    Fill(s.get(), init);
    // Origin 0 sets the starting position; nullptr skips the position out-parameter.
    ASSERT_EQ(s->Seek(c.start, 0, nullptr), kStreamOk);
    // At least one byte, so buf.data() is usable when the count is zero.
    std::vector<char> buf(static_cast<size_t>(std::max(c.arg1, 1)), 'y');
    int32_t status = -99;
    switch (c.op) {
      case MemoryCase::kSeek: {
        int32_t pos = -1;
        status = s->Seek(c.arg1, c.arg2, &pos);
        // On failure the position out-parameter is zeroed, not left at -1.
        EXPECT_EQ(pos, status == kStreamOk ? c.position : 0);
        break;
      }
      case MemoryCase::kSetSize: status = s->SetSize(c.arg1); break;
      case MemoryCase::kRead: status = s->Read(buf.data(), c.arg1, nullptr); break;
      case MemoryCase::kWrite: status = s->Write(buf.data(), c.arg1, nullptr); break;
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(s->Position(), c.position);
    EXPECT_EQ(s->Size(), c.size);
    EXPECT_EQ(s->Capacity(), c.capacity);
  }
}

// Shrinking keeps stale bytes in the buffer, yet the bytes added by growing again must read as
// zero.
TEST(StreamMemory, BytesAddedByGrowingAreZero) {
  Ref<CStreamMemory> s(new CStreamMemory());
  Fill(s.get(), std::string(3000, 'a'));
  ASSERT_EQ(s->SetSize(10), kStreamOk);  // old bytes stay in the buffer
  // The size is 10, so 10 + 20 = 30 and the stream grows to 30 before SetSize takes it to 3000.
  ASSERT_EQ(s->Seek(20, 2, nullptr), kStreamOk);
  ASSERT_EQ(s->SetSize(3000), kStreamOk);
  const std::string all = Content(s.get());
  ASSERT_EQ(all.size(), 3000u);
  EXPECT_EQ(all.substr(0, 10), std::string(10, 'a'));
  EXPECT_EQ(all.substr(10), std::string(2990, '\0'));
}

// A new stream is empty, so a read gives kStreamEnd and sets the count to 0.
TEST(StreamMemory, OutParametersAreZeroedAndClosedStreamRefusesWrites) {
  Ref<CStreamMemory> s(new CStreamMemory());
  int32_t n = 77;
  EXPECT_EQ(s->Read(nullptr, 4, &n), kStreamEnd);
  EXPECT_EQ(n, 0);
  s->Close();
  EXPECT_FALSE(s->IsOpen());
  n = 77;
  // After Close, a write fails with kStreamNoMemory and still zeroes the count.
  EXPECT_EQ(s->Write("ab", 2, &n), kStreamNoMemory);
  EXPECT_EQ(n, 0);
  void* p = reinterpret_cast<void*>(1);
  int32_t len = 5;
  EXPECT_EQ(s->GetContentPtr(&p, &len), kStreamIoError);
  EXPECT_EQ(p, nullptr);
  // Reopening with no name and no flags restores the 4000 capacity. A null pointer argument to
  // GetContentPtr is kStreamBadArg rather than an I/O error.
  EXPECT_TRUE(s->Open(nullptr, 0));
  EXPECT_EQ(s->Capacity(), 4000);
  EXPECT_EQ(s->GetContentPtr(nullptr, &len), kStreamBadArg);
}

TEST(StreamPtrMemory, AttachesWithoutCopyAndNeverGrows) {
  // The array is declared before the stream, so the attached bytes outlive it.
  const char text[] = "hello world";
  Ref<CStreamPtrMemory> s(new CStreamPtrMemory());
  void* p = nullptr;
  int32_t len = 0;
  // Before any write there is no content to point at.
  EXPECT_EQ(s->GetContentPtr(&p, &len), kStreamIoError);
  int32_t put = 0;
  ASSERT_EQ(s->Write(text, 11, &put), kStreamOk);
  EXPECT_EQ(put, 11);
  ASSERT_EQ(s->GetContentPtr(&p, &len), kStreamOk);
  // Write attached the caller's array rather than copying it: the content pointer is the array
  // itself.
  EXPECT_EQ(p, static_cast<const void*>(text));
  EXPECT_EQ(len, 11);
  // An attached stream cannot grow, so a seek past the end and a resize both fail.
  EXPECT_EQ(s->Seek(10, 2, nullptr), kStreamBadArg);
  EXPECT_EQ(s->SetSize(3), kStreamBadArg);
  char buf[6] = {};
  // From position 6 a read of 10 gets only the 5 bytes of "world"; the next read is at the end.
  ASSERT_EQ(s->Seek(6, 0, nullptr), kStreamOk);
  int32_t got = 0;
  EXPECT_EQ(s->Read(buf, 10, &got), kStreamOk);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), "world");
  EXPECT_EQ(s->Read(buf, 1, &got), kStreamEnd);
  EXPECT_EQ(s->GetSize(), 11);
}

// Each row removes f.bin, optionally recreates it with five bytes, opens it with the flags, closes
// it, and measures the file, with -1 meaning it does not exist. Read alone does not create the
// file, read with write creates it empty, write alone keeps the contents, create truncates, and
// share-read without access fails and leaves the file.
TEST(StreamFile, OpenFlagsTable) {
  TempDir dir;
  struct Case {
    const char* name;
    bool exists;
    uint32_t flags;
    bool opens;
    int32_t sizeAfter;
  } cases[] = {
      {"read missing", false, kOpenRead, false, -1},
      {"read+write creates", false, kOpenRead | kOpenWrite, true, 0},
      {"write keeps content", true, kOpenWrite, true, 5},
      {"create truncates", true, kOpenCreate | kOpenRead | kOpenWrite, true, 0},
      {"no access", true, kShareRead, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("f.bin");
    std::filesystem::remove(path);
    if (c.exists) {
      FILE* f = std::fopen(path.c_str(), "wb");
      std::fputs("12345", f);
      std::fclose(f);
    }
    Ref<CStreamFile> s(new CStreamFile());
    // Open returns nonzero on success.
    EXPECT_EQ(s->Open(path.c_str(), c.flags) != 0, c.opens);
    s->Close();
    const int32_t size = std::filesystem::exists(path) ? static_cast<int32_t>(std::filesystem::file_size(path)) : -1;
    EXPECT_EQ(size, c.sizeAfter);
  }
}

TEST(StreamFile, ReadWriteSeekAndSetSize) {
  TempDir dir;
  const std::string path = dir.File("rw.bin");
  Ref<CStreamFileRW> s(new CStreamFileRW(path.c_str(), kOpenCreate | kOpenRead | kOpenWrite));
  ASSERT_TRUE(s->IsOpen());
  Fill(s.get(), "0123456789");
  EXPECT_EQ(s->GetSize(), 10);
  int32_t pos = -1;
  // 10 bytes from the end minus 4 gives position 6.
  EXPECT_EQ(s->Seek(-4, 2, &pos), kStreamOk);
  EXPECT_EQ(pos, 6);
  // Origin 7 is refused.
  EXPECT_EQ(s->Seek(0, 7, &pos), kStreamBadArg);
  // SetSize restores an earlier position, otherwise leaves it at the new end.
  ASSERT_EQ(s->Seek(2, 0, nullptr), kStreamOk);
  EXPECT_EQ(s->SetSize(8), kStreamOk);
  EXPECT_EQ(s->Seek(0, 1, &pos), kStreamOk);
  EXPECT_EQ(pos, 2);
  ASSERT_EQ(s->Seek(7, 0, nullptr), kStreamOk);
  // Position 7 lies past the new end 4, so the position moves to 4.
  EXPECT_EQ(s->SetSize(4), kStreamOk);
  EXPECT_EQ(s->Seek(0, 1, &pos), kStreamOk);
  EXPECT_EQ(pos, 4);
  char buf[8];
  int32_t got = -1;
  EXPECT_EQ(s->Read(buf, 8, &got), kStreamOk);  // end of file: 0 bytes, success
  EXPECT_EQ(got, 0);
  EXPECT_EQ(s->Flush(), kStreamOk);
  void* p = reinterpret_cast<void*>(1);
  int32_t len = 3;
  // A file stream has no block of its own, so no pointer is given and p is nulled.
  EXPECT_EQ(s->GetContentPtr(&p, &len), kStreamIoError);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Content(s.get()), "0123");  // copied through a memory stream
  s->Close();
  // Flush on a closed file is an I/O error.
  EXPECT_EQ(s->Flush(), kStreamIoError);
  Ref<CStreamFileR> r(new CStreamFileR(path.c_str()));
  ASSERT_TRUE(r->IsOpen());
  int32_t put = 5;
  // The read-only form refuses writes and zeroes the count.
  EXPECT_EQ(r->Write("x", 1, &put), kStreamIoError);
  EXPECT_EQ(put, 0);
}

TEST(StreamBase, CopyToAndCopyWithNul) {
  Ref<CStreamMemory> src(new CStreamMemory());
  std::string bytes(25000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  Fill(src.get(), bytes);
  src->Seek(100, 0, nullptr);
  Ref<CStreamMemory> dst(new CStreamMemory());
  int32_t r = 0, w = 0;
  // Copies from the source's current position 100, so dst gets bytes 100 to 20099, and both counts
  // report 20000.
  EXPECT_EQ(src->CopyTo(dst.get(), 20000, &r, &w), kStreamOk);
  EXPECT_EQ(r, 20000);
  EXPECT_EQ(w, 20000);
  EXPECT_EQ(Content(dst.get()), bytes.substr(100, 20000));
  // A null target is refused, and the read count is zeroed.
  EXPECT_EQ(src->CopyTo(nullptr, 5, &r, &w), kStreamBadArg);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(src->CopyTo(dst.get(), 0, &r, &w), kStreamOk);

  Ref<CStreamMemory> ten(new CStreamMemory());
  Fill(ten.get(), "0123456789");
  void* p = nullptr;
  int32_t len = 0;
  // Copies the whole stream into a new memory stream plus a trailing zero, so 10 bytes give length
  // 11 and a C string. With true, the copy starts from the beginning even though Fill left the
  // position at the end.
  Ref<CStreamMemory> withNul(CopyStreamWithNul(ten.get(), &p, &len, true));
  ASSERT_NE(withNul.get(), nullptr);
  ASSERT_EQ(len, 11);
  EXPECT_EQ(static_cast<char*>(p)[10], '\0');
  EXPECT_EQ(std::string(static_cast<char*>(p)), "0123456789");
  ten->Seek(4, 0, nullptr);
  // With false, the copy starts at position 4: 6 bytes plus the zero make 7.
  Ref<CStreamMemory> tail(CopyStreamWithNul(ten.get(), &p, &len, false));
  EXPECT_EQ(len, 7);
}

TEST(StreamBase, GetStreamBufferSharesABlockOrCopies) {
  Ref<CStreamMemory> mem(new CStreamMemory());
  Fill(mem.get(), "abc");
  void* p = nullptr;
  int32_t len = 0;
  // For a memory stream the holder is the stream itself, with one extra reference that the caller
  // must release.
  CStreamBase* holder = GetStreamBuffer(mem.get(), &p, &len);
  EXPECT_EQ(holder, mem.get());
  EXPECT_EQ(mem->RefCount(), 2);
  EXPECT_EQ(len, 3);
  holder->Release();
  // A null stream gives a null holder.
  EXPECT_EQ(GetStreamBuffer(nullptr, &p, &len), nullptr);
}

TEST(StreamBuffer, ReadsAheadAndAppendsWrites) {
  Ref<CStreamMemory> src(new CStreamMemory());
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  Fill(src.get(), bytes);
  src->Seek(0, 0, nullptr);
  Ref<CStreamBuffer> buf(new CStreamBuffer());
  char tmp[16];
  // Without a source, reads are an I/O error.
  EXPECT_EQ(buf->Read(tmp, 4, nullptr), kStreamIoError);  // no source
  // SetSource takes a reference, so the source count rises to 2.
  buf->SetSource(src.get());
  EXPECT_EQ(src->RefCount(), 2);
  std::string out;
  std::vector<char> chunk(5000);
  // 70000 = 14 × 5000, so fourteen full reads are followed by one read of 0 bytes that still
  // returns kStreamOk and ends the loop.
  for (;;) {
    int32_t got = 0;
    ASSERT_EQ(buf->Read(chunk.data(), 5000, &got), kStreamOk);
    out.append(chunk.data(), static_cast<size_t>(got));
    if (got < 5000) break;
  }
  EXPECT_EQ(out, bytes);
  // Seek drops the buffer and moves the source.
  int32_t pos = 0;
  // Seeking to 3 drops the buffer and refills from the source at offset 3, so the next 2 bytes are
  // "de".
  ASSERT_EQ(buf->Seek(3, 0, &pos), kStreamOk);
  int32_t got = 0;
  ASSERT_EQ(buf->Read(tmp, 2, &got), kStreamOk);
  EXPECT_EQ(std::string(tmp, 2), "de");
  // Written bytes come after the ones already buffered.
  ASSERT_EQ(buf->Write("XY", 2, nullptr), kStreamOk);
  std::string rest;
  for (;;) {
    ASSERT_EQ(buf->Read(chunk.data(), 5000, &got), kStreamOk);
    rest.append(chunk.data(), static_cast<size_t>(got));
    if (got < 5000) break;
  }
  // The seek refilled 32768 bytes from offset 3; the write follows them.
  const size_t refillEnd = 3 + CStreamBuffer::kRefill;
  // Expected: the rest of the refill from offset 5, then XY, then the source's bytes after the
  // refill.
  EXPECT_EQ(rest, bytes.substr(5, refillEnd - 5) + "XY" + bytes.substr(refillEnd));
  buf->Close();
  // Close drops the source reference, so its count is back to 1.
  EXPECT_EQ(src->RefCount(), 1);
  EXPECT_FALSE(buf->IsOpen());
}

TEST(StreamBase, GetSizeKeepsThePosition) {
  Ref<CStreamMemory> s(new CStreamMemory());
  Fill(s.get(), "abcdef");
  s->Seek(2, 0, nullptr);
  // GetSize measures without moving the position.
  EXPECT_EQ(s->GetSize(), 6);
  EXPECT_EQ(s->Position(), 2);
}

namespace {

// Deterministic for a seed, so a failing size can be reproduced. Runs of 997 bytes alternate
// between four letters and random bytes.
std::string RandomishBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // Half text-like, half random: compresses, but not to nothing.
  for (size_t i = 0; i < n; ++i) s[i] = (i / 997) % 2 ? static_cast<char>(rng()) : static_cast<char>('a' + rng() % 4);
  return s;
}

// Compresses bytes into z, then decompresses z into out, both with the same optional dictionary.
// The compressed form is handed back too, so callers can check its header and size. Empty input
// leaves src empty.
bool RoundTrip(const std::string& bytes, CStreamBase* dict, std::string& back, std::string& zipped) {
  Ref<CStreamMemory> src(new CStreamMemory()), z(new CStreamMemory()), out(new CStreamMemory());
  if (!bytes.empty()) Fill(src.get(), bytes);
  if (!CompressStream(src.get(), z.get(), dict)) return false;
  zipped = Content(z.get());
  if (!DecompressStream(z.get(), out.get(), dict)) return false;
  back = Content(out.get());
  return true;
}

}  // namespace

TEST(StreamZip, RoundTripsAtBlockBoundaries) {
  // Sizes 0, 1, 60000, 60001 and 200000, each seeded by its own size.
  for (size_t n : {size_t{0}, size_t{1}, size_t{60000}, size_t{60001}, size_t{200000}}) {
    SCOPED_TRACE(n);
    const std::string bytes = RandomishBytes(n, static_cast<uint32_t>(n));
    std::string back, zipped;
    ASSERT_TRUE(RoundTrip(bytes, nullptr, back, zipped));
    EXPECT_EQ(back, bytes);
    // zlib format: CMF 0x78 with the default window.
    ASSERT_GE(zipped.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(zipped[0]), 0x78);
  }
}

TEST(StreamZip, RoundTripsFromAFileSource) {
  TempDir dir;
  const std::string bytes = RandomishBytes(60000, 3);
  const std::string path = dir.File("z.bin");
  Ref<CStreamFileRW> f(new CStreamFileRW(path.c_str(), kOpenCreate | kOpenRead | kOpenWrite));
  Fill(f.get(), bytes);
  Ref<CStreamMemory> z(new CStreamMemory()), out(new CStreamMemory());
  // Fill leaves the file at its end, yet all 60000 bytes come back, so compression is not limited
  // to what follows the position.
  ASSERT_TRUE(CompressStream(f.get(), z.get()));
  ASSERT_TRUE(DecompressStream(z.get(), out.get()));
  EXPECT_EQ(Content(out.get()), bytes);
}

TEST(StreamZip, PresetDictionary) {
  const std::string dictText = "GET /api/flights?pilot= HTTP/1.1 Host: example Accept: application/json";
  Ref<CStreamMemory> dict(new CStreamMemory());
  Fill(dict.get(), dictText);
  const std::string bytes = dictText + " pilot=42 " + dictText;
  std::string back, zipped, plainZipped;
  ASSERT_TRUE(RoundTrip(bytes, dict.get(), back, zipped));
  EXPECT_EQ(back, bytes);
  std::string ignored;
  ASSERT_TRUE(RoundTrip(bytes, nullptr, ignored, plainZipped));
  // The data repeats the dictionary, so it compresses smaller with the dictionary than without.
  EXPECT_LT(zipped.size(), plainZipped.size());
  // Without the dictionary the data cannot be read.
  Ref<CStreamMemory> z(new CStreamMemory()), out(new CStreamMemory());
  Fill(z.get(), zipped);
  // The same data cannot be decompressed without its dictionary.
  EXPECT_FALSE(DecompressStream(z.get(), out.get()));
  // An empty dictionary or one without a block is refused.
  Ref<CStreamMemory> empty(new CStreamMemory());
  Ref<CStreamFile> closedFile(new CStreamFile());
  Ref<CStreamMemory> src(new CStreamMemory());
  Fill(src.get(), "abc");
  // An empty memory dictionary and an unopened file stream are both refused.
  EXPECT_FALSE(CompressStream(src.get(), out.get(), empty.get()));
  EXPECT_FALSE(CompressStream(src.get(), out.get(), closedFile.get()));
}

TEST(StreamZip, TruncatedOrCorruptDataFailsCleanly) {
  const std::string bytes = RandomishBytes(150000, 9);
  std::string back, zipped;
  ASSERT_TRUE(RoundTrip(bytes, nullptr, back, zipped));
  // Cuts at 0, 1 and 2 bytes, at half and one short of the end all fail; a cut of 0 leaves z
  // empty.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, zipped.size() / 2, zipped.size() - 1}) {
    SCOPED_TRACE(cut);
    Ref<CStreamMemory> z(new CStreamMemory()), out(new CStreamMemory());
    if (cut) Fill(z.get(), zipped.substr(0, cut));
    EXPECT_FALSE(DecompressStream(z.get(), out.get()));
  }
  std::string corrupt = zipped;
  // Two adjacent middle bytes are flipped with 0x55, so the stream no longer decodes.
  corrupt[corrupt.size() / 2] ^= 0x55;
  corrupt[corrupt.size() / 2 + 1] ^= 0x55;
  Ref<CStreamMemory> z(new CStreamMemory()), out(new CStreamMemory());
  Fill(z.get(), corrupt);
  EXPECT_FALSE(DecompressStream(z.get(), out.get()));
  // A null source or a null target fails.
  EXPECT_FALSE(CompressStream(nullptr, out.get()));
  EXPECT_FALSE(DecompressStream(z.get(), nullptr));
}
