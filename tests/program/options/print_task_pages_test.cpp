// Task sheets and waypoint list pages of the waypoints-and-tasks window:
// page counts, where the sheet's parts go, the task list's paging, the
// waypoint blocks and their cells, and a printed PDF read back.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "../mapviews/wp_task_win_fixture.h"
#include "mapviews/list_frames.h"
#include "planning/wx_task_plan.h"
#include "options/print_drawing.h"
#include "print_fixtures.h"
#include "shared_flights.h"

using namespace print_test;
using namespace wptask_test;
using print_drawing::Bgr;
using print_drawing::Lightened;

namespace {

// Bits of page.TaskOpt; the value 239 used below holds the map and notes bits (64 + 128) but not
// the timetable or QR bits.
constexpr uint16_t kMapBit = 1u << 6, kNotesBit = 1u << 7, kTimetableBit = 1u << 9, kQrBit = 1u << 10;

const std::vector<TWpDef> kPoints = {{"ALPHA", 46.00, 14.00, 2}, {"BRAVO", 46.30, 14.40, 1},
                                     {"CHARLIE", 45.80, 14.50, 5}, {"DELTA", 46.20, 13.70, 1},
                                     {"ECHO", 46.05, 14.10, 4}};

// Fixture for the waypoints-and-tasks window's printouts, on a portrait 150 dpi device.
class PrintTaskPages : public WpTaskWinFixture {
 protected:
  void SetUp() override {
    WpTaskWinFixture::SetUp();
    page.Orientation = 0;
  }
  std::unique_ptr<TPrintProcessor> Processor(QWidget* child) {
    auto p = std::make_unique<TPrintProcessor>(page, settings, device, child);
    p->FontFamily = TestFontFamily();
    return p;
  }
  // Finds the named list frame of the window and selects in its list view only the listed row
  // numbers.
  void Select(TWpTaskWin* w, const char* list, std::vector<int> rows) {
    auto* frame = w->findChild<QWidget*>(QLatin1String(list));
    auto* lv = frame->findChild<TVirtualListView*>();
    lv->SelectRows([&](int r) { return std::find(rows.begin(), rows.end(), r) != rows.end(); });
  }
  // DrawSheet prepares the pages and translates by the printable offset, so layout rectangles are
  // in printable coordinates and picture pixels sit 30 further on.
  QImage Draw(TPrintProcessor& p, int pageNo) { return DrawSheet(p, pageNo); }

  TPageSettings page;
  // A4 at 150 dpi, 5 mm unprintable.
  TFixedPrinter device{{1240, 1754, 30, 30, 150, 150}};
};

// Samples every second pixel in both directions; grey below 128 counts as ink.
bool HasInk(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2)
      if (qGray(image.pixel(x, y)) < 128) return true;
  return false;
}

}  // namespace

// --- Task sheets

TEST_F(PrintTaskPages, OneTaskPrintsItsSheetAndAnEmptyTimetableWithoutAPlan) {
  TWpTaskWin* w = Open(kPoints, {{0, 1, 2, 0}, {0, 3, 0}}, 2);
  Select(w, "FrmRteList", {0});
  auto p = Processor(w);
  // One selected task makes the window's printout task sheets.
  EXPECT_EQ(p->Kind(), TPrintout::TaskSheets);
  page.TaskOpt = 239;
  EXPECT_EQ(p->PreparePages(), 1);
  page.TaskOpt |= kTimetableBit;
  // The timetable bit adds a second page for the same task.
  EXPECT_EQ(p->PreparePages(), 2);
  Draw(*p, 1);
  EXPECT_FALSE(p->TaskLayout.Table.isEmpty());
  Draw(*p, 2);
  EXPECT_TRUE(p->TaskLayout.Table.isEmpty()) << "no weather plan, nothing drawn";
  page.Header = false;
  // With the header off, the empty timetable page leaves no ink on the whole sheet.
  EXPECT_FALSE(HasInk(Draw(*p, 2), QRect(0, 0, 1240, 1754)));
}

