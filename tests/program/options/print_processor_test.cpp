// The print engine over a flight window: page counting and dispatch, print
// jobs checked through their PDF files, route tiles, graph rows, statistics
// pages and degenerate flights.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "../flightviews/flightviews_fixtures.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flightviews/flight_graph_view.h"
#include "flightviews/flight_stat_view.h"
#include "flightviews/flight_win.h"
#include "flightviews/phase_list.h"
#include "print_fixtures.h"

using namespace print_test;

namespace {

// Degrees to radians.
constexpr double kDeg = M_PI / 180;
// Bits of page.PrintSet used by these tests; the degenerate test instead sets every bit up to
// 0x400.
constexpr uint16_t kRoute = 1, kStat = 2, kBaro = 4, kVario = 16, kGroundSpeed = 128;

// Fixture for the flight printout: portrait pages and phase statistics off unless a test turns
// them on.
class PrintProcessorTest : public ::testing::Test {
 protected:
  // Orientation 0 is fixed portrait; the tests set 2 for automatic.
  void SetUp() override {
    page.Orientation = 0;
    settings.PhaseStat = false;
  }
  // The flight is passed as a raw pointer; each test declares its unique_ptr before the window, so
  // the flight is destroyed after the window.
  std::unique_ptr<TFlightWin> Window(TFlight* flight) {
    auto w = std::make_unique<TFlightWin>(nullptr, settings);
    w->resize(900, 700);
    if (flight) w->AddFlight(flight);
    w->UpdateFlights();
    return w;
  }
  // Without a printer the fixture's fake device is used; the device is the one whose Landscape()
  // the tests read back after PreparePage.
  std::unique_ptr<TPrintProcessor> Processor(QWidget* child, IPrinterDevice* printer = nullptr) {
    auto p = std::make_unique<TPrintProcessor>(page, settings, printer ? *printer : device, child);
    p->FontFamily = TestFontFamily();
    return p;
  }
  // The printable size of the current page settings (printer pixels).
  QSize Printable(IPrinterDevice* printer = nullptr) { return Processor(nullptr, printer)->Printable().size(); }
  // A flight over a box of w x h printable pages at 1:n, at latitude 45.
  std::unique_ptr<TFlight> PagesFlight(double pagesWide, double pagesHigh, int n, IPrinterDevice* printer = nullptr,
                                       int dpi = 600) {
    // The printable size is read from a throwaway processor, so it follows the current page
    // settings.
    const QSize size = Printable(printer);
    // Example: at 1:500000 and 600 dpi this is 600 × 6370775.02 / 0.0254 / 500000, about 300,981
    // pixels per radian.
    const double ppr = PixelsPerRadian(n, dpi);
    // The height in pages times printable pixels, divided by pixels per radian, gives the latitude
    // span in radians, then degrees.
    const double dLat = pagesHigh * size.height() / ppr / kDeg;
    // The longitude span is widened by 1 / cos of the box's middle latitude (45 plus half of
    // dLat), since a degree of longitude shrinks with the cosine of the latitude.
    const double dLon = pagesWide * size.width() / ppr / std::cos(45 * kDeg + dLat * kDeg / 2) / kDeg;
    // The box starts at 45° N, 15° E, so the flight's fixes zig-zag over exactly that many pages
    // at 1:n.
    return BoxFlight(45, 15, dLat, dLon);
  }

