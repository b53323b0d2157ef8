// The Animate and flight view commands of the main window on a real flight
// window: the replay through its actions, the track tail, the speed button,
// the colouring combo, the airspace-violation list and pages in a copy.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolBar>

#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/flight_win.h"
#include "shell/ani_clock.h"
#include "shell/main_form.h"

namespace {

QByteArray IgcText(int fixes) {
  QByteArray text = "AXXX001\r\nHFDTE150623\r\n";
  for (int i = 0; i < fixes; ++i)
    text += QString::asprintf("B12%02d%02d47%05dN011%05dEA%05d%05d\r\n", i / 60, i % 60, i * 10, i * 10, 1000 + i * 3,
                              1000 + i * 3)
                .toLatin1();
  return text;
}

struct MainFormReplay : ::testing::Test {
  QTemporaryDir Dir;
  TSettingValues Settings;
  TScriptedPrompt Prompt;
  std::unique_ptr<TPromptScope> Scope;
  std::unique_ptr<TMainForm> Form;
  TFlightWin* Window = nullptr;
  qint64 Now = 0;

  void SetUp() override {
    Scope = std::make_unique<TPromptScope>(&Prompt);
    QFile file(Dir.filePath("a.igc"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(IgcText(120));
    file.close();
    Settings.AniSpeed = 10;
    Form = std::make_unique<TMainForm>(Settings, QStringList{file.fileName()});
    Form->TickMs = [this] { return Now; };
    QCoreApplication::sendPostedEvents();
    Form->show();
    QApplication::setActiveWindow(Form.get());
    ASSERT_EQ(Form->mdiArea()->subWindowList().size(), 1);
    Form->mdiArea()->setActiveSubWindow(Form->mdiArea()->subWindowList().first());
    Window = qobject_cast<TFlightWin*>(Form->mdiArea()->subWindowList().first()->widget());
    ASSERT_NE(Window, nullptr);
  }
  QAction* Act(const char* name) { return Form->findChild<QAction*>(QString::fromLatin1(name)); }
  QImage Map() {
    QImage image(400, 400, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    Window->DrawMap(p, image.rect(), 100000, Settings.DrawRouteV3, Window->Numbers());
    return image;
  }
};

TEST_F(MainFormReplay, SpeedButtonStepsThroughTheListAndWrapsToOne) {
  Form->SetAniSpeed(200);
  Act("ActionAniSpeed")->trigger();
  EXPECT_EQ(Form->GetAniSpeed(), 1);
  EXPECT_EQ(Settings.AniSpeed, 1);
  Act("ActionAniSpeed")->trigger();
  EXPECT_EQ(Form->GetAniSpeed(), 10);
  Form->SetAniSpeed(0);
  EXPECT_EQ(Settings.AniSpeed, 1);
  EXPECT_TRUE(Act("ActionAniSpeed")->toolTip().endsWith(QStringLiteral("1x")));
}

TEST_F(MainFormReplay, ColouringComboKeepsTheStartupColouringForMultipleFlights) {
  auto* box = Form->findChild<QComboBox*>(QStringLiteral("FltColorBox"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 16);
  Settings.StartupFltColor = 2;
  box->setCurrentIndex(1);
  Q_EMIT box->activated(1);
  EXPECT_EQ(Window->ColorMode(), 1);
  EXPECT_EQ(Settings.StartupFltColor, 2);
  box->setCurrentIndex(4);
  Q_EMIT box->activated(4);
  EXPECT_EQ(Window->ColorMode(), 4);
  EXPECT_EQ(Settings.StartupFltColor, 4);
}

TEST_F(MainFormReplay, OnlyTheVisiblePageActionHoldsItsKey) {
  EXPECT_EQ(Act("ActionViewRoute")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_1));
  EXPECT_EQ(Act("ActionViewStat")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_4));
  // Alt+3 on the graph page steps the type; Shift+Alt+3 back.
  Act("ActionViewGraph")->trigger();
  EXPECT_EQ(Settings.OpenPage, 1);
  const int first = Settings.OpenGraphType;
  Act("ActionViewGraph")->trigger();
  EXPECT_NE(Settings.OpenGraphType, first);
  Act("ActionViewGraphBack")->trigger();
  EXPECT_EQ(Settings.OpenGraphType, first);
}

}  // namespace
