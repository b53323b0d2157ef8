// Flights fetched as an archive land at their entries inside the
// competition folder; the program's own L records are stripped from the
// service's copies; a full disk leaves the files as they were, the fixes
// cache too.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "competition/comp_cache.h"
#include "competition/contest.h"
#include "competition_fixture.h"
#include "core/image_utils.h"
#include "flights/flight.h"
#include "write_faults.h"

namespace {

// A minimal IGC text: an A record, an HFDTE date header and one B record, each ended by CR LF.
const QByteArray Igc = "AXXX001\r\nHFDTE240721\r\nB1000004800000N01100000EA0100001000\r\n";
// Three L records with the prefixes that StripOwnLRecords removes; the cases below show that an L
// record with another prefix stays.
const QByteArray OwnLines = "LVOLANTIS evaluated\r\nLQZ::TASK 1\r\nLQZ::START 2\r\n";

// Gives an empty array both for a missing file and for an empty one.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, and reports success only when every byte was written.
bool WriteAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(OwnLRecords, AGRecordStopsTheStripping) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.igc"));
  // Stripping drops only the own L records at the end of the file. A G record after them keeps the
  // file whole. LF endings and a missing final newline are stripped alike. A foreign L record
  // before them stays. A file of nothing but own lines becomes empty.
  const struct {
    QByteArray content;
    QByteArray expected;
  } cases[] = {
      {Igc + OwnLines + "G0123456789ABCDEF\r\n", Igc + OwnLines + "G0123456789ABCDEF\r\n"},
      {Igc + OwnLines, Igc},
      {Igc + "LVOLANTIS a\nLQZ::b", Igc},
      {Igc + "LXXX other\r\n" + OwnLines, Igc + "LXXX other\r\n"},
      {OwnLines, QByteArray()},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteAll(path, c.content));
    EXPECT_TRUE(TContestDay::StripOwnLRecords(path));
    EXPECT_EQ(ReadAll(path), c.expected);
  }
  // A missing file gives false and is not created.
  EXPECT_FALSE(TContestDay::StripOwnLRecords(dir.filePath(QStringLiteral("missing.igc"))));
}

TEST(OwnLRecords, AFullDiskLeavesTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.igc"));
  ASSERT_TRUE(WriteAll(path, Igc + OwnLines));
  {
    // For the scope's lifetime, writes under the folder fail as on a full disk. The check after
    // the block shows that the failed strip left the original bytes in place.
    write_faults::TScope full(write_faults::TFault::DiskFull, dir.path().toStdString());
    EXPECT_FALSE(TContestDay::StripOwnLRecords(path));
  }
  EXPECT_EQ(ReadAll(path), Igc + OwnLines);
}

TEST(FixesCacheFile, AFullDiskKeepsTheOldCache) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("fixes.cache"));
  TCompCache cache;
  ASSERT_TRUE(cache.CreateFile(path));
  const QByteArray before = ReadAll(path);
  ASSERT_EQ(before.size(), 89);
  // One default TFix is enough for Put to accept the flight. The first test file shows that a
  // flight with none is refused.
  TFlight flight;
  flight.SetCapacity(1);
  flight.AddFix(TFix{});
  ASSERT_TRUE(cache.Put(QStringLiteral("a.igc"), &flight));
  {
    write_faults::TScope full(write_faults::TFault::DiskFull, dir.path().toStdString());
    // Saving fails while the disk is full, and the 89-byte file from CreateFile must survive
    // untouched.
    EXPECT_FALSE(cache.Save());
  }
  EXPECT_EQ(ReadAll(path), before);
  // Once the scope ends, the same cache saves and the file grows, so the item put earlier was
  // still held in memory after the failed Save.
  EXPECT_TRUE(cache.Save());
  EXPECT_GT(ReadAll(path).size(), before.size());
}

// A class whose competition file lies in <tmp>/comp, with a day of three
// entries (ids 1234, 55, 66).
class FlightArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The comp folder is not created here. The imports create it when they write, and WriteAll
    // creates it in the full-disk test.
    folder = dir.filePath(QStringLiteral("comp"));
    db.FFileName = folder + QStringLiteral("/alps.qzcx");
    contest = new TContest(&db);
    for (const char* last : {"Alder", "Birch", "Cedar"}) contest->AddContestant(MakeContestant("Ann", last));
    day = contest->NewDay();
    const int64_t ids[] = {1234, 55, 66};
    // Archive entries find their day entry by these header ids, as base names such as 1234.igc and
    // 55.igc.
    for (int i = 0; i < 3; ++i) day->GetEntry(i)->Header.Id = ids[i];
  }
  // The caller owns the returned buffer. QBuffer reads through a pointer to bytes, so bytes must
  // outlive it and must not be reassigned while it is in use.
  static QBuffer* Zip(const TZipEntryList& entries, QByteArray& bytes) {
    bytes = ZipListToStream(entries);
    auto* buffer = new QBuffer(&bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
  }
  // Every file below the temporary folder, relative to it.
  QStringList AllFiles() const {
    QStringList files;
    // Hidden files are listed too, so any stray file an import leaves behind fails the exact
    // comparisons.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(dir.path()).relativeFilePath(it.next());
    files.sort();
    return files;
  }
  TModelScope scope;
  QTemporaryDir dir;
  QString folder;
  TRPDB db;
  TContest* contest = nullptr;
  TContestDay* day = nullptr;
};

