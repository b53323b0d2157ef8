// The statistics page with its phase list, the parameter list and the
// column layouts of a flight window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <cmath>

#include "core/color_symbols.h"
#include "core/number_utils.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flightviews/flight_stat_view.h"
#include "flightviews/flight_win.h"
#include "flightviews/param_list.h"
#include "flightviews/phase_list.h"
#include "flightviews_fixtures.h"
#include "widgets/col_set_dialog.h"
#include "planning/declared_task.h"
#include "planning/stat_list.h"
#include "find_child.h"

using namespace flightviews_test;

namespace {

// Statuses laid over a flight from take-off to landing: a tow, a thermal of
// 30 left and 14 right fixes, a glide, a thermal of 30 and 16, a glide, an
// engine run and the glide home.
void MarkPhases(TFlight& f) {
  const int to = f.TakeOffIndex(), ld = f.LandingIndex();
  ASSERT_GT(ld - to, 300);
  int i = to;
  const auto mark = [&](int n, std::initializer_list<TFixMode> modes) {
    for (int k = 0; k < n && i <= ld; ++k, ++i) f.Fix(i).status = TFixStatus(modes);
  };
  mark(20, {fsOk, fsStraight, fsNoSoaring});
  mark(30, {fsOk, fsCircling, fsLeft});
  mark(14, {fsOk, fsCircling, fsRight});
  mark(40, {fsOk, fsStraight});
  mark(16, {fsOk, fsCircling, fsRight});
  mark(30, {fsOk, fsCircling, fsLeft});
  mark(30, {fsOk, fsStraight});
  mark(20, {fsOk, fsStraight, fsNoSoaring, fsEngineOn});
  mark(ld - i + 1, {fsOk, fsStraight});
}

QStringList Captions(const TPhaseListModel& m) {
  QStringList out;
  for (int r = 0; r < m.rowCount(); ++r) out << m.Row(r).Texts[0];
  return out;
}

class FlightPagesTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFlightWin> Window(const std::vector<TFlight*>& flights) {
    auto w = std::make_unique<TFlightWin>(nullptr, settings);
    w->resize(800, 600);
    for (TFlight* f : flights) w->AddFlight(f);
    w->UpdateFlights();
    return w;
  }
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

}  // namespace

