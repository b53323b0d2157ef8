// Airspace under the map's mouse: the click list, the context menu item,
// the hover look-up and its Shift switch.
#include <QAction>
#include <QMenu>

#include "map_fixture.h"
#include "planning/airspace_container.h"

namespace {

class MapAirspaceTest : public TMapFormFixture {
 protected:
  void SetUp() override {
    TMapFormFixture::SetUp();
    // Two stacked airspaces around 0, 0 and one far away.
    Airspace.LoadOpenAir(QByteArrayLiteral("AC R\nAN Upper\nAL FL100\nAH FL200\nAF 123.45\nAG Radar\n"
                                           "V X=00:00:00 N 000:00:00 E\nDC 10\n"
                                           "AC CTR\nAN Lower\nAL GND\nAH 3000ft\nV X=00:00:00 N 000:00:00 E\nDC 5\n"
                                           "AC R\nAN Far\nV X=10:00:00 N 010:00:00 E\nDC 5\n"),
                         QStringLiteral("t.txt"));
    Airspace.Sort();
    SetActiveAirspaceSource([this] { return &Airspace; });
    Settings.AsHint = true;
    Settings.WpHint = true;
  }
  void TearDown() override { SetActiveAirspaceSource(nullptr); }

  QStringList HintLines() {
    QStringList lines;
    for (int i = 0; i < Form->AsHint().Count(); ++i) lines << Form->AsHint().Item(i).Text;
    return lines;
  }
  const QPoint Centre{500, 350};
  TAirspaceContainer Airspace{nullptr};
};

TEST_F(MapAirspaceTest, AClickListsEveryAirspaceThere) {
  Mouse(QEvent::MouseMove, Centre, Qt::NoButton, Qt::NoButton);
  Mouse(QEvent::MouseButtonPress, Centre, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Centre, Qt::LeftButton, Qt::NoButton);
  const QStringList lines = HintLines();
  // Smaller first: the container is sorted by area.
  ASSERT_EQ(lines.size(), 7) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Lower"));
  EXPECT_TRUE(Form->AsHint().Item(0).Font1.bold());
  EXPECT_EQ(lines[1], Airspace.FindByName(QStringLiteral("Lower"), true)->GetClassTextShort());
  EXPECT_EQ(lines[3], QStringLiteral("Upper"));
  EXPECT_EQ(lines[4], QStringLiteral("123.450 Radar"));
  EXPECT_EQ(lines[6], QStringLiteral("FL100 - FL200"));
  EXPECT_EQ(Airspace.Selected.size(), 2u);
}

TEST_F(MapAirspaceTest, WithHintsOffTheSelectionIsStillCleared) {
  Airspace.SetSelection({Airspace.Item(0)});
  Settings.AsHint = false;
  int refreshes = 0;
  QObject counter;
  Form->SetMessageTarget(&counter);
  struct TFilter : QObject {
    int& n;
    explicit TFilter(int& count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == MainMessageType(UM_REFRESHMAPS)) ++n;
      return false;
    }
  } filter(refreshes);
  counter.installEventFilter(&filter);
  Form->AsHereItemClick();
  QCoreApplication::sendPostedEvents(&counter);
  EXPECT_TRUE(Airspace.Selected.empty());
  EXPECT_EQ(Form->AsHint().Count(), 0);
  EXPECT_EQ(refreshes, 1);
  Form->AsHereItemClick();  // nothing selected: no refresh
  QCoreApplication::sendPostedEvents(&counter);
  EXPECT_EQ(refreshes, 1);
}

TEST_F(MapAirspaceTest, TheMenuItemShowsOnlyOnTheMapPage) {
  ASSERT_NE(Form->ChildPopup, nullptr);
  Form->ChildPopupPopup();
  EXPECT_TRUE(Form->AsHereItem->isVisible());
  EXPECT_EQ(Form->AsHereItem->text(), QStringLiteral("Check Airspace Here"));
  Form->SetView(5);
  Form->ChildPopupPopup();
  EXPECT_FALSE(Form->AsHereItem->isVisible());
}

TEST_F(MapAirspaceTest, HoverLooksUpUnlessShiftIsHeld) {
  Mouse(QEvent::MouseMove, Centre, Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_FALSE(Form->AsHint().TimerActive());
  Mouse(QEvent::MouseMove, Centre, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(Form->AsHint().TimerActive());
  EXPECT_GE(Form->AirspaceAt(0, 0), 0);
  EXPECT_EQ(Form->AirspaceAt(0.5, 0.5), -1);
}

}  // namespace
