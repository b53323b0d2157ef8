/*
 * Tests the image save dialog. In bitmap mode the compression group is hidden and accepting leaves
 * the stored quality alone. In JPEG mode the quality slider, the preset combo and the text edit
 * stay in step, and accepting writes the slider's value back to the settings.
 */
#include "mapviews/bmp_save_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include "core/setting.h"
#include "find_child.h"

TEST(BmpSaveDialogTest, SizeQualityAndSettings) {
  TSettingValues settings;
  settings.SaveBmpWidth = 1024;
  settings.SaveBmpHeight = 900;
  settings.SaveBmpCompression = 50;
  {
    TBmpSaveDlg bitmap(nullptr, false, settings);
    EXPECT_TRUE(Child<QGroupBox>(bitmap, "Compression")->isHidden());
    // The size label is worked out from the stored 1024 × 900 before any edit.
    EXPECT_EQ(Child<QLabel>(bitmap, "LabelSize")->text(), QStringLiteral("2.6Mb"));
    Child<QSpinBox>(bitmap, "SpinWidth")->setValue(800);
    Child<QSlider>(bitmap, "TrackQuality")->setValue(5);
    bitmap.accept();
    EXPECT_EQ(settings.SaveBmpWidth, 800);
    EXPECT_EQ(settings.SaveBmpCompression, 50);  // a bitmap leaves the quality alone
  }
  TBmpSaveDlg jpeg(nullptr, true, settings);
  EXPECT_FALSE(Child<QGroupBox>(jpeg, "Compression")->isHidden());
  EXPECT_EQ(Child<QSlider>(jpeg, "TrackQuality")->value(), 50);
  // Slider bands map to preset items: 0 to 29 is item 0, 30 to 59 is item 1, 60 to 79 is item 2,
  // and 80 and above is item 3.
  for (const auto& [position, item] : {std::pair{29, 0}, {30, 1}, {59, 1}, {60, 2}, {79, 2}, {80, 3}, {100, 3}}) {
    Child<QSlider>(jpeg, "TrackQuality")->setValue(position);
    EXPECT_EQ(Child<QComboBox>(jpeg, "ComboQuality")->currentIndex(), item) << position;
    EXPECT_EQ(Child<QLineEdit>(jpeg, "MaskEditQuality")->text(), QString::number(position));
  }
  // Surrounding spaces are ignored, while text that is not a number leaves the slider where it
  // was.
  Child<QLineEdit>(jpeg, "MaskEditQuality")->setText(QStringLiteral(" 42 "));
  jpeg.QualityEditDone();
  EXPECT_EQ(Child<QSlider>(jpeg, "TrackQuality")->value(), 42);
  Child<QLineEdit>(jpeg, "MaskEditQuality")->setText(QStringLiteral("lots"));
  jpeg.QualityEditDone();
  EXPECT_EQ(Child<QSlider>(jpeg, "TrackQuality")->value(), 42);
  jpeg.accept();
  EXPECT_EQ(settings.SaveBmpCompression, 42);
}
