#include "mapviews/bmp_save_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include "core/setting.h"

TEST(BmpSaveDialogTest, SizeQualityAndSettings) {
  TSettingValues settings;
  settings.SaveBmpWidth = 1024;
  settings.SaveBmpHeight = 900;
  settings.SaveBmpCompression = 50;
  {
    TBmpSaveDlg bitmap(nullptr, false, settings);
    EXPECT_TRUE(bitmap.Compression->isHidden());
    EXPECT_EQ(bitmap.LabelSize->text(), QStringLiteral("2.6Mb"));
    bitmap.SpinWidth->setValue(800);
    bitmap.TrackQuality->setValue(5);
    bitmap.accept();
    EXPECT_EQ(settings.SaveBmpWidth, 800);
    EXPECT_EQ(settings.SaveBmpCompression, 50);  // a bitmap leaves the quality alone
  }
  TBmpSaveDlg jpeg(nullptr, true, settings);
  EXPECT_FALSE(jpeg.Compression->isHidden());
  EXPECT_EQ(jpeg.TrackQuality->value(), 50);
  for (const auto& [position, item] : {std::pair{29, 0}, {30, 1}, {59, 1}, {60, 2}, {79, 2}, {80, 3}, {100, 3}}) {
    jpeg.TrackQuality->setValue(position);
    EXPECT_EQ(jpeg.ComboQuality->currentIndex(), item) << position;
    EXPECT_EQ(jpeg.MaskEditQuality->text(), QString::number(position));
  }
  jpeg.MaskEditQuality->setText(QStringLiteral(" 42 "));
  jpeg.QualityEditDone();
  EXPECT_EQ(jpeg.TrackQuality->value(), 42);
  jpeg.MaskEditQuality->setText(QStringLiteral("lots"));
  jpeg.QualityEditDone();
  EXPECT_EQ(jpeg.TrackQuality->value(), 42);
  jpeg.accept();
  EXPECT_EQ(settings.SaveBmpCompression, 42);
}