TEST_F(FlightPagesTest, PhaseListNamesSortsCopiesAndMovesTheCursor) {
  auto f = GliderFlight();
  MarkPhases(*f);
  f->SetCurrentFix(f->TakeOffIndex() + 5);
  const TPhaseInfo before = f->PhaseInfo();
  auto w = Window({f.get()});
  TPhaseListView& list = *w->StatView()->PhaseList();
  // The scan leaves the cursor's phase as it was.
  EXPECT_EQ(f->PhaseInfo().first, before.first);
  EXPECT_EQ(f->PhaseInfo().duration, before.duration);

  list.SortBy(1, PhaseDefaultSortDir(1));
  EXPECT_EQ(Captions(list.Model()),
            (QStringList{"Straight (Tow)", "Circling - Left", "Straight", "Circling - Mixed", "Straight",
                         "Straight (Engine)", "Straight"}));

  // "D/H": descending by default, unreadable ratios (circling) last.
  EXPECT_EQ(PhaseDefaultSortDir(12), -1);
  list.SortBy(12, PhaseDefaultSortDir(12));
  const TPhaseListModel& m = list.Model();
  double previous = 1e300;
  bool unreadableSeen = false;
  for (int r = 0; r < m.rowCount(); ++r) {
    const double ratio = StrToFloatDefault(m.Row(r).Texts[12].trimmed(), 0);
    if (ratio == 0) {
      unreadableSeen = true;
      continue;
    }
    EXPECT_FALSE(unreadableSeen) << "a readable ratio after an unreadable one";
    EXPECT_LE(ratio, previous);
    previous = ratio;
  }
  EXPECT_TRUE(unreadableSeen);

  // Copy two rows: header with the units of the first row, TAB and CR LF.
  list.SortBy(1, 1);
  list.selectionModel()->select(m.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list.selectionModel()->select(m.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QApplication::clipboard()->setText(QStringLiteral("before"));
  ASSERT_TRUE(list.CopySelection());
  const QString copied = QApplication::clipboard()->text();
  const QStringList lines = copied.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 4);  // header, two rows, empty after the last CR LF
  EXPECT_EQ(lines[0],
            "Phase\tBegin \tEnd \tDuration \tStart Alt. [m]\tEnd Alt. [m]\tdH \tAVario \tNetto \tAGsp \t"
            "Avg.IAS \tDisDone \tD/H \t");
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Circling - Left\t")));
  EXPECT_EQ(lines[1].count(QLatin1Char('\t')), 12);
  // Cells keep their number part only: the start altitude without its unit.
  bool number = false;
  lines[1].split(QLatin1Char('\t'))[4].toDouble(&number);
  EXPECT_TRUE(number) << lines[1].toStdString();
  // A second identical copy leaves the clipboard alone.
  QApplication::clipboard()->setText(QStringLiteral("other"));
  EXPECT_FALSE(list.CopySelection());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("other"));

  // Enter moves the cursor to the middle fix of the current phase.
  list.setCurrentIndex(m.index(3, 0));
  list.selectionModel()->select(m.index(3, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&list, &enter);
  EXPECT_EQ(f->CurrentFix().index, m.Row(3).MiddleFix());
}

TEST_F(FlightPagesTest, TabsSayWhatIsMissing) {
  auto f = GliderFlight();
  auto w = Window({f.get()});
  TFlightStatView& page = *w->StatView();
  page.SetTab(stTask);
  EXPECT_EQ(page.CentredMessage(), QStringLiteral("No task specified"));
  // A task whose start was never reached.
  SetReachedPoints(*f, {{36500, QStringLiteral("A")}, {37000, QStringLiteral("B")}});
  dynamic_cast<TDeclaredTask&>(f->DeclaredTask()).Task().Result->Rows.clear();
  EXPECT_EQ(page.CentredMessage(), QStringLiteral("No valid start found"));
  page.SetTab(stSelection);
  EXPECT_EQ(page.CentredMessage(), QStringLiteral("No selection defined"));
  f->SetMarker1(10);
  f->SetMarker2(200);
  EXPECT_EQ(page.CentredMessage(), QString());
  // The selection statistics come from the installed painter.
  int calls = 0;
  SetSelectionStatisticsPainter([&](TFlight& flight, QPainter&, int& h, int& wd) {
    EXPECT_EQ(&flight, f.get());
    EXPECT_LT(wd, 0);
    ++calls;
    h = 500;
  });
  page.resize(400, 300);
  page.StatPanel()->widget()->grab();
  SetSelectionStatisticsPainter({});
  EXPECT_GE(calls, 1);
  // The phase tab shows the list instead of the drawn page.
  page.SetTab(stPhases);
  EXPECT_FALSE(page.PhaseList()->isHidden());
  EXPECT_TRUE(page.StatPanel()->isHidden());
}

TEST_F(FlightPagesTest, ParamTextColumns) {
  auto f = LineFlight(20);
  f->Header().CompetitionId = QString();
  f->Header().GliderId = QStringLiteral("D-1234");
  EXPECT_EQ(ParamText(0, *f, false), QStringLiteral("D-1234"));
  f->Header().CompetitionId = QStringLiteral("XY");
  EXPECT_EQ(ParamText(0, *f, false), QStringLiteral("XY"));

  // Every value missing.
  {
    TFix& x = f->Fix(3);
    const int32_t t = x.tsec;
    x = EmptyFix();
    x.tsec = t;
    x.index = 3;
    x.acz = x.oat = -16384;
    f->SetCurrentFix(3);
    for (int tag : {2, 3, 4, 15, 16, 17, 18, 19, 20, 21, 22, 24})
      EXPECT_TRUE(ParamText(tag, *f, false).startsWith(QStringLiteral("---"))) << tag << " "
                                                                                 << ParamText(tag, *f, false).toStdString();
    for (int tag : {11, 12, 13, 14, 23, 25, 26, 27, 28}) EXPECT_EQ(ParamText(tag, *f, false), QString()) << tag;
  }
  // Values present.
  {
    TFix& x = f->Fix(5);
    x.aa = 1000;
    x.gnd = 400;
    x.enl = 150;
    x.mop = 7;
    x.oat = -4;
    x.acz = 12;
    x.trk = 0;
    x.wx = 0;
    x.wy = 10;
    x.tas = -16384;
    f->SetCurrentFix(5);
    EXPECT_EQ(ParamText(1, *f, false), SecToTimeStr(x.tsec, QStringLiteral("hh:nn:ss")));
    EXPECT_EQ(ParamText(16, *f, false), QStringLiteral("600m"));
    EXPECT_EQ(ParamText(23, *f, false), QStringLiteral("150"));
    EXPECT_EQ(ParamText(25, *f, false), QStringLiteral("7"));
    EXPECT_EQ(ParamText(26, *f, false), QStringLiteral("12"));
    EXPECT_EQ(ParamText(27, *f, false), QStringLiteral("-4"));
    EXPECT_TRUE(ParamText(17, *f, false).startsWith(QStringLiteral("---")));  // no TAS, no IAS
    // The wind component: head wind and tail wind have opposite signs.
    double dir = 0, speed = 0;
    VectorToPolar(dir, speed, x.wx, x.wy);
    f->Fix(6) = x;
    f->Fix(6).index = 6;
    f->Fix(6).trk = static_cast<float>(dir);
    f->SetCurrentFix(6);
    const QString along = ParamText(22, *f, false);
    f->Fix(7) = f->Fix(6);
    f->Fix(7).index = 7;
    f->Fix(7).trk = static_cast<float>(dir + M_PI);
    f->SetCurrentFix(7);
    const QString against = ParamText(22, *f, false);
    EXPECT_TRUE(along.startsWith(QLatin1Char('-'))) << along.toStdString();
    EXPECT_EQ(QStringLiteral("-") + against, along);
    f->Fix(8) = f->Fix(6);
    f->Fix(8).index = 8;
    f->Fix(8).trk = -16384;
    f->SetCurrentFix(8);
    EXPECT_TRUE(ParamText(22, *f, false).startsWith(QStringLiteral("---")));
    // A recorder that found no wind logs its last direction at 0.01 km/h: none.
    f->Fix(9) = f->Fix(6);
    f->Fix(9).index = 9;
    f->Fix(9).wx = 0.0022f;
    f->Fix(9).wy = 0.0017f;
    f->SetCurrentFix(9);
    EXPECT_EQ(ParamText(15, *f, false), FormatWind(NoValue, NoValue, false, true));
    EXPECT_TRUE(ParamText(22, *f, false).startsWith(QStringLiteral("---")));
  }
  // While selecting, the second marker's fix.
  f->SetMarker1(2);
  f->SetMarker2(12);
  EXPECT_EQ(ParamText(1, *f, true), SecToTimeStr(f->Fix(12).tsec, QStringLiteral("hh:nn:ss")));
  EXPECT_EQ(ParamText(1, *f, false), SecToTimeStr(f->Fix(8).tsec, QStringLiteral("hh:nn:ss")));
}

TEST_F(FlightPagesTest, TaskColumnsNeedEvaluatedPoints) {
  auto f = GliderFlight();  // on the ground 120 s, then towed and soaring
  const int air = f->FindFixByTime(36000 + 700);
  TFix& x = f->Fix(air);
  x.dot = 70000;
  x.aa = 1000;
  f->SetCurrentFix(air);
  EXPECT_EQ(ParamText(13, *f, false), QString());  // no evaluated points
  EXPECT_EQ(ParamText(14, *f, false), QString());
  const int t = x.tsec;
  SetReachedPoints(*f, {{t - 100, QStringLiteral("A")}, {t + 100, QStringLiteral("B")}});
  auto& task = dynamic_cast<TDeclaredTask&>(f->DeclaredTask()).Task();
  task.TotDis = 100000;
  // 30 km to go at 1,000 m above the last point.
  EXPECT_EQ(ParamText(14, *f, false), QStringLiteral("30 "));
  // 70 km in 100 s.
  EXPECT_EQ(ParamText(13, *f, false), FormatSpeed(QStringLiteral("%.1f"), true, 700.0f));
  // Before the first point was reached.
  task.Result->Row(0)->Time = t + 50;
  EXPECT_EQ(ParamText(13, *f, false), QString());

  // No glide ratio where it means nothing: below the finish, past it, and
  // on the ground before the take-off.
  // (the current fix is a copy: it is taken again after each change)
  x.aa = -5;
  f->SetCurrentFix(air + 1);
  f->SetCurrentFix(air);
  EXPECT_EQ(ParamText(14, *f, false), QString());
  x.aa = 1000;
  x.dot = 100000;
  f->SetCurrentFix(air + 1);
  f->SetCurrentFix(air);
  EXPECT_EQ(ParamText(14, *f, false), QString());
  ASSERT_LT(f->Fix(0).tsec, f->TakeOff().tsec);
  f->Fix(0).dot = 0;
  f->Fix(0).aa = 30;
  f->SetCurrentFix(0);
  EXPECT_EQ(ParamText(14, *f, false), QString());
}

TEST_F(FlightPagesTest, ActiveRowCarriesTheDotOnlyWithSeveralFlights) {
  auto a = LineFlight(30), b = LineFlight(30, 36010);
  const auto dotPixel = [](TFlightWin& w) {
    TParamListView& list = *w.ParamList();
    w.show();
    w.ShowParamList(true);
    QApplication::processEvents();
    const QRect cell = list.visualRect(list.Model().index(0, 0));
    const QImage img = list.viewport()->grab().toImage();
    const int d = cell.height() / 3;
    return img.pixelColor(cell.left() + d + 1 + d / 2, cell.top() + d + d / 2);
  };
  {
    auto w = Window({a.get(), b.get()});
    const uint32_t c = HueToColor(0);
    const QColor expected(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    const QColor got = dotPixel(*w);
    EXPECT_LE(std::abs(got.red() - expected.red()) + std::abs(got.green() - expected.green()) +
                  std::abs(got.blue() - expected.blue()),
              12);
  }
  {
    auto w = Window({a.get()});
    const QColor got = dotPixel(*w);
    EXPECT_EQ(got, w->ParamList()->palette().color(QPalette::Base));
  }
}

// Values are drawn straight from the font; one too wide for its column is
// cut short and never runs into the next.
TEST_F(FlightPagesTest, ValuesStayInsideTheirCells) {
  auto f = LineFlight(30);
  f->Header().CompetitionId = QStringLiteral("WWWWWWWWWWWWWWWW");
  auto w = Window({f.get()});
  w->show();
  w->ShowParamList(true);
  TParamListView& list = *w->ParamList();
  QHeaderView& header = *list.header();
  for (int c = 1; c < list.Model().columnCount(); ++c) header.setSectionHidden(c, true);
  const QColor base = list.palette().color(QPalette::Base);
  const auto inkIn = [&](const QImage& img, int left, int right, const QRect& cell) {
    int ink = 0;
    for (int x = std::max(left, 0); x < std::min(right, img.width()); ++x)
      for (int y = cell.top(); y <= cell.bottom(); ++y) ink += img.pixelColor(x, y) != base;
    return ink;
  };
  for (int width : {400, 40}) {
    header.resizeSection(0, width);
    QApplication::processEvents();
    const QRect cell = list.visualRect(list.Model().index(0, 0));
    const QImage img = list.viewport()->grab().toImage();
    EXPECT_GT(inkIn(img, cell.left(), cell.right() + 1, cell), 0) << width;
    EXPECT_EQ(inkIn(img, cell.right() + 1, img.width(), cell), 0) << width;
  }
}

TEST_F(FlightPagesTest, ColumnLayoutsFromTheSettings) {
  settings.PhaseColWidth.fill(-100);
  settings.PhaseColWidth[1] = 20;   // ignored
  settings.PhaseColWidth[2] = 0;    // hidden
  settings.PhaseColWidth[3] = 90;   // applied
  settings.PhaseColPos[0] = 12;
  settings.PhaseColPos[12] = 0;
  settings.FltParamWidth1.fill(-100);
  settings.FltParamWidth1[2] = 250;
  settings.FltParamPos1[0] = 3;
  settings.FltParamPos1[3] = 0;
  auto f = LineFlight(20);
  auto w = Window({f.get()});
  const QHeaderView& ph = *w->StatView()->PhaseList()->header();
  EXPECT_EQ(ph.sectionSize(1), 61);
  EXPECT_TRUE(ph.isSectionHidden(2));
  EXPECT_EQ(ph.sectionSize(3), 90);
  EXPECT_EQ(ph.sectionSize(4), 60);
  EXPECT_EQ(ph.logicalIndex(0), 12);
  EXPECT_EQ(ph.logicalIndex(12), 0);
  const QHeaderView& pa = *w->ParamList()->header();
  EXPECT_EQ(pa.sectionSize(2), 58);
  EXPECT_EQ(pa.sectionSize(1), w->ParamWidths()[1]);
  EXPECT_EQ(pa.logicalIndex(0), 3);

  // All stored widths 0: the defaults.
  settings.FltParamWidth1.fill(0);
  auto w2 = Window({f.get()});
  for (int tag = 0; tag < kParamFixedColumns; ++tag) {
    EXPECT_FALSE(w2->ParamList()->header()->isSectionHidden(tag));
    EXPECT_EQ(w2->ParamList()->header()->sectionSize(tag), w2->ParamWidths()[static_cast<size_t>(tag)]);
  }
  // Closing stores them back.
  w2->ParamList()->header()->resizeSection(5, 77);
  w2.reset();
  EXPECT_EQ(settings.FltParamWidth1[5], 77);
}

TEST_F(FlightPagesTest, HeaderMenuAndHidingTheList) {
  auto f = LineFlight(20);
  auto w = Window({f.get()});
  w->show();
  QList<QAction*> actions = w->ColumnMenuActions(w->ParamList(), 3);
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("&Columns ..."));
  qDeleteAll(actions);
  actions = w->ColumnMenuActions(w->StatView()->PhaseList(), 3);
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Sort &Ascending"));
  actions[1]->trigger();
  EXPECT_EQ(w->StatView()->PhaseList()->Model().SortColumn(), 3);
  EXPECT_EQ(w->StatView()->PhaseList()->Model().SortDir(), -1);
  qDeleteAll(actions);

  w->ShowParamList(true);
  EXPECT_GT(w->ParamSplitter()->sizes()[1], 1);
  w->ShowParamList(false);
  EXPECT_EQ(w->ParamSplitter()->sizes()[1], 1);
  EXPECT_FALSE(settings.FltParamVisible);
  w->ShowParamList(true);
  EXPECT_GT(w->ParamSplitter()->sizes()[1], 1);
}

TEST_F(FlightPagesTest, TheColumnsCommandEditsTheListAndClosingStoresIt) {
  auto f = LineFlight(20);
  auto w = Window({f.get()});
  QHeaderView& header = *w->ParamList()->header();
  const int first = header.logicalIndex(0), second = header.logicalIndex(1);
  int opened = 0;
  w->ExecColumnDialog = [&](QDialog& dialog) {
    auto* d = qobject_cast<TColSetDialog*>(&dialog);
    EXPECT_NE(d, nullptr);
    if (!d) return 0;
    ++opened;
    EXPECT_EQ(Child<QListWidget>(*d, "ColumnList")->count(), header.count());
    d->BtnHideClick();      // the first column
    d->BtnMoveDownClick();  // after the second
    d->BtnOkClick();
    return d->result();
  };
  QList<QAction*> actions = w->ColumnMenuActions(w->ParamList(), 0);
  ASSERT_EQ(actions.size(), 1);
  actions[0]->trigger();
  qDeleteAll(actions);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(header.isSectionHidden(first));
  EXPECT_EQ(header.logicalIndex(0), second);
  EXPECT_EQ(header.logicalIndex(1), first);
  w.reset();
  EXPECT_EQ(settings.FltParamWidth1[static_cast<size_t>(first)], 0);
  EXPECT_EQ(settings.FltParamPos1[0], second);
}

TEST_F(FlightPagesTest, DroppedRowsReorderOrCarryFlights) {
  auto a = LineFlight(20), b = LineFlight(20, 36100), c = LineFlight(20, 36200);
  auto w = Window({a.get(), b.get(), c.get()});
  TParamListView& list = *w->ParamList();
  // A row onto another row of its own list: that flight moves there, active.
  list.selectionModel()->select(list.Model().index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  w->DropParamRows(&list, 2);
  EXPECT_EQ(w->GetFlight(0), b.get());
  EXPECT_EQ(w->GetFlight(1), c.get());
  EXPECT_EQ(w->GetFlight(2), a.get());
  EXPECT_EQ(w->ActiveIndex(), 2);
  // Onto no row: nothing.
  w->DropParamRows(&list, -1);
  EXPECT_EQ(w->GetFlight(2), a.get());

  // Onto another window: added there, kept here.
  auto other = Window({c.get()});
  list.selectionModel()->select(list.Model().index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  other->DropParamRows(&list, 0);
  ASSERT_EQ(other->FlightCount(), 2);
  EXPECT_EQ(other->GetFlight(1), a.get());
  EXPECT_EQ(w->FlightCount(), 3);
}
