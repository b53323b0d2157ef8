// The optimisation panel's rules: the score factor of the glider index, the
// names of the contest kinds and the index box.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include "shell/optimization_panel.h"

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
  panel.OptEditIndex->setText(QStringLiteral("abc"));
  EXPECT_FALSE(panel.AcceptIndexText(QStringLiteral("abc")));
  EXPECT_EQ(panel.OptEditIndex->text(), QStringLiteral("110"));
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

}  // namespace
