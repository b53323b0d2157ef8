// Window placement kept in the settings store.
#include "shell/reg_form.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "core/app_error.h"

namespace {

const QString kKey = QStringLiteral("\\Software\\Pelmora\\Volantis");

class RegForm : public ::testing::Test {
 protected:
  // A window like the main one on a 1920 x 1080 screen.
  std::unique_ptr<QWidget> Window() {
    auto w = std::make_unique<QWidget>();
    w->setObjectName(QStringLiteral("TMainForm"));
    return w;
  }
  TRegForm* Keeper(QWidget& w) {
    auto* keeper = new TRegForm(&w, &store);
    keeper->Caption = QStringLiteral("MainWindow");
    keeper->Rules.Centered = keeper->Rules.Scaled = true;
    keeper->Rules.ScaleWidth = keeper->Rules.ScaleHeight = 0.9f;
    keeper->ReferenceSize = [] { return QSize(1920, 1080); };
    return keeper;
  }
  void Store(int top, int left, int height, int width, uint8_t maximized = 0) {
    TFormData d;
    d.Maximized = maximized;
    d.Alignment = {7, 8, 9};
    d.Top = top;
    d.Left = left;
    d.Height = height;
    d.Width = width;
    store.setValue("MainWindow", d.ToBytes());
  }
  QTemporaryDir dir;
  QSettings store{dir.filePath("store.ini"), QSettings::IniFormat};
};

TEST_F(RegForm, PlacementOnTheScreen) {
  const struct {
    const char* name;
    bool stored;
    int top, left, height, width;           // stored value
    QRect expected;                          // x, y, width, height
  } cases[] = {
      {"no value: 90 % of the screen, centred", false, 0, 0, 0, 0, QRect(96, 54, 1728, 972)},
      {"larger than the screen: cut", true, 10, 20, 2000, 3000, QRect(20, 10, 1920, 1080)},
      {"far right: half stays on the screen", true, 100, 1800, 600, 800, QRect(1520, 100, 800, 600)},
      {"above and left of the screen", true, -50, -70, 600, 800, QRect(0, 0, 800, 600)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store.clear();
    if (c.stored) Store(c.top, c.left, c.height, c.width);
    auto w = Window();
    TRegForm* keeper = Keeper(*w);
    keeper->Restore(kKey);
    EXPECT_EQ(w->geometry(), c.expected);
    EXPECT_FALSE(w->isMaximized());
    EXPECT_EQ(keeper->FormData.Left, c.expected.x());
    EXPECT_EQ(keeper->FormData.Width, c.expected.width());
  }
}

TEST_F(RegForm, ClosingMaximisedKeepsTheNormalPlacement) {
  Store(100, 200, 600, 800);
  {
    auto w = Window();
    TRegForm* keeper = Keeper(*w);
    keeper->Restore(kKey);
    w->setWindowState(Qt::WindowMaximized);
  }  // the window goes, its keeper writes
  const QByteArray bytes = store.value("MainWindow").toByteArray();
  ASSERT_EQ(bytes.size(), 20);
  TFormData d;
  ASSERT_TRUE(d.FromBytes(bytes));
  EXPECT_EQ(d.Maximized, 1);
  EXPECT_EQ(d.Alignment, (std::array<uint8_t, 3>{7, 8, 9}));
  EXPECT_EQ(QRect(d.Left, d.Top, d.Width, d.Height), QRect(200, 100, 800, 600));

  // The next start puts it there and maximises it.
  auto w = Window();
  Keeper(*w)->Restore(kKey);
  EXPECT_TRUE(w->isMaximized());
  EXPECT_EQ(w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry(), QRect(200, 100, 800, 600));
}

TEST_F(RegForm, ClosingNormalWritesTheWindowsRectangle) {
  {
    auto w = Window();
    Keeper(*w)->Restore(kKey);
    w->setGeometry(30, 40, 500, 400);
  }
  TFormData d;
  ASSERT_TRUE(d.FromBytes(store.value("MainWindow").toByteArray()));
  EXPECT_EQ(d.Maximized, 0);
  EXPECT_EQ(QRect(d.Left, d.Top, d.Width, d.Height), QRect(30, 40, 500, 400));
}

TEST_F(RegForm, NeverRestoredIsNeverWritten) {
  { auto w = Window(); Keeper(*w); }
  EXPECT_FALSE(store.contains("MainWindow"));
}

TEST_F(RegForm, ValuesOfTheWrongSizeOrKind) {
  // 19 bytes count as no value.
  store.setValue("MainWindow", QByteArray(19, '\x05'));
  {
    auto w = Window();
    Keeper(*w)->Restore(kKey);
    EXPECT_EQ(w->geometry(), QRect(96, 54, 1728, 972));
  }
  // 21 bytes and a text are errors for the caller.
  for (const QVariant& bad : {QVariant(QByteArray(21, '\0')), QVariant(QStringLiteral("wide"))}) {
    store.setValue("MainWindow", bad);
    auto w = Window();
    TRegForm* keeper = Keeper(*w);
    EXPECT_THROW(keeper->Restore(kKey), EAppError);
  }
}

TEST_F(RegForm, KeyBelowTheRootIsAGroup) {
  auto w = Window();
  TRegForm* keeper = Keeper(*w);
  keeper->Restore(kKey + QStringLiteral("\\Forms"));
  w->setGeometry(1, 2, 300, 200);
  delete keeper;
  EXPECT_TRUE(store.contains("Forms/MainWindow"));
}

}  // namespace
