/*
 * Tests the waypoint and route list frames. It covers how header columns map to sort kinds, and
 * how binding and header clicks reorder the container itself and store the kind and direction in
 * the settings. It also checks that selection, focus and scrolling follow waypoints across a
 * re-sort. The fixture builds ten waypoints whose names run backwards while latitudes rise; the
 * last tests cover name search and the route list's text columns.
 */
#include "mapviews/list_frames.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <memory>

#include "core/setting.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "task_fixtures.h"

namespace {

using task_test::kDeg;

class ListFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    routes = std::make_unique<TRteContainer>(&wps);
    TDuplicateMode mode = dmAddAll;
    // Names in reverse alphabetical order, latitudes rising, elevations mixed.
    for (int i = 0; i < 10; ++i) {
      auto wp = std::make_unique<TWp>();
      // The names come out as JWP0, IWP1 … AWP9, so name order is the reverse of insertion order.
      wp->Name = QStringLiteral("%1WP%2").arg(QChar('J' - i)).arg(i);
      wp->Lat = (45.0 + i * 0.1) * kDeg;
      wp->Lon = (14.0 + (i % 3) * 0.1) * kDeg;
      // (i × 37) mod 10 gives elevations of 0, 700, 400, 100, 800 and so on, so no other key puts
      // them in the same order.
      wp->Elev = (i * 37) % 10 * 100;
      wp->Description = QStringLiteral("d%1").arg(9 - i);
      wps.AddWp(std::move(wp), mode);
    }
    settings.WpSortStyle = 0;
    settings.WpSortDir = 1;
  }
  void Click(TFrameWpList& frame, int column) {
    // Emits the header's click signal directly, as a user click on that section would.
    frame.lv->header()->sectionClicked(column);
  }
  QStringList Names(const TFrameWpList& frame) const {
    QStringList names;
    for (int i = 0; i < frame.lv->ItemCount(); ++i) names << frame.ItemText(i, 0);
    return names;
  }

  TSettingValues settings;
  TWpContainer wps;
  std::unique_ptr<TRteContainer> routes;
};

