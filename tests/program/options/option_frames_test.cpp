// The small option frames: the size editor's two worlds in one integer, the
// name dialog's OK, the waypoint style list.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QApplication>

#include "options/option_frames.h"

namespace {

// Positive values are pixels; negative values are millimetres shown as metres, or as feet when
// altFactor is not 1: -3000 gives 3 m, and 3 m x 3.2808399 = 9.84 gives 9 ft; 0 shows as metres or
// feet, not pixels.
TEST(FrameDisEd, SetValueShowsPixelsMetresOrFeet) {
  struct {
    int value;
    double altFactor;
    int spin;
    const char* unit;
  } cases[] = {
      {12, 1.0, 12, "pixels"},  {-3000, 1.0, 3, "meter"}, {-3000, 3.2808399, 9, "feet"},
      {0, 1.0, 0, "meter"},     {0, 3.2808399, 0, "feet"},
  };
  for (const auto& c : cases) {
    TFrameDisEd frame(QStringLiteral("Size:"), c.altFactor);
    frame.SetValue(c.value);
    EXPECT_EQ(frame.Spin->value(), c.spin) << c.value;
    EXPECT_EQ(frame.ComboType->currentText(), QLatin1String(c.unit)) << c.value;
  }
}

// GetValue works in reverse: index 0 passes pixels through, index 1 gives metres times -1000, and
// index 2 gives feet in millimetres, so 10 ft becomes -3048; zero stays 0 in every unit.
TEST(FrameDisEd, GetValueTurnsMetresAndFeetIntoNegativeMillimetres) {
  struct {
    int spin;
    int unit;
    int value;
  } cases[] = {{10, 2, -3048}, {2, 1, -2000}, {0, 0, 0}, {0, 1, 0}, {7, 0, 7}};
  TFrameDisEd frame(QStringLiteral("Size:"), 1.0);
  for (const auto& c : cases) {
    frame.Spin->setValue(c.spin);
    frame.ComboType->setCurrentIndex(c.unit);
    EXPECT_EQ(frame.GetValue(), c.value) << c.spin << " " << c.unit;
  }
  // A length that shows rounded reads back as its whole metres.
  EXPECT_EQ(TFrameDisEd::Shown(-300500, 1.0), -300000);
  EXPECT_EQ(TFrameDisEd::Shown(25, 1.0), 25);
}

// OK is enabled only while the name text is non-empty; a preset name enables it from the start,
// and Escape rejects and hides the dialog.
TEST(NameDialog, OkOnlyWithTextAndEscapeCancels) {
  TNameDialog dialog(nullptr);
  EXPECT_FALSE(dialog.OkBtn->isEnabled());
  dialog.EditName->setEditText(QStringLiteral("x"));
  EXPECT_TRUE(dialog.OkBtn->isEnabled());
  dialog.EditName->setEditText(QString());
  EXPECT_FALSE(dialog.OkBtn->isEnabled());

  TNameDialog preset(nullptr, QStringLiteral("Alps"));
  EXPECT_TRUE(preset.OkBtn->isEnabled());
  preset.show();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&preset, &escape);
  EXPECT_EQ(preset.result(), QDialog::Rejected);
  EXPECT_FALSE(preset.isVisible());
}

TEST(FrameWpStyles, LoadsSetAndTracksChanges) {
  TFrameWpStyles frame;
  ASSERT_EQ(frame.CheckStyle->count(), 18);
  // 5 has bits 0 and 2 set, so items 0 and 2 are ticked; SetStyles does not count as a change,
  // while the buttons and ticks do.
  frame.SetStyles(5);
  for (int i = 0; i < 18; ++i)
    EXPECT_EQ(frame.CheckStyle->item(i)->checkState() == Qt::Checked, i == 0 || i == 2) << i;
  EXPECT_FALSE(frame.Modified());
  frame.BtnNone->click();
  EXPECT_TRUE(frame.Modified());
  EXPECT_EQ(frame.GetStyles(), 0u);
  frame.CheckStyle->item(1)->setCheckState(Qt::Checked);
  // Ticking only item 1 gives bit 1, which is 2.
  EXPECT_EQ(frame.GetStyles(), 2u);
  frame.BtnAll->click();
  // 0x3FFFF is the low 18 bits, one for each listed style.
  EXPECT_EQ(frame.GetStyles(), 0x3FFFFu);
  frame.SetStyles(0x3FFFF);
  EXPECT_FALSE(frame.Modified());
}

}  // namespace