// A weather plan of two points from 11:00.
class TTwoPointPlan final : public IWxTaskPlan {
 public:
  // Holds no state, so a fresh plan is an equal clone.
  std::unique_ptr<IWxTaskPlan> Clone() const override { return std::make_unique<TTwoPointPlan>(); }
  double GetStart() const override { return 11; }
  int GetPlanPointCount() const override { return 2; }
  TWxPlanPoint GetPlanPoint(int index) const override {
    TWxPlanPoint p;
    // Point 0 is at 11:00 with nothing made, point 1 at 12:00 with 50000 made.
    p.Hour = 11 + index;
    p.DistanceMade = index * 50000;
    return p;
  }
};

TEST_F(PrintTaskPages, TheTimetablePageShowsTheWeatherPlanBesideItsMap) {
  TWpTaskWin* w = Open(kPoints, {{0, 1, 2, 0}}, 2);
  Select(w, "FrmRteList", {0});
  w->Task().Plan = std::make_unique<TTwoPointPlan>();
  page.TaskOpt = 239 | kTimetableBit;
  auto p = Processor(w);
  p->WeatherLocalNow = 45000;  // a fixed day
  ASSERT_EQ(p->PreparePages(), 2);
  Draw(*p, 2);
  EXPECT_GT(p->TaskLayout.Table.height(), 0);
  // The map begins right below the timetable and runs to the printable bottom.
  EXPECT_EQ(p->TaskLayout.Map.top(), p->TaskLayout.Table.bottom() + 1);
  EXPECT_EQ(p->TaskLayout.Map.bottom(), p->Printable().bottom());
  EXPECT_TRUE(p->TaskLayout.Qr.isNull()) << "the timetable has no QR code";
}

TEST_F(PrintTaskPages, PortraitStacksTableMapNotesLandscapeSplitsAtTheMiddle) {
  TWpTaskWin* w = Open(kPoints, {{0, 1, 2, 0}}, 2);
  Select(w, "FrmRteList", {0});
  page.TaskOpt = 239 | kQrBit;
  page.TaskNote = QStringList{QStringLiteral("Start opens 12:00"), QStringLiteral("Frequency 123.500")};
  auto p = Processor(w);
  const QImage portrait = Draw(*p, 1);
  const QRect area = p->Printable();
  const TTaskSheetLayout& l = p->TaskLayout;
  EXPECT_EQ(l.Table.top(), area.top());
  EXPECT_GT(l.Table.height(), 0);
  EXPECT_EQ(l.Map.top(), l.Table.bottom() + 1) << "map right below the table";
  ASSERT_FALSE(l.Notes.isEmpty());
  EXPECT_EQ(l.Notes.bottom() + 1, area.bottom() + 1) << "notes end at the area's bottom, on their rule";
  EXPECT_LT(l.Map.bottom(), l.Notes.top()) << "the map stops above the notes";
  // The QR side is three fourteenths of the map's height, divided first: a 1000-pixel map gives 71
  // × 3 = 213.
  const int side = l.Map.height() / 14 * 3;
  EXPECT_EQ(l.Qr, QRect(l.Map.right() + 1 - side, l.Map.top(), side, side));
  // Layout rectangles are in printable coordinates; the picture adds the 30-pixel offset.
  EXPECT_TRUE(HasInk(portrait, l.Qr.translated(30, 30)));

  page.Orientation = 1;
  Draw(*p, 1);
  const QRect wide = p->Printable();
  const int left = wide.left(), right = wide.left() + wide.width();
  // Landscape leaves a gap of 2/256 of the width around the middle: for left 0 and right 1694 the
  // table ends before 840 and the map starts at 853.
  EXPECT_EQ(p->TaskLayout.Table.right() + 1, (left * 129 + right * 127) / 256);
  EXPECT_EQ(p->TaskLayout.Notes.right() + 1, (left * 129 + right * 127) / 256);
  EXPECT_EQ(p->TaskLayout.Map.left(), (left * 127 + right * 129) / 256);
  EXPECT_EQ(p->TaskLayout.Map.top(), wide.top()) << "the map takes the right part from the top";

  // Without the map the table uses the whole width.
  page.TaskOpt &= ~kMapBit;
  Draw(*p, 1);
  // Without the map bit the layout has no map rectangle.
  EXPECT_TRUE(p->TaskLayout.Map.isEmpty());
  page.TaskOpt &= ~kNotesBit;
  Draw(*p, 1);
  EXPECT_TRUE(p->TaskLayout.Notes.isEmpty());
}

