// The toolbar chooser and the zoom chooser of the main window's commands.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "core/setting.h"
#include "mapviews/map_form.h"
#include "mapviews/zoom_history.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "widgets/paint_picture.h"
#include <stdexcept>
#include "shell/small_dialogs.h"

namespace {

TEST(ToolBarCustomizeDlg, EachCheckIsOneToolbarsWish) {
  TToolbarStates states;
  int changes = 0;
  TToolBarCustomizeDlg dialog(states, [&] { ++changes; });
  QListWidget* list = dialog.CheckList();
  ASSERT_EQ(list->count(), 7);
  EXPECT_EQ(list->item(5)->text(), "Task Editor");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
  list->item(5)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(states.Wanted(tbTaskEdit));
  for (TBarItem other : {tbStandard, tbFlight, tbWaypoint, tbTask, tbAnimate, tbContest, tbPreview})
    EXPECT_TRUE(states.Wanted(other)) << other;
  // Closing applies the checks once more.
  dialog.reject();
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(states.Wanted(tbTaskEdit));
}

class ZoomDialog : public ::testing::Test {
 protected:
  ZoomDialog() { map.SetView(kMapView); }
  TSettingValues settings;
  TMapForm map{settings};
  const QStringList items{"Fit Task", "100km", "1:500000"};
};

TEST_F(ZoomDialog, OneHistoryEntryLeavesTheHistoryLineDisabled) {
  map.ZoomHistory().Clear();
  map.ZoomHistory().AddEntry("100km", 0.8, 0.2);
  TZoomDialog dialog(items, "100km", &map);
  EXPECT_FALSE(dialog.HistoryCombo()->isEnabled());
  EXPECT_FALSE(dialog.HistoryRadio()->isEnabled());
  EXPECT_EQ(dialog.GroupIndex(), 1);
  EXPECT_FALSE(dialog.CustomRadio()->isChecked());
  dialog.accept();
  EXPECT_EQ(dialog.ZoomText(), "100km");
}

TEST_F(ZoomDialog, AnOtherTextOpensAsCustom) {
  TZoomDialog dialog(items, "37km", &map);
  EXPECT_TRUE(dialog.CustomRadio()->isChecked());
  EXPECT_EQ(dialog.ZoomEdit()->text(), "37km");
  EXPECT_EQ(dialog.GroupIndex(), -1);
  dialog.ZoomEdit()->setText("12km");
  dialog.accept();
  EXPECT_EQ(dialog.ZoomText(), "12km");
}

TEST_F(ZoomDialog, TheSecondHistoryLineRestoresTheThirdNewestViewAndRemovesIt) {
  map.ZoomHistory().Clear();
  map.ZoomHistory().AddEntry("A", 0.1, 0.2);
  map.ZoomHistory().AddEntry("B", 0.3, 0.4);
  map.ZoomHistory().AddEntry("C", 0.5, 0.6);
  TZoomDialog dialog(items, "C", &map);
  ASSERT_TRUE(dialog.HistoryCombo()->isEnabled());
  ASSERT_EQ(dialog.HistoryCombo()->count(), 2);
  EXPECT_EQ(dialog.HistoryCombo()->itemText(0), "B");
  dialog.HistoryRadio()->click();
  EXPECT_TRUE(dialog.HistoryRadio()->isChecked());
  EXPECT_FALSE(dialog.CustomRadio()->isChecked());
  dialog.HistoryCombo()->setCurrentIndex(1);
  dialog.accept();
  EXPECT_EQ(dialog.ZoomText(), "A");
  EXPECT_DOUBLE_EQ(map.FCenter.la, 0.1);
  EXPECT_DOUBLE_EQ(map.FCenter.lo, 0.2);
  ASSERT_EQ(map.ZoomHistory().Count(), 2);
  EXPECT_EQ(map.ZoomHistory().GetItem(0)->ZoomText, "B");
  EXPECT_EQ(map.ZoomHistory().GetItem(1)->ZoomText, "C");
}

}  // namespace

