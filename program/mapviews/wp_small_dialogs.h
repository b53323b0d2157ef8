// Small dialogs of the waypoint and task commands: the home waypoint with a
// map preview, the import wizard, the task to assign to flights and the task
// chooser.
#pragma once

#include <QDialog>
#include <QLocale>
#include <functional>
#include <utility>

#include "mapviews/map_layers.h"
#include "widgets/child_windows.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TFrameRteList;
class TMapForm;
class TPaintPic;
class TRteContainer;
class TTask;
class TWp;
class TWpContainer;
struct TSettingValues;

class TWpHomeDialog : public QDialog, public ISmallMapDialog {
  Q_OBJECT
 public:
  // activeMap: the map window that draws the preview (null: none drawn).
  TWpHomeDialog(TWpContainer& wps, TSettingValues& settings, std::function<TMapForm*()> activeMap,
                QWidget* parent = nullptr);

  // The box's text names the chosen waypoint (none when nothing matches).
  void WpHomeBoxChange();
  void ZoomInBtnClick();
  void ZoomOutBtnClick();
  void OkBtnClick();
  void RenewSmallMap() override;
  TWp* Chosen() const noexcept { return FChosen; }
  double Extent() const noexcept { return FExtent; }  // m, the preview's height
  // The preview's transform for its size.
  TMapTransformNumbers PreviewNumbers(QSize size) const;
  // After a new home was set (the main window zooms and fills its origin box).
  std::function<void(TWp* home)> OnHomeChanged;

 private:
  void HomePbPaint(TPaintPic* pic);

  TWpContainer& FWps;
  TSettingValues& FSettings;
  std::function<TMapForm*()> FActiveMap;
  TWp* FChosen = nullptr;
  double FExtent;
  int FLastIndex = -1;
  QComboBox* FWpHomeBox = nullptr;
  TPaintPic* FHomePb = nullptr;
};

class TWpWizard : public QDialog {
  Q_OBJECT
 public:
  // import: asked from the import command (no "don't show again", no presets).
  TWpWizard(TSettingValues& settings, bool import, const QLocale& locale = QLocale::system(),
            QWidget* parent = nullptr);
  ~TWpWizard() override;

  // rad: west, east, north, south; unreadable edges give the whole world.
  void GetBounds(double& west, double& east, double& north, double& south) const;
  // ",," and then every ticked country's code followed by ",".
  QString GetCountries() const;
  // Bit i for every ticked style i.
  uint32_t GetStyles() const;
  void SelectCountries(bool on);
  void SelectStyles(bool on);

  // The (language, sub-language) numbers of a locale, as the preset table counts them.
  static std::pair<int, int> LanguageNumbers(const QLocale& locale);
  // The preset country codes for those numbers ("" none).
  static QString CountryPreset(int language, int subLanguage);

 private:
  TSettingValues& FSettings;
  QLabel* FLabelTop = nullptr;
  QListWidget* FCheckCountry = nullptr;
  QListWidget* FCheckStyle = nullptr;
  QLineEdit* FLeftEdit = nullptr;
  QLineEdit* FRightEdit = nullptr;
  QLineEdit* FTopEdit = nullptr;
  QLineEdit* FBottomEdit = nullptr;
  QCheckBox* FCheckDontShow = nullptr;
};

class TCopyTskDialog : public QDialog {
  Q_OBJECT
 public:
  TCopyTskDialog(TRteContainer* rtes, TSettingValues& settings, QWidget* parent = nullptr);
  // The row of the chosen task (-1: none).
  int ChosenRow() const;
  // Without the "copy to all flights" choice (a competition day's task).
  void HideCopyToAll();
  // Ends with Yes (6), or Yes to all (14) when every flight is to get the task.
  void AssignBtnClick();

 private:
  TSettingValues& FSettings;
  TFrameRteList* FFrmRteList = nullptr;
  QCheckBox* FCheckCopyToAll = nullptr;
};

class TTaskSel : public QDialog {
  Q_OBJECT
 public:
  TTaskSel(TRteContainer* rtes, TSettingValues& settings, QWidget* parent = nullptr);
  // The focused task into task; false when none.
  bool GetSelectedTask(TTask* task, bool byCode) const;

 private:
  TFrameRteList* FFrmRtes = nullptr;
};
