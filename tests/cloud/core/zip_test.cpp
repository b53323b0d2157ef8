#include "core/zip_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/streams.h"
#include "storage_test_util.h"

using namespace cloud;
using storage_test::Quote;
using storage_test::Ref;
using storage_test::TempDir;

namespace {

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!storage_test::HaveTool("unzip")) GTEST_SKIP() << "unzip missing";
  }

  static CStreamMemory* Memory(const std::string& bytes) {
    auto* s = new CStreamMemory();
    s->Write(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
    return s;
  }
  static std::string Content(CStreamBase* s) {
    void* p = nullptr;
    int32_t n = 0;
    CStreamBase* holder = GetStreamBuffer(s, &p, &n);
    std::string bytes(static_cast<const char*>(p), static_cast<size_t>(n));
    if (holder) holder->Release();
    return bytes;
  }
  // The archive held by the stream, written to a file for the unzip tool.
  std::string Save(CStreamBase* archive) {
    const std::string path = dir.File("out.zip");
    storage_test::WriteFile(path, Content(archive));
    return path;
  }
  static std::string Unzip(const std::string& args) {
    std::string out;
    const int rc = storage_test::Run("unzip " + args, &out);
    return rc == 0 ? out : "exit " + std::to_string(rc) + ": " + out;
  }

  TempDir dir;
};

// Several blocks of not very compressible bytes.
std::string Payload(size_t n, uint32_t seed) {
  std::string bytes(n, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

}  // namespace

TEST_F(ZipTest, WrittenArchivePassesUnzipWithSlashNamesAndExactBytes) {
  const std::string igc = Payload(20000, 1);
  Ref<CStreamMemory> source(Memory(igc));
  source->Seek(0, 2, nullptr);  // the writer rewinds its source
  Ref<CStreamMemory> zip(new CStreamMemory());
  ASSERT_EQ(ZipStreamToStream(zip.get(), source.get(), "dir\\sub\\f.igc", false), 0);
  const std::string path = Save(zip.get());

  EXPECT_NE(Unzip("-t " + Quote(path)).find("No errors detected"), std::string::npos) << Unzip("-t " + Quote(path));
  EXPECT_EQ(Unzip("-Z1 " + Quote(path)), "dir/sub/f.igc\n");
  EXPECT_TRUE(Unzip("-p " + Quote(path) + " dir/sub/f.igc") == igc);
}

TEST_F(ZipTest, AppendAddsASecondEntry) {
  const std::string first = Payload(9000, 2), second = "description\r\n";
  Ref<CStreamFile> file(new CStreamFile());
  const std::string path = dir.File("two.zip");
  ASSERT_TRUE(file->Open(path.c_str(), kOpenRead | kOpenWrite | kOpenCreate));
  Ref<CStreamMemory> a(Memory(first)), b(Memory(second));
  ASSERT_EQ(ZipStreamToStream(file.get(), a.get(), "flight.igc", false), 0);
  ASSERT_EQ(ZipStreamToStream(file.get(), b.get(), "info.txt", true), 0);
  file->Close();

  EXPECT_NE(Unzip("-t " + Quote(path)).find("No errors detected"), std::string::npos);
  EXPECT_EQ(Unzip("-Z1 " + Quote(path)), "flight.igc\ninfo.txt\n");
  EXPECT_TRUE(Unzip("-p " + Quote(path) + " flight.igc") == first);
  EXPECT_EQ(Unzip("-p " + Quote(path) + " info.txt"), second);

  // Without the flag the archive is made anew, also over longer old content.
  Ref<CStreamMemory> stale(Memory(Payload(50000, 3)));
  Ref<CStreamMemory> empty(new CStreamMemory());
  ASSERT_EQ(ZipStreamToStream(stale.get(), empty.get(), "empty.txt", false), 0);
  const std::string fresh = Save(stale.get());
  EXPECT_EQ(Unzip("-Z1 " + Quote(fresh)), "empty.txt\n");
  EXPECT_EQ(Unzip("-p " + Quote(fresh) + " empty.txt"), "");
}

TEST_F(ZipTest, MissingStreamsGiveTheirCodes) {
  Ref<CStreamMemory> dest(new CStreamMemory());
  Ref<CStreamMemory> source(Memory("x"));
  Ref<CStreamFile> closed(new CStreamFile());
  EXPECT_EQ(ZipStreamToStream(nullptr, source.get(), "a", false), -1);
  EXPECT_EQ(ZipStreamToStream(dest.get(), nullptr, "a", false), -102);
  EXPECT_EQ(ZipStreamToStream(dest.get(), closed.get(), "a", false), -102);
  EXPECT_EQ(ZipAddStream("a", nullptr, source.get()), -102);
  // Appending needs an archive to append to.
  Ref<CStreamMemory> notZip(Memory("plain text, no archive"));
  EXPECT_EQ(ZipStreamToStream(notZip.get(), source.get(), "a", true), -1);
}
