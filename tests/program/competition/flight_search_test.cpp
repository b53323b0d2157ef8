// The automatic flight search: the names a contestant's flight is looked for
// under, how masks match, which entries are tried and when a call stops.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <future>
#include <thread>

#include "competition/flight_masks.h"
#include "igc_text.h"
#include "scoring_fixture.h"

namespace {

// The test day as a serial day number counted from the first QDate, the form AssignStored and
// GetFlightSearchPaths take.
const double July24 = static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(2021, 7, 24)));

struct TSearch : TScoredCompetition {
  TSearch() {
    contest->AvtoSaveFlight = false;
    // A zero offset keeps the date in the masks equal to the day's own date.
    contest->UtcOffsetSec = 0;
    P = Path(QStringLiteral("P"));
    QDir().mkpath(P);
    // Only P is given as a search path; the other folders in the masks come from the competition
    // file's location.
    contest->SearchPaths = QStringList{P};
  }
  // Recorder ids of each contestant; a day on 2021-07-24.
  TContestDay* Day(std::initializer_list<QStringList> recorders) {
    int i = 0;
    // Contestant i is named "P" plus i and gets the i-th list of recorder ids, so entry i of the
    // day belongs to that contestant.
    for (const QStringList& r : recorders) AddContestant(QStringLiteral("P%1").arg(i++), QString())->Recorders = r;
    TContestDay* day = contest->NewDay();
    // A preliminary day is one the search works on; NamedFilesAndClosedDays shows that unofficial
    // days are skipped.
    day->AssignStored(TContestDay::dsPreliminary, July24, -16384, -16384, -1);
    return day;
  }
  void Put(const QString& relative, int fixes = 30) const {
    TIgcText text;
    // The count sets the file's size; TheLargestMatchIsEvaluated relies on 40 giving a larger file
    // than 20.
    text.Fixes = fixes;
    ASSERT_FALSE(WriteIgcFile(Path(relative), text).isEmpty()) << relative.toStdString();
  }
  // With the default civl, no CIVL-id masks are made, as the last check of
  // OnlyHangAndParaglidersAreLookedForByCivlId shows.
  QStringList Masks(const QStringList& recorders, int64_t civl = -16384) const {
    QStringList masks;
    contest->GetFlightSearchPaths(masks, recorders, civl, July24);
    return masks;
  }

  TScoringScope scope;
  QString P;
};

TEST(FlightSearch, MasksOfEveryRecorderAndFolder) {
  TSearch s;
  const QString p = s.P + QLatin1Char('/'), rf = s.Path(QStringLiteral("Ridgepost Files/")),
                orf = s.Path(QStringLiteral("Original IGC Files from Ridgepost/"));
  const QStringList masks = s.Masks({QStringLiteral("ABC"), QStringLiteral("123")});
  // Two recorders, three folders (P, then the two subfolders beside the competition file) and two
  // masks each make 12. The order is recorder, then folder, then the short IGC name before the
  // dated long name.
  ASSERT_EQ(masks.size(), 12);
  EXPECT_EQ(masks.mid(0, 7), (QStringList{p + QStringLiteral("17OABC*.*"), p + QStringLiteral("2021-07-24-ABC-*.igc"),
                                          rf + QStringLiteral("17OABC*.*"), rf + QStringLiteral("2021-07-24-ABC-*.igc"),
                                          orf + QStringLiteral("17OABC*.*"),
                                          orf + QStringLiteral("2021-07-24-ABC-*.igc"), p + QStringLiteral("17O123*.*")}));
  // Strict names, and IGC files only (their zips too).
  s.contest->StrictName = true;
  s.contest->UseBinFiles = false;
  const QStringList strict = s.Masks({QStringLiteral("ABC")});
  // One recorder now gives four masks per folder: the exact short .igc name, the long name, and
  // the same two as .zip, so three folders again make 12.
  ASSERT_EQ(strict.size(), 12);
  EXPECT_EQ(strict.mid(0, 4), (QStringList{p + QStringLiteral("17OABC.igc"), p + QStringLiteral("2021-07-24-ABC-*.igc"),
                                           p + QStringLiteral("17OABC.zip"), p + QStringLiteral("2021-07-24-ABC-*.zip")}));
  // A Windows-made search path with "\" and no trailing delimiter.
  s.contest->SearchPaths = QStringList{QStringLiteral("C:\\flights")};
  // Backslashes become "/" and a delimiter is added before the mask.
  EXPECT_EQ(s.Masks({QStringLiteral("ABC")}).first(), QStringLiteral("C:/flights/17OABC.igc"));
}

