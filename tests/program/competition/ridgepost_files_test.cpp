// The competition folder's "Ridgepost Files": fetched flights by the names
// the service and zip entries give (never outside the folder), and the
// flight-list cache, each kept whole on a full disk.
#include "competition/ridgepost_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/image_utils.h"
#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file and an
// empty one read alike.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh temporary root, and the competition folder sits two levels below it, so a
// file written one level up would show in the listing of "comp" that the first test checks.
struct RidgepostFiles : ::testing::Test {
  QTemporaryDir Root;
  QString Folder;
  void SetUp() override {
    Folder = Root.filePath(QStringLiteral("comp/Ridgepost Files"));
    ASSERT_TRUE(QDir().mkpath(Folder));
  }
};

TEST_F(RidgepostFiles, NamesFromOutsideStayInTheFolder) {
  const struct {
    const char* Name;
    const char* Lands;  // empty: refused
  } cases[] = {
      {"a.igc", "a.igc"},        {"../x.igc", "x.igc"},      {"/etc/y.igc", "y.igc"},
      {"..\\w.igc", "w.igc"},  {"..", ""},                 {"sub/", ""},
  };
  // Each name is cut to its last path part, with a backslash also counted as a separator:
  // "../x.igc" lands as x.igc and "..\\w.igc" as w.igc, while ".." and "sub/" leave no file name
  // and are refused.
  for (const auto& c : cases) {
    const bool written = SaveFetchedFlight(Folder, QString::fromLatin1(c.Name), "F");
    EXPECT_EQ(written, *c.Lands != 0) << c.Name;
    if (*c.Lands) {
      EXPECT_EQ(ReadBytes(Folder + u'/' + QString::fromLatin1(c.Lands)), QByteArray("F")) << c.Name;
    }
  }
  // Zip entries follow the same rule; the "dir/" entry gives no file name and does not fail the
  // save.
  const QByteArray zip = ZipListToStream({{QStringLiteral("../evil.igc"), "E"},
                                          {QStringLiteral("/abs/c.igc"), "C"},
                                          {QStringLiteral("dir/"), ""}});
  // The upper-case extension is still taken as a zip: its entries are unpacked and the zip itself
  // is not kept under its own name.
  EXPECT_TRUE(SaveFetchedFlight(Folder, QStringLiteral("day1.ZIP"), zip));
  EXPECT_EQ(ReadBytes(Folder + QStringLiteral("/evil.igc")), QByteArray("E"));
  EXPECT_EQ(ReadBytes(Folder + QStringLiteral("/c.igc")), QByteArray("C"));
  EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("/day1.ZIP")));
  EXPECT_FALSE(SaveFetchedFlight(Folder, QStringLiteral("broken.zip"), "not a zip"));
  // "comp" holds only the competition folder, so no name put a file one level up.
  const QStringList outside = QDir(Root.filePath(QStringLiteral("comp"))).entryList(QDir::Files);
  EXPECT_TRUE(outside.isEmpty()) << outside.join(u',').toStdString();
}

TEST_F(RidgepostFiles, TheCacheReadsBackScrambledOnOneLine) {
  const QString path = Folder + QStringLiteral("/lastresp.meta");
  const QByteArray reply = R"({"_embedded":{"flights":[{"name":"a.igc"}]}})";
  // The stored form hides the reply text and is one line closed by CR LF, yet it reads back byte
  // for byte.
  ASSERT_TRUE(WriteFlightListCache(path, reply));
  const QByteArray stored = ReadBytes(path);
  EXPECT_FALSE(stored.contains("a.igc"));
  EXPECT_TRUE(stored.endsWith("\r\n"));
  EXPECT_EQ(stored.count('\n'), 1);
  EXPECT_EQ(ReadFlightListCache(path), reply);
  // A missing cache reads as an empty array, not as a failure.
  EXPECT_TRUE(ReadFlightListCache(Folder + QStringLiteral("/none")).isEmpty());
}

TEST_F(RidgepostFiles, AFullDiskKeepsWhatWasThere) {
  const QString cache = Folder + QStringLiteral("/lastresp.meta");
  ASSERT_TRUE(WriteFlightListCache(cache, "old reply"));
  ASSERT_TRUE(SaveFetchedFlight(Folder, QStringLiteral("a.igc"), "old flight"));
  {
    // While this scope lives, writes under the folder fail as on a full disk; both calls must
    // report failure.
    write_faults::TScope full(write_faults::TFault::DiskFull, Folder.toStdString());
    EXPECT_FALSE(WriteFlightListCache(cache, QByteArray(64 * 1024, 'n')));
    EXPECT_FALSE(SaveFetchedFlight(Folder, QStringLiteral("a.igc"), QByteArray(64 * 1024, 'n')));
  }
  // The cache and the flight written before the scope keep their old bytes.
  EXPECT_EQ(ReadFlightListCache(cache), QByteArray("old reply"));
  EXPECT_EQ(ReadBytes(Folder + QStringLiteral("/a.igc")), QByteArray("old flight"));
}

}  // namespace
