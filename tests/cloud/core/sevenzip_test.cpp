/*
 * Tests CSevenZipMem, which extracts 7z archives through a loaded 7-Zip plugin into in-memory
 * streams or into a caller's sink. The fixture makes its archives at test time with the 7z tool,
 * from a source folder. Load copies an archive into a CStreamMemory. Entries maps each extracted
 * path to its content. The tests cover encrypted and wide-character passwords, and failure
 * messages with their prefixes, which must leave no entries behind. They also cover progress, file
 * stream sources, a missing or wrong plugin library, damaged bytes, and the byte, entry and
 * declared decoder memory bounds. The library path is static, so SetUp resets it to the default
 * before each test.
 */
#include "core/sevenzip_mem.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "core/streams.h"
#include "storage_test_util.h"

using namespace cloud;
using storage_test::Quote;
using storage_test::Ref;
using storage_test::TempDir;

namespace {

constexpr const char* kPassword = "Secret-pw";
// Non-ASCII, so the password's byte encoding must match what the tool used.
constexpr const char* kWidePassword = "p\xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9Ess";  // "pä€𝄞ss"

// Archives made by the 7z tool at test time from a folder holding an empty
// file, a 10-byte file and an empty sub-folder.
class SevenZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips, rather than fails, on machines without the plugin library or the 7z command.
    if (::access(CSevenZipMem::kDefaultLibPath, R_OK) != 0 || !storage_test::HaveTool("7z"))
      GTEST_SKIP() << "7-Zip plugin or 7z tool missing";
    // An empty path selects the default plugin. Without this, a path set by an earlier test would
    // carry over.
    CSevenZipMem::SetLibPath(CString());
    const std::string src = dir.File("src");
    // The empty sub-folder gives the archive a folder item, which never shows up in kExpected.
    std::filesystem::create_directories(src + "/folder");
    storage_test::WriteFile(src + "/empty.txt", "");
    storage_test::WriteFile(src + "/ten.bin", "0123456789");
  }

  // 7z a with the given switches over the given names of the source folder.
  std::string Make(const std::string& name, const std::string& switches, const std::string& items) {
    const std::string archive = dir.File(name);
    std::string out;
    // The tool runs inside the source folder, so entries are stored under their bare names. A
    // UTF-8 locale keeps the non-ASCII password argument in the same bytes as kWidePassword.
    const int rc = storage_test::Run("cd " + Quote(dir.File("src")) + " && LC_ALL=C.UTF-8 7z a -bd " + switches + " " +
                           Quote(archive) + " " + items + " >/dev/null",
                       &out);
    // Marks the test failed on a non-zero exit but still returns the path, so the caller's
    // extraction then reports its own error.
    EXPECT_EQ(rc, 0) << out;
    return archive;
  }

  static CStreamMemory* Load(const std::string& path) {
    const std::string bytes = storage_test::ReadFile(path);
    auto* stream = new CStreamMemory();
    // The third argument is null. The stream's position after the write is not relied on, since
    // Extract receives the stream as it is.
    stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
    return stream;
  }

  // path -> content ("<none>" for an entry without stream).
  static std::map<std::string, std::string> Entries(const CSevenZipMem& archive) {
    std::map<std::string, std::string> entries;
    for (int32_t i = 0; i < archive.GetCount(); ++i) {
      CStreamMemory* s = archive.GetStream(i);
      std::string content = "<none>";
      if (s) {
        // Every stream must be handed back rewound, so callers can read from position 0.
        EXPECT_EQ(s->Position(), 0) << "rewound";
        void* p = nullptr;
        int32_t n = 0;
        s->GetContentPtr(&p, &n);
        content.assign(static_cast<const char*>(p), static_cast<size_t>(n));
      }
      // Map keys make the result independent of the order the entries come in.
      entries[archive.GetPath(i).c_str()] = content;
    }
    return entries;
  }

  TempDir dir;
};

const std::map<std::string, std::string> kExpected = {{"empty.txt", "<none>"}, {"ten.bin", "0123456789"}};