TEST_F(PrintTaskPages, AOnePointTaskStillGetsAMap) {
  TWpTaskWin* w = Open(kPoints, {{0, 1, 0}}, 2);
  Select(w, "FrmRteList", {0});
  while (w->Task().Count() > 1) w->Task().DeletePoint(w->Task().Count() - 1);
  auto p = Processor(w);
  const QImage image = Draw(*p, 1);
  ASSERT_FALSE(p->TaskLayout.Map.isEmpty());
  EXPECT_TRUE(HasInk(image, QRect(p->TaskLayout.Map.left() + 30, p->TaskLayout.Map.top() + 30, 4, 4)))
      << "the map's frame";
  const QRect oneMap = p->TaskLayout.Map;
  int inked = 0;
  // Samples every fourth pixel inside the frame, 40 pixels from the top-left and 10 from the other
  // edges; grey below 250 counts, so light drawing is found too.
  for (int y = oneMap.top() + 40; y < oneMap.bottom() - 10; y += 4)
    for (int x = oneMap.left() + 40; x < oneMap.right() - 10; x += 4) inked += qGray(image.pixel(x, y)) < 250;
  EXPECT_GT(inked, 0) << "something drawn inside the map";

  // No points at all: an empty frame, nothing inside it.
  w->Task().DeletePoint(0);
  const QImage none = Draw(*p, 1);
  const QRect map = p->TaskLayout.Map;
  ASSERT_FALSE(map.isEmpty());
  // A band 40 pixels wide inside the frame is left out, so the frame itself is not counted.
  EXPECT_FALSE(HasInk(none, QRect(map.left() + 40, map.top() + 40, map.width() - 80, map.height() - 80)));
}

TEST_F(PrintTaskPages, ThreeTasksOfFortyPercentTakeTwoListPagesEachWithItsRule) {
  TWpTaskWin* w = Open(kPoints, {{0, 1, 2, 0}, {0, 3, 4, 0}, {0, 2, 4, 0}}, 2);
  page.Header = page.Footer = false;
  page.Margins = {0, 0, 0, 0};
  auto probe = Processor(w);
  // The bold 10-point printer font is the one the height estimate is given.
  QFont font = probe->PrinterFont(10);
  font.setBold(true);
  const double e = probe->EstimateTaskHeight(*ContainerTask(*w, 0), 1, font);
  // A sheet whose printable height holds each task at 40 %.
  device = TFixedPrinter({1240, static_cast<int>(std::ceil(e / 0.4)), 0, 0, 150, 150});
  Select(w, "FrmRteList", {0, 1, 2});
  auto p = Processor(w);
  ASSERT_EQ(p->PreparePages(), 2);
  Draw(*p, 1);
  // One rule per task on the page.
  EXPECT_EQ(p->TaskLayout.Rules.size(), 2u);
  Draw(*p, 2);
  EXPECT_EQ(p->TaskLayout.Rules.size(), 1u);
  // Two selected tasks of a fresh sheet fit one page.
  Select(w, "FrmRteList", {0, 2});
  // The same processor reads the new selection when pages are prepared again.
  EXPECT_EQ(p->PreparePages(), 1);

  // Tasks taller than the page: one a page, the first on page 1.
  device = TFixedPrinter({1240, static_cast<int>(e / 2), 0, 0, 150, 150});
  auto tall = Processor(w);
  // At half the estimate each task exceeds a page, so the two selected tasks take one page each.
  ASSERT_EQ(tall->PreparePages(), 2);
  Draw(*tall, 1);
  EXPECT_EQ(tall->TaskLayout.Rules.size(), 1u);
  Draw(*tall, 2);
  EXPECT_EQ(tall->TaskLayout.Rules.size(), 1u);
}

