/*
 * Checks that the shadowed hint is a tool-tip window whose size follows its text. Longer text
 * makes a wider rectangle, and a narrow width limit wraps it into more height. Activation shows
 * the hint at the given rectangle and stores the text, and release hides it.
 */
#include "widgets/hint_window.h"

#include <gtest/gtest.h>

namespace {

TEST(ShadowedHintWindow, IsAToolTipWindowSizedToItsText) {
  TShadowedHintWindow hint;
  EXPECT_TRUE(hint.windowFlags().testFlag(Qt::ToolTip));
  const QRect shortRect = hint.CalcHintRect(300, "Hint");
  const QRect longRect = hint.CalcHintRect(300, "A much longer hint that needs more room than the short one does");
  EXPECT_GT(longRect.width(), shortRect.width());
  // With an 80-pixel limit the long text cannot fit on one line, so it wraps: its rectangle is
  // taller and no wider than 80.
  const QRect wrapped = hint.CalcHintRect(80, "A much longer hint that needs more room than the short one does");
  EXPECT_LE(wrapped.width(), 80);
  EXPECT_GT(wrapped.height(), shortRect.height());
  hint.ActivateHint(QRect(QPoint(40, 50), shortRect.size()), "Hint");
  EXPECT_TRUE(hint.isVisible());
  EXPECT_EQ(hint.Hint(), QStringLiteral("Hint"));
  EXPECT_EQ(hint.geometry(), QRect(QPoint(40, 50), shortRect.size()));
  hint.ReleaseHint();
  EXPECT_FALSE(hint.isVisible());
}

}  // namespace
