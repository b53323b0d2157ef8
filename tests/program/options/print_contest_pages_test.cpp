// Competition result pages: counting with the task sheet and comment lines,
// the rows of each page, the column widths, cell texts, titles and the
// fixed footer read back from a PDF.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include "competition/cd_entry.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/contestant.h"
#include "competition/pilot.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "competition/rp_db.h"
#include "print_fixtures.h"
#include "seeded_competition.h"
#include "shared_flights.h"
#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

using namespace print_test;

namespace {

// Bit masks of the competition print set: bit 11 is the task sheet and bit 12 the results, the
// 4096 a first load gives.
constexpr uint16_t kTask = 1u << 11, kResults = 1u << 12;

class PrintContestPages : public ::testing::Test {
 protected:
  // Orientation 0 is set for every test, so row counts and widths depend only on the fixed
  // printer.
  void SetUp() override {
    page.Orientation = 0;
    contest.ClassName = QStringLiteral("Club");
  }
  // Contestants "Pilot 1".."Pilot n", each with an entry of the day.
  TContestDay* Day(int entries) {
    // The contest owns each day; the returned pointer stays valid until that day is removed.
    auto made = std::make_unique<TContestDay>(&contest);
    TContestDay* day = made.get();
    contest.AddDay(std::move(made));
    for (int i = 0; i < entries; ++i) {
      auto c = std::make_unique<TContestant>();
      // Names read "Pilot 1".. and competition ids "C1".., so a row or a comment can be traced to
      // its entry as index plus one.
      c->FirstPilot()->GivenName = QStringLiteral("Pilot");
      c->FirstPilot()->LastName = QString::number(i + 1);
      c->Glider->CompId = QStringLiteral("C%1").arg(i + 1);
      TContestant* added = c.get();
      contest.Contestants().Add(std::move(c));
      day->AddEntry(std::make_unique<TcdEntry>(added));
    }
    return day;
  }
  std::unique_ptr<TPrintProcessor> Processor(TContestDay* day, bool pilotsPage = false, IPrinterDevice* printer = nullptr) {
    // Without a printer argument the fixture's fixed printer is used; the PDF tests pass their own
    // device.
    auto p = std::make_unique<TPrintProcessor>(page, settings, printer ? *printer : device, nullptr);
    p->FontFamily = TestFontFamily();
    p->ContestWindow = true;
    p->ContestSource = {&contest, day, pilotsPage, nullptr};
    return p;
  }
  void Draw(TPrintProcessor& p, int pageNo) { DrawSheet(p, pageNo); }

  TPageSettings page;
  TSettingValues settings;
  TContest contest;
  TFixedPrinter device{{1240, 1754, 30, 30, 150, 150}};
};

}  // namespace

TEST_F(PrintContestPages, TaskSheetFirstThenRowsThenCommentsOnTheLastPage) {
  page.ContestPrintSet = kTask | kResults;
  TContestDay* day = Day(0);
  // The rows per page are measured on an empty day first, so the page split below can be
  // predicted.
  const int rows = Processor(day)->ContestRowsPerPage();
  ASSERT_GT(rows, 4);
  // Half a page more than fits: for example, 20 rows per page gives n = 30, with 20 rows on page 2
  // and 10 on page 3.
  const int n = rows + rows / 2;
  day = Day(n);
  // The empty day at index 0 is removed, which leaves the filled day as the contest's only day.
  contest.RemoveDay(0);
  // Entries 1 and n - 1 belong to "Pilot 2" and "Pilot n", so those names lead the comment lines
  // below.
  day->GetEntry(1)->SetComment(QStringLiteral("late start"));
  day->GetEntry(n - 1)->SetComment(QStringLiteral("outlanded"));
  // CommentPrefix 2 starts each comment line with the pilot's name; 1, checked below, starts it
  // with the competition id.
  contest.CommentPrefix = 2;
  auto p = Processor(day);
  EXPECT_EQ(p->Kind(), TPrintout::Contest);
  // Three pages: the task sheet, then two pages of rows, with the comment lines after the last
  // row.
  ASSERT_EQ(p->PreparePages(), 3);
  Draw(*p, 1);
  EXPECT_TRUE(p->ContestRowNames.isEmpty()) << "page 1 is the task sheet alone";
  Draw(*p, 2);
  ASSERT_EQ(p->ContestRowNames.size(), rows);
  EXPECT_EQ(p->ContestRowNames.front(), QStringLiteral("Pilot 1"));
  EXPECT_TRUE(p->ContestComments.isEmpty());
  Draw(*p, 3);
  EXPECT_EQ(p->ContestRowNames.size(), n - rows);
  EXPECT_EQ(p->ContestRowNames.front(), QStringLiteral("Pilot %1").arg(rows + 1));
  EXPECT_EQ(p->ContestComments, (QStringList{QStringLiteral("Pilot 2 - late start"),
                                             QStringLiteral("Pilot %1 - outlanded").arg(n)}));
  // Draw reads the prefix again on each call, so page 3 can be redrawn without preparing the pages
  // anew.
  contest.CommentPrefix = 1;
  Draw(*p, 3);
  EXPECT_EQ(p->ContestComments.front(), QStringLiteral("C2 - late start"));

  // Results alone: the rows and comment lines only; without a day and Results off: none.
  page.ContestPrintSet = kResults;
  EXPECT_EQ(p->PreparePages(), 2);
  page.ContestPrintSet = kTask;
  // Without a day and with only the task sheet chosen, nothing is printed.
  EXPECT_EQ(Processor(nullptr)->PreparePages(), 0);
}

