// A day as result documents: the legacy day lines with their result
// records, and the day XML (alone and by reference).
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "competition/contest.h"
#include "competition_fixture.h"
#include "core/xml_writer.h"
#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

namespace {

double Serial(int y, int m, int d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// A competition in a temporary folder with two contestants and one day.
struct TDocDay {
  TDocDay() {
    db.FFileName = folder.filePath(QStringLiteral("cup.qzcx"));
    db.FName = QStringLiteral("Cup & Co");
    contest = new TContest(&db);
    contest->ClassName = QStringLiteral("Open");
    contest->ClassIndex = 2;
    contest->Contestants().Append(MakeContestant(QStringLiteral("Ann"), QStringLiteral("Alder"), QStringLiteral("AA")));
    contest->Contestants().Append(MakeContestant(QStringLiteral("Bob"), QStringLiteral("Birch"), QStringLiteral("BB")));
    day = AddTaskDay(*contest, Serial(2023, 8, 1));
  }
  TcdEntry& Entry(int i) const { return *day->GetEntry(i); }
  QString Xml(bool byReference = false) const {
    TXMLStream strm;
    day->WriteXml(strm, -1, folder.path(), byReference);
    return strm.Strings.join(QLatin1Char('\n'));
  }
  TModelScope scope;
  QTemporaryDir folder;
  TRPDB db;
  TContest* contest = nullptr;  // owned by db
  TContestDay* day = nullptr;
};

TEST(LegacyDayLines, DateLineAndHeaderLines) {
  TDocDay d;
  d.day->AssignStored(TContestDay::dsPreliminary, Serial(2023, 8, 1), 350, -16384, 3);
  d.day->StoredWarnings().MaxAlt = 0;
  d.day->TaskFromIGC = false;
  QStringList lines{QStringLiteral("stale")};
  d.day->WriteLegacyText(lines);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines[0], "D010820230030100350000000");
  EXPECT_TRUE(lines[1].startsWith("V,HighEnl=")) << "no QNH line without a QNH";
  EXPECT_FALSE(lines.contains("stale"));

  // No take-off altitude, a QNH, no script, texts, the task from the flights.
  d.day->AssignStored(TContestDay::dsFinal, Serial(2023, 8, 1), -16384, 1013.25, -1);
  d.day->StoredWarnings().MaxAlt = 2999.6;
  d.day->TaskFromIGC = true;
  d.day->info = QStringList{QStringLiteral("first"), QString(), QStringLiteral("third"), QString()};
  d.day->footnote = QStringLiteral("foot");
  d.day->AssignTag(QStringLiteral("tagged"));
  d.day->notes = QStringList{QStringLiteral("n1"), QStringLiteral("n2")};
  d.day->WriteLegacyText(lines);
  EXPECT_EQ(lines[0], "D01082023-0103-16384030001");
  EXPECT_EQ(lines[1], "QNH1013.25");
  for (const char* line : {"I1first", "I3third", "I5foot", "I6tagged", "Xn1", "Xn2"})
    EXPECT_TRUE(lines.contains(QLatin1String(line))) << line;
  EXPECT_FALSE(lines.contains("I2"));
}

TEST(LegacyDayLines, ResultRecordOfAnEntry) {
  TDocDay d;
  TcdEntry& e = d.Entry(0);
  e.status = TcdEntry::stEvaluated;
  e.chosen_starts = {1, 11};
  e.w_high_enl = e.w_no_enl = e.w_gps_fix_rate = e.w_max_altitude = e.w_finish_altitude = e.w_start_altitude =
      e.w_max_ground_speed = e.w_altitude_timeout = e.w_takeoff_altitude = 1;
  e.points = 812.5;
  e.takeoff = 36000;
  e.landing = 50000.4;
  e.scored_start = 40000;
  e.scored_finish = 45000;
  e.scored_speed = 27.5;
  e.scored_distance = 300000;
  e.SetFlightFile(QStringLiteral("Flights/A\"B.igc"));
  e.integrity = TcdEntry::inNotApproved;  // a new file name resets it
  e.soaring_begin = 36100;
  e.soaring_end = 49900;
  e.user_str1 = QStringLiteral("u1");
  e.user_str3 = QStringLiteral("u3");
  e.igc_hash = QStringLiteral("abc");
  e.legs = {{{}, 100000.5f, static_cast<float>(M_PI / 2), 40000, 42000, 0}, {{}, 1234.5f, 0, 42000, 43000.4f, 0}};
  e.legs_timeout = {{{}, 10, static_cast<float>(M_PI), 1, 2, 0}};
  e.SetComment(QStringLiteral("c1\r\nc2"));
  e.w_waypoint = QStringLiteral("Points 2 not rounded ok.");
  e.w_altitude_correction = 12.34;
  e.w_start_altitude_value = 1500.26;
  e.w_finish_altitude_value = 0;
  e.w_max_ground_speed_value = -1;

  const QStringList record = e.GetResultRecord();
  EXPECT_EQ(record[0].toStdString(),
            "1,1B,HNFAWSGTOK,812.5,0,36000,50000.4,40000,45000,27.5,300000,-1,-1,0,0,-1,-1,0,0,"
            "\"Flights/A\"\"B.igc\",36100,49900,-1,,u1,,u3,abc,");
  const QStringList rest = record.mid(1);
  EXPECT_EQ(rest, (QStringList{"L,2,0,100000.50,90.0,40000,42000", "L,2,1,1234.50,0.0,42000,43000",
                               "LT,1,0,10.00,180.0,1,2", "WCc1", "WCc2", "WTPoints 2 not rounded ok.", "WE12.3",
                               "WS1500.3", "WG-1.0"}));

  // The value lines' rules: WE neither for 0 nor for no value, WS and WF only above 0, WG for anything but 0.
  struct TCase {
    double corr, start, finish, gsp;
    QStringList lines;
  };
  const TCase cases[] = {{0, 0, -1, 0, {}},
                         {-16384, -1, 0.04, 0, {"WF0.0"}},
                         {-3, 0, 0, 2.26, {"WE-3.0", "WG2.3"}}};
  for (const TCase& c : cases) {
    TcdEntry plain(e.contestant);
    plain.w_altitude_correction = c.corr;
    plain.w_start_altitude_value = c.start;
    plain.w_finish_altitude_value = c.finish;
    plain.w_max_ground_speed_value = c.gsp;
    EXPECT_EQ(plain.GetResultRecord().mid(1), c.lines) << c.corr << " " << c.gsp;
  }
}

TEST(LegacyDayLines, ResultLinesOnlyForContestantsOfTheClass) {
  TDocDay d;
  TContestant stranger;
  d.day->AddEntry(std::make_unique<TcdEntry>(&stranger));
  d.contest->Contestants().SortBy(1, -1);  // Birch first
  QStringList lines;
  d.day->WriteLegacyText(lines);
  QStringList results;
  for (const QString& l : lines)
    if (l.startsWith(QLatin1Char('E'))) results << l.left(6);
  EXPECT_EQ(results, (QStringList{"E001,0", "E000,0"})) << "positions in the contestant list, the stranger left out";
}

TEST(DayXml, ElementsOnlyWhenTheyHoldSomething) {
  TDocDay d;
  const QString bare = d.Xml();
  for (const char* tag : {"<footnote>", "<tag>", "<notes>", "<info>", "<user_fields>", "<starts>", "<legs>"})
    EXPECT_FALSE(bare.contains(QLatin1String(tag))) << tag;
  EXPECT_TRUE(bare.contains("<contest_day day_status=\"1\">")) << "no did for the day alone";
  EXPECT_TRUE(bare.contains("<gliderclass gid=\"2\">Open</gliderclass>"));
  EXPECT_TRUE(bare.contains("<contest_name>Cup &amp; Co</contest_name>"));
  EXPECT_TRUE(bare.contains("<datecode>381</datecode>"));
  EXPECT_TRUE(bare.contains("<basename>cup</basename>"));
  EXPECT_TRUE(bare.contains("<lastname>Alder</lastname>")) << "full contestants";

  d.Entry(0).user_str3 = QStringLiteral("third");
  d.Entry(0).chosen_starts = {2};
  d.Entry(1).chosen_starts = {0, 3};
  d.day->info[1] = QStringLiteral("info two");
  const QString xml = d.Xml();
  EXPECT_TRUE(xml.contains("<user_fields>\n        <val>third</val>\n      </user_fields>"));
  EXPECT_EQ(xml.count("<val>"), 1);
  EXPECT_EQ(xml.count("<starts>"), 1) << "one chosen start writes none";
  EXPECT_TRUE(xml.contains("<starts>\n        <id>0</id>\n        <id>3</id>\n      </starts>"));
  EXPECT_TRUE(xml.contains("<info>\n    <item>info two</item>\n  </info>"));
}

TEST(DayXml, EntryValuesAndTimes) {
  TDocDay d;
  TcdEntry& e = d.Entry(0);
  e.scored_start = 86000.6;  // across midnight
  e.scored_finish = 400.2;
  e.takeoff = 80000;
  e.scored_speed = 30;
  e.penalty = 0;
  e.w_failed_validation = 1;
  e.integrity = TcdEntry::inBad;
  e.w_high_enl = 1;
  e.w_altitude_correction = -2.5;
  e.legs = {{{}, 5000, 0, 100.4f, 200.6f, 0}};
  TXMLStream strm;
  e.WriteXml(strm, true, QString());
  const QString xml = strm.Strings.join(QLatin1Char('\n'));
  EXPECT_TRUE(xml.startsWith("<entry contestant=\"0\">"));
  for (const char* line : {"<integrity>bad</integrity>", "<highenl>1</highenl>", "<altcorr>-2.5</altcorr>",
                           "<scored_start>23:53:21</scored_start>", "<scored_finish>00:06:40</scored_finish>",
                           "<scored_duration>00:13:20</scored_duration>", "<takeoff>22:13:20</takeoff>",
                           "<scored_speed>30</scored_speed>", "<points>0</points>", "<total>0</total>",
                           "<dis>5000</dis>", "<crs>0</crs>", "<start>00:01:40</start>",
                           "<finish>00:03:21</finish>"})
    EXPECT_TRUE(xml.contains(QLatin1String(line))) << line;
  for (const char* tag : {"<penalty>", "<landing>", "<calc_start>", "<noenl>", "<igc_file", "<legs_timeout>"})
    EXPECT_FALSE(xml.contains(QLatin1String(tag))) << tag;
}

TEST(DayXml, FlightDigestLeavesTheStoredHash) {
  TDocDay d;
  QFile flight(d.folder.filePath(QStringLiteral("a.igc")));
  ASSERT_TRUE(flight.open(QIODevice::WriteOnly));
  flight.write("AXXX001\r\n");
  flight.close();
  TcdEntry& e = d.Entry(0);
  e.SetFlightFile(QStringLiteral("a.igc"));
  e.igc_hash = QStringLiteral("sha256-of-the-service");
  const QString md5 = QString::fromLatin1(
      QCryptographicHash::hash("AXXX001\r\n", QCryptographicHash::Md5).toHex().toUpper());
  EXPECT_TRUE(d.Xml().contains("<igc_file md5=\"" + md5 + "\">a.igc</igc_file>"));
  EXPECT_EQ(e.igc_hash, "sha256-of-the-service");

  const QString target = d.folder.filePath(QStringLiteral("day.xml"));
  ASSERT_TRUE(d.day->SaveToXml(target, d.folder.path()));
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<contest_day")) << "no byte-order mark";
  EXPECT_EQ(e.igc_hash, "sha256-of-the-service");
}

TEST(DayXml, SaveSurvivesAFullDisk) {
  TDocDay d;
  const QString target = d.folder.filePath(QStringLiteral("day.xml"));
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  QString error;
  {
    write_faults::TScope full(write_faults::TFault::DiskFull, d.folder.path().toStdString());
    EXPECT_FALSE(d.day->SaveToXml(target, d.folder.path(), &error));
  }
  EXPECT_FALSE(error.isEmpty());
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old");
}

}  // namespace
