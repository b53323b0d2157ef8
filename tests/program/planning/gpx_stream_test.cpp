// GPX: tracks cut into flights and turned into IGC lines, the flight list,
// and waypoints and routes both ways.
#include "planning/gpx_stream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/app_error.h"
#include "flights/flight_loader.h"
#include "wp_fixtures.h"

using namespace wp_test;

namespace {

// Builds a GPX 1.0 track with one segment. Every point is at 46.5,-7.25 with elevation ele, and
// all times fall on the same day in UTC, so only the times differ.
QByteArray Track(std::initializer_list<const char*> times, const char* ele = "500") {
  QByteArray t = "<?xml version=\"1.0\"?><gpx version=\"1.0\"><trk><trkseg>";
  for (const char* time : times)
    t += QByteArray("<trkpt lat=\"46.5\" lon=\"-7.25\"><ele>") + ele + "</ele><time>2020-06-01T" + time +
         "Z</time></trkpt>";
  return t + "</trkseg></trk></gpx>";
}

// Converts flight number index into IGC lines, with no waypoint list. Index -1 is passed where no
// flight is wanted.
QStringList Convert(const QByteArray& gpx, int index) {
  QStringList lines;
  TDuplicateMode mode = dmAddAll;
  TGPXStream::LoadData(gpx, mode, &lines, index, nullptr);
  return lines;
}

QStringList BRecords(const QStringList& lines) {
  QStringList b;
  for (const QString& l : lines)
    if (l.startsWith(u'B')) b << l;
  return b;
}

std::vector<QString> Texts(const std::vector<TListedFlight>& flights) {
  std::vector<QString> t;
  for (const TListedFlight& f : flights) t.push_back(f.Text);
  return t;
}

TEST(Gpx, TrackSplitsAfterMoreThanThreeMinutesAndWhenTimeGoesBack) {
  // 10:00:00 to 10:03:01 is a 181 s gap, which splits the track. Exactly 180 s does not split.
  // Each listed text is name, start, end, duration.
  EXPECT_EQ(ListGpxFlightsData(Track({"10:00:00", "10:03:01"})).size(), 2u);
  EXPECT_EQ(ListGpxFlightsData(Track({"10:00:00", "10:03:00"})).size(), 1u);
  // The time drops from 23:59:30 to 00:00:10, which starts a new flight; each part then has its
  // own duration of 30 s and 10 s.
  const auto back = ListGpxFlightsData(Track({"23:59:00", "23:59:30", "00:00:10", "00:00:20"}));
  EXPECT_EQ(Texts(back), (std::vector<QString>{"Unknown,23:59:00,23:59:30,00:00:30", "Unknown,00:00:10,00:00:20,00:00:10"}));
  // The lone point between two splits is no flight of its own: the next keeps its number.
  const auto lone = ListGpxFlightsData(Track({"10:00:00", "10:01:00", "12:00:00", "14:00:00", "14:01:00"}));
  ASSERT_EQ(lone.size(), 2u);
  EXPECT_EQ(lone[1].Object, 1);
  EXPECT_EQ(lone[1].Text, "Unknown,14:00:00,14:01:00,00:01:00");
  // The point at 12:00 is not listed, yet converting flight 1 gives three B records, one more than
  // the two points its listed text spans.
  EXPECT_EQ(BRecords(Convert(Track({"10:00:00", "10:01:00", "12:00:00", "14:00:00", "14:01:00"}), 1)).size(), 3);
}

TEST(Gpx, OneFlightBecomesIgcLinesSavedBesideTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("three.gpx"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Track({"08:00:00", "08:00:10", "09:00:00", "09:00:04", "09:00:08", "11:00:00", "11:00:01"}, "-12"));
  }
  QStringList lines;
  TDuplicateMode mode = dmAddAll;
  TGPXStream::Load(path, mode, &lines, 1, nullptr);
  // There are twelve header lines plus the three B records of the 09:00 flight.
  ASSERT_EQ(lines.size(), 12 + 3);
  EXPECT_EQ(lines[0], "AGPXUNKNOWN");
  EXPECT_EQ(lines[11], "HFPRSPRESSALTSENSOR:UNKNOWN");
  // Worked example: 46.5° is 46°30.000' and is written 4630000N; -7.25 is 7°15.000' west and is
  // written 00715000W. The elevation of -12 fills both five-character altitude fields as -0012.
  EXPECT_EQ(lines[12], "B0900004630000N00715000WA-0012-0012");
  EXPECT_EQ(lines[14].left(7), "B090008");
  QFile copy(path + QStringLiteral(".igc"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  // Load also writes the same lines to path + ".igc", read back here as Latin-1.
  EXPECT_EQ(SplitTextLines(QString::fromLatin1(copy.readAll())), lines);
  EXPECT_EQ(Texts(ListGpxFlights(path)),
            (std::vector<QString>{"Unknown,08:00:00,08:00:10,00:00:10", "Unknown,09:00:00,09:00:08,00:00:08",
                                  "Unknown,11:00:00,11:00:01,00:00:01"}));
}

TEST(Gpx, BrokenTimeRaisesAndNoXmlReadsNothing) {
  // An unreadable time throws EConvertError. Truncated XML yields no lines at all, and even the
  // complete wpt before the cut is dropped.
  EXPECT_THROW(Convert(Track({"1x:00:00"}), -1), EConvertError);
  EXPECT_TRUE(Convert("<gpx><trk><trkseg><trkpt", -1).isEmpty());
  TWpFile f;
  TDuplicateMode mode = dmAddAll;
  TGPXStream::LoadData("<gpx><wpt lat=\"1\" lon=\"2\"><name>A</name></wpt><wpt", mode, nullptr, -1, &f.wps);
  EXPECT_EQ(f.wps.Count(), 0);
}

TEST(Gpx, WaypointsAndRoutesAreRead) {
  TWpFile f;
  TDuplicateMode mode = dmAddAll;
  TGPXStream::LoadData(
      "<gpx><wpt lat=\"46.5\" lon=\"7.5\"><ele>512.5</ele><name>Field</name><sym>airport</sym></wpt>"
      "<wpt lat=\"46\" lon=\"7\"><name>Port</name><sym>Airport</sym><desc>big</desc></wpt>"
      "<rte><rtept lat=\"45\" lon=\"6\"/><rtept lat=\"45.1\" lon=\"6\"/><rtept lat=\"45.2\" lon=\"6\"/></rte>"
      "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk></gpx>",
      mode, nullptr, -1, &f.wps);
  // The two wpt elements plus the three rtept points, which are named Task 1 to Task 3, make five;
  // the trk adds none. The symbol "airport" in lower case does not match and stays a plain
  // waypoint, while "Airport" becomes wsAirportSolid.
  ASSERT_EQ(f.wps.Count(), 5);
  EXPECT_EQ(f.wps.GetWp(0)->Style, wsWaypoint);  // symbols are compared exactly
  EXPECT_DOUBLE_EQ(f.wps.GetWp(0)->Elev, 512.5);
  EXPECT_EQ(f.wps.GetWp(1)->Style, wsAirportSolid);
  EXPECT_EQ(f.wps.GetWp(1)->Description, "big");
  EXPECT_EQ(f.wps.GetWp(4)->Name, "Task 3");
  ASSERT_EQ(f.rtes.Count(), 1);
  EXPECT_EQ(f.rtes.GetRte(0)->GetTurnpointNames(), "Task 1, Task 2, Task 3");
}

TEST(Gpx, WriterLeavesEmptyTextsOutAndWritesOnlyTheSelection) {
  TWpFile f;
  TWp* a = Add(f.wps, QStringLiteral("Alpha"), 48.123456, -7.5, wsAirportSolid);
  a->Selected = true;
  Add(f.wps, QStringLiteral("Hidden"), 40, 8);
  const QString text = QString::fromUtf8(f.wps.GpxBytes());
  // Only selected waypoints are written, with five decimals: 48.123456 becomes 48.12346 and -7.5
  // becomes -7.50000. An empty description writes no desc element.
  EXPECT_TRUE(text.contains(QLatin1String("<wpt lat=\"48.12346\" lon=\"-7.50000\">"))) << S(text);
  EXPECT_TRUE(text.contains(QLatin1String("<sym>Airport</sym>")));
  EXPECT_FALSE(text.contains(QLatin1String("<desc>")));
  EXPECT_FALSE(text.contains(QLatin1String("Hidden")));
  EXPECT_TRUE(text.contains(QLatin1String(" version=\"1.0\"")));
  f.wps.UnselectAll();
  EXPECT_FALSE(QString::fromUtf8(f.wps.GpxBytes()).contains(QLatin1String("<wpt")));
}

TEST(Gpx, TrackReaderOpensGpxFilesAsFlights) {
  // Installs the reader process-wide and clears it at the end of the test. The four points split
  // into two flights, and flight 0 loads with its two B records.
  InstallGpxTrackReader();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("t.gpx"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Track({"08:00:00", "08:00:10", "09:00:00", "09:00:04"}));
  f.close();
  EXPECT_EQ(ListFlightsInFile(path, ffkGpx).size(), 2u);
  TIgcStringList lines;
  LoadFlightLog(lines, path, 0);
  EXPECT_EQ(BRecords(lines).size(), 2);
  SetGpxTrackReader({});
}

}  // namespace