TEST(FlightSearch, OnlyHangAndParaglidersAreLookedForByCivlId) {
  TSearch s;
  s.contest->SearchPaths.clear();
  // The default category ignores the CIVL id: two folders with two masks each.
  EXPECT_EQ(s.Masks({QStringLiteral("ABC")}, 12345).size(), 4);
  s.db.FCategory = 3;
  const QStringList masks = s.Masks({QStringLiteral("ABC")}, 12345);
  // Category 3 adds one CIVL-id mask per remaining folder, for eight. In the second folder the
  // CIVL mask comes just before the long name.
  ASSERT_EQ(masks.size(), 8);
  EXPECT_TRUE(masks[4].endsWith(QStringLiteral("/*.20210724-*.12345.*.igc")));
  EXPECT_TRUE(masks[5].endsWith(QStringLiteral("/2021-07-24-ABC-*.igc")));
  EXPECT_EQ(s.Masks({}, 12345).size(), 2) << "no recorder: the short name only";
  // Without a recorder or a CIVL id there is nothing to look for.
  EXPECT_TRUE(s.Masks({}, -16384).isEmpty());
}

TEST(FlightSearch, HowMasksMatch) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"17OABC*.*", "17oabc1.IGC", true},     // any case
      {"17OABC*.*", "17OABC", true},          // "*.*" also a name without a dot
      {"17OABC*.*", "17OAB.igc", false},
      {"17OABC.igc", "17OABC1.igc", false},
      {"2021-07-24-ABC-*.igc", "2021-07-24-abc-01.IGC", true},
      {"17OA[*]*.*", "17OA*1.igc", true},     // a recorder id "A*" is taken literally
      {"17OA[*]*.*", "17OAB1.igc", false},
      {"17OA[?]*.*", "17OAX.igc", false},
      {"*.20210724-*.12345.*.igc", "Pilot.20210724-101010.12345.3.igc", true},
      {"?1", "a1", true},
      {"?1", "1", false},
  };
  // Matching ignores case, and "*.*" also accepts a name without a dot. Bracketed characters are
  // literal, and "?" takes exactly one character.
  for (const auto& c : cases)
    EXPECT_EQ(MaskMatches(QString::fromLatin1(c.pattern), QString::fromLatin1(c.name)), c.match)
        << c.pattern << " " << c.name;
  // Each wildcard or bracket in a recorder id is wrapped in brackets, so the id matches only
  // itself.
  EXPECT_EQ(LiteralMaskText(QStringLiteral("A*?[")), QStringLiteral("A[*][?][[]"));
}

// The largest file of a mask is evaluated; an entry already evaluated,
// fixed or manual is not tried.
TEST(FlightSearch, TheLargestMatchIsEvaluated) {
  TSearch s;
  TContestDay* day = s.Day({{QStringLiteral("ABC")}, {QStringLiteral("DEF")}, {QStringLiteral("GHI")}});
  s.Put(QStringLiteral("P/17OABC1.igc"), 20);
  s.Put(QStringLiteral("P/17OABC2.IGC"), 40);
  s.Put(QStringLiteral("P/17ODEF1.igc"));
  // Contestant 1's file exists, but the manual entry is skipped; contestant 2 has no file.
  day->FindEntry(s.contest->Contestants().GetContestant(1))->status = TcdEntry::stManual;
  ASSERT_TRUE(s.contest->SearchDayFlights(day));
  const TcdEntry& abc = *day->FindEntry(s.contest->Contestants().GetContestant(0));
  EXPECT_TRUE(abc.status & TcdEntry::stEvaluated);
  EXPECT_EQ(abc.GetFlightFile(), s.P + QStringLiteral("/17OABC2.IGC"));
  EXPECT_TRUE(day->FindEntry(s.contest->Contestants().GetContestant(1))->GetFlightFile().isEmpty());
  // Nothing left to find.
  EXPECT_FALSE(s.contest->SearchDayFlights(day));
}

