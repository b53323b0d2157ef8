// The page settings: defaults, the stored group "PageSet", the column
// strings, and the rules of the setters and the printable rectangle.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include "core/setting.h"
#include "options/page_settings.h"
#include "options/print_processor.h"
#include "print_fixtures.h"

using namespace print_test;

namespace {

// Each test gets its own temporary folder with an INI store inside it, so no value leaks between
// tests or from the user's own settings.
class PageSettingsTest : public ::testing::Test {
 protected:
  QSettings& Store() { return *FStore; }
  // A fresh store over the same file: what the next start reads.
  void Restart() {
    // The old store is destroyed first, which writes its pending values to the file, so the new
    // store reads back what was saved.
    FStore.reset();
    FStore = std::make_unique<QSettings>(FDir.filePath(QStringLiteral("v.ini")), QSettings::IniFormat);
  }
  QTemporaryDir FDir;
  // FDir is declared before FStore, so the folder exists when the store's file path is taken from
  // it.
  std::unique_ptr<QSettings> FStore =
      std::make_unique<QSettings>(FDir.filePath(QStringLiteral("v.ini")), QSettings::IniFormat);
};

}  // namespace

TEST_F(PageSettingsTest, AFirstStartGivesTheDefaults) {
  TPageSettings page;
  page.Load(Store());
  EXPECT_EQ(page.Orientation, 2);
  EXPECT_TRUE(page.Header);
  EXPECT_FALSE(page.Footer);
  EXPECT_EQ(page.Margins, (std::array<int32_t, 4>{1000, 1000, 1000, 1000}));
  EXPECT_FLOAT_EQ(page.RouteStep, 0.95f);
  EXPECT_TRUE(page.RouteFit);
  EXPECT_FALSE(page.RouteSel);
  EXPECT_EQ(page.RouteScale, 500000);
  EXPECT_EQ(page.GraphRows, 2);
  EXPECT_FALSE(page.GraphSel);
  EXPECT_EQ(page.PrintSet, 7);
  EXPECT_EQ(page.ContestPrintSet, 4096);
  EXPECT_EQ(page.WpListSet, 49);
  EXPECT_EQ(page.TaskOpt, 239);
  EXPECT_TRUE(page.TaskNote.isEmpty());
  // The '0' leading the day string is cnRank, as the encoding "0EK" of {cnRank, cnTotal, cnCCl}
  // further down shows.
  EXPECT_EQ(EncodeColumns(page.ContestDaySet), QStringLiteral("021FG789BACD"));
  EXPECT_EQ(EncodeColumns(page.ContestTotalSet), QStringLiteral("H21FGE"));
}

TEST_F(PageSettingsTest, EverythingButTheCompetitionSetSurvivesARestart) {
  TPageSettings page;
  page.Orientation = 1;
  page.Footer = true;
  page.Margins = {1200, 1300, 1400, 1500};
  page.RouteStep = 0.7f;
  page.RouteScale = 250000;
  page.GraphRows = 3;
  page.PrintSet = 0x85;
  // The task bit alone is saved, so a value that came through the restart would differ from the
  // results-only 4096 the load must give.
  page.ContestPrintSet = 1u << pkTask;
  page.TaskNote = {QStringLiteral("one"), QStringLiteral("two")};
  page.FooterRight = QStringLiteral("right");
  page.Save(Store());
  Restart();
  TPageSettings read;
  read.Load(Store());
  EXPECT_EQ(read.Orientation, 1);
  EXPECT_TRUE(read.Footer);
  EXPECT_EQ(read.Margins, page.Margins);
  EXPECT_FLOAT_EQ(read.RouteStep, 0.7f);
  EXPECT_EQ(read.RouteScale, 250000);
  EXPECT_EQ(read.GraphRows, 3);
  EXPECT_EQ(read.PrintSet, 0x85);
  EXPECT_EQ(read.ContestPrintSet, 4096) << "every start begins with Results";
  EXPECT_EQ(read.TaskNote, page.TaskNote);
  EXPECT_EQ(read.FooterRight, QStringLiteral("right"));
  // Binary values are little-endian bytes.
  const QByteArray margins = Store().value(QStringLiteral("PageSet/Margins")).toByteArray();
  // Four 32-bit margins take 16 bytes; the second one, at offset 4, is the top margin, 1300.
  ASSERT_EQ(margins.size(), 16);
  EXPECT_EQ(qFromLittleEndian<int32_t>(margins.constData() + 4), 1300);
  // PrintSet is stored as two bytes, low byte first: 0x85 and then zero.
  EXPECT_EQ(Store().value(QStringLiteral("PageSet/PrintSet")).toByteArray(), QByteArray("\x85\x00", 2));
}