TEST_F(FlightArchive, EntriesNamedByIdLandAtTheirEntries) {
  // The stored name uses a backslash, yet the file lands at comp/flights/1234.igc.
  day->GetEntry(0)->SetFlightFile(QStringLiteral("flights\\1234.igc"));
  QByteArray bytes;
  std::unique_ptr<QBuffer> zip(Zip({{QStringLiteral("flights/1234.igc"), Igc}, {QStringLiteral("abc.igc"), Igc},
                                    {QStringLiteral("77.igc"), Igc}, {QStringLiteral("55.txt"), Igc}},
                                   bytes));
  EXPECT_TRUE(day->ImportFlightArchive(*zip, false));
  // Only the first archive entry finds a place; abc.igc, 77.igc and 55.txt leave no file.
  EXPECT_EQ(AllFiles(), QStringList{QStringLiteral("comp/flights/1234.igc")});
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/flights/1234.igc")), Igc);
}

TEST_F(FlightArchive, StoredNamesNeverLeaveTheCompetitionFolder) {
  const QString outside = dir.filePath(QStringLiteral("outside.igc"));
  day->GetEntry(0)->SetFlightFile(QStringLiteral("../../x.igc"));
  day->GetEntry(1)->SetFlightFile(outside);
  day->GetEntry(2)->SetFlightFile(QStringLiteral("C:\\flights\\..\\y.igc"));
  QByteArray bytes;
  std::unique_ptr<QBuffer> zip(Zip({{QStringLiteral("1234.igc"), Igc}, {QStringLiteral("x/55.igc"), Igc},
                                    {QStringLiteral("66.IGC"), Igc}},
                                   bytes));
  // Each stored name keeps only its file name inside comp. This holds for a relative climb, an
  // absolute path elsewhere and a drive path with "..". The folder x/ in the archive entry is
  // ignored, and 66.IGC matches despite its upper-case extension.
  EXPECT_TRUE(day->ImportFlightArchive(*zip, false));
  EXPECT_EQ(AllFiles(), (QStringList{"comp/outside.igc", "comp/x.igc", "comp/y.igc"}));
  for (const char* name : {"../../x.igc", "/1234.igc"}) {
    day->GetEntry(0)->SetFlightFile(QString::fromLatin1(name));
    std::unique_ptr<QBuffer> again(Zip({{QStringLiteral("1234.igc"), Igc}}, bytes));
    // With true, the files go into the originals subfolder, again by file name only; the files
    // from the first import stay.
    EXPECT_TRUE(day->ImportFlightArchive(*again, true));
  }
  EXPECT_EQ(AllFiles(), (QStringList{"comp/Original IGC Files from Ridgepost/1234.igc",
                                     "comp/Original IGC Files from Ridgepost/x.igc", "comp/outside.igc",
                                     "comp/x.igc", "comp/y.igc"}));
}

TEST_F(FlightArchive, TheServicesCopiesLoseTheProgramsOwnLines) {
  day->GetEntry(1)->SetFlightFile(QStringLiteral("pilots/B.igc"));
  QByteArray bytes;
  std::unique_ptr<QBuffer> zip(Zip({{QStringLiteral("flights/55.igc"), Igc + OwnLines}}, bytes));
  EXPECT_TRUE(day->ImportFlightArchive(*zip, true));
  // The stored name's pilots/ folder is dropped, and the copy keeps the IGC text without OwnLines.
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/Original IGC Files from Ridgepost/B.igc")), Igc);
}

// Each import here writes nothing: a name without an id, a stream that is not a zip, and an entry
// with no flight file name. Each returns false and leaves no file.
TEST_F(FlightArchive, NothingWrittenIsFalse) {
  QByteArray bytes;
  std::unique_ptr<QBuffer> zip(Zip({{QStringLiteral("abc.igc"), Igc}}, bytes));
  EXPECT_FALSE(day->ImportFlightArchive(*zip, false));
  QByteArray junk("not a zip");
  QBuffer damaged(&junk);
  damaged.open(QIODevice::ReadOnly);
  EXPECT_FALSE(day->ImportFlightArchive(damaged, true));
  // An entry without a flight file has no place.
  std::unique_ptr<QBuffer> nameless(Zip({{QStringLiteral("1234.igc"), Igc}}, bytes));
  EXPECT_FALSE(day->ImportFlightArchive(*nameless, false));
  EXPECT_TRUE(AllFiles().isEmpty());
}

TEST_F(FlightArchive, AFullDiskKeepsTheFlightThatWasThere) {
  day->GetEntry(0)->SetFlightFile(QStringLiteral("1234.igc"));
  const QString target = folder + QStringLiteral("/1234.igc");
  ASSERT_TRUE(WriteAll(target, Igc));
  QByteArray bytes;
  // The new content differs from the old, so any partial overwrite would show in the comparison
  // below.
  std::unique_ptr<QBuffer> zip(Zip({{QStringLiteral("1234.igc"), Igc + Igc}}, bytes));
  {
    write_faults::TScope full(write_faults::TFault::DiskFull, folder.toStdString());
    EXPECT_FALSE(day->ImportFlightArchive(*zip, false));
  }
  EXPECT_EQ(ReadAll(target), Igc);
}

}  // namespace