TEST_F(PrintContestPages, NarrowTablesWidenToNinetyPercentWideOnesShrinkToTheWidth) {
  TContestDay* day = Day(3);
  // Two narrow columns leave most of the page empty, so the table is widened.
  page.ContestDaySet = {cnRank, cnCid};
  auto p = Processor(day);
  Draw(*p, 1);
  const QRect area = p->Printable();
  const int natural = p->ContestColumnWidth(cnRank) + p->ContestColumnWidth(cnCid);
  int sum = p->ContestWidths[0] + p->ContestWidths[1];
  // The sum is the natural width divided by 0.9: for example, 450 pixels of columns become 500, so
  // the natural widths fill 90% of the table; the tolerance covers rounding.
  EXPECT_NEAR(sum, natural / 0.9, 2);
  // The widened table is centred: for example, a 1000-pixel area and a 500-pixel table start 250
  // pixels in.
  EXPECT_NEAR(p->ContestTable.left() - area.left(), (area.width() - sum) / 2.0, 1) << "centred";

  // A 60-character name and every column from cnRank to cnCCl make the natural width far wider
  // than the page.
  contest.Contestants().GetContestant(0)->FirstPilot()->LastName = QString(60, QLatin1Char('W'));
  page.ContestDaySet.clear();
  for (uint8_t item = cnRank; item <= cnCCl; ++item) page.ContestDaySet.push_back(item);
  Draw(*p, 1);
  sum = 0;
  for (int w : p->ContestWidths) sum += w;
  // The tolerance allows for rounding each column's width when the table is shrunk.
  EXPECT_NEAR(sum, area.width(), 21) << "shrunk to the printable width";
  // A column id past cnCCl has no width.
  EXPECT_EQ(p->ContestColumnWidth(21), 0);
}

TEST_F(PrintContestPages, CellsOfTimesAcrossMidnightAndMissingValues) {
  TContestDay* day = Day(1);
  TcdEntry& e = *day->GetEntry(0);
  auto p = Processor(day);
  // The start at 23:50:00 is 85800 seconds; the finish at 00:20:00 is 1200 seconds into the next
  // day.
  e.scored_start = 23 * 3600 + 50 * 60;
  e.scored_finish = 20 * 60;
  EXPECT_EQ(p->EntryCellText(e, cnStart), QStringLiteral("23:50:00"));
  // The finish is earlier than the start, so the duration wraps past midnight: 1200 + 86400 -
  // 85800 = 1800 seconds, which is 00:30:00.
  EXPECT_EQ(p->EntryCellText(e, cnDuration), QStringLiteral("00:30:00"));
  // -1 marks a missing time, which blanks the finish and the duration that depends on it.
  e.scored_finish = -1;
  EXPECT_TRUE(p->EntryCellText(e, cnFinish).isEmpty());
  EXPECT_TRUE(p->EntryCellText(e, cnDuration).isEmpty());
  // Before a penalty is set the cell is empty; a set penalty prints with one decimal in the
  // current locale.
  EXPECT_TRUE(p->EntryCellText(e, cnPenalty).isEmpty());
  e.penalty = 2.5;
  EXPECT_EQ(p->EntryCellText(e, cnPenalty), QLocale().toString(2.5, 'f', 1));
  // A total rank of -1 prints as "HC" rather than as a number.
  e.contestant->rank_total = -1;
  EXPECT_EQ(p->EntryCellText(e, cnRankTotal), QStringLiteral("HC"));
  EXPECT_EQ(p->EntryCellText(e, cnName), QStringLiteral("Pilot 1"));
  EXPECT_EQ(TPrintProcessor::ContestHeaderText(cnTakeOff), QStringLiteral(" Take off")) << "the key's mark dropped";
}

TEST_F(PrintContestPages, PilotsPageTitlesFollowTheValidDays) {
  // The only day is cancelled, so no day is valid and the page is a plain list of the four pilots.
  Day(4)->SetStatus(TContestDay::dsCanceled);  // no valid day yet
  auto p = Processor(nullptr, true);
  ASSERT_EQ(p->PreparePages(), 1);
  Draw(*p, 1);
  EXPECT_EQ(p->ContestTitle, QStringLiteral("Pilot list"));
  EXPECT_EQ(p->ContestRowNames.size(), 4);
  // Once valid days are counted, the title turns into the overall results after the last valid
  // day.
  contest.ValidDayCount = 3;
  Draw(*p, 1);
  EXPECT_EQ(p->ContestTitle, QStringLiteral("Overall results after day 3"));
  // This total set has no total column, so the page stays a pilot list whatever the day count.
  page.ContestTotalSet = {cnRankTotal, cnName};
  Draw(*p, 1);
  EXPECT_EQ(p->ContestTitle, QStringLiteral("Pilot list")) << "no total column";
}

