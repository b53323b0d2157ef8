// The optimisation panel's rules: the score factor of the glider index, the
// names of the contest kinds and the index box.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>

#include "shell/optimization_panel.h"
#include "find_child.h"

namespace {

TEST(OptScoreFactor, IndexOrTheBoxTextWithIndex100AsFallback) {
  EXPECT_DOUBLE_EQ(OptScoreFactor(0, QStringLiteral("100")), 0.001);
  EXPECT_DOUBLE_EQ(OptScoreFactor(0, QStringLiteral("abc")), 0.001);
  EXPECT_DOUBLE_EQ(OptScoreFactor(0, QStringLiteral("0")), 0.001);
  EXPECT_DOUBLE_EQ(OptScoreFactor(0, QStringLiteral("")), 0.001);
  EXPECT_DOUBLE_EQ(OptScoreFactor(0, QStringLiteral("110")), 0.1 / 110);
  EXPECT_DOUBLE_EQ(OptScoreFactor(125, QStringLiteral("abc")), 0.1 / 125);
}

TEST(OptResultName, ContestKindsByCode) {
  EXPECT_EQ(OptResultName(-13), QStringLiteral("FAI Triangle"));
  EXPECT_EQ(OptResultName(-7), QStringLiteral("DMSt FAI Triangle"));
  EXPECT_EQ(OptResultName(-15), QStringLiteral("SIS-AT"));
  EXPECT_EQ(OptResultName(-16), QStringLiteral("OLC Flight"));
  for (int code : {-6, -2, -1, 0, 50, 101}) EXPECT_TRUE(OptResultName(code).isEmpty()) << code;
}

TEST(OptimizationPanel, TypedIndexMustBeAWholeNumberAndListsSwap) {
  TOptimizationPanel panel;
  int accepted = -1;
  panel.OnIndexAccepted = [&](int index) { accepted = index; };
  EXPECT_TRUE(panel.AcceptIndexText(QStringLiteral("110")));
  EXPECT_EQ(accepted, 110);
  Child<QLineEdit>(panel, "OptEditIndex")->setText(QStringLiteral("abc"));
  EXPECT_FALSE(panel.AcceptIndexText(QStringLiteral("abc")));
  EXPECT_EQ(Child<QLineEdit>(panel, "OptEditIndex")->text(), QStringLiteral("110"));
  EXPECT_EQ(accepted, 110);

  QWidget* before = panel.ShownList();
  panel.BeginResults();
  panel.AddGroup(1, QStringLiteral("FAI"));
  panel.AddResult(1, 2, QStringLiteral("Triangle 300 km"), true);
  panel.EndResults();
  EXPECT_NE(panel.ShownList(), before);
  QRadioButton* radio = panel.RadioByTag(65536 + 2);
  ASSERT_NE(radio, nullptr);
  EXPECT_TRUE(radio->isChecked());
  int clicked = -1;
  panel.OnResultClick = [&](int tag) { clicked = tag; };
  radio->click();
  EXPECT_EQ(clicked, 65538);
}


// A narrow panel asks for the width of its longest line and, until it gets
// it, shows long lines shortened with "..." and whole in their tool tips.
TEST(OptimizationPanel, LongResultLinesAskForRoomAndAreNeverCut) {
  TOptimizationPanel panel;
  panel.resize(180, 300);
  panel.show();
  int wanted = 0;
  panel.OnWidthWanted = [&](int widthPx) { wanted = widthPx; };
  const QString longLine =
      QStringLiteral("519.5km - SIS-AT (516.87 pts) G=505.88km,  R=3.67km, B=2.1km, P=1.02, H=9.0km, 24 pts");
  panel.BeginResults();
  panel.AddGroup(1, QStringLiteral("SIS - AT"));
  panel.AddResult(1, 0, longLine, true);
  panel.AddResult(1, 1, QStringLiteral("41.6km"), false);
  panel.EndResults();
  EXPECT_GT(wanted, 180);
  EXPECT_LE(wanted, TOptimizationPanel::kMaxListWidth + 100);
  QRadioButton* shortened = panel.RadioByTag(65536);
  ASSERT_NE(shortened, nullptr);
  EXPECT_TRUE(shortened->text().endsWith(QChar(0x2026))) << shortened->text().toStdString();
  EXPECT_EQ(shortened->toolTip(), longLine);
  EXPECT_EQ(TOptimizationPanel::ResultText(shortened), longLine);
  EXPECT_EQ(panel.RadioByTag(65537)->text(), QStringLiteral("41.6km"));
  // Given room, the line shows whole.
  panel.resize(1400, 300);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(shortened->text(), longLine);
}

}  // namespace
