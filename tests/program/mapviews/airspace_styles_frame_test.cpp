// The airspace styles frame edits the 216-byte record field by field.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <cstring>
#include <functional>

#include "core/setting.h"
#include "core/setting_defaults.h"
#include "mapviews/airspace_styles_frame.h"
#include "widgets/line_width_combo_box.h"
#include "find_child.h"

namespace {

// Copies sizeof(T) bytes out of the record at a byte offset, so the packed fields are read without
// an unaligned or type-punned access.
template <class T>
T At(const TAirspaceStyleRecord& r, size_t offset) {
  T v;
  std::memcpy(&v, &r[offset], sizeof v);
  return v;
}

TEST(AirspaceStylesFrame, DefaultsAreTheBuiltInRecordAndShowAsInboundOffset) {
  TFrameAsStyles frame;
  TAirspaceStyleRecord other{};
  // The zero record becomes the reference that IsModified compares against; SetDefaults then
  // replaces only the edited copy.
  frame.SetStyles(other);
  frame.SetDefaults();
  const TAirspaceStyleRecord r = frame.GetStyles();
  EXPECT_EQ(r, DefaultAirspaceStyles());
  EXPECT_TRUE(frame.IsModified());  // the reference is the zero record
  // The first four bytes hold a mask of shown kinds, one bit per kind number; kind 3 alone gives
  // 8, as tested below. 1944 sets bits 3, 4, 7, 8, 9 and 10.
  EXPECT_EQ(At<uint32_t>(r, 0), 1944u);
  // The double at byte 8 is the hide altitude in metres: FL200 is 20,000 ft × 0.3048 = 6096 m,
  // which the edit shows below.
  EXPECT_EQ(At<double>(r, 8), 6096.0);
  // Byte 208 comes right after the sixteen 12-byte kind entries (16 + 12 × 16).
  EXPECT_EQ(r[208], 1);
  const uint32_t colours[16] = {0x0000FF, 0x0000FF, 0x008000, 0x008000, 0x0000FF, 0xFFFF00, 0x0000FF, 0xFF0000,
                                0xFF0000, 0xFF0000, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080};
  for (int k = 1; k <= 16; ++k) {
    // Kind k's entry starts at 16 + 12(k − 1). Bytes +0 and +1 are style flags, the colour is at
    // +4, the int16 line width at +8 and the offset band at +10.
    const size_t e = 16 + 12 * (k - 1);
    EXPECT_EQ(r[e], 0) << k;
    EXPECT_EQ(r[e + 1], 0) << k;
    EXPECT_EQ(At<uint32_t>(r, e + 4), colours[k - 1]) << k;
    EXPECT_EQ(At<int16_t>(r, e + 8), 1) << k;
    EXPECT_EQ(r[e + 10], 20) << k;
    // Showing a kind loads its entry into the shared widgets; flags 0 and 0 with a band of 20 read
    // back as the inbound style.
    frame.ShowKind(k);
    EXPECT_EQ(Child<QComboBox>(frame, "StyleCombo")->currentIndex(), TFrameAsStyles::stInbound) << k;
    EXPECT_EQ(Child<QSlider>(frame, "OffsetBar")->value(), 20) << k;
  }
  EXPECT_EQ(Child<QLineEdit>(frame, "EditMaxAlt")->text(), QStringLiteral("FL200"));
}

TEST(AirspaceStylesFrame, EverySingleEditThatChangesAByteIsAModification) {
  // Each edit drives one widget the way a user would, so the frame has to carry the change into
  // the record through its handlers.
  const std::pair<const char*, std::function<void(TFrameAsStyles&)>> edits[] = {
      {"colour", [](TFrameAsStyles& f) { f.SetColor(0x123456); }},
      {"width", [](TFrameAsStyles& f) { Child<TLineWidthComboBox>(f, "WidthCombo")->setCurrentIndex(2); }},
      {"style", [](TFrameAsStyles& f) { Child<QComboBox>(f, "StyleCombo")->setCurrentIndex(TFrameAsStyles::stSolid); }},
      {"slider", [](TFrameAsStyles& f) { Child<QSlider>(f, "OffsetBar")->setValue(30); }},
      {"kind check", [](TFrameAsStyles& f) { Child<QListWidget>(f, "CheckAsStyle")->item(0)->setCheckState(Qt::Checked); }},
      {"file colours", [](TFrameAsStyles& f) { Child<QCheckBox>(f, "CheckFileColors")->setChecked(false); }},
      {"hide altitude", [](TFrameAsStyles& f) { Child<QLineEdit>(f, "EditMaxAlt")->setText(QStringLiteral("FL95")); }},
  };
  for (const auto& [name, edit] : edits) {
    TFrameAsStyles frame;
    frame.SetStyles(DefaultAirspaceStyles());
    EXPECT_FALSE(frame.IsModified()) << name;
    // Kind 3 is shown first so that the per-kind edits change kind 3's entry.
    frame.ShowKind(3);
    EXPECT_FALSE(frame.IsModified()) << name;  // showing another kind changes nothing
    edit(frame);
    EXPECT_TRUE(frame.IsModified()) << name;
  }
}

// The width list is the line-width picker: a width wider than its rows (from
// a file) gets a row and survives showing and saving unchanged.
TEST(AirspaceStylesFrame, AWidthBeyondTheListSurvives) {
  TAirspaceStyleRecord record = DefaultAirspaceStyles();
  const size_t e = 16 + 12 * 6;  // kind 7
  const int16_t wide = 12;
  // Writes width 12 straight into kind 7's int16 at +8, past the picker's eight rows.
  std::memcpy(record.data() + e + 8, &wide, sizeof wide);
  TFrameAsStyles frame;
  frame.SetStyles(record);
  frame.ShowKind(7);
  EXPECT_EQ(Child<TLineWidthComboBox>(frame, "WidthCombo")->LineWidth(), 12);
  // Index 11 is width 12, by the rule index = width − 1 that the settings test also shows (index 3
  // stores 4).
  EXPECT_EQ(Child<TLineWidthComboBox>(frame, "WidthCombo")->currentIndex(), 11);
  frame.ShowKind(3);
  EXPECT_EQ(Child<TLineWidthComboBox>(frame, "WidthCombo")->LineWidth(), 1);
  // Showing a kind with an in-range width brings the picker back to eight rows.
  EXPECT_EQ(Child<TLineWidthComboBox>(frame, "WidthCombo")->count(), 8);
  // Neither showing nor re-reading the wide entry counts as an edit, so the record is
  // byte-for-byte the one loaded.
  EXPECT_FALSE(frame.IsModified());
  EXPECT_EQ(frame.GetStyles(), record);
}

TEST(AirspaceStylesFrame, StyleTableHideAltitudeAndShownKinds) {
  TFrameAsStyles frame;
  frame.SetStyles(DefaultAirspaceStyles());
  frame.ShowKind(5);
  // Kind 5's entry starts at 16 + 12 × 4 = 64.
  const size_t e = 16 + 12 * 4;
  // Outlined, then inbound with the slider at 0: the band becomes 20.
  Child<QComboBox>(frame, "StyleCombo")->setCurrentIndex(TFrameAsStyles::stOutlined);
  EXPECT_EQ(frame.GetStyles()[e + 10], 0);
  EXPECT_EQ(frame.GetStyles()[e + 1], 1);
  Child<QSlider>(frame, "OffsetBar")->setValue(0);
  Child<QComboBox>(frame, "StyleCombo")->setCurrentIndex(TFrameAsStyles::stInbound);
  // Choosing inbound with the band at 0 raises the slider to 20, and that value is written to +10.
  EXPECT_EQ(Child<QSlider>(frame, "OffsetBar")->value(), 20);
  EXPECT_EQ(frame.GetStyles()[e + 10], 20);
  EXPECT_EQ(frame.GetStyles()[e], 0);
  // Transparent sets both flag bytes and clears the band, as outlined also clears it.
  Child<QComboBox>(frame, "StyleCombo")->setCurrentIndex(TFrameAsStyles::stTransparent);
  EXPECT_EQ(frame.GetStyles()[e], 1);
  EXPECT_EQ(frame.GetStyles()[e + 1], 1);
  EXPECT_EQ(frame.GetStyles()[e + 10], 0);

  Child<QLineEdit>(frame, "EditMaxAlt")->setText(QStringLiteral("FL95"));
  // FL95 is 9,500 ft × 0.3048 = 2895.6 m.
  EXPECT_NEAR(At<double>(frame.GetStyles(), 8), 2895.6, 1e-9);
  // Reloading the frame's own record shows the altitude as a flight level again.
  frame.SetStyles(frame.GetStyles());
  EXPECT_EQ(Child<QLineEdit>(frame, "EditMaxAlt")->text(), QStringLiteral("FL95"));
  // Unreadable text keeps the altitude.
  Child<QLineEdit>(frame, "EditMaxAlt")->setText(QStringLiteral("xyz"));
  EXPECT_NEAR(At<double>(frame.GetStyles(), 8), 2895.6, 1e-9);

  for (int i = 0; i < Child<QListWidget>(frame, "CheckAsStyle")->count(); ++i) Child<QListWidget>(frame, "CheckAsStyle")->item(i)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(At<uint32_t>(frame.GetStyles(), 0), 0u);
  Child<QListWidget>(frame, "CheckAsStyle")->item(2)->setCheckState(Qt::Checked);  // kind 3
  EXPECT_EQ(At<uint32_t>(frame.GetStyles(), 0), 8u);
}

TEST(AirspaceStylesFrame, AnEditedRecordRoundTripsThroughTheSettings) {
  QTemporaryDir dir;
  QSettings store(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
  TFrameAsStyles frame;
  {
    TSetting setting(store);
    frame.SetStyles(setting.AsOptionsExt2);
    // Kind 16's entry is the last, at 16 + 12 × 15 = 196.
    frame.ShowKind(16);
    frame.SetColor(0xABCDEF);
    Child<TLineWidthComboBox>(frame, "WidthCombo")->setCurrentIndex(3);
    setting.AsOptionsExt2 = frame.GetStyles();
    // Saving inside the block writes the store before a second TSetting reads it back.
    setting.Save();
  }
  TSetting again(store);
  // The value is stored as raw bytes, exactly the 216-byte record.
  EXPECT_EQ(again.Value(QStringLiteral("Settings"), QStringLiteral("AsOptionsExt2")).toByteArray().size(), 216);
  EXPECT_EQ(again.AsOptionsExt2, frame.GetStyles());
  EXPECT_EQ(At<uint32_t>(again.AsOptionsExt2, 16 + 12 * 15 + 4), 0xABCDEFu);
  EXPECT_EQ(At<int16_t>(again.AsOptionsExt2, 16 + 12 * 15 + 8), 4);
}

}  // namespace