TEST_F(PrintContestPages, HeaderOffStillPrintsTheFooterInThePdf) {
  QTemporaryDir dir;
  TPdfPrinter pdf(dir.filePath(QStringLiteral("results.pdf")));
  QPrinter& printer = pdf.Printer;
  // With the header off, the footer band must still be printed on every page.
  page.Header = false;
  page.ContestPrintSet = kTask | kResults;
  TContestDay* day = Day(5);
  auto p = Processor(day, false, &pdf.Device);
  ASSERT_EQ(p->PreparePages(), 2);
  // Both pages go to the PDF, which pdftotext reads back; an empty text means the tool could not
  // run, so the test is skipped instead of failing.
  p->PrintPages(printer, 1, 2);
  const QString text = Poppler(QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("results.pdf")), QStringLiteral("-")});
  if (text.isEmpty()) GTEST_SKIP() << "pdftotext is missing";
  // The fixed footer line, the page count on the last page and the last pilot's name must all
  // appear in the text.
  EXPECT_TRUE(text.contains(QStringLiteral("Powered by Volantis")));
  EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 2")));
  EXPECT_TRUE(text.contains(QStringLiteral("Pilot 5")));
}

// The 2018-05-30 day of the shared data, scored, printed with its task sheet.
TEST(PrintContestSharedDay, TheScoredDayPrintsEveryCompetitorToPdf) {
  // The test skips where the shared data or pdftotext is not present.
  const QDir data(SharedDataRoot() + QStringLiteral("/competition/2018-05-30-open"));
  if (!data.exists()) GTEST_SKIP() << "no shared competition data";
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "pdftotext is missing";
  QTemporaryDir folder;
  TRPDB db;
  db.FFileName = folder.filePath(QStringLiteral("open.qzcx"));
  // The seeding must report 26 before anything is printed.
  ASSERT_EQ(seeded::BuildDay(db, data), 26);
  TContest* contest = db.GetClass(0);
  TContestDay* day = contest->GetDay(0);

  TPageSettings page;
  page.ContestPrintSet = kTask | kResults;
  TSettingValues settings;
  TPdfPrinter pdf(folder.filePath(QStringLiteral("day.pdf")));
  QPrinter& printer = pdf.Printer;
  TPrintProcessor p(page, settings, pdf.Device, nullptr);
  p.FontFamily = TestFontFamily();
  p.ContestWindow = true;
  p.ContestSource = {contest, day, false, nullptr};
  const int count = p.PreparePages();
  ASSERT_GE(count, 2);
  // Every prepared page is printed, from 1 up to the counted last page.
  p.PrintPages(printer, 1, count);
  const QString text = Poppler(QStringLiteral("pdftotext"), {folder.filePath(QStringLiteral("day.pdf")), QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("Task Information")));
  EXPECT_TRUE(text.contains(QStringLiteral("Open class 2018-05-30")));
  EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(count)));
  // Each entry's competition id must appear somewhere in the text, and a missing one is named in
  // the failure.
  for (int i = 0; i < day->Count(); ++i)
    EXPECT_TRUE(text.contains(day->GetEntry(i)->contestant->Glider->CompId)) << day->GetEntry(i)->contestant->Glider->CompId.toStdString();
}

// A full disk: the broken PDF is not left behind as if printed, and the user hears of it.
TEST_F(PrintContestPages, AFullDiskLeavesNoHalfPdfAndSaysSo) {
  QTemporaryDir dir;
  TPdfPrinter pdf(dir.filePath(QStringLiteral("results.pdf")));
  TContestDay* day = Day(5);
  auto p = Processor(day, false, &pdf.Device);
  // Five entries fit on a single results page.
  ASSERT_EQ(p->PreparePages(), 1);
  TScriptedPrompt prompt;
  // While the scope lasts, the scripted prompt collects the messages the print shows to the user.
  TPromptScope scope(&prompt);
  {
    // Until the braces close, the fault scope makes writes under the folder fail as they would on
    // a full disk.
    write_faults::TScope full(write_faults::TFault::DiskFull, dir.path().toStdString());
    p->PrintPages(pdf.Printer, 1, 1);
  }
  // The failed job removes its file, so no broken PDF is left behind.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("results.pdf"))));
  ASSERT_EQ(prompt.Messages.size(), 1u);
  // The one message names the file that could not be written.
  EXPECT_TRUE(prompt.Messages[0].contains(QStringLiteral("results.pdf")));
  EXPECT_TRUE(p->LastJobFailed());
  // With room again a new printer prints the job whole (the used one keeps Qt's failed stream).
  TPdfPrinter fresh(dir.filePath(QStringLiteral("results.pdf")));
  auto q = Processor(day, false, &fresh.Device);
  q->PreparePages();
  q->PrintPages(fresh.Printer, 1, 1);
  EXPECT_FALSE(q->LastJobFailed());
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("results.pdf"))));
  // The successful print adds no message, so the count stays at one.
  EXPECT_EQ(prompt.Messages.size(), 1u);
}
