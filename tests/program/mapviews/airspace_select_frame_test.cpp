// The airspace selection frame: lists by name, bounds, selection and zoom.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "mapviews/airspace_select_frame.h"
#include "widgets/search_popup.h"
#include "planning/airspace_container.h"
#include "find_child.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

class AirspaceSelectFrameTest : public ::testing::Test {
 protected:
  void Add(const char* name, double latDeg, double lonDeg) {
    auto item = std::make_unique<TAirspaceItem>();
    item->Name = QLatin1String(name);
    item->AsType = atCtr;
    const float la = static_cast<float>(latDeg * kDeg), lo = static_cast<float>(lonDeg * kDeg), h = 0.002f;
    item->Points = {{lo - h, la - h}, {lo + h, la - h}, {lo + h, la + h}, {lo - h, la + h}, {lo - h, la - h}};
    container.AddItem(std::move(item));
  }
  static QStringList Texts(const QListWidget* l) {
    QStringList t;
    for (int i = 0; i < l->count(); ++i) t << l->item(i)->text();
    return t;
  }
  QTemporaryDir dir;
  QSettings store{dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat};
  TAirspaceContainer container{&store};
  TFrameExAirspace frame;
};

TEST_F(AirspaceSelectFrameTest, AnEmptyContainerShowsTheWholeWorld) {
  frame.SetAirspace({}, &container);
  const TLoLaRect b = frame.Bounds();
  EXPECT_FLOAT_EQ(b.l, static_cast<float>(-180 * kDeg));
  EXPECT_FLOAT_EQ(b.r, static_cast<float>(180 * kDeg));
  EXPECT_FLOAT_EQ(b.t, static_cast<float>(90 * kDeg));
  EXPECT_FLOAT_EQ(b.b, static_cast<float>(-90 * kDeg));
  EXPECT_EQ(Child<QListWidget>(frame, "ListBoxAs")->count(), 0);
  EXPECT_EQ(Child<QListWidget>(frame, "ListBoxInAs")->count(), 0);
  // Without a selected airspace the zoom buttons do nothing.
  frame.ZoomOutBtnClick();
  EXPECT_EQ(frame.ZoomFactor(), 1.0);
}

