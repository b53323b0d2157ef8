// The preview frame over the print engine: zoom from the printer's sheet,
// the zoom texts, paging that wraps, the built-in drawing records, and a
// page at 100 % against the same page drawn by the print routine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstring>

#include "competition/cd_entry.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/contestant.h"
#include "competition/pilot.h"
#include "core/setting.h"
#include "print_fixtures.h"
#include "show_exposed.h"

using namespace print_test;

namespace {

// Fixture for a contest printout: one contest day holding an entry for each of three contestants,
// printed through a processor on a fixed 150 dpi device.
class PrintPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    page.Orientation = 0;
    // Only the results section is selected; PagingWrapsBothWays adds the task bit and expects two
    // pages.
    page.ContestPrintSet = 1u << pkResults;
    // The day is made with a pointer to the contest, then moved into it; d stays usable as a raw
    // pointer for AddEntry and ContestSource.
    auto day = std::make_unique<TContestDay>(&contest);
    TContestDay* d = day.get();
    contest.AddDay(std::move(day));
    for (int i = 0; i < 3; ++i) {
      auto c = std::make_unique<TContestant>();
      c->FirstPilot()->LastName = QStringLiteral("Pilot%1").arg(i + 1);
      // added is taken before the move into Contestants(), because c is empty after std::move.
      TContestant* added = c.get();
      contest.Contestants().Add(std::move(c));
      // Each entry gets the raw pointer of a contestant that the contest now owns.
      d->AddEntry(std::make_unique<TcdEntry>(added));
    }
    processor = std::make_unique<TPrintProcessor>(page, settings, device, nullptr);
    processor->FontFamily = TestFontFamily();
    processor->ContestWindow = true;
    processor->ContestSource = {&contest, d, false, nullptr};
  }
  // Resizes before showing, then activates and updates, so the sheet is laid out for the requested
  // window size.
  std::unique_ptr<TPreviewer> Previewer(QSize size) {
    auto p = std::make_unique<TPreviewer>(*processor);
    p->SetSettings(&settings);
    // Called with true here; BuiltInRecordsReplaceTheTableAndKeepTheRest shows that false swaps in
    // built-in drawing records.
    p->SetOptionsFromSettings(true);
    p->resize(size);
    ShowExposed(*p);
    p->SetActive(true);
    p->UpdatePreview();
    return p;
  }

  TPageSettings page;
  TSettingValues settings;
  TContest contest;
  // The sheet is 1240 x 1754 printer pixels at 150 dpi; the zoom tests reuse these numbers as 20 *
  // 1754.0 / 1240 and 1240.0 / 150.
  TFixedPrinter device{{1240, 1754, 30, 30, 150, 150}};
  // Declared last, so the processor is built after page, settings, device and contest, and
  // destroyed before them.
  std::unique_ptr<TPrintProcessor> processor;
};

// Reads four bytes at byte offset at as an int32 in host byte order; memcpy avoids an unaligned
// read, and at + 4 must not pass the record's end.
int32_t IntAt(const TRouteDrawRecord& r, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, r.data() + at, 4);
  return v;
}

}  // namespace

TEST_F(PrintPreview, WholePageIsLimitedByTheWidthOfATallWindowAndTheHeightOfAWideOne) {
  auto tall = Previewer(QSize(400, 1000));
  // A new previewer starts at the Whole Page zoom.
  EXPECT_EQ(tall->GetZoom(), QStringLiteral("Whole Page"));
  // The width limits (a vertical scroll bar may take its share of it).
  EXPECT_GE(tall->PaintBox()->width(), tall->viewport()->width() - 40);
  EXPECT_LE(tall->PaintBox()->width(), tall->viewport()->width());
  // In the tall window the height does not limit: the sheet ends more than 100 pixels above the
  // viewport's bottom.
  EXPECT_LT(tall->PaintBox()->height(), tall->viewport()->height() - 100);
  auto wide = Previewer(QSize(1400, 400));
  // The sheet's width follows the full height, less the border (20 × H / W).
  EXPECT_NEAR(wide->PaintBox()->height(), wide->viewport()->height() - 20 * 1754.0 / 1240, 2);
  // Likewise the wide window's width is not the limit.
  EXPECT_LT(wide->PaintBox()->width(), wide->viewport()->width() - 100);
  // At 100 % one printer inch is one screen inch.
  wide->SetZoom(QStringLiteral("100%"));
  wide->UpdatePreview();
  // Example: 1240 / 150 = 8.27 inches, so at 96 logical dpi the box is about 794 pixels wide.
  EXPECT_NEAR(wide->PaintBox()->width(), 1240.0 / 150 * wide->logicalDpiX(), 1);
}