std::vector<std::pair<int64_t, int64_t>> g_progress;
// Records each report's done and total fields, in order.
void OnProgress(intptr_t, intptr_t args) {
  auto* a = reinterpret_cast<CProgressEventArgs*>(args);
  g_progress.emplace_back(a->FDone, a->FTotal);
}

}  // namespace

TEST_F(SevenZipTest, PasswordArchivesExtractInMemory) {
  struct Case {
    const char* name;
    std::string switches;
    const char* password;
  };
  // One case each for: content-only encryption, encrypted headers, a solid multi-threaded archive,
  // a non-ASCII password, and an archive with no password opened with "".
  const Case cases[] = {
      {"plain.7z", "-p" + std::string(kPassword), kPassword},
      {"headers.7z", "-mhe=on -p" + std::string(kPassword), kPassword},
      {"solid-mt.7z", "-ms=on -mmt=4 -mhe=on -p" + std::string(kPassword), kPassword},
      {"wide.7z", "-mhe=on -p" + Quote(kWidePassword), kWidePassword},
      {"nopass.7z", "", ""},
  };
  for (const Case& c : cases) {
    Ref<CStreamMemory> source(Load(Make(c.name, c.switches, "empty.txt ten.bin folder")));
    Ref<CSevenZipMem> archive(new CSevenZipMem());
    ASSERT_TRUE(archive->Extract(source.get(), c.password, nullptr)) << c.name << ": " << archive->GetLastError().c_str();
    EXPECT_EQ(Entries(*archive.get()), kExpected) << c.name;
  }
}