  TPageSettings page;
  TSettingValues settings;
  TFakePrinter device;
  // scope is declared after prompt, so it is built with a live prompt and destroyed before it.
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

// Whether a picture holds anything but white.
bool Blank(const QImage& image) {
  // Only exact white counts as blank; the scan stops at the first other pixel.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
  return true;
}

QImage Preview(TPrintProcessor& p, int pageNo) {
  // 420 x 594 keeps the 1:√2 side ratio of the A series.
  QImage image(420, 594, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  p.PaintPage(painter, image.rect(), pageNo);
  return image;
}

}  // namespace

// --- Counting and dispatch

TEST_F(PrintProcessorTest, RouteStatisticsAndTwoGraphsCountSevenPages) {
  // Tiles at a fixed scale instead of fitting; the flight is sized for 1:500000 tiles.
  page.RouteFit = false;
  page.PrintSet = kRoute | kStat | kBaro | kVario;
  auto flight = PagesFlight(0.5, 2.4, 500000);  // one column of three tiles
  auto w = Window(flight.get());
  auto p = Processor(w.get());
  // Three route tiles, two statistics pages and one page each for the baro and vario graphs: 3 + 2
  // + 2 = 7.
  ASSERT_EQ(p->PreparePages(), 7);
  EXPECT_EQ(p->RoutePages(), 3);
  EXPECT_EQ(p->LastStatPage(), 5);
  EXPECT_EQ(p->StatPageTitle(4), QStringLiteral("Flight statistics"));
  EXPECT_EQ(p->StatPageTitle(5), QStringLiteral("Flight statistics 2"));
  ASSERT_TRUE(p->SelectGraphForPage(6));
  // In these tests a graph's kind is its PrintSet bit position less two: baro bit 2 gives 0, vario
  // bit 4 gives 2, ground speed bit 7 gives 5.
  EXPECT_EQ(p->GraphKind(), 0);
  ASSERT_TRUE(p->SelectGraphForPage(7));
  EXPECT_EQ(p->GraphKind(), 2);
  // A page past the last graph selects nothing.
  EXPECT_FALSE(p->SelectGraphForPage(8));
  // Statistics pages are portrait, graphs landscape when automatic.
  page.Orientation = 2;
  p->PreparePage(4);
  EXPECT_FALSE(device.Landscape());
  p->PreparePage(6);
  EXPECT_TRUE(device.Landscape());
  // Every page, from route tiles to graphs, paints something.
  for (int n = 1; n <= 7; ++n) EXPECT_FALSE(Blank(Preview(*p, n))) << "page " << n;
}

TEST_F(PrintProcessorTest, AutomaticOrientationPrintsOneJobPerSectionFixedOneJob) {
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  // The chosen file name is the base; with JobFiles each job writes its own file beside it, named
  // base plus " - " plus the job title.
  printer.setOutputFileName(dir.filePath(QStringLiteral("Volantis.pdf")));
  printer.setPageSize(QPageSize(QPageSize::A4));
  TQPrinterDevice pdf(printer);
  page.RouteFit = false;
  page.Footer = true;
  page.PrintSet = kRoute | kStat | kBaro | kVario;
  // The flight is sized with the PDF printer's own resolution, so the tiles match its pixels.
  auto flight = PagesFlight(0.5, 2.4, 500000, &pdf, printer.resolution());
  auto w = Window(flight.get());
  w->setWindowTitle(QStringLiteral("Sample flight"));
  auto p = Processor(w.get(), &pdf);
  p->JobFiles = true;
  QStringList jobs;
  // Records each job's title and page range.
  p->OnJob = [&](const QString& title, int first, int last) { jobs << QStringLiteral("%1 %2-%3").arg(title).arg(first).arg(last); };
  page.Orientation = 2;
  ASSERT_EQ(p->PreparePages(), 7);
  // Pages 2 to 6 split at section boundaries into three jobs: route 2-3, statistics 4-5, graphs
  // 6-6.
  p->PrintPages(printer, 2, 6);
  EXPECT_EQ(jobs, (QStringList{QStringLiteral("Sample flight - route 2-3"), QStringLiteral("Sample flight - statistics 4-5"),
                               QStringLiteral("Sample flight - graphs 6-6")}));
  EXPECT_EQ(printer.outputFileName(), dir.filePath(QStringLiteral("Volantis.pdf"))) << "the chosen file stays";

  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_SKIP() << "pdfinfo is missing";
  const auto info = [&](const QString& name) {
    return Poppler(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("Volantis - %1.pdf").arg(name))});
  };
  const QString route = info(QStringLiteral("Sample flight - route"));
  EXPECT_TRUE(route.contains(QRegularExpression(QStringLiteral("Title:\\s+Sample flight - route\\n")))) << route.toStdString();
  EXPECT_TRUE(route.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
  const QString stats = info(QStringLiteral("Sample flight - statistics"));
  EXPECT_TRUE(stats.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
  // A4 portrait measures 595 x 842 points; the landscape graph page swaps them.
  EXPECT_TRUE(stats.contains(QStringLiteral("595 x 842 pts"))) << "portrait: " << stats.toStdString();
  const QString graphs = info(QStringLiteral("Sample flight - graphs"));
  EXPECT_TRUE(graphs.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
  EXPECT_TRUE(graphs.contains(QStringLiteral("842 x 595 pts"))) << "landscape: " << graphs.toStdString();
  // Each footer shows its own page of the whole printout.
  const QString text = Poppler(QStringLiteral("pdftotext"),
                               {dir.filePath(QStringLiteral("Volantis - Sample flight - statistics.pdf")), QStringLiteral("-")});
  // Footers count against the 7 prepared pages, not the two pages of the job.
  EXPECT_TRUE(text.contains(QStringLiteral("Page 4 of 7")));
  EXPECT_TRUE(text.contains(QStringLiteral("Page 5 of 7")));
  const QString routeText = Poppler(QStringLiteral("pdftotext"),
                                    {dir.filePath(QStringLiteral("Volantis - Sample flight - route.pdf")), QStringLiteral("-")});
  EXPECT_TRUE(routeText.contains(QStringLiteral("Scale 1:500000")));

  // A fixed orientation: one job of five sheets; an existing name is numbered, not replaced.
  page.Orientation = 0;
  jobs.clear();
  p->PrintPages(printer, 2, 6);
  p->PrintPages(printer, 2, 6);
  // With a fixed orientation each call is one job titled by the window's title alone.
  EXPECT_EQ(jobs, (QStringList{QStringLiteral("Sample flight 2-6"), QStringLiteral("Sample flight 2-6")}));
  EXPECT_TRUE(info(QStringLiteral("Sample flight")).contains(QRegularExpression(QStringLiteral("Pages:\\s+5\\n"))));
  // The second run finds the first run's file and writes a name with " (2)" added.
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Volantis - Sample flight (2).pdf"))));
}

// --- Route tiles

TEST_F(PrintProcessorTest, FitPrintsOneCentredPageWithTheFittedScale) {
  auto flight = BoxFlight(46, 14, 0.3, 0.8);
  auto w = Window(flight.get());
  auto p = Processor(w.get());
  // With fitting, the whole flight takes one page.
  ASSERT_EQ(p->CountRoutePages(), 1);
  const int n = p->ComputeRouteScale();
  EXPECT_EQ(page.RouteScale, n) << "the fitted scale is stored";
  p->LocateRouteTile(1);
  const QRect r = p->Printable();
  // North exceeds South, so -Sy makes the height positive; Sy is negative because printer y grows
  // downward.
  const double boxW = p->Sx * (p->East - p->West), boxH = -p->Sy * (p->North - p->South);
  EXPECT_LE(boxW, 0.9 * r.width() + 1);
  EXPECT_LE(boxH, 0.9 * r.height() + 1);
  // The larger of the two ratios is 0.9: the flight fills 90 % of the page in its limiting
  // direction.
  EXPECT_NEAR(std::max(boxW / r.width(), boxH / r.height()), 0.9, 1e-3);
  // The box's centre maps to the centre of the printable area in both axes.
  EXPECT_NEAR(p->Xoff + p->Sx * (p->West + p->East) / 2, r.left() + r.width() / 2.0, 1e-6);
  EXPECT_NEAR(p->Yoff + p->Sy * (p->North + p->South) / 2, r.top() + r.height() / 2.0, 1e-6);
}

TEST_F(PrintProcessorTest, TilesRunDownTheColumnsAndShareTheirOverlap) {
  page.RouteFit = false;
  auto flight = PagesFlight(2.4, 1.4, 500000);
  auto w = Window(flight.get());
  auto p = Processor(w.get());
  // 2.4 pages wide needs three columns and 1.4 high needs two rows: six tiles.
  ASSERT_EQ(p->CountRoutePages(), 6);
  const QRect r = p->Printable();
  std::vector<std::pair<double, double>> at;
  for (int tile = 1; tile <= 6; ++tile) {
    // LocateRouteTile returns the tile it placed.
    EXPECT_EQ(p->LocateRouteTile(tile), tile);
    at.emplace_back(p->Xoff, p->Yoff);
  }
  const double dx = page.SafeRouteStep() * r.width(), dy = page.SafeRouteStep() * r.height();
  for (int tile = 0; tile < 6; ++tile) {
    // Tiles run down a column of two before moving east: tile index 3 sits in column 1, row 1, so
    // its offsets are one step less in x and y.
    EXPECT_NEAR(at[tile].first, at[0].first - dx * (tile / 2), 1e-6) << tile + 1;
    EXPECT_NEAR(at[tile].second, at[0].second - dy * (tile % 2), 1e-6) << tile + 1;
  }
  // The first tile puts the north-west corner 5 % inside the page.
  EXPECT_NEAR(at[0].first + p->Sx * p->West, r.left() + 0.05 * r.width(), 1e-6);

  // A new step must be counted again before tiles are located.
  page.RouteStep = 0.5f;
  p->CountRoutePages();
  p->LocateRouteTile(1);
  const double y1 = p->Yoff;
  p->LocateRouteTile(2);
  EXPECT_NEAR(y1 - p->Yoff, 0.5 * r.height(), 1e-6) << "half-page advances";
}

TEST_F(PrintProcessorTest, AutomaticRouteOrientationFollowsTilesOrScales) {
  page.Orientation = 2;
  struct TCase {
    bool fit;
    double wide, high;  // pages of the portrait sheet at 1:500000
    bool landscape;
  };
  // Cases: tiled flights turn landscape when wider than high; a half-page square stays portrait;
  // fitted flights follow the box's shape.
  for (const TCase& c : {TCase{false, 0.5, 2.4, false}, TCase{false, 2.4, 0.5, true}, TCase{false, 0.5, 0.5, false},
                         TCase{true, 0.3, 1.2, false}, TCase{true, 1.2, 0.3, true}}) {
    page.RouteFit = c.fit;
    auto flight = PagesFlight(c.wide, c.high, 500000);
    auto w = Window(flight.get());
    auto p = Processor(w.get());
    // Sets the device's orientation directly, without preparing pages.
    p->ChooseRouteOrientation();
    EXPECT_EQ(device.Landscape(), c.landscape) << c.fit << " " << c.wide << "x" << c.high;
  }
}

TEST_F(PrintProcessorTest, AVisibleLegendNarrowsTheMapByItsColumn) {
  page.PrintSet = kRoute;
  auto flight = BoxFlight(46, 14, 0.3, 0.8);
  auto w = Window(flight.get());
  auto p = Processor(w.get());
  ASSERT_EQ(p->PreparePages(), 1);
  QImage sheet(1240, 1754, QImage::Format_RGB32);  // A4 at 150 dpi: a quarter of the printer's pixels
  const double scale = 0.25;
  // The page's rectangle starts at the 30-pixel offset and has the printable size at quarter
  // scale.
  const QRect rect(QPoint(30, 30), (QSizeF(p->Printable().size()) * scale).toSize());
  const auto draw = [&] {
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    p->DrawPage(painter, rect, 1, 0, 0, scale, false);
    // MapArea is the map's rectangle left by the last DrawPage.
    return p->MapArea;
  };
  const QRect plain = draw();
  // Without a legend the map reaches the rectangle's right edge.
  EXPECT_EQ(plain.right(), rect.right());
  w->UpdateLegend(true);
  ASSERT_TRUE(w->LegendShown());
  const QRect narrowed = draw();
  QFont font;
  p->ScaleFont(font, 8, scale);
  // The legend column is the width of eight X characters in the 8-point font at this scale.
  const int column = QFontMetrics(font).horizontalAdvance(QStringLiteral("XXXXXXXX"));
  EXPECT_EQ(narrowed.width(), plain.width() - column);
  // The legend's frame: a black line down the right edge of the page's rectangle.
  const int mid = (narrowed.top() + narrowed.bottom()) / 2;
  // The pixel just right of the rectangle's last column is checked, halfway down the map.
  EXPECT_EQ(QColor(sheet.pixel(rect.x() + rect.width(), mid)), QColor(Qt::black));
}

// --- Graph pages

TEST_F(PrintProcessorTest, GraphPagesFollowTheirBitsAndSplitTheTimeIntoRows) {
  page.PrintSet = kBaro | kGroundSpeed;
  page.GraphRows = 3;
  // 1081 fixes 10 s apart span 1080 × 10 = 10800 s, three hours.
  auto flight = BoxFlight(46, 14, 0.3, 0.3, 1081, 10);  // three hours
  auto w = Window(flight.get());
  auto p = Processor(w.get());
  ASSERT_EQ(p->PreparePages(), 2);
  ASSERT_TRUE(p->SelectGraphForPage(1));
  EXPECT_EQ(p->GraphKind(), 0);
  EXPECT_EQ(p->TMin, flight->Fix(0).tsec);
  EXPECT_EQ(p->TMax - p->TMin, 3 * 3600);
  // 300 printer pixels are reserved at the left of every row.
  const int reserve = 300;
  p->ComputeGraphTransform(reserve, 0);
  const QRect r = p->Printable();
  for (int row = 0; row < 3; ++row) {
    // Row i starts at the left reserve with hour i.
    const double nx = p->GxOff - (p->TMax - p->TMin) * row * p->Gx / 3;
    EXPECT_NEAR(nx + p->Gx * (p->TMin + row * 3600), r.left() + reserve, 1e-6);
    // One hour, a third of the span, fills the width less the reserve.
    EXPECT_NEAR(p->Gx * 3600, r.width() - reserve, 1e-6);
  }
  ASSERT_TRUE(p->SelectGraphForPage(2));
  EXPECT_EQ(p->GraphKind(), 5);
  EXPECT_FALSE(p->SelectGraphForPage(3));
  EXPECT_EQ(w->GraphView()->Graph().GraphType, 0) << "the window's graph stays";
  // Page 3 lies past the two graph pages.
  EXPECT_TRUE(Blank(Preview(*p, 3))) << "a page beyond the last draws nothing";
  EXPECT_FALSE(Blank(Preview(*p, 2)));
}

// --- Statistics pages

namespace {
// Marks alternating thermals and glides from take-off to landing: count phases.
void MarkPhases(TFlight& f, int count) {
  const int to = f.TakeOffIndex(), ld = f.LandingIndex();
  // chunk is the fixes per phase; std::min puts the remainder in the last phase, so 91 fixes in 45
  // phases give chunk 2 and fix 90 goes to phase 44, not 45.
  const int chunk = (ld - to + 1) / count;
  for (int i = to; i <= ld; ++i) {
    const int phase = std::min(count - 1, (i - to) / chunk);
    // Even phases are left-turning thermals and odd ones glides, so the flight starts circling.
    f.Fix(i).status = phase % 2 ? TFixStatus({fsOk, fsStraight}) : TFixStatus({fsOk, fsCircling, fsLeft});
  }
}
}  // namespace

TEST_F(PrintProcessorTest, StatisticsPagesFollowTheFourSwitches) {
  page.PrintSet = kStat;
  auto flight = flightviews_test::GliderFlight();
  flightviews_test::SetReachedPoints(*flight, {{36100, "Start"}, {36400, "A"}, {36700, "B"}, {37000, "Finish"}});
  auto w = Window(flight.get());
  auto p = Processor(w.get());
  const auto titles = [&] {
    QStringList out;
    const int n = p->PreparePages();
    for (int i = 1; i <= n; ++i) out << p->StatPageTitle(i);
    return out;
  };
  const QString flt = QStringLiteral("Flight statistics"), leg = QStringLiteral("Leg statistics");
  // By default only flight statistics print, over two pages.
  EXPECT_EQ(titles(), (QStringList{flt, flt + QStringLiteral(" 2")}));
  settings.FltStat = false;
  settings.TskStat = settings.LegStat = true;
  // Start, A, B and Finish make three legs, one leg page each, after the task page.
  EXPECT_EQ(titles(), (QStringList{QStringLiteral("Task statistics"), leg, leg, leg}));
  settings.FltStat = true;
  settings.TskStat = false;
  EXPECT_EQ(titles(), (QStringList{flt, flt + QStringLiteral(" 2"), leg, leg, leg}));
}

TEST_F(PrintProcessorTest, PhasePagesHoldTheRowsThatFit) {
  settings.PhaseStat = true;
  settings.FltStat = false;
  page.PrintSet = kStat;
  auto flight = flightviews_test::GliderFlight();
  MarkPhases(*flight, 45);
  auto w = Window(flight.get());
  w->UpdatePhaseList();
  TPhaseListView* list = w->StatView()->PhaseList();
  ASSERT_EQ(list->Model().rowCount(), 45);
  auto p = Processor(w.get());
  // A bottom margin that leaves room for a header row and 20 rows.
  const int rowH = p->PhaseRowHeight();
  // Room for a header and 20 rows plus half a row; the rest of the height moves into the bottom
  // margin.
  const int spare = p->Printable().height() - (21 * rowH + rowH / 2);
  // Printer pixels at 600 dpi times 2540 / 600 give the margin in hundredths of a millimetre: 600
  // spare pixels add 2540.
  page.Margins[3] += static_cast<int>(std::lround(spare * 2540.0 / 600));
  // Needed so the new margin reaches the metrics before rows per page are read.
  p->UpdateMetrics();
  ASSERT_EQ(p->PhaseRowsPerPage(), 20);
  // 45 rows at 20 a page give 20, 20 and 5: three pages.
  ASSERT_EQ(p->PreparePages(), 3);
  EXPECT_EQ(p->PhaseRowsOfPage(0).size(), 20u);
  // Row numbers are zero-based, so page 2 starts at row 20.
  EXPECT_EQ(p->PhaseRowsOfPage(1).front(), 20);
  EXPECT_EQ(p->PhaseRowsOfPage(2).size(), 5u);
  EXPECT_EQ(p->StatPageTitle(3), QStringLiteral("Phase statistics"));
  EXPECT_FALSE(Blank(Preview(*p, 3)));

  QItemSelectionModel* sel = list->selectionModel();
  for (int row : {4, 9, 30})
    sel->select(list->Model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Selected rows print alone, in row order, on one page.
  ASSERT_EQ(p->PreparePages(), 1);
  EXPECT_EQ(p->PhaseRowsOfPage(0), (std::vector<int>{4, 9, 30}));
}

// --- Degenerate input

TEST_F(PrintProcessorTest, DegenerateFlightsPrintWithoutHangingOrDividingByZero) {
  // Every section bit up to 0x400 is set, so each kind of page meets the degenerate flight.
  page.PrintSet = 0x7FF;
  settings.PhaseStat = true;
  struct TCase {
    const char* name;
    std::function<std::unique_ptr<TFlight>()> flight;
    float step;
    int rows;
    bool fit;
  };
  const TCase cases[] = {
      {"one fix", [] { return BoxFlight(46, 14, 0, 0, 1); }, 0.95f, 2, true},
      {"zero extent, fit", [] { return BoxFlight(46, 14, 0, 0, 30); }, 0.95f, 2, true},
      {"zero extent, 1:500000", [] { return BoxFlight(46, 14, 0, 0, 30); }, 0.95f, 2, false},
      {"step 0, rows 0", [] { return BoxFlight(46, 14, 0.5, 0.5, 30); }, 0.0f, 0, false},
      {"negative step", [] { return BoxFlight(46, 14, 0.5, 0.5, 30); }, -1.0f, -3, false},
  };
  for (const TCase& c : cases) {
    page.RouteStep = c.step;
    page.GraphRows = c.rows;
    page.RouteFit = c.fit;
    auto flight = c.flight();
    auto w = Window(flight.get());
    auto p = Processor(w.get());
    // Bounded page counts show no section loops without end; painting every page must finish too.
    const int n = p->PreparePages();
    EXPECT_GE(n, 1) << c.name;
    EXPECT_LT(n, 60) << c.name;
    for (int i = 1; i <= n; ++i) Preview(*p, i);
    EXPECT_TRUE(std::isfinite(p->Sx) && std::isfinite(p->Sy)) << c.name;
  }
}
