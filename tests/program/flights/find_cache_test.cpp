// The find cache and the flight search: "index.dat" read and written
// exactly, each file version read once, the purge after a completed search,
// stopping, the filters, masks and the flights of a memory dump.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <numbers>
#include <set>

#include "../core/data_root.h"
#include "core/date_utils.h"
#include "core/distance.h"
#include "flights/find_cache.h"
#include "flights/flight_digest.h"
#include "flights/flight_search.h"
#include "igc_test_support.h"
#include "memory_dump_fixture.h"

using namespace flight_test;

namespace {

// The cache keeps take-off coordinates in radians, so the tests multiply degrees by kDeg before
// comparing with cache fields.
constexpr double kDeg = std::numbers::pi / 180;

// A short log: header lines, a fix every 10 s for `minutes`, moving north.
QByteArray SmallLog(const QString& pilot, const QString& ddmmyy, double latDeg, double lonDeg, int minutes = 20,
                    const char* eol = "\r\n") {
  // The date header and the pilot header are what the date and pilot filters of the later tests
  // select on.
  QStringList lines{"AXXX001", "HFDTE" + ddmmyy, "HFPLTPILOTINCHARGE:" + pilot, "HFGTYGLIDERTYPE:ASW 20"};
  // The loop runs inclusively, so 20 minutes give 121 fixes, 10 s apart from 36000 s to 37200 s.
  for (int i = 0; i <= minutes * 6; ++i) {
    // Fixes 0 to 6 and the last seven stay on the ground at 500 m. Between them the latitude grows
    // by 2e-4 degrees per fix at 800 m, so the digest finds a take-off and a landing.
    const bool flying = i > 6 && i < minutes * 6 - 6;
    lines << BRecord(36000 + 10 * i, latDeg + (flying ? i * 2e-4 : 0), lonDeg, 500 + (flying ? 300 : 0),
                     500 + (flying ? 300 : 0));
  }
  // A line end also follows the last line, so with "\n" the file holds no carriage return
  // anywhere.
  return lines.join(QString::fromLatin1(eol)).toLatin1() + eol;
}

// A changed modification time makes the search read a file again, so every written file gets the
// same fixed time, and a test moves it only on purpose.
void SetTime(const QString& path, const QDateTime& when) {
  QFile f(path);
  // The file is opened first because QFileDevice::setFileTime needs an open file.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// The tree holds three flights a search should find: a.igc, club/b.igc and club/2019/c.igc, two of
// them Anna's. It also holds d.igc under a dot-folder, which must be skipped, and notes.txt, which
// is not a flight.
class FlightSearch : public testing::Test {
 protected:
  void SetUp() override {
    Tree = Root.Sibling(QStringLiteral("flights"));
    QDir(Tree).mkpath(QStringLiteral("club/2019"));
    QDir(Tree).mkpath(QStringLiteral(".hidden"));
    Put("a.igc", SmallLog("Anna Berg", "310719", 46.5, 15.0));
    Put("club/b.igc", SmallLog("Bert Huber", "010819", 47.0, 15.0));
    Put("club/2019/c.igc", SmallLog("Anna Berg", "020819", 46.5, 15.0));
    Put(".hidden/d.igc", SmallLog("Anna Berg", "030819", 46.5, 15.0));
    Put("notes.txt", "no flight");
  }
  void Put(const QString& name, const QByteArray& bytes) {
    const QString path = Tree + u'/' + name;
    WriteFileBytes(path, bytes);
    // Pinning the time right after writing gives each file one known version in the cache.
    SetTime(path, QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
  }
  // Runs a search; the reader counts the files it reads.
  std::vector<TFindCacheItem> Search(TFlightSearchQuery q, bool stopAfterFirst = false) {
    // Each call builds a new TFlightSearch over the fixture's Cache. Entries therefore carry over
    // from one Search to the next, which is what lets a repeated search read nothing.
    TFlightSearch search(Cache);
    // The wrapper only counts calls and then reads the digest as usual, so Reads tells file reads
    // apart from cache hits.
    search.SetReader([this](TIgcStringList& lines, const QString& path, int position) {
      ++Reads;
      ReadFlightDigest(lines, path, position, false);
    });
    // Run keeps going while this flag is true; clearing it in the row callback is how a user's
    // stop is imitated.
    std::atomic<bool> searching{true};
    std::vector<TFindCacheItem> rows;
    search.Run(q, searching, [&](const TFindCacheItem& e) {
      rows.push_back(e);
      if (stopAfterFirst) searching = false;
    });
    return rows;
  }

  TTestDataRoot Root;
  QString Tree;
  TFindCache Cache;
  // Reads counts reader calls since the last manual reset; tests set it back to 0 between
  // searches.
  int Reads = 0;
};

}  // namespace

// The three lines have 12, 11 and 10 columns. Text columns are quoted, an empty registration is
// "", and coordinates are whole numbers of 1/600000 degree.
TEST(FindCacheFile, ShortLinesMissingColumnsAndQuotesSurvive) {
  TTestDataRoot root;
  const QString path = root.Sibling("c") + "/index.dat";
  WriteFileBytes(path,
                 "\"/f/a.igc\",0,1234,\"Anna\",\"LS4\",\"AB\",\"D-1234\",43677,36000,40000,27900000,9000000\r\n"
                 "\"/f/b.igc\",5,99,\"Bert\",\"ASW\",\"\",\"D-5\",43678,1,2,-600000\r\n"
                 "\"/f/c.igc\",0,1,\"Carl\",\"x\",\"\",\"\",43679,1,2\r\n");
  TFindCache cache;
  cache.Load(path);
  // Only the line with ten columns is dropped; the one lacking just the longitude is kept with a
  // longitude of 0.
  ASSERT_EQ(cache.Count(), 2);
  EXPECT_EQ(cache.Item(0).Pilot, "Anna");
  EXPECT_EQ(cache.Item(0).Registration, "D-1234");
  // 27900000 / 600000 = 46.5 degrees and 9000000 / 600000 = 15 degrees; for the second entry,
  // -600000 gives -1 degree.
  EXPECT_NEAR(cache.Item(0).TakeOffLatitude, 46.5 * kDeg, 1e-12);
  EXPECT_NEAR(cache.Item(0).TakeOffLongitude, 15.0 * kDeg, 1e-12);
  EXPECT_EQ(cache.Item(1).Position, 5);
  EXPECT_NEAR(cache.Item(1).TakeOffLatitude, -1.0 * kDeg, 1e-12);
  EXPECT_EQ(cache.Item(1).TakeOffLongitude, 0);
  // Entries read from the file start with Used false.
  EXPECT_FALSE(cache.Item(0).Used);

  // Write then read: exact, with a pilot holding a quote and a comma and a
  // line break that is dropped.
  TFindCacheItem e;
  e.FileName = "/f/q.igc";
  e.Position = 7;
  // A negative file date checks that the sign survives a write and a read.
  e.FileDate = -123456789;
  // The embedded quote and comma must survive inside the quoted column, while the trailing CR LF
  // is dropped so the entry stays on one line.
  e.Pilot = "Anna \"Ace\", Berg\r\n";
  e.GliderType = "Discus";
  e.Date = 43677;
  e.TakeOffTime = 36001;
  e.LandingTime = 50000;
  e.TakeOffLatitude = 46.123456 * kDeg;
  e.TakeOffLongitude = -15.654321 * kDeg;
  cache.Add(e);
  cache.Save(path);
  TFindCache again;
  again.Load(path);
  ASSERT_EQ(again.Count(), 3);
  const TFindCacheItem& r = again.Item(2);
  EXPECT_EQ(r.Pilot, "Anna \"Ace\", Berg");
  EXPECT_EQ(r.FileDate, -123456789);
  EXPECT_EQ(r.Position, 7);
  EXPECT_EQ(r.TakeOffTime, 36001);
  EXPECT_EQ(r.LandingTime, 50000);
  // Coordinates are compared in file units after rounding, because radians turned back into
  // degrees may differ in the last bits. For example, 46.123456 * 600000 = 27674073.6 rounds to
  // 27674074 on both sides.
  EXPECT_EQ(std::llround(r.TakeOffLatitude / kDeg * 600000), std::llround(46.123456 * 600000));
  EXPECT_EQ(std::llround(r.TakeOffLongitude / kDeg * 600000), std::llround(-15.654321 * 600000));
  EXPECT_EQ(FindCacheLine(r), FindCacheLine(again.Item(2)));
  // Writing the two loaded entries again gives the same lines they had, so a load followed by a
  // save changes nothing.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(FindCacheLine(again.Item(i)), FindCacheLine(cache.Item(i)));
}

TEST(FlightDigest, OneFixPerMinuteAndBareLineFeeds) {
  QStringList lines{"AXXX", "HFPLTPILOT:X", "CTASK", "LXYZ", "Gsecurity", "IEXT"};
  for (int s = 0; s < 600; ++s) lines << BRecord(36000 + s, 46.5, 15, 500, 500);
  const QStringList thin = ThinFlightLines(lines);
  EXPECT_EQ(thin.size(), 4 + 10);  // A, H, C, L and one B per minute
  EXPECT_EQ(thin.filter(QRegularExpression("^B")).size(), 10);

  TTestDataRoot root;
  const QString path = root.Sibling("lf") + "/lf.igc";
  // The log uses bare line feeds. Its 121 fixes at 10 s span 36000 s to 37200 s, one per minute of
  // which is 21 B records.
  WriteFileBytes(path, SmallLog("X", "310719", 46.5, 15.0, 20, "\n"));
  TIgcStringList read;
  ReadFlightDigest(read, path, 0, false);
  EXPECT_EQ(read.filter(QRegularExpression("^B")).size(), 21);
  EXPECT_TRUE(read.contains("HFDTE310719"));
}

TEST_F(FlightSearch, SecondSearchReadsNothingAndATouchedFileIsReadAgainAndPurged) {
  TFlightSearchQuery q;
  q.Path = Tree;
  q.Subfolders = true;
  // d.igc lies under ".hidden", and notes.txt never reaches the reader, so only three files are
  // read.
  EXPECT_EQ(Search(q).size(), 3u);  // the folder starting with "." is left out
  EXPECT_EQ(Reads, 3);
  EXPECT_EQ(Cache.Count(), 3);
  Reads = 0;
  EXPECT_EQ(Search(q).size(), 3u);
  EXPECT_EQ(Reads, 0);

  // With a new modification time, the cached entry of b.igc no longer fits the file. Only b.igc is
  // read again, and after the completed search its old entry is gone, so the count stays at 3.
  SetTime(Tree + "/club/b.igc", QDateTime(QDate(2021, 6, 1), QTime(8, 0)));
  Reads = 0;
  const auto rows = Search(q);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(Reads, 1);
  EXPECT_EQ(Cache.Count(), 3);  // the old entry of b.igc is gone

  // Through the file: the next run reads nothing either.
  Cache.Save(GetFindCachePath());
  TFindCache next;
  next.Load(GetFindCachePath());
  TFlightSearch search(next);
  int reads = 0;
  search.SetReader([&](TIgcStringList&, const QString&, int) { ++reads; });
  std::atomic<bool> on{true};
  EXPECT_EQ(search.Run(q, on, {}), 3);
  EXPECT_EQ(reads, 0);
}

TEST_F(FlightSearch, StopKeepsRowsAndPurgesNothing) {
  TFlightSearchQuery q;
  q.Path = Tree;
  q.Subfolders = true;
  Search(q);
  // A stale entry of the folder stays while a search is stopped.
  TFindCacheItem stale;
  // The stale entry names a file that does not exist in the tree, so a completed search over the
  // tree would purge it.
  stale.FileName = Tree + "/gone.igc";
  Cache.Add(stale);
  TFindCache reloaded;
  Cache.Save(GetFindCachePath());
  reloaded.Load(GetFindCachePath());  // nothing marked used
  TFlightSearch search(reloaded);
  std::atomic<bool> searching{true};
  int rows = 0;
  // The callback stops the search at its first row. The count stays at 4, which shows the stale
  // entry survives a search that did not finish.
  search.Run(q, searching, [&](const TFindCacheItem&) {
    ++rows;
    searching = false;
  });
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(reloaded.Count(), 4);
  searching = true;
  // An uninterrupted run over the same folder does purge it, leaving the three real flights.
  search.Run(q, searching, {});
  EXPECT_EQ(reloaded.Count(), 3);
}

TEST_F(FlightSearch, FiltersAndMasks) {
  TFlightSearchQuery q;
  q.Path = Tree;
  q.Subfolders = true;
  q.PilotOn = true;
  // The lower-case "anna" still matches both visible Anna Berg flights, so the pilot comparison
  // ignores case; d.igc stays hidden.
  q.PilotText = "anna";
  EXPECT_EQ(Search(q).size(), 2u);
  q.PilotOn = false;
  q.DateOn = true;
  // Both ends of the date range are the serial for 1 Aug 2019, which only b.igc (HFDTE010819)
  // carries.
  q.DateFrom = q.DateTo = DateTimeToSerial(QDateTime(QDate(2019, 8, 1), QTime(0, 0)));
  const auto byDate = Search(q);
  ASSERT_EQ(byDate.size(), 1u);
  EXPECT_EQ(byDate[0].Pilot, "Bert Huber");

  // A folder followed by "*.igc": only the matching files, and no subfolder
  // (their names do not match); the other entries of the folder are purged.
  TFlightSearchQuery masked;
  masked.Path = Tree + "/club/*.igc";
  masked.Subfolders = true;
  // The mask restricts the search to names ending in .igc, and the subfolder "2019" does not match
  // the mask, so only b.igc is found.
  EXPECT_EQ(Search(masked).size(), 1u);
  TFlightSearchQuery noSub;
  noSub.Path = Tree + "/club";
  const int before = Cache.Count();
  Search(noSub);
  // A search of club without subfolders leaves the cache count where the masked search left it.
  EXPECT_EQ(Cache.Count(), before);

  // The take-off filter at exactly 5000 m passes.
  TFindCacheItem e;
  e.FileName = "/x.igc";
  e.TakeOffLatitude = 46.5 * kDeg;
  e.TakeOffLongitude = 15.0 * kDeg;
  TFlightSearchQuery near;
  near.TakeOffOn = true;
  // The reference point is placed exactly kTakeOffNearM from the take-off. The next line confirms
  // the distance is 5000 m to within 0.1 mm, and the filter accepts the take-off, so the bound is
  // inclusive.
  ASSERT_TRUE(DestinationPoint(e.TakeOffLatitude, e.TakeOffLongitude, kTakeOffNearM, 1.0, near.TakeOffLat,
                               near.TakeOffLon, 0));
  EXPECT_NEAR(SphereDistance(near.TakeOffLat, near.TakeOffLon, e.TakeOffLatitude, e.TakeOffLongitude), 5000, 1e-4);
  EXPECT_TRUE(TFlightSearch::Matches(near, e));
  // One metre further out, the same take-off is rejected.
  ASSERT_TRUE(DestinationPoint(e.TakeOffLatitude, e.TakeOffLongitude, kTakeOffNearM + 1, 1.0, near.TakeOffLat,
                               near.TakeOffLon, 0));
  EXPECT_FALSE(TFlightSearch::Matches(near, e));
}

TEST_F(FlightSearch, ThreeFlightsOfAMemoryDumpAtTheirOwnRecords) {
  using namespace dump_test;
  std::vector<TRec> recs;
  static const char* const times[][3] = {
      {"100000", "100010", "100020"}, {"110000", "110010", "110020"}, {"120000", "120010", "120020"}};
  // Each flight takes ten records at 0, 10 and 20: a start record, two further fixes and seven
  // filler records.
  for (int f = 0; f < 3; ++f) {
    const int at = 10 * f;
    recs.push_back({at, 0x81, 46.5f, 15.25f + f, 1000, times[f][0]});
    recs.push_back({at + 1, 0x83, 46.5f, 15.26f + f, 1100, times[f][1]});
    recs.push_back({at + 2, 0x83, 46.5f, 15.27f + f, 1200, times[f][2]});
    for (int i = 3; i < 10; ++i) recs.push_back({at + i, 60});
  }
  const QString dumpDir = Root.Sibling("dump");
  WriteFileBytes(dumpDir + "/mem.lo4", Dump(TDumpKind::Lo4, Lo4DumpSize, recs));
  TFlightSearchQuery q;
  q.Path = dumpDir;
  const auto rows = Search(q);
  ASSERT_EQ(rows.size(), 3u);
  std::set<int> positions;
  for (const auto& r : rows) positions.insert(r.Position);
  // Each row's Position is its flight's start record, and each flight is read exactly once at that
  // position (Reads is 3).
  EXPECT_EQ(positions, (std::set<int>{0, 10, 20}));
  EXPECT_EQ(Reads, 3);
}

TEST(FlightSearchShared, CompetitionDayByDate) {
  // The test runs only where the shared competition folder exists; otherwise it is skipped. There,
  // 26 flights carry that day's date.
  const QString folder = QStringLiteral(VOLANTIS_SHARED_DATA "/competition/2018-05-30-open");
  if (!QDir(folder).exists()) GTEST_SKIP() << "no shared data";
  TTestDataRoot root;
  TFindCache cache;
  TFlightSearch search(cache);
  TFlightSearchQuery q;
  q.Path = folder;
  q.DateOn = true;
  q.DateFrom = q.DateTo = DateTimeToSerial(QDateTime(QDate(2018, 5, 30), QTime(0, 0)));
  std::atomic<bool> on{true};
  EXPECT_EQ(search.Run(q, on, {}), 26);
}