TEST_F(PrintTaskPages, ATaskSheetPrintsToPdfWithTheTaskNameInTheHeader) {
  TWpTaskWin* w = Open(kPoints, {{0, 1, 2, 0}}, 2);
  Select(w, "FrmRteList", {0});
  w->Task().Name = QStringLiteral("Valley run");
  QTemporaryDir dir;
  TPdfPrinter pdf(dir.filePath(QStringLiteral("sheet.pdf")));
  QPrinter& printer = pdf.Printer;
  // Built on the PDF device, so pages go into sheet.pdf.
  auto p = std::make_unique<TPrintProcessor>(page, settings, pdf.Device, w);
  p->FontFamily = TestFontFamily();
  QStringList jobs;
  p->OnJob = [&](const QString& title, int first, int last) { jobs << QStringLiteral("%1 %2-%3").arg(title).arg(first).arg(last); };
  ASSERT_EQ(p->PreparePages(), 1);
  p->PrintPages(printer, 1, 1);
  // The job title is the task printout's own, not the window's.
  EXPECT_EQ(jobs, QStringList{QStringLiteral("Task description 1-1")});
  const QString text = Poppler(QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("sheet.pdf")), QStringLiteral("-")});
  // Empty output means pdftotext is missing or failed.
  if (text.isEmpty()) GTEST_SKIP() << "pdftotext is missing";
  EXPECT_TRUE(text.contains(QStringLiteral("Task Information")));
  EXPECT_TRUE(text.contains(QStringLiteral("Valley run"))) << "an empty header text shows the task's name";
  EXPECT_TRUE(text.contains(QStringLiteral("BRAVO")));
}

// --- Waypoint list

TEST_F(PrintTaskPages, WaypointCellsFollowTheirColumns) {
  TWp wp;
  wp.Name = QStringLiteral("ALPHA");
  wp.Code = QStringLiteral("ALP");
  wp.Style = 2;
  wp.RwLen = 800;
  struct TCase {
    uint8_t style;
    double headingDeg;
    const char* prefix;
  } cases[] = {{2, 87, "09/27"}, {5, 180, "18/36"}, {4, 355, "18/36"}, {3, 4, "18/36"}, {2, 274, "09/27"}, {1, 87, ""}};
  for (const TCase& c : cases) {
    wp.Style = c.style;
    wp.RwDir = c.headingDeg * M_PI / 180;
    // Column 8 is the runway cell: the pair, two blanks, then the length.
    const QString cell = TPrintProcessor::WpCellText(wp, 8);
    SCOPED_TRACE(c.headingDeg);
    if (*c.prefix == 0) EXPECT_TRUE(cell.isEmpty());
    else EXPECT_TRUE(cell.startsWith(QLatin1String(c.prefix) + QStringLiteral("  800"))) << cell.toStdString();
  }
  EXPECT_EQ(TPrintProcessor::WpCellText(wp, 0), QStringLiteral("ALPHA")) << "the name has no leading blank";
  EXPECT_EQ(TPrintProcessor::WpCellText(wp, 1), QStringLiteral(" ALP"));
}