TEST_F(SevenZipTest, WrongPasswordOrDamageFailsWithItsMessage) {
  const std::string plain = Make("plain.7z", std::string("-p") + kPassword, "empty.txt ten.bin folder");
  const std::string headers = Make("headers.7z", std::string("-mhe=on -p") + kPassword, "empty.txt ten.bin folder");
  std::string damaged = storage_test::ReadFile(headers);
  // Flips bytes 40 to 79, inside the header area that is encrypted, so the archive cannot even be
  // opened.
  for (size_t i = 40; i < damaged.size() && i < 80; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  storage_test::WriteFile(dir.File("damaged.7z"), damaged);
  storage_test::WriteFile(dir.File("garbage.7z"), std::string(300, 'x'));

  struct Case {
    std::string path;
    const char* password;
    const char* prefix;
  };
  // A wrong or missing password on readable headers fails at extraction. Encrypted headers, damage
  // and garbage fail at opening.
  const Case cases[] = {
      {plain, "wrong", "Extract archive"},
      {plain, "", "Extract archive"},
      {headers, "wrong", "Open archive"},
      {dir.File("damaged.7z"), kPassword, "Open archive"},
      {dir.File("garbage.7z"), kPassword, "Open archive"},
  };
  // One object is reused throughout, so the check after each failure shows that earlier results
  // were cleared.
  Ref<CSevenZipMem> archive(new CSevenZipMem());
  for (const Case& c : cases) {
    // A good extraction first: a failure must not leave its entries behind.
    Ref<CStreamMemory> good(Load(plain));
    ASSERT_TRUE(archive->Extract(good.get(), kPassword, nullptr));
    ASSERT_EQ(archive->GetCount(), 2);

    Ref<CStreamMemory> source(Load(c.path));
    EXPECT_FALSE(archive->Extract(source.get(), c.password, nullptr)) << c.path;
    const std::string message = archive->GetLastError().c_str();
    // rfind with position 0 works as a starts-with test on the message.
    EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
    EXPECT_NE(message.find("code"), std::string::npos) << message;
    EXPECT_EQ(archive->GetCount(), 0);
  }
  // A null source is refused as well.
  EXPECT_FALSE(archive->Extract(nullptr, kPassword, nullptr));
}

TEST_F(SevenZipTest, ProgressReportsIndexTimesHundredByCount) {
  // Four one-byte entries, so the reports come out at 0, 25, 50 and 75.
  for (const char* n : {"a", "b", "c", "d"}) storage_test::WriteFile(dir.File("src/") + n, n);
  Ref<CStreamMemory> source(Load(Make("four.7z", std::string("-p") + kPassword, "a b c d")));
  Ref<CDelegate> progress(new CDelegate(&OnProgress));
  Ref<CSevenZipMem> archive(new CSevenZipMem());
  g_progress.clear();
  ASSERT_TRUE(archive->Extract(source.get(), kPassword, progress.get()));
  // The index times 100, divided by the count, with total -1. No final 100 is reported.
  const std::vector<std::pair<int64_t, int64_t>> expected = {{0, -1}, {25, -1}, {50, -1}, {75, -1}};
  EXPECT_EQ(g_progress, expected);
}

TEST_F(SevenZipTest, FileStreamSourceGivesTheSameEntries) {
  const std::string path = Make("plain.7z", std::string("-p") + kPassword, "empty.txt ten.bin folder");
  Ref<CStreamFile> file(new CStreamFile());
  // The same plain archive read through a file stream must give the same entries as from memory.
  ASSERT_TRUE(file->Open(path.c_str(), kOpenRead));
  Ref<CSevenZipMem> archive(new CSevenZipMem());
  ASSERT_TRUE(archive->Extract(file.get(), kPassword, nullptr)) << archive->GetLastError().c_str();
  EXPECT_EQ(Entries(*archive.get()), kExpected);
}

TEST_F(SevenZipTest, MissingPluginIsAFailureNamingIt) {
  Ref<CStreamMemory> source(Load(Make("plain.7z", std::string("-p") + kPassword, "ten.bin")));
  const std::string missing = dir.File("no-such-7z.so");
  // A path that does not exist: the error message must include it.
  CSevenZipMem::SetLibPath(CString(missing.c_str()));
  Ref<CSevenZipMem> archive(new CSevenZipMem());
  EXPECT_FALSE(archive->Extract(source.get(), kPassword, nullptr));
  EXPECT_NE(std::string(archive->GetLastError().c_str()).find(missing), std::string::npos);
  // A library without the plugin's functions is refused too.
  CSevenZipMem::SetLibPath("libz.so.1");
  EXPECT_FALSE(archive->Extract(source.get(), kPassword, nullptr));
  EXPECT_NE(std::string(archive->GetLastError().c_str()).find("lacks the function \"CreateObject\""),
            std::string::npos)
      << archive->GetLastError().c_str();
  CSevenZipMem::SetLibPath(CString());
  // An empty path brings back kDefaultLibPath, and the same object then extracts normally.
  EXPECT_STREQ(CSevenZipMem::GetLibPath().c_str(), CSevenZipMem::kDefaultLibPath);
  EXPECT_TRUE(archive->Extract(source.get(), kPassword, nullptr));
}

// Every single damaged byte of a small archive gives an answer, never a crash
// or a hang; whatever is reported as extracted is the true content.
TEST_F(SevenZipTest, EveryDamagedByteIsHandled) {
  const std::string good = storage_test::ReadFile(Make("plain.7z", std::string("-p") + kPassword, "ten.bin"));
  Ref<CSevenZipMem> archive(new CSevenZipMem());
  int failures = 0;
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bytes = good;
    // One byte changed per pass, across every offset of the archive.
    bytes[i] = static_cast<char>(bytes[i] ^ 0xA5);
    Ref<CStreamMemory> source(new CStreamMemory());
    source->Write(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
    if (archive->Extract(source.get(), kPassword, nullptr)) {
      // A pass that still succeeds must yield the original ten bytes, never altered data.
      for (const auto& [path, content] : Entries(*archive.get())) EXPECT_EQ(content, "0123456789") << i;
    } else {
      ++failures;
      const std::string message = archive->GetLastError().c_str();
      // Every failure starts with one of the two stage prefixes.
      EXPECT_TRUE(message.rfind("Open archive", 0) == 0 || message.rfind("Extract archive", 0) == 0) << message;
    }
  }
  // Some change must be detected. Otherwise the loop would prove nothing.
  EXPECT_GT(failures, 0);
}

// A small archive that expands far: the bytes are counted as the plugin
// writes them and the extraction stops at the bound, keeping nothing; the
// number of entries is bounded too.
TEST_F(SevenZipTest, ArchivesBeyondTheBoundsFail) {
  // 8 MiB of zeros packs to under 1 MiB, as the assert checks, yet expands to eight times the
  // bound.
  storage_test::WriteFile(dir.File("src/zeros.bin"), std::string(8 << 20, '\0'));
  // A 1 MiB dictionary: within the bound below, so decoding starts.
  const std::string packed = Make("zeros.7z", "-md=1m -mhe=on -p" + std::string(kPassword), "zeros.bin ten.bin");
  ASSERT_LT(storage_test::ReadFile(packed).size(), 1u << 20);

  CSevenZipMem::Limits small;
  small.maxBytes = 1 << 20;
  Ref<CStreamMemory> source(Load(packed));
  Ref<CSevenZipMem> bounded(new CSevenZipMem(small));
  // Fails during extraction, because the expanded bytes are counted as they are written.
  EXPECT_FALSE(bounded->Extract(source.get(), kPassword, nullptr));
  const std::string message = bounded->GetLastError().c_str();
  EXPECT_EQ(message.rfind("Extract archive: the entries expand beyond 1048576 bytes", 0), 0u) << message;
  EXPECT_EQ(bounded->GetCount(), 0);
  // The count stops at the bound, so the bytes taken never exceed maxBytes.
  EXPECT_LE(bounded->GetBytesTaken(), small.maxBytes);

  CSevenZipMem::Limits few;
  few.maxEntries = 1;
  Ref<CSevenZipMem> counted(new CSevenZipMem(few));
  EXPECT_FALSE(counted->Extract(source.get(), kPassword, nullptr));
  // Two entries against a maximum of 1: refused when the archive is opened, before any decoding.
  EXPECT_EQ(std::string(counted->GetLastError().c_str()).rfind("Open archive: 2 entries, more than 1", 0), 0u)
      << counted->GetLastError().c_str();

  // The default bounds (512 MiB, 10,000 entries) take it whole.
  Ref<CSevenZipMem> plain(new CSevenZipMem());
  EXPECT_EQ(plain->GetLimits().maxBytes, int64_t{512} << 20);
  EXPECT_EQ(plain->GetLimits().maxEntries, 10000);
  ASSERT_TRUE(plain->Extract(source.get(), kPassword, nullptr)) << plain->GetLastError().c_str();
  // Every entry's bytes are counted: 8388608 plus the 10 of ten.bin.
  EXPECT_EQ(plain->GetBytesTaken(), (8 << 20) + 10);
  const auto entries = Entries(*plain.get());
  EXPECT_EQ(entries.at("zeros.bin").size(), 8u << 20);
}

// Decoders allocate what an archive declares before they decode a byte: a
// dictionary beyond the bound, in an entry's method or in the packed header
// itself, is refused before the plugin sets the decoder up.
TEST_F(SevenZipTest, DeclaredDecoderMemoryBeyondTheBoundIsRefused) {
  storage_test::WriteFile(dir.File("src/zeros.bin"), std::string(8 << 20, '\0'));
  CSevenZipMem::Limits small;
  small.maxBytes = 1 << 20;
  // Each method declares more memory than 1 MiB: 8, 3 and 2 MiB, matching the byte counts in the
  // expected messages.
  const std::pair<const char*, const char*> methods[] = {
      {"-md=8m", "8388608"},            // an LZMA2 dictionary
      {"-m0=LZMA:d=3m", "3145728"},     // LZMA's
      {"-m0=PPMd:mem=2m", "2097152"},   // PPMd's model
  };
  int serial = 0;
  for (const auto& [switches, bytes] : methods) {
    const std::string name = "method" + std::to_string(++serial) + ".7z";
    Ref<CStreamMemory> wide(Load(Make(name, std::string(switches) + " -mhe=on -p" + kPassword, "zeros.bin")));
    Ref<CSevenZipMem> archive(new CSevenZipMem(small));
    EXPECT_FALSE(archive->Extract(wide.get(), kPassword, nullptr)) << switches;
    EXPECT_EQ(std::string(archive->GetLastError().c_str()), "Open archive: \"zeros.bin\" asks for " +
                                                               std::string(bytes) +
                                                               " bytes to decode, more than 1048576 (code -1)");
    // Refused before decoding, so no byte was taken.
    EXPECT_EQ(archive->GetBytesTaken(), 0);
  }

  // The packed header's LZMA coder (a header of thirty names is packed)
  // made to declare a dictionary of almost 4 GiB, both CRCs of the start
  // header made right again.
  std::string names;
  // Thirty small files make the header large enough to be packed with its own coder.
  for (int i = 0; i < 30; ++i) {
    storage_test::WriteFile(dir.File("src/n" + std::to_string(i)), std::to_string(i));
    names += " n" + std::to_string(i);
  }
  std::string bytes = storage_test::ReadFile(Make("header.7z", "-mhe=on -p" + std::string(kPassword), names));
  // Finds the last occurrence of the test's coder byte pattern. The four bytes six positions later
  // are then replaced, so the declared dictionary becomes the size the last expectation reports.
  const size_t coder = bytes.rfind(std::string("\x23\x03\x01\x01\x05", 5));
  ASSERT_NE(coder, std::string::npos);
  bytes.replace(coder + 6, 4, "\xF0\xFF\xFF\xFF");
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  // In the 7z start header, the next-header offset is stored at bytes 12 onward and counted from
  // the end of the 32-byte start header. Only its low three bytes are read, which is enough for
  // this small archive.
  const size_t next = 32 + static_cast<size_t>(static_cast<uint8_t>(bytes[12]) | static_cast<uint8_t>(bytes[13]) << 8 |
                                               static_cast<uint8_t>(bytes[14]) << 16);
  const auto* raw = reinterpret_cast<const Bytef*>(bytes.data());
  // The next header's CRC at byte 28 covers everything from the next header to the end of the
  // file. It must be written first, because it lies inside the range of the start header's CRC.
  le32(28, static_cast<uint32_t>(crc32(0, raw + next, static_cast<uInt>(bytes.size() - next))));
  // The start header's CRC at byte 8 covers bytes 12 to 31, including the CRC just written. With
  // both correct, only the dictionary size is wrong.
  le32(8, static_cast<uint32_t>(crc32(0, raw + 12, 20)));
  Ref<CStreamMemory> forged(new CStreamMemory());
  forged->Write(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
  Ref<CSevenZipMem> plain(new CSevenZipMem());
  EXPECT_FALSE(plain->Extract(forged.get(), kPassword, nullptr));
  // Refused against the default 512 MiB bound, whose value the message shows as 536870912.
  EXPECT_EQ(std::string(plain->GetLastError().c_str()),
            "Open archive: its header asks for 4294967280 bytes, more than 536870912 (code -1)");
}

namespace {

// Keeps the items a sink is given; refuses the item or the write numbered
// by the stop fields.
struct RecordingSink final : CSevenZipSink {
  // Each item's path and the bytes written to it, in the order the sink receives them.
  std::vector<std::pair<std::string, std::string>> items;
  // The room given for each item, at the same index as in items.
  std::vector<int64_t> rooms;
  // The value -1 never matches, since the counts start at 0. refuseWrite counts writes across all
  // items, not per item.
  int refuseItem = -1, refuseWrite = -1, writes = 0;
  bool BeginItem(const CString& path, int64_t room) override {
    // Compared before appending, so refuseItem 0 refuses the very first item.
    if (static_cast<int>(items.size()) == refuseItem) return false;
    items.emplace_back(path.c_str(), std::string());
    rooms.push_back(room);
    return true;
  }
  bool WriteItem(const void* data, uint32_t size) override {
    // Compared before incrementing, so refuseWrite 0 refuses the first write.
    if (writes++ == refuseWrite) return false;
    // Appends to the most recently begun item, so BeginItem must come before any write.
    items.back().second.append(static_cast<const char*>(data), size);
    return true;
  }
};

}  // namespace

// Items handed to a sink land there only: the object lists their paths with
// no stream; a sink that refuses stops the extraction as a failure, and the
// bounds hold for it as for the object's own streams.
TEST_F(SevenZipTest, ASinkTakesTheItemsInsteadOfTheStreams) {
  // 2 MiB of zeros: within the default bounds, and above the 1 MiB bound used at the end.
  storage_test::WriteFile(dir.File("src/zeros.bin"), std::string(2 << 20, '\0'));
  Ref<CStreamMemory> source(
      Load(Make("sink.7z", "-md=1m -mhe=on -p" + std::string(kPassword), "empty.txt ten.bin zeros.bin folder")));

  RecordingSink sink;
  Ref<CSevenZipMem> archive(new CSevenZipMem());
  ASSERT_TRUE(archive->Extract(source.get(), kPassword, nullptr, &sink)) << archive->GetLastError().c_str();
  std::map<std::string, std::string> taken(sink.items.begin(), sink.items.end());
  // The folder item reaches the sink, and the empty file arrives with no bytes.
  EXPECT_EQ(taken, (std::map<std::string, std::string>{
                       {"empty.txt", ""}, {"ten.bin", "0123456789"}, {"zeros.bin", std::string(2 << 20, '\0')}}));
  std::map<std::string, int64_t> rooms;
  for (size_t i = 0; i < sink.items.size(); ++i) rooms[sink.items[i].first] = sink.rooms[i];
  // Each room equals the item's size: 0, 10 and 2097152.
  EXPECT_EQ(rooms, (std::map<std::string, int64_t>{{"empty.txt", 0}, {"ten.bin", 10}, {"zeros.bin", 2 << 20}}));
  ASSERT_EQ(archive->GetCount(), 3);
  // With a sink, the object keeps the paths but no streams.
  for (int32_t i = 0; i < archive->GetCount(); ++i) EXPECT_EQ(archive->GetStream(i), nullptr) << i;
  EXPECT_EQ(archive->GetBytesTaken(), (2 << 20) + 10);

  struct Stop {
    int item, write;
  };
  // The cases refuse the first item, the second item, and the first write.
  for (const Stop stop : {Stop{0, -1}, Stop{1, -1}, Stop{-1, 0}}) {
    RecordingSink refusing;
    refusing.refuseItem = stop.item;
    refusing.refuseWrite = stop.write;
    Ref<CSevenZipMem> stopped(new CSevenZipMem());
    EXPECT_FALSE(stopped->Extract(source.get(), kPassword, nullptr, &refusing)) << stop.item << "/" << stop.write;
    // A refused item ends in failure and leaves no entries listed.
    EXPECT_EQ(stopped->GetCount(), 0);
    EXPECT_EQ(std::string(stopped->GetLastError().c_str()).rfind("Extract archive: failed", 0), 0u)
        << stopped->GetLastError().c_str();
  }

  CSevenZipMem::Limits small;
  small.maxBytes = 1 << 20;
  RecordingSink bounded;
  Ref<CSevenZipMem> limited(new CSevenZipMem(small));
  EXPECT_FALSE(limited->Extract(source.get(), kPassword, nullptr, &bounded));
  size_t given = 0;
  for (const auto& item : bounded.items) given += item.second.size();
  EXPECT_LE(given, static_cast<size_t>(small.maxBytes));
  // The bound applies to sink output as well. Neither the delivered bytes nor any room given may
  // exceed 1 MiB.
  for (int64_t room : bounded.rooms) EXPECT_LE(room, small.maxBytes);
}
