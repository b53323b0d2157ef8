// A class as documents: the legacy competition text (sections, locale,
// units, progress, the file) and the class XML with its day totals.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include "competition/contest.h"
#include "core/app_error.h"
#include "core/unit_settings.h"
#include "core/xml_writer.h"
#include "scoped_locale.h"
#include "scoring_fixture.h"
#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

namespace {

// Counts whole days from the fixed base date, giving the date serial used by the competition
// fields.
double Serial(int y, int m, int d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// The lines between a section header and the next empty line.
QStringList Section(const QStringList& lines, const QString& header) {
  const qsizetype at = lines.indexOf(header);
  // A missing header gives an empty list.
  if (at < 0) return {};
  QStringList body;
  // Stops at the first empty line or at the end of the list, whichever comes first.
  for (qsizetype i = at + 1; i < lines.size() && !lines[i].isEmpty(); ++i) body << lines[i];
  return body;
}

// Altitudes in feet for the scope.
class TFeetScope {
 public:
  // The whole settings object is saved so the destructor can put it back. Altitudes then use
  // 3.2808399 ft per metre and the "ft" label.
  TFeetScope() : FOld(UnitSettings()) {
    UnitSettings().UnitVal.aa = 3.2808399f;
    UnitSettings().UnitStrAlt = QStringLiteral("ft");
  }
  ~TFeetScope() { UnitSettings() = FOld; }
  // Copies are forbidden so the settings are restored only once.
  TFeetScope(const TFeetScope&) = delete;
  TFeetScope& operator=(const TFeetScope&) = delete;

 private:
  TUnitSettings FOld;
};

TEST(LegacyClassText, OptionsUnderAGermanLocale) {
  TScoringScope scope;
  TScoredCompetition c;
  // The German locale uses a decimal comma, so the output is checked for a dot that stays a dot.
  TScopedLocale german(TScopedLocale::German());
  c.db.FName = QStringLiteral("Alpine Cup");
  // A start date of 0 counts as unset: a Period line is written and no PeriodFrom line appears.
  c.db.FStartDate = 0;
  c.db.FEndDate = Serial(2021, 7, 31);
  c.contest->Period = QStringLiteral("July 2021");
  // 453.25 is written as 453m, a whole number of metres.
  c.contest->TakeoffAlt = 453.25;
  c.contest->ClassName = QStringLiteral("Club");
  c.contest->ClassIndex = 1;
  c.AddContestant(QStringLiteral("Zeta"), QStringLiteral("ZZ"));
  c.AddContestant(QStringLiteral("Alpha"), QStringLiteral("AA"));
  AddTaskDay(*c.contest, Serial(2021, 7, 24));
  // Sorts by column 7, descending. Writing must leave this sort in place, as checked after the
  // pilots section.
  c.contest->Contestants().SortBy(7, -1);

  QStringList lines;
  c.contest->WriteLegacyText(lines);
  const QStringList options = Section(lines, QStringLiteral("[Options]"));
  EXPECT_TRUE(options.contains("Title=Alpine Cup"));
  EXPECT_TRUE(options.contains("Period=July 2021"));
  EXPECT_FALSE(options.filter("PeriodFrom=").size());
  EXPECT_TRUE(options.contains(QStringLiteral("PeriodTo=%1").arg(Serial(2021, 7, 31))));
  EXPECT_TRUE(options.contains("TakeoffAlt=453m"));
  EXPECT_TRUE(options.contains("Class=Club"));
  EXPECT_TRUE(options.contains("ClassIndex=1"));
  EXPECT_TRUE(options.contains("AvtoSaveFlight=True"));
  EXPECT_TRUE(options.contains("CommentPrefix=1"));
  EXPECT_TRUE(lines.contains("[Day_24.07.2021]"));
  const QStringList warnings = Section(lines, QStringLiteral("[Warnings]"));
  // The warnings section has 11 lines.
  ASSERT_EQ(warnings.size(), 11);
  EXPECT_TRUE(warnings.filter("MaxAltCorr=").value(0).contains(QLatin1Char('.'))) << "\".\" whatever the locale";

  // Pilots by last name for the file; the list's own sort comes back.
  const QStringList pilots = Section(lines, QStringLiteral("[Pilots]"));
  ASSERT_EQ(pilots.size(), 2);
  // The file lists pilots by last name ascending, so the contestant added second comes first.
  EXPECT_TRUE(pilots[0].startsWith("\"Ann\",\"Alpha\""));
  EXPECT_EQ(c.contest->Contestants().SortColumn(), 7);
  EXPECT_EQ(TContestantList::SortDirection(), -1);
  // The list's own descending order is back, so the contestant added first is again at index 0.
  EXPECT_EQ(c.contest->Contestants().GetContestant(0)->Glider->CompId, "ZZ");

  // A start date, no scripts, no total script, no start points.
  c.db.FStartDate = Serial(2021, 7, 20);
  // Writing into the same list must replace its lines, since a leftover Period line from the first
  // write would fail the next check.
  c.contest->WriteLegacyText(lines);
  EXPECT_FALSE(lines.filter("Period=").size()) << "both dates known";
  EXPECT_TRUE(lines.contains(QStringLiteral("PeriodFrom=%1").arg(Serial(2021, 7, 20))));
  const qsizetype pilotsAt = lines.indexOf("[Pilots]");
  // [Pilots] is followed by two pilot lines and one empty line, which puts [Starts] four lines
  // after the header.
  EXPECT_EQ(lines.indexOf("[Starts]"), pilotsAt + 4) << "two pilot lines, an empty line, then the starts";
  EXPECT_EQ(lines[pilotsAt + 5], "") << "no start points";
}

TEST(LegacyClassText, TakeoffAltitudeInFeetAndScripts) {
  TScoringScope scope;
  TScoredCompetition c;
  TFeetScope feet;
  // 450 m times 3.2808399 is about 1476.38, written as 1476ft.
  c.contest->TakeoffAlt = 450;
  c.AddScript({QStringLiteral("Program One;"), QStringLiteral("begin end.")});
  c.contest->TotalScript = QStringList{QStringLiteral("Program Total;")};
  auto start = std::make_unique<TTaskPoint>();
  start->Name = QStringLiteral("North Gate");
  // 48.5° north and 9.25° west are written as 4830000N and 00915000W, that is 48°30' and 9°15'
  // with W for the negative longitude.
  start->Lat = 48.5 * M_PI / 180;
  start->Lon = -9.25 * M_PI / 180;
  c.contest->StartPoints.Add(std::move(start));
  QStringList lines;
  c.contest->WriteLegacyText(lines);
  EXPECT_TRUE(lines.contains("TakeoffAlt=1476ft"));
  EXPECT_EQ(Section(lines, "[TotalScript]"), QStringList{"Program Total;"});
  EXPECT_EQ(Section(lines, "[Script0]"), (QStringList{"Program One;", "begin end."}));
  EXPECT_EQ(Section(lines, "[Starts]"), QStringList{"4830000N00915000WNorth Gate"});

  // This altitude value is written as dashes instead of a number.
  c.contest->TakeoffAlt = -16384;
  c.contest->WriteLegacyText(lines);
  EXPECT_TRUE(lines.contains("---ft"));
}

TEST(LegacyClassText, ProgressPerDay) {
  TScoringScope scope;
  TScoredCompetition c;
  for (int d = 1; d <= 3; ++d) AddTaskDay(*c.contest, Serial(2021, 7, d));
  std::vector<int> steps;
  // Every report must come from this contest. The text is empty only on the final 0, which ends
  // the progress.
  c.contest->OnProgress = [&](TContest* sender, uint8_t percent, const QString& text) {
    EXPECT_EQ(sender, c.contest);
    EXPECT_EQ(text.isEmpty(), percent == 0);
    steps.push_back(percent);
  };
  QStringList lines;
  c.contest->WriteLegacyText(lines);
  // The reports rise through the sections and the three days, then end with 0.
  EXPECT_EQ(steps, (std::vector<int>{10, 20, 30, 35, 40, 50, 60, 76, 93, 0}));
}

TEST(LegacyClassText, FileIsWindows1252WithCrLfAndSurvivesAFullDisk) {
  TScoringScope scope;
  TScoredCompetition c;
  c.db.FName = QStringLiteral("Coupe d'été");
  const QString target = c.Path(QStringLiteral("cup.cnt"));
  c.contest->SaveToFile(target);
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  file.close();
  // é becomes the single byte 0xE9 of Windows-1252, and every line ends in CR LF.
  EXPECT_TRUE(bytes.startsWith("[Options]\r\nTitle=Coupe d'\xe9t\xe9\r\n"));
  // The file ends with an empty line.
  EXPECT_TRUE(bytes.endsWith("\r\n\r\n"));

  c.db.FName = QStringLiteral("Other");
  {
    // A full disk is simulated only under the test folder, and only for this scope.
    write_faults::TScope full(write_faults::TFault::DiskFull, c.folder.path().toStdString());
    EXPECT_THROW(c.contest->SaveToFile(target), EAppError);
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The failed save left the earlier file byte-for-byte intact.
  EXPECT_EQ(file.readAll(), bytes) << "the old file stays";
}

// Day k of the class document carries the totals up to day k.
TEST(ClassXml, DaysCarryTheirTotalsAndTheActiveDayComesBack) {
  TScoringScope scope;
  TScoredCompetition c;
  c.contest->ClassIndex = 4;
  TContestant* ann = c.AddContestant(QStringLiteral("Alder"), QStringLiteral("AA"));
  c.AddContestant(QStringLiteral("Birch"), QStringLiteral("BB"));
  TContestDay* d1 = AddTaskDay(*c.contest, Serial(2021, 7, 1));
  TContestDay* d2 = AddTaskDay(*c.contest, Serial(2021, 7, 2));
  d1->FindEntry(ann)->points = 300;
  d2->FindEntry(ann)->points = 500;
  // Stepping to day 1 sums the totals up to the second day: 300 + 500 gives 800.
  c.contest->SetActiveDay(0);
  c.contest->SetActiveDay(1);
  ASSERT_EQ(ann->points_total, 800);
  // Back on day 0, so WriteXml has to restore the active day and the day-0 totals afterwards.
  c.contest->SetActiveDay(0);

  TXMLStream strm;
  c.contest->WriteXml(strm, c.folder.path());
  const QString xml = strm.Strings.join(QLatin1Char('\n'));
  EXPECT_EQ(c.contest->GetActiveDay(), 0);
  // After writing, the totals again match day 0 only.
  EXPECT_EQ(ann->points_total, 300);
  EXPECT_TRUE(xml.startsWith("<contest>"));
  EXPECT_TRUE(xml.contains("<gliderclass gid=\"4\"></gliderclass>")) << "written for its attribute";
  EXPECT_TRUE(xml.contains("<contestant cid=\"1\">"));
  const qsizetype day1 = xml.indexOf("<contest_day did=\"1\" day_status=\"1\">");
  const qsizetype day2 = xml.indexOf("<contest_day did=\"2\" day_status=\"1\">");
  ASSERT_GT(day1, 0);
  ASSERT_GT(day2, day1);
  const QString entry1 = "<entry contestant=\"" + QString::number(ann->cid) + "\">";
  const qsizetype e1 = xml.indexOf(entry1, day1), e2 = xml.indexOf(entry1, day2);
  ASSERT_GT(e1, day1);
  ASSERT_GT(e2, day2);
  // 19 characters are the 18 of "<total>300</total>" plus the newline, so the total is checked on
  // its own line.
  EXPECT_EQ(xml.mid(xml.indexOf("<total>", e1), 19), "<total>300</total>\n");
  EXPECT_EQ(xml.mid(xml.indexOf("<total>", e2), 19), "<total>800</total>\n");

  const QString target = c.Path(QStringLiteral("class.xml"));
  ASSERT_TRUE(c.contest->SaveToXml(target, c.folder.path()));
  {
    write_faults::TScope full(write_faults::TFault::DiskFull, c.folder.path().toStdString());
    QString error;
    // A failed save returns false and fills in the error text.
    EXPECT_FALSE(c.contest->SaveToXml(target, c.folder.path(), &error));
    EXPECT_FALSE(error.isEmpty());
  }
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The file left on disk is the earlier successful save, with its UTF-8 declaration and a CR LF
  // before the root element.
  EXPECT_TRUE(saved.readAll().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<contest>"));
  EXPECT_EQ(c.contest->GetActiveDay(), 0);
}

}  // namespace
