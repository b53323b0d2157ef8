/*
 * Tests the widget helpers one by one on small widget trees built in each test. EnableControls is
 * checked on a group, its layout children and a nested child, and on a sibling outside the group.
 * OffsetControl is checked against a widget's position, and GetAveCharSize and the dialog unit
 * conversions against the font metrics and a table of traced values. StartLoadingAnimation and
 * StopLoadingAnimation are checked as a pair on a label and a list of buttons, once in colour and
 * once in grey.
 */
#include "widgets/control_helpers.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

TEST(ControlHelpers, EnableControlsReachesEveryDescendant) {
  QWidget form;
  // edit and inner become children of group through its layout. check is a child of inner, and
  // outside is a child of form, not of group.
  auto* group = new QGroupBox(&form);
  auto* layout = new QVBoxLayout(group);
  auto* edit = new QLineEdit;
  auto* inner = new QWidget;
  auto* check = new QCheckBox(inner);
  layout->addWidget(edit);
  layout->addWidget(inner);
  auto* outside = new QLineEdit(&form);

  EnableControls(group, false);
  for (QWidget* w : {static_cast<QWidget*>(group), static_cast<QWidget*>(edit), inner, static_cast<QWidget*>(check)})
    EXPECT_FALSE(w->isEnabled());
  // Qt sets WA_ForceDisabled only on a widget disabled directly, so this shows EnableControls
  // reached check itself and not just its parent.
  EXPECT_TRUE(check->testAttribute(Qt::WA_ForceDisabled)) << "disabled on its own, not only through its parent";
  EXPECT_TRUE(outside->isEnabled());
  EnableControls(group, true);
  EXPECT_TRUE(check->isEnabled());
  EXPECT_FALSE(check->testAttribute(Qt::WA_ForceDisabled));
  EXPECT_TRUE(edit->isEnabled());
  // A null root is accepted.
  EnableControls(nullptr, true);  // nothing to do
}

TEST(ControlHelpers, OffsetAndDialogUnits) {
  QWidget w;
  w.move(10, 20);
  // The offsets are added to the position: (10 - 3, 20 + 7) = (7, 27).
  OffsetControl(&w, -3, 7);
  EXPECT_EQ(w.pos(), QPoint(7, 27));

  const QFontMetrics metrics(w.font());
  const QSize ave = GetAveCharSize(metrics);
  // The average width is the advance of the 52 letters divided by 52, with integer division.
  EXPECT_EQ(ave.width(),
            metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52);
  EXPECT_EQ(ave.height(), metrics.height());
  // Quarter and eighth units, rounded half away from zero.
  struct TCase {
    int units, aveW, aveH, px, py;
  };
  // X is units times aveW over 4, and Y is units times aveH over 8. For example 14*13/8 = 22.75
  // becomes 23, and 50*5/4 = 62.5 becomes 63.
  const TCase cases[] = {{180, 7, 16, 315, 360}, {8, 6, 13, 12, 13}, {14, 6, 13, 21, 23}, {50, 5, 15, 63, 94}};
  for (const TCase& c : cases) {
    EXPECT_EQ(DialogUnitsToPixelsX(c.units, {c.aveW, c.aveH}), c.px) << c.units;
    EXPECT_EQ(DialogUnitsToPixelsY(c.units, {c.aveW, c.aveH}), c.py) << c.units;
  }
}

TEST(ControlHelpers, LoadingAnimationDisablesTheListedControls) {
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour);
    QWidget parent;
    auto* image = new QLabel(&parent);
    QWidget* controls[3];
    // The buttons are created after the label, so raising the label is what puts it last among the
    // children.
    for (QWidget*& c : controls) c = new QPushButton(&parent);  // created after the image: above it
    auto* other = new QPushButton(&parent);
    const QList<QWidget*> list(std::begin(controls), std::end(controls));
    StartLoadingAnimation(image, list, colour);
    ASSERT_NE(image->movie(), nullptr);
    EXPECT_EQ(image->movie()->state(), QMovie::Running);
    EXPECT_TRUE(image->movie()->isValid());
    EXPECT_EQ(image->movie()->fileName(), colour ? ":/widgets/LoadSmallGif" : ":/widgets/LoadSmallGifGrey");
    // The colour one is not grey, the grey one has no colour.
    const QImage frame = image->movie()->currentImage();
    bool coloured = false;
    // Looks for any visible pixel whose red, green and blue differ. Such a pixel means the frame
    // is not grey.
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const QColor c = frame.pixelColor(x, y);
        if (c.alpha() > 0 && (c.red() != c.green() || c.green() != c.blue())) coloured = true;
      }
    EXPECT_EQ(coloured, colour);
    EXPECT_EQ(parent.children().last(), image);  // in front of its siblings
    for (QWidget* c : controls) EXPECT_FALSE(c->isEnabled());
    EXPECT_TRUE(other->isEnabled());

    // Stop clears the movie and the pixmap, and enables the listed buttons again.
    StopLoadingAnimation(image, list);
    EXPECT_EQ(image->movie(), nullptr);
    EXPECT_TRUE(image->pixmap().isNull());
    for (QWidget* c : controls) EXPECT_TRUE(c->isEnabled());
  }
}