TEST_F(AirspaceSelectFrameTest, ListsBoundsSelectionAndZoom) {
  Add("Twin", -30, -60);
  Add("Twin", -10, -20);
  Add("Other", -20, -40);
  Add("Gone", -25, -50);
  frame.SetAirspace({QStringLiteral("GONE")}, &container);
  EXPECT_EQ(Texts(Child<QListWidget>(frame, "ListBoxAs")), QStringList({"Other", "Twin", "Twin"}));
  EXPECT_EQ(Texts(Child<QListWidget>(frame, "ListBoxInAs")), QStringList({"GONE"}));
  const TLoLaRect b = frame.Bounds();
  EXPECT_LT(b.t, 0);
  EXPECT_LT(b.r, 0);
  EXPECT_NEAR(b.t, -10 * kDeg + 0.002, 1e-5);
  EXPECT_NEAR(b.b, -30 * kDeg - 0.002, 1e-5);

  // One entry: that airspace (the first of its name), highlighted.
  Child<QListWidget>(frame, "ListBoxAs")->item(1)->setSelected(true);
  frame.ListBoxAsClick(Child<QListWidget>(frame, "ListBoxAs"));
  ASSERT_NE(frame.SelectedAirspace(), nullptr);
  EXPECT_EQ(frame.SelectedAirspace(), container.FindByName(QStringLiteral("Twin"), true));
  EXPECT_EQ(container.Highlighted, frame.SelectedAirspace());
  EXPECT_TRUE(Child<QLabel>(frame, "StaticAirspaceInfo")->text().startsWith(QStringLiteral("Twin |  ")));
  EXPECT_EQ(Child<QLineEdit>(frame, "ComboAirspace")->text(), QStringLiteral("Twin"));
  // Zoom in stays at 1; three zooms out widen the extent to 1 / 0.512.
  const QSize size(200, 150);
  const double before = size.width() / frame.ViewNumbers(size).Kx;
  frame.ZoomInBtnClick();
  EXPECT_EQ(frame.ZoomFactor(), 1.0);
  for (int i = 0; i < 3; ++i) frame.ZoomOutBtnClick();
  EXPECT_NEAR(size.width() / frame.ViewNumbers(size).Kx / before, 1 / 0.512, 1e-9);

  // Two entries frame both airspaces and clear the highlight.
  Child<QListWidget>(frame, "ListBoxAs")->clearSelection();
  Child<QListWidget>(frame, "ListBoxAs")->item(0)->setSelected(true);
  Child<QListWidget>(frame, "ListBoxAs")->item(1)->setSelected(true);
  frame.ListBoxAsClick(Child<QListWidget>(frame, "ListBoxAs"));
  EXPECT_EQ(frame.SelectedAirspace(), nullptr);
  EXPECT_EQ(container.Highlighted, nullptr);
  EXPECT_TRUE(Child<QLabel>(frame, "StaticAirspaceInfo")->text().isEmpty());
  EXPECT_NEAR(frame.ViewBounds().t, -20 * kDeg + 0.002, 1e-5);
  EXPECT_NEAR(frame.ViewBounds().b, -30 * kDeg - 0.002, 1e-5);

  // Moving to the inactive side and back.
  frame.SelBtnClick();
  EXPECT_EQ(Texts(Child<QListWidget>(frame, "ListBoxInAs")), QStringList({"GONE", "Twin", "Other"}));
  EXPECT_EQ(frame.ExcludedNames(), Texts(Child<QListWidget>(frame, "ListBoxInAs")));
  Child<QListWidget>(frame, "ListBoxInAs")->clearSelection();
  Child<QListWidget>(frame, "ListBoxInAs")->item(2)->setSelected(true);
  frame.DeSelBtnClick();
  EXPECT_EQ(Texts(Child<QListWidget>(frame, "ListBoxAs")), QStringList({"Other", "Twin"}));

  // A pick in the search list selects its entry in whichever list holds it.
  frame.PickAirspace(container.FindByName(QStringLiteral("Gone"), true));
  EXPECT_TRUE(Child<QListWidget>(frame, "ListBoxAs")->selectedItems().isEmpty());
  frame.PickAirspace(container.FindByName(QStringLiteral("Other"), true));
  ASSERT_EQ(Child<QListWidget>(frame, "ListBoxAs")->selectedItems().size(), 1);
  EXPECT_EQ(Child<QListWidget>(frame, "ListBoxAs")->selectedItems()[0]->text(), QStringLiteral("Other"));
  frame.PickAirspace(nullptr);
  EXPECT_EQ(container.Highlighted, nullptr);
}

TEST_F(AirspaceSelectFrameTest, RealAirspaceFillsAndIsFound) {
  const QString file = qEnvironmentVariable("VOLANTIS_SHARED_DATA", QStringLiteral(VOLANTIS_SHARED_DATA)) +
                       QStringLiteral("/airspace/australia-daa.txt");
  if (!QFile::exists(file)) GTEST_SKIP() << "no shared data";
  container.LoadFromFile(file);
  ASSERT_GT(container.Count(), 600);
  frame.SetAirspace({}, &container);
  EXPECT_EQ(Child<QListWidget>(frame, "ListBoxAs")->count(), container.Count());
  frame.show();
  const QString name = container.Item(container.Count() / 2)->Name;
  Child<QLineEdit>(frame, "ComboAirspace")->setText(name.left(5));
  ASSERT_GT(Child<TPopupSearchForm>(frame, "SearchPopup")->ListBox()->count(), 0);
  const QString first = Child<TPopupSearchForm>(frame, "SearchPopup")->ListBox()->item(0)->text();
  EXPECT_TRUE(first.contains(name.left(5), Qt::CaseInsensitive));
}

}  // namespace