TEST_F(PrintTaskPages, NarrowColumnsPrintBlocksSideBySideAndAllColumnsFillTheWidth) {
  std::vector<TWpDef> many;
  static std::vector<std::string> names;
  names.clear();
  for (int i = 0; i < 300; ++i) names.push_back("WP" + std::to_string(1000 + i));
  // names is filled completely before any c_str() is taken, so no later push_back moves the
  // strings those pointers refer to; static keeps them alive past the test body.
  for (int i = 0; i < 300; ++i) many.push_back({names[size_t(i)].c_str(), 46 + i * 0.001, 14 + i * 0.001, 1});
  TWpTaskWin* w = Open(many, {}, 2, 1);
  ASSERT_TRUE(IsWpTaskWinOfKind(w, 1));
  // Names only: narrow columns, so several blocks fit side by side.
  page.WpListSet = 1;  // names only
  auto p = Processor(w);
  EXPECT_EQ(p->Kind(), TPrintout::WpList);
  const int count = p->PreparePages();
  const int m = p->WpItemsPerPage();
  // Pages are the ceiling of 300 over the items a page holds.
  EXPECT_EQ(count, (300 + m - 1) / m);
  const QImage image = Draw(*p, 1);
  ASSERT_GT(p->WpBlocks, 1);
  const QRect area = p->Printable();
  // Each block gets an equal share of the width; its table takes 98 % and g is half the leftover
  // gap.
  const int bw = std::lrint(double(area.width()) / p->WpBlocks);
  const int iw = std::lrint(bw * 0.98);
  EXPECT_LE(p->WpColumnWidths[0], std::lrint(p->WpRowWidth(1) * 1.2)) << "stretched at most 1.2";
  const int g = std::lrint((bw - iw) / 2.0);
  const int rowH = p->WpRowHeight();
  // r is the data rows of one block: rows that fit, less the header row.
  const int r = area.height() / rowH - 1;
  // The second block: its grey separator and its header row.
  const int x2 = area.left() + g + bw + 30;  // picture pixels (offset 30)
  // The separator is drawn g pixels left of the second block's table, three rows down.
  const QColor separator = image.pixelColor(x2 - g, area.top() + 30 + rowH * 3);
  EXPECT_EQ(separator, QColor(Qt::gray));
  const QColor header = Bgr(static_cast<uint32_t>(settings.StatHeaderColor));
  const int cellRight = x2 + p->WpColumnWidths[0] - 3;
  // Three pixels inside the first cell's right edge, in the header row.
  EXPECT_EQ(image.pixelColor(cellRight, area.top() + 30 + rowH / 2), header);
  // Rows alternate over the whole page: the second block's first row is row r.
  const QColor firstOfSecond = image.pixelColor(cellRight, area.top() + 30 + rowH + rowH / 2);
  // Stripes continue across blocks: the second block's first row is row r of the page, striped
  // when r is odd.
  EXPECT_EQ(firstOfSecond, r % 2 ? Lightened(header, 0.8) : QColor(Qt::white));

  // All ten columns are too wide for more than one block.
  page.WpListSet = 0x3FF;
  Draw(*p, 1);
  EXPECT_EQ(p->WpBlocks, 1);
  int sum = 0;
  for (int i = 0; i < 10; ++i) sum += p->WpColumnWidths[size_t(i)];
  // Within 6 pixels of rounding, the ten widths add up to 98 % of the width.
  EXPECT_NEAR(sum, std::lrint(area.width() * 0.98), 6) << "all ten columns fill 98 % of the width";
}

TEST_F(PrintTaskPages, SelectedWaypointsPrintAloneAndAnEmptyListHasNoPages) {
  TWpTaskWin* w = Open(kPoints, {}, 2, 1);
  auto p = Processor(w);
  EXPECT_EQ(p->WaypointRows().size(), kPoints.size());
  Select(w, "FrmWpList", {3});
  // A single selected waypoint does not limit the list.
  EXPECT_EQ(p->WaypointRows().size(), kPoints.size()) << "one selected waypoint prints them all";
  Select(w, "FrmWpList", {4, 1});
  // Two or more selected rows print alone, in ascending order.
  EXPECT_EQ(p->WaypointRows(), (std::vector<int>{1, 4}));
  EXPECT_EQ(p->PreparePages(), 1);

  TWpTaskWin* empty = Open({}, {}, 2, 1);
  // A window with no waypoints prepares no pages.
  EXPECT_EQ(Processor(empty)->PreparePages(), 0);
}

