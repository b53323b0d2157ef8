/*
 * Checks how a shaper ties a top-level form to a background picture. Setting a picture makes the
 * form frameless, sizes it to the picture, masks it and paints the picture. Setting an empty
 * picture, or destroying the shaper, restores the flags and the earlier size. A child widget is
 * not resized at all.
 */
#include "widgets/form_shaper.h"

#include <gtest/gtest.h>

#include <QPixmap>

namespace {

TEST(FormShaper, PictureShapesTheFormAndAnEmptyOneGivesItBack) {
  QWidget form;
  form.resize(300, 200);
  // Made with new so the test can delete it partway through and check what its destructor puts
  // back.
  auto* shaper = new TFormShaper(&form);
  QPixmap picture(478, 286);
  picture.fill(Qt::darkGreen);
  shaper->SetBkgndBitmap(picture);
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(form.size(), QSize(478, 286));
  EXPECT_EQ(form.mask(), QRegion(0, 0, 478, 286));
  EXPECT_EQ(form.grab().toImage().pixelColor(100, 100), QColor(Qt::darkGreen));

  // An empty pixmap counts as no picture, so the form returns to its 300 x 200 size with its frame
  // and no mask.
  shaper->SetBkgndBitmap(QPixmap());
  EXPECT_FALSE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(form.size(), QSize(300, 200));
  EXPECT_TRUE(form.mask().isEmpty());

  shaper->SetBkgndBitmap(picture);
  delete shaper;  // destruction restores the form as well
  EXPECT_FALSE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(form.size(), QSize(300, 200));
}

TEST(FormShaper, IgnoresAChildWidget) {
  QWidget form;
  QWidget child(&form);
  child.resize(40, 30);
  // The child is not a top-level window, so the picture must leave its 40 x 30 size alone.
  TFormShaper shaper(&child);
  QPixmap picture(10, 10);
  picture.fill(Qt::red);
  shaper.SetBkgndBitmap(picture);
  EXPECT_EQ(child.size(), QSize(40, 30));
}

}  // namespace
