// "Task Properties": one task edited on five pages (points, zones, options,
// alternative starts, a QR code to share it), all on one working copy that
// OK copies into the task and Cancel drops.
#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>
#include <memory>

#include "widgets/child_windows.h"

class QLabel;
class QTabWidget;
class TFrameOzSet;
class TFrmStartPoints;
class TRouteEditFrame;
class TTask;
class TTaskSet;
class TWpContainer;
struct TSettingValues;

// What the dialog asks of an open competition (nothing known: no competition).
struct TTaskDialogCompetition {
  // A hang-gliding or paragliding competition is open: no start points page.
  std::function<bool()> IsHangOrParaglider;
  // The open competition applies its access mode to the dialog.
  std::function<void(QWidget* dialog)> ApplyAccessMode;
};
TTaskDialogCompetition& TaskDialogCompetition() noexcept;

class QLabel;

class TTaskOptions : public QDialog, public ISmallMapDialog {
  Q_OBJECT
 public:
  // Pages by their place at creation.
  enum TPage { pgTask, pgZone, pgOptions, pgStarts, pgShare };
  // The zone page's map.
  void RenewSmallMap() override;

  // at: the screen point the dialog opens beside; pointIndex < 0 opens the
  // Task page, else the zone page on that point. task: edited on OK (not
  // owned); wps: the waypoints the pages pick from (may be none).
  TTaskOptions(TSettingValues& settings, QPoint at, int pointIndex, TTask& task, TWpContainer* wps,
               QWidget* parent = nullptr);
  ~TTaskOptions() override;

  // Opens the dialog modally; true when it closed with OK.
  static bool Execute(TSettingValues& settings, QPoint at, int pointIndex, TTask& task, TWpContainer* wps,
                      QWidget* parent);
  // The dialog open now, if any.
  static TTaskOptions* Current() noexcept;

  TTask& WorkingCopy() const noexcept { return *FCopy; }
  // The page at its creation place, nullptr when removed.
  QWidget* Page(TPage page) const;
  void ShowPage(TPage page);
  // The QR text of the working copy, as the picture's click copies it.
  void ImageQRClick();

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void PageChanged(int index);
  void PageShown(QWidget* page);
  void PageLeft(QWidget* page);

  TTask& FTask;
  std::unique_ptr<TTask> FCopy;
  QWidget* FPages[5] = {};
  QWidget* FActivePage = nullptr;
  QTabWidget* FPageControl = nullptr;
  TRouteEditFrame* FRouteEdit = nullptr;
  TFrameOzSet* FFrmOzSet = nullptr;
  TTaskSet* FMiscFrame = nullptr;
  TFrmStartPoints* FFrmStarts = nullptr;
  QLabel* FLabelScan = nullptr;
  QLabel* FImageQR = nullptr;
};
