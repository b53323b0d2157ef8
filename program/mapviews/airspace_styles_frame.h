// The airspace display settings of the airspace dialog and the options: the
// 216-byte style record edited field by field, with a small preview.
#pragma once

#include <QWidget>
#include <functional>

#include "planning/airspace_item.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class TLineWidthComboBox;

class TFrameAsStyles : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameAsStyles(QWidget* parent = nullptr);

  // The record becomes both the working and the reference record.
  void SetStyles(const TAirspaceStyleRecord& record);
  TAirspaceStyleRecord GetStyles() const { return FWork.Record(); }
  // Any of the 216 bytes differs from the record last set.
  bool IsModified() const { return FWork.Record() != FReference.Record(); }
  // The built-in record; the reference stays, so a change is reported.
  void SetDefaults();

  // The kind the controls show (1..16).
  int ShownKind() const;
  void ShowKind(int kind);
  // The colour button's pick (BGR), as the colour dialog would deliver it.
  void SetColor(uint32_t bgr);
  uint32_t Color() const noexcept { return FColor; }

  // The display styles of the style list.
  enum TStyle { stOutlined = 0, stSolid = 1, stTransparent = 2, stInbound = 3 };
  static int StyleOf(const TAirspaceStyleEntry& e) noexcept;

 private:
  void Refresh();
  void ItemComboChange();
  void StyleComboChange();
  void WidthComboChange();
  void OffsetBarChange();
  void EditMaxAltChange();
  void CheckAsStyleClickCheck();
  void ColorBtnClick();
  void UpdateKindControls();
  void DrawPreview();
  void EditEntry(const std::function<void(TAirspaceStyleEntry&)>& change);

  TAirspaceStyles FWork, FReference;
  uint32_t FColor = 0;
  bool FUpdating = false;
  QLabel* FOffsetLabel = nullptr;
  QLabel* FImageLabel = nullptr;
  QComboBox* FItemCombo = nullptr;
  QComboBox* FStyleCombo = nullptr;
  QPushButton* FColorBtn = nullptr;
  TLineWidthComboBox* FWidthCombo = nullptr;
  QSlider* FOffsetBar = nullptr;
  QLineEdit* FEditMaxAlt = nullptr;
  QCheckBox* FCheckFileColors = nullptr;
  QLabel* FAsPreview = nullptr;
  QListWidget* FCheckAsStyle = nullptr;
  QComboBox* FImageCombo = nullptr; // the band pattern; reaches the preview only
};

// The kind names of the style record, 1..16 (translated).
QString AirspaceKindName(int kind);
