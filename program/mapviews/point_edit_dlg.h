// The waypoint editor: one waypoint field by field with its picture strip,
// or the common fields of several waypoints at once.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "planning/wp_events.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class TGButton;
class TWp;
struct TSettingValues;

class TPointEditDlg : public QDialog {
  Q_OBJECT
 public:
  // One waypoint: OK writes every field into it.
  TPointEditDlg(TWp& wp, const TSettingValues& settings, QWidget* parent = nullptr);
  // Several waypoints: common carries the shared values with the "differs"
  // markers (elevation -16384, direction 2π, length 0, empty country); after
  // OK, ApplyTo copies what the user filled in into each waypoint.
  static TPointEditDlg* CreateMulti(TWp& common, const TSettingValues& settings, QWidget* parent = nullptr);

  void OkBtnClick();
  // Several-waypoints mode, after OK: only filled fields, a chosen style and
  // a direction other than 360 reach the waypoint.
  void ApplyTo(TWp& wp) const;

  // --- Pictures (names relative to the pictures folder)
  const QStringList& Pictures() const noexcept { return FPics; }
  int CurrentPicture() const;
  // Adds the picture file (shrunk to 640 × 480) under the waypoint's cell
  // name; the same picture under the same name is reused. False when it
  // cannot be read or stored.
  bool AddPictureFile(const QString& fileName);
  // The clipboard's picture as a new JPEG file, unless it is the last one again.
  void PasteItemClick();
  void ButtonAddWpPicClick();
  void ButtonRemoveWpPicClick();
  void CopyItemClick();
  // Opens the current picture with the desktop's viewer.
  void OpenItemClick();
  void ShowPicture(int index);

  // The multi-line description as it is stored.
  QString DescriptionText() const;
  // The runway controls follow the style list.
  bool RunwayEnabled() const;
  bool IsNdbLayout() const noexcept { return FNdb; }

  // The last country entry chosen with OK in this run (-1 none).
  static int LastCountry();
  static void SetLastCountry(int index);

  // Test seams: the file dialog, and the desktop opener.
  std::function<QString()> AskPictureFile;
  std::function<void(const QUrl&)> OpenUrl;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TPointEditDlg(TWp& wp, const TSettingValues& settings, bool multi, QWidget* parent);
  void Load();
  void StyleComboChange();
  void NameEditExit();
  void CountryComboEnter();
  void AppendPicture(const QString& name);

  TWp& FWp;
  const TSettingValues& FSettings;
  bool FMulti;
  bool FNdb = false;
  bool FCountryNotMatched = true;
  bool FCountryChosen = false;
  QStringList FPics;
  QList<QLabel*> FRunwayLabels;
  QLabel* FNameLabels[4] = {};
  QLineEdit* FNameEdit = nullptr;
  QLineEdit* FCodeEdit = nullptr;
  QLineEdit* FElevEdit = nullptr;
  QLineEdit* FLatEdit = nullptr;
  QLineEdit* FLonEdit = nullptr;
  QComboBox* FCountryCombo = nullptr;
  QComboBox* FStyleCombo = nullptr;
  QSpinBox* FDirectionSpin = nullptr;
  QLineEdit* FLenEdit = nullptr;
  QLineEdit* FWidthEdit = nullptr;
  QLineEdit* FFreqEdit = nullptr;
  QPlainTextEdit* FDescMemo = nullptr;
  QLabel* FImage1 = nullptr;
  QScrollBar* FScrollBarWpPics = nullptr;
  QPushButton* FButtonAddWpPic = nullptr;
  QPushButton* FButtonRemoveWpPic = nullptr;
  TGButton* FGButton1 = nullptr;
  QMenu* FPicturePopup = nullptr;
};

// The cell name of a position, "N046E013" ("S"/"W" for negative cells):
// half-degree latitude columns, whole-degree longitude rows.
QString PictureCellName(double lonRad, double latRad);

// The editor as the waypoint containers open it.
class TWpEditorService : public IWpEditor {
 public:
  TWpEditorService(const TSettingValues& settings, QWidget* parent) : FSettings(settings), FParent(parent) {}
  ~TWpEditorService() override;
  int EditWaypoint(TWp& wp) override;

 private:
  const TSettingValues& FSettings;
  QWidget* FParent;
};

// The country entries of the editor ("AT Austria", "-- Unknown" first).
const QStringList& WpCountryEntries();
// The 18 style names, translated, in style order.
QStringList WpStyleTexts();