// Cases: "abc%" and "0%" fall back to 100%, "75 %" is shown as "75%", and "300" without a sign
// leaves the previous 75% in place.
TEST_F(PrintPreview, ZoomTextsNeedAPercentSignAndLettersBeforeItGiveAHundred) {
  auto p = Previewer(QSize(800, 600));
  struct TCase {
    const char* typed;
    const char* shown;
    double percent;
  } cases[] = {{"250%", "250%", 250}, {"abc%", "100%", 100}, {"75 %", "75%", 75}, {"300", "75%", 75},
               {"0%", "100%", 100},   {"Page Width", "Page Width", -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed);
    p->SetZoom(QLatin1String(c.typed));
    p->UpdatePreview();
    EXPECT_EQ(p->GetZoom(), QLatin1String(c.shown));
    // Page Width has no fixed percent, marked by -1, so only its text is checked.
    if (c.percent > 0) EXPECT_DOUBLE_EQ(p->ZoomPercent(), c.percent);
  }
  // The loop ends on Page Width, so the box spans the viewport less the 20-pixel border.
  EXPECT_NEAR(p->PaintBox()->width(), p->viewport()->width() - 20, 2) << "the page's width";
  p->SetZoom(QStringLiteral("100%"));
  // ZoomedIn goes by the chosen percent alone; no UpdatePreview runs between these two checks.
  EXPECT_TRUE(p->ZoomedIn());
  p->SetZoom(QStringLiteral("50%"));
  EXPECT_FALSE(p->ZoomedIn());
}

TEST_F(PrintPreview, PagingWrapsBothWays) {
  page.ContestPrintSet = (1u << pkResults) | (1u << pkTask);
  auto p = Previewer(QSize(600, 600));
  // Results and task make two pages, so paging wraps modulo 2.
  ASSERT_EQ(p->PageCount(), 2);
  p->SetPage(3);
  // One past the end wraps to the first page, and 0 wraps to the last; -4 also lands on page 2.
  EXPECT_EQ(p->Page(), 1);
  p->SetPage(0);
  EXPECT_EQ(p->Page(), 2);
  p->SetPage(-4);
  EXPECT_EQ(p->Page(), 2);
}

TEST_F(PrintPreview, BuiltInRecordsReplaceTheTableAndKeepTheRest) {
  // Every byte of the user's route record is 7, so any byte the built-in record keeps from the
  // user reads as 7.
  settings.DrawRouteV3.fill(7);
  settings.DrawGraph = {11, 12, 13, 14, 15, 16, 17, 18};
  auto p = Previewer(QSize(600, 600));
  // With settings in use, the route record is the user's own.
  EXPECT_EQ(p->Records().Route, settings.DrawRouteV3);
  p->SetOptionsFromSettings(false);
  const TRouteDrawRecord& r = p->Records().Route;
  EXPECT_FALSE(p->Records().UseSettings);
  // The built-in record starts with four zero bytes; bytes 4 and 60 keep the user's value while
  // the ints at 8 to 52 are replaced.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r[i], 0);
  EXPECT_EQ(r[4], 7) << "the user's own";
  EXPECT_EQ(IntAt(r, 8), 8421504);
  EXPECT_EQ(IntAt(r, 12), 0x07070707);
  EXPECT_EQ(IntAt(r, 20), 12632256);
  EXPECT_EQ(IntAt(r, 32), 0);
  EXPECT_EQ(IntAt(r, 36), 20);
  for (size_t at : {40, 44, 48, 52}) EXPECT_EQ(IntAt(r, at), 1);
  EXPECT_EQ(r[60], 7);
  // The graph record keeps the user's first three values and takes built-in values for the last
  // five.
  EXPECT_EQ(p->Records().Graph, (std::array<int32_t, 8>{11, 12, 13, 0, 0, 1, 1, 1}));
}

TEST_F(PrintPreview, APageAtAHundredPercentIsThePrintRoutinesPicture) {
  auto p = Previewer(QSize(900, 700));
  p->SetZoom(QStringLiteral("100%"));
  p->UpdatePreview();
  const QSize box = p->PaintBox()->size();
  // grab() renders the paint box with its shadow; converting to RGB32 lets its pixels be compared
  // one by one with printed.
  const QImage shown = p->PaintBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), box);
  QImage printed(box, QImage::Format_RGB32);
  printed.fill(Qt::white);
  {
    QPainter painter(&printed);
    painter.setRenderHint(QPainter::Antialiasing);
    // The width decides the scale, as the preview's sheet does.
    processor->PaintPage(painter, QRect(0, 0, box.width() - 2, box.height()), 1);
  }
  int differing = 0, inked = 0;
  // The last four rows and columns are left out of the count, keeping the shadow edges out of both
  // tallies.
  for (int y = 0; y < box.height() - 4; ++y)
    for (int x = 0; x < box.width() - 4; ++x) {
      differing += shown.pixel(x, y) != printed.pixel(x, y);
      // Counts dark pixels of the printed picture only, to prove the page draws something.
      inked += qGray(printed.pixel(x, y)) < 128;
    }
  EXPECT_GT(inked, 200) << "the page holds a table";
  // Fewer differing pixels than one row's width: at most a single seam of rounding.
  EXPECT_LT(differing, box.width()) << "at most a seam of rounding";
  // The sheet's shadow at the right and bottom edges.
  EXPECT_EQ(shown.pixelColor(box.width() - 1, box.height() / 2), QColor(Qt::black));
  EXPECT_EQ(shown.pixelColor(box.width() / 2, box.height() - 1), QColor(Qt::black));
}