// --- Real waypoints (the shared data folder; skipped without it)

TEST_F(PrintTaskPages, ARealWaypointFilePrintsItsListAndATaskSheetToPdf) {
  const QString path = SharedDataRoot() + QStringLiteral("/waypoints/euregio9.dat");
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "no shared data";
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "pdftotext is missing";
  auto* wps = new TWpContainer;
  ASSERT_TRUE(wps->LoadFromFile(path, dmYesToAll));
  ASSERT_GT(wps->Count(), 40);
  auto* rtes = new TRteContainer(wps);
  auto rte = std::make_unique<TRte>(rtes, 4);
  // The task visits waypoints 0, 7 and 14 and closes at waypoint 0.
  for (int i = 0; i < 4; ++i) rte->PutPts(i, wps->GetWp(i == 3 ? 0 : i * 7));
  rtes->Add(std::move(rte));
  rtes->RefreshAll();
  auto host = std::make_unique<THostWindow>();
  auto* w = new TWpTaskWin(settings, path, rtes, wps);
  host->setCentralWidget(w);
  host->resize(1000, 700);
  ShowExposed(*host);
  // The host stays in hosts, keeping the window alive for the whole test.
  hosts.push_back(std::move(host));
  // Kind 1 is the waypoint list, as IsWpTaskWinOfKind(w, 1) checks in
  // NarrowColumnsPrintBlocksSideBySideAndAllColumnsFillTheWidth.
  w->SetPageKind(1);
  w->SetView(2);
  // Names plus a few other columns, chosen by these bits.
  page.WpListSet = 1 | 4 | 8 | 16 | 32 | 256;

  QTemporaryDir dir;
  // Each file gets a fresh PDF printer and processor; every prepared page is printed and the count
  // returned.
  const auto print = [&](const QString& name) {
    TPdfPrinter pdf(dir.filePath(name));
    auto p = std::make_unique<TPrintProcessor>(page, settings, pdf.Device, w);
    p->FontFamily = TestFontFamily();
    const int count = p->PreparePages();
    p->PrintPages(pdf.Printer, 1, count);
    return count;
  };
  const int listPages = print(QStringLiteral("list.pdf"));
  ASSERT_GE(listPages, 1);
  const QString info = Poppler(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("list.pdf"))});
  // The PDF holds exactly the prepared number of pages.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(listPages)))) << info.toStdString();
  const QString list = Poppler(QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("list.pdf")), QStringLiteral("-")});
  EXPECT_TRUE(list.contains(QStringLiteral("Waypoint List")));
  EXPECT_TRUE(list.contains(wps->GetWp(0)->Name)) << list.left(400).toStdString();
  // The first and the last waypoint both print, so paging loses none.
  EXPECT_TRUE(list.contains(wps->GetWp(wps->Count() - 1)->Name));

  // Kind 2 makes the task sheets.
  w->SetPageKind(2);
  Select(w, "FrmRteList", {0});
  w->Task().Name = QStringLiteral("Euregio loop");
  ASSERT_EQ(print(QStringLiteral("task.pdf")), 1);
  const QString sheet = Poppler(QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("task.pdf")), QStringLiteral("-")});
  EXPECT_TRUE(sheet.contains(QStringLiteral("Euregio loop")));
  // Every point of the task appears on the sheet.
  for (int i = 0; i < w->Task().Count(); ++i)
    EXPECT_TRUE(sheet.contains(w->Task().Point(i)->Name)) << sheet.left(400).toStdString();
}