TEST_F(PageSettingsTest, ColumnStringsAndMistypedValues) {
  // These are the default strings, so decoding them must give the same lists that
  // DefaultDayColumns and DefaultTotalColumns return.
  Store().setValue(QStringLiteral("PageSet/ContestDaySet"), QStringLiteral("021FG789BACD"));
  Store().setValue(QStringLiteral("PageSet/ContestTotalSet1"), QStringLiteral("H21FGE"));
  // Each bad value below is ignored on load, and its field keeps its default: margin 1000, 2 graph
  // rows, print set 7.
  Store().setValue(QStringLiteral("PageSet/Margins"), QByteArray(3, '\1'));    // wrong length
  Store().setValue(QStringLiteral("PageSet/GraphRows"), QStringLiteral("x"));  // not a number
  Store().setValue(QStringLiteral("PageSet/PrintSet"), 5);                     // not binary
  TPageSettings page;
  page.Load(Store());
  EXPECT_EQ(page.ContestDaySet, TPageSettings::DefaultDayColumns());
  EXPECT_EQ(page.ContestTotalSet, TPageSettings::DefaultTotalColumns());
  EXPECT_EQ(page.Margins[0], 1000);
  EXPECT_EQ(page.GraphRows, 2);
  EXPECT_EQ(page.PrintSet, 7);

  // An empty string keeps the defaults; a lower-case letter is a column without content.
  Store().setValue(QStringLiteral("PageSet/ContestDaySet"), QString());
  Store().setValue(QStringLiteral("PageSet/ContestTotalSet1"), QStringLiteral("0a"));
  TPageSettings other;
  other.Load(Store());
  EXPECT_EQ(other.ContestDaySet, TPageSettings::DefaultDayColumns());
  // "0a" decodes to cnRank followed by cnNone, the lower-case letter still holding a place in the
  // list.
  EXPECT_EQ(other.ContestTotalSet, (TCnPrintSet{cnRank, cnNone}));
  EXPECT_EQ(EncodeColumns({cnRank, cnTotal, cnCCl}), QStringLiteral("0EK"));
}

TEST_F(PageSettingsTest, SettersFollowTheirRules) {
  TPageSettings page;
  TSettingValues settings;
  TFakePrinter device;  // A4 at 600 dpi, 5 mm unprintable
  // The processor changes the page settings it was given, so each setter's result is read straight
  // from page.
  TPrintProcessor p(page, settings, device, nullptr);

  for (int rows : {1, 2, 3, 4}) {
    p.SetGraphRows(rows);
    EXPECT_EQ(page.GraphRows, rows);
  }
  p.SetGraphRows(5);
  EXPECT_EQ(page.GraphRows, 4) << "5 rows are refused";

  // 5 mm is 500 hundredths: the top must lie inside the printable area, the left may touch it.
  EXPECT_FALSE(p.SetTopMargin(500));
  // The refused top margin leaves the default 1000 in place.
  EXPECT_EQ(page.Margins[1], 1000);
  EXPECT_TRUE(p.SetLeftMargin(500));
  EXPECT_EQ(page.Margins[0], 500);
  // On the 210 mm width of A4, a 200 mm left margin plus the 10 mm right margin leaves nothing
  // between them, below the 40 mm the setter asks for.
  EXPECT_FALSE(p.SetLeftMargin(20000)) << "less than 40 mm left between the margins";

  // An empty set is replaced rather than refused, so something is always printed; ContestWindow
  // decides which of the two sets is changed.
  p.SetPrintSet(0);
  EXPECT_EQ(page.PrintSet, 1) << "an empty flight set prints the route";
  p.ContestWindow = true;
  p.SetPrintSet(0);
  EXPECT_EQ(page.ContestPrintSet, 4096) << "an empty competition set prints the results";
  // Once ContestWindow is true, GetPrintSet returns the competition set.
  EXPECT_EQ(p.GetPrintSet(), 4096);
}

TEST_F(PageSettingsTest, HeaderAndFooterTakeTheirBandsFromThePrintableRectangle) {
  TPageSettings page;
  TSettingValues settings;
  TFakePrinter device;
  page.Header = page.Footer = false;
  TPrintProcessor p(page, settings, device, nullptr);
  const QRect plain = p.Printable();
  // 10 mm margins at 600 dpi, 5 mm of them unprintable.
  EXPECT_EQ(plain.left(), 236 - 118);
  EXPECT_EQ(plain.top(), 236 - 118);
  page.Header = page.Footer = true;
  // UpdateMetrics works the bands out again after the flags change; without it Printable would
  // still give the plain rectangle.
  p.UpdateMetrics();
  EXPECT_GT(p.HeaderBand(), 0);
  EXPECT_GT(p.FooterBand(), 0);
  // The bands only shorten the rectangle at top and bottom, so its width stays the same.
  EXPECT_EQ(p.Printable().top(), plain.top() + p.HeaderBand());
  EXPECT_EQ(p.Printable().bottom(), plain.bottom() - p.FooterBand());
  EXPECT_EQ(p.Printable().width(), plain.width());
}