// At most three flights per call, across all entries.
TEST(FlightSearch, AFourthFileWaitsForTheNextCall) {
  TSearch s;
  TContestDay* day = s.Day({{QStringLiteral("A1")}, {QStringLiteral("A2")}, {QStringLiteral("A3")}, {QStringLiteral("A4")}});
  for (int i = 1; i <= 4; ++i) s.Put(QStringLiteral("P/17OA%1.igc").arg(i));
  // Each call returns true when it evaluated something; three files are taken, and the fourth is
  // left for the next call.
  ASSERT_TRUE(s.contest->SearchDayFlights(day));
  int evaluated = 0;
  for (int i = 0; i < day->Count(); ++i) evaluated += (day->GetEntry(i)->status & TcdEntry::stEvaluated) != 0;
  EXPECT_EQ(evaluated, 3);
  ASSERT_TRUE(s.contest->SearchDayFlights(day));
  evaluated = 0;
  for (int i = 0; i < day->Count(); ++i) evaluated += (day->GetEntry(i)->status & TcdEntry::stEvaluated) != 0;
  EXPECT_EQ(evaluated, 4);
}

// A named flight that was deleted is not looked for again; unofficial and
// final days are not searched.
TEST(FlightSearch, NamedFilesAndClosedDays) {
  TSearch s;
  TContestDay* day = s.Day({{QStringLiteral("ABC")}});
  TcdEntry& entry = *day->GetEntry(0);
  entry.SetFlightFile(s.Path(QStringLiteral("gone.igc")));
  s.Put(QStringLiteral("P/17OABC1.igc"));
  int count = 0;
  // The named file is missing, so neither call tries the masks, although 17OABC1.igc matches them,
  // and the status stays 0.
  EXPECT_FALSE(s.contest->SearchEntryFlight(entry, day, count));
  EXPECT_FALSE(s.contest->SearchDayFlights(day));
  EXPECT_EQ(entry.status, 0);
  entry.SetFlightFile(QString());
  day->AssignStored(TContestDay::dsUnofficial, July24, -16384, -16384, -1);
  // With the name cleared, the unofficial state alone still blocks both calls.
  EXPECT_FALSE(s.contest->SearchDayFlights(day));
  EXPECT_FALSE(s.contest->SearchEntryFlight(entry, day, count));
  day->AssignStored(TContestDay::dsPreliminary, July24, -16384, -16384, -1);
  EXPECT_TRUE(s.contest->SearchDayFlights(day));
  EXPECT_EQ(entry.GetFlightFile(), s.P + QStringLiteral("/17OABC1.igc"));
}

// A publish holds the class: the search skips this call.
TEST(FlightSearch, ALockHeldElsewhereSkipsTheSearch) {
  TSearch s;
  TContestDay* day = s.Day({{QStringLiteral("ABC")}});
  s.Put(QStringLiteral("P/17OABC1.igc"));
  std::promise<void> locked, release;
  std::thread publisher([&] {
    // Holds the class lock until the main thread releases it. The first promise makes the search
    // start only after the lock is taken.
    QMutexLocker hold(&s.contest->Lock);
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  // The search returns false while the lock is held elsewhere, instead of waiting, which would
  // never end before release.
  EXPECT_FALSE(s.contest->SearchDayFlights(day));
  release.set_value();
  publisher.join();
  EXPECT_EQ(day->GetEntry(0)->status, 0);
  EXPECT_TRUE(s.contest->SearchDayFlights(day));
}

// The search runs unattended: a failing day script opens no dialog then,
// and the class shows script errors again afterwards.
TEST(FlightSearch, NoScriptDialogDuringTheSearch) {
  TSearch s;
  TContestDay* day = s.Day({{QStringLiteral("ABC")}});
  // A script that never ends on its own, attached to the day below.
  const int script = s.AddScript({QStringLiteral("begin"), QStringLiteral("  while true do ;"), QStringLiteral("end.")});
  day->AssignStored(TContestDay::dsPreliminary, July24, -16384, -16384, script);
  s.Put(QStringLiteral("P/17OABC1.igc"));
  // The search still evaluates the flight, records no shown error dialog, and turns
  // ShowScriptErrors back on afterwards.
  EXPECT_TRUE(s.contest->SearchDayFlights(day));
  EXPECT_TRUE(s.scope.Errors.Shown.empty());
  EXPECT_TRUE(s.contest->ShowScriptErrors);
}

}  // namespace