TEST_F(ListFrames, ColumnsMapToSortKinds) {
  // Column 10, the description, maps to kind 0 just as the name column does.
  const int wpKinds[] = {0, 1, 2, 7, 5, 8, 6, 4, 3, 9, 0};
  for (int column = 0; column < 11; ++column) EXPECT_EQ(TFrameWpList::KindOfColumn(column), wpKinds[column]);
  for (int kind : {1, 2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(TFrameWpList::KindOfColumn(TFrameWpList::ColumnOfKind(kind)), kind);
  EXPECT_EQ(TFrameWpList::ColumnOfKind(0), 0);
  // Route columns 0, 4 and 5 all map to kind 3.
  const int rteKinds[] = {3, 0, 1, 2, 3, 3};
  for (int column = 0; column < 6; ++column) EXPECT_EQ(TFrameRteList::KindOfColumn(column), rteKinds[column]);
  EXPECT_EQ(TFrameRteList::ColumnOfKind(4), -1);  // overlap has no column
}

TEST_F(ListFrames, BindingSortsByTheStoredKindAndShowsTheArrow) {
  settings.WpSortStyle = 7;
  TFrameWpList frame(settings);
  frame.SetContainer(&wps);
  EXPECT_EQ(frame.lv->ItemCount(), 10);
  // Kind 7 sorts by elevation, shown in column 3, and the container itself is reordered, as the
  // loop checks.
  EXPECT_EQ(frame.lv->SortColumn(), 3);  // "Elev."
  EXPECT_EQ(frame.lv->headerItem()->text(3), "Elev.");
  for (int i = 1; i < wps.Count(); ++i) EXPECT_LE(wps.GetWp(i - 1)->Elev, wps.GetWp(i)->Elev);
  frame.SetContainer(nullptr);
  EXPECT_EQ(frame.lv->ItemCount(), 10);  // binding none clears nothing
}

TEST_F(ListFrames, DescriptionSortsOnlyWithoutTags) {
  TFrameWpList alone(settings);
  alone.SetContainer(&wps);
  const QStringList before = Names(alone);
  // Without SetUntagged, the description click sorts nothing and clears the sort column.
  Click(alone, 10);
  EXPECT_EQ(alone.lv->SortColumn(), -1);
  EXPECT_EQ(Names(alone), before);

  TFrameWpList inWindow(settings);
  inWindow.SetUntagged();
  inWindow.SetContainer(&wps);
  // Clicking the current kind again reverses it, so the name column is left first to make the
  // description click a fresh ascending sort.
  Click(inWindow, 1);  // away from the name first
  Click(inWindow, 10);
  EXPECT_EQ(inWindow.lv->SortColumn(), 10);
  EXPECT_EQ(wps.SortKind(), 0);  // by name
  EXPECT_EQ(inWindow.ItemText(0, 0), "AWP9");
}

TEST_F(ListFrames, FirstLatitudeClickSortsNorthToSouthKeepingSelectionAndFocus) {
  TFrameWpList frame(settings);
  frame.SetContainer(&wps);
  // Select two waypoints and focus a third.
  const TWp* a = wps.GetWp(2);
  const TWp* b = wps.GetWp(7);
  const TWp* focused = wps.GetWp(4);
  // Selection and focus are set by row; after the sort they must follow the same waypoints to
  // their new rows.
  frame.lv->SelectRows([&](int row) { return row == 2 || row == 7; });
  frame.lv->SetFocusedRow(4);
  Click(frame, 1);
  // A first click on latitude sorts descending, north to south, and both the kind and the
  // direction go into the settings.
  EXPECT_EQ(frame.lv->SortDir(), -1);
  for (int i = 1; i < wps.Count(); ++i) EXPECT_GE(wps.GetWp(i - 1)->Lat, wps.GetWp(i)->Lat);
  EXPECT_EQ(settings.WpSortStyle, 1);
  EXPECT_EQ(settings.WpSortDir, -1);
  const std::vector<int> rows = frame.lv->SelectedRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(wps.GetWp(rows[0]) == a || wps.GetWp(rows[0]) == b);
  EXPECT_TRUE(wps.GetWp(rows[1]) == a || wps.GetWp(rows[1]) == b);
  EXPECT_EQ(wps.GetWp(frame.lv->FocusedRow()), focused);
}

TEST_F(ListFrames, SortKeepsTheFocusedWaypointInSight) {
  TWpContainer many;
  TDuplicateMode mode = dmAddAll;
  for (int i = 0; i < 300; ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("W%1").arg(i, 3, 10, QLatin1Char('0'));
    wp->Lat = (45.0 + i * 0.01) * kDeg;
    many.AddWp(std::move(wp), mode);
  }
  TFrameWpList frame(settings);
  frame.resize(400, 200);
  frame.show();
  frame.SetContainer(&many);
  frame.lv->SetFocusedRow(0);
  frame.lv->scrollToTop();
  const TWp* focused = many.GetWp(0);
  // Name is already the sort kind, so this click reverses it: W000 moves from row 0 to row 299,
  // and the view must scroll to keep it visible.
  Click(frame, 0);  // the name column again: descending, the focused waypoint goes last
  ASSERT_EQ(frame.lv->FocusedRow(), 299);
  EXPECT_EQ(many.GetWp(299), focused);
  const QRect row = frame.lv->visualRect(frame.lv->model()->index(299, 0));
  EXPECT_TRUE(frame.lv->viewport()->rect().contains(row.center()));
  // A first latitude click is descending, so the southernmost waypoint, W000, is last again.
  Click(frame, 1);  // latitude, north to south: the last again
  EXPECT_TRUE(frame.lv->viewport()->rect().contains(frame.lv->visualRect(frame.lv->model()->index(299, 0)).center()));
  frame.SetContainer(nullptr);
}

TEST_F(ListFrames, SearchFindsAnEarlierNameOnlyWithWrap) {
  TFrameWpList frame(settings);
  frame.SetContainer(&wps);
  ASSERT_EQ(frame.ItemText(2, 0), "CWP7");
  // Case is ignored: "cw" matches CWP7 at row 2, which lies before start row 5 and so is found
  // only with wrap.
  EXPECT_EQ(frame.FindItem(QStringLiteral("cw"), 5, false), -1);
  EXPECT_EQ(frame.FindItem(QStringLiteral("cw"), 5, true), 2);
  // HWP2 is at row 7, after start row 5, so no wrap is needed.
  EXPECT_EQ(frame.FindItem(QStringLiteral("H"), 5, false), 7);
  EXPECT_EQ(frame.FindItem(QStringLiteral("zz"), 0, true), -1);
}

TEST_F(ListFrames, TaskListShowsNamesOrDescriptions) {
  auto named = std::make_unique<TRte>(routes.get(), 4);
  named->PutPts(0, wps.GetWp(0));
  named->PutPts(1, wps.GetWp(1));
  named->PutPts(2, wps.GetWp(2));
  named->PutPts(3, wps.GetWp(0));
  named->Name = QStringLiteral("Long one");
  routes->Add(std::move(named));
  auto plain = std::make_unique<TRte>(routes.get(), 4);
  plain->PutPts(0, wps.GetWp(0));
  plain->PutPts(1, wps.GetWp(3));
  plain->PutPts(2, wps.GetWp(4));
  plain->PutPts(3, wps.GetWp(0));
  routes->Add(std::move(plain));
  // Both routes return to waypoint 0. The second has no name, so its column 1 falls back to its
  // type text.
  routes->RefreshAll();
  TFrameRteList frame(settings);
  frame.SetContainer(routes.get());
  ASSERT_EQ(frame.lv->ItemCount(), 2);
  for (int row = 0; row < 2; ++row) {
    const TRte* rte = routes->GetRte(row);
    EXPECT_EQ(frame.ItemText(row, 0), QString::number(rte->Id));
    EXPECT_EQ(frame.ItemText(row, 1), rte->Name.isEmpty() ? rte->TypeText : rte->Name);
    EXPECT_FALSE(frame.ItemText(row, 1).isEmpty());
    EXPECT_EQ(frame.ItemText(row, 3), rte->GetTurnpointNames());
  }
}

}  // namespace