namespace {

// A map window whose drawing is watched, or fails.
class TWatchedMap final : public TMapForm {
 public:
  using TMapForm::TMapForm;
  void DoDraw(QPainter&, const QRect&, uint8_t, int scale, const TRouteDrawRecord&,
              const TMapTransformNumbers& view) override {
    Views.push_back(view);
    Scales.push_back(scale);
    if (Throw) throw std::runtime_error("no terrain");
  }
  std::vector<TMapTransformNumbers> Views;
  std::vector<int> Scales;
  bool Throw = false;
};

TEST(GotoDialog, TaskPointsComeFirstThenASeparatorAndTheWaypoints) {
  TSettingValues settings;
  TTask task;
  task.AddNewPoint("A", 0.80, 0.20);
  task.AddNewPoint("B", 0.81, 0.21);
  task.AddNewPoint("C", 0.82, 0.22);
  TWpContainer none;
  {
    TGotoDialog dialog(nullptr, &task, &none, settings);
    QStringList texts;
    for (int i = 0; i < dialog.LocBox()->count(); ++i) texts << dialog.LocBox()->itemText(i);
    EXPECT_EQ(texts, (QStringList{"_Start - A", "1.Point - B", "_Finish - C"}));
  }
  TWpContainer waypoints;
  TDuplicateMode mode = dmAddAll;
  auto wp = std::make_unique<TWp>();
  wp->Name = "Home";
  wp->Lat = 0.7;
  wp->Lon = 0.1;
  waypoints.AddWp(std::move(wp), mode);
  TGotoDialog dialog(nullptr, &task, &waypoints, settings);
  ASSERT_EQ(dialog.LocBox()->count(), 5);
  EXPECT_EQ(dialog.LocBox()->itemText(3), "------");
  EXPECT_EQ(dialog.LocBox()->itemText(4), "Home");
  // The separator moves nothing; a waypoint moves the centre.
  dialog.LocBox()->setCurrentIndex(3);
  EXPECT_NE(dialog.CenterLat(), 0.7);
  dialog.LocBox()->setCurrentIndex(4);
  EXPECT_NEAR(dialog.CenterLat(), 0.7, 1e-12);
  EXPECT_NEAR(dialog.CenterLon(), 0.1, 1e-12);
  // Without task points there is no separator.
  TGotoDialog plain(nullptr, nullptr, &waypoints, settings);
  ASSERT_EQ(plain.LocBox()->count(), 1);
  EXPECT_EQ(plain.LocBox()->itemText(0), "Home");
}

TEST(GotoDialog, ThePreviewDrawsInItsOwnTransformAndZoomsInSteps) {
  TSettingValues settings;
  TWatchedMap map(settings);
  map.SetView(kMapView);
  map.resize(400, 300);
  const TMapTransformNumbers before = map.Numbers();
  TGotoDialog dialog(&map, nullptr, nullptr, settings);
  dialog.resize(300, 400);
  dialog.ZoomIn();
  dialog.ZoomIn();
  EXPECT_DOUBLE_EQ(dialog.SpanM(), 12800);
  EXPECT_DOUBLE_EQ(settings.ZoomFactor, 12800);
  for (bool fails : {false, true}) {
    map.Throw = fails;
    map.Views.clear();
    dialog.Preview()->Renew();
    dialog.Preview()->grab();
    ASSERT_FALSE(map.Views.empty()) << fails;
    const TMapTransformNumbers& drawn = map.Views.back();
    EXPECT_NEAR(drawn.Ky, dialog.Preview()->height() * -6370775.0198391363 / 12800, 1e-6);
    EXPECT_GT(map.Scales.back(), 0);
    EXPECT_EQ(map.Numbers().Kx, before.Kx);
    EXPECT_EQ(map.Numbers().Ky, before.Ky);
    EXPECT_EQ(map.Numbers().Nx, before.Nx);
    EXPECT_EQ(map.Numbers().Ny, before.Ny);
  }
}

}  // namespace
