// "Page Setup": the page settings of the active window's printout, sheet by
// sheet for its kind, with a small live preview. Every change goes straight
// into the print processor; OK stores the page settings, Cancel puts back
// the ones the dialog opened with.
#pragma once

#include <QDialog>
#include <functional>

#include "options/page_settings.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSettings;
class QSpinBox;
class QTabWidget;
class TPreviewer;
class TPrintProcessor;
struct TSettingValues;

class TPageSetupDlg final : public QDialog {
  Q_OBJECT
 public:
  // What closed the dialog besides OK and Cancel.
  enum TFollowUp { fuNone, fuPrint, fuPreview };

  // store: where OK saves the page settings (not owned).
  TPageSetupDlg(TPrintProcessor& processor, TSettingValues& settings, QSettings& store, QWidget* parent = nullptr);
  ~TPageSetupDlg() override;

  TFollowUp FollowUp() const noexcept { return FFollowUp; }
  TPreviewer* Preview() const noexcept { return FPreview; }
  // The sheets shown, by caption.
  QStringList SheetCaptions() const;
  // The checked contest columns in list order become the printed columns.
  void StoreContestColumns();

  void accept() override;
  void reject() override;

 protected:
  void keyReleaseEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildGeneral();
  void BuildRoute();
  void BuildGraphs();
  void BuildStatistics();
  void BuildTask();
  void BuildTaskNote();
  void BuildWaypoint();
  void BuildContest();
  void FillContestColumns();
  void ShowGeneral();
  void ShowRoute();
  void ShowGraphs();
  void ShowStatistics();
  void ShowTaskOptions();
  void ShowWaypointColumns();
  // Runs a loader with the busy flag set, then updates the preview.
  void Load(const std::function<void()>& fill);
  void PageCount();
  void UpdatePreview();
  void UpdatePageCaption();
  void MarginExit(QSpinBox* spin, size_t edge);
  void RouteScaleExit();
  void MoveContestColumn(int by);
  void TurnPage(int by);

  TPrintProcessor& FProcessor;
  TSettingValues& FSettings;
  QSettings& FStore;
  TPageSettings FOpened;  // what Cancel puts back
  bool FBusy = false;
  TFollowUp FFollowUp = fuNone;
  QTabWidget* FPages = nullptr;
  TPreviewer* FPreview = nullptr;
  QGroupBox* FPreviewGroup = nullptr;
  QRadioButton *FAuto = nullptr, *FPortrait = nullptr, *FLandscape = nullptr;
  QSpinBox* FMargins[4] = {};
  QCheckBox *FHeader = nullptr, *FFooter = nullptr;
  QListWidget* FPrintWhat = nullptr;
  QRadioButton *FRouteSel = nullptr, *FRouteAll = nullptr, *FRouteCustom = nullptr, *FRouteFit = nullptr;
  QLineEdit* FRouteScale = nullptr;
  QSpinBox* FRouteOverlap = nullptr;
  QRadioButton *FGraphSel = nullptr, *FGraphAll = nullptr;
  QSpinBox* FGraphRows = nullptr;
  QCheckBox* FStat[4] = {};
  QLineEdit *FTaskHRight = nullptr, *FTaskFLeft = nullptr, *FTaskFRight = nullptr;
  QListWidget* FTaskCheck = nullptr;
  QPlainTextEdit* FTaskNote = nullptr;
  QListWidget* FWpList = nullptr;
  QLineEdit *FWpHeader = nullptr, *FWpFooter = nullptr;
  QListWidget* FCnList = nullptr;
};
