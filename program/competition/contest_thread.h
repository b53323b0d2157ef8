// The publishing thread of the publish dialog: it holds the class's Lock
// for the whole publish and hands every progress report to the main thread
// (MainThreadCalls()->PostAndWait), so the main thread must never wait for
// that lock without processing its calls. When the publish ends the dialog
// gets UM_PUBLISHSTEP 1 by a queued call, unless the user closed it
// (PublishCancelled), and the thread frees itself.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

#include "competition/contest.h"
#include "core/cthread.h"

// What a publish dialog takes from its thread.
class IPublishDialog {
 public:
  virtual ~IPublishDialog() = default;
  // UM_PUBLISHSTEP: wParam 0 starts the publish; 1 says it ended, lParam
  // its result (1 true, 0 false).
  virtual void UMPublishStep(int wParam, intptr_t lParam) = 0;
};
inline constexpr int UM_PUBLISHSTEP = 0x404;  // WM_USER + 4

// Queues UM_PUBLISHSTEP for the dialog on the main thread; dropped when the
// dialog (dialogObject) is gone by then.
void PostPublishStep(QObject* dialogObject, IPublishDialog* dialog, int wParam, intptr_t lParam);

class TContestThread final : public TCThread {
 public:
  // Stores the arguments and starts at once; frees itself when it ends.
  // Needs the application object.
  TContestThread(QObject* dialogObject, IPublishDialog* dialog, TContest::TProgressEvent progress,
                 TContest* contest, IContestWin* window);

  // Stores a report for ReportProgress (publishing thread).
  void SetProgress(int percent, const QString& text);
  // Main thread: the stored report through the class's OnProgress, unless
  // the publish was cancelled.
  void ReportProgress();

  // Publish threads not yet ended, for the tests and the program's end.
  static int Running() noexcept;

 protected:
  void Execute() override;

 private:
  QPointer<QObject> FDialogObject;
  IPublishDialog* FDialog;
  TContest::TProgressEvent FProgress;
  TContest* FContest;
  IContestWin* FWindow;
  QString FText;  // the last report, written and read by this thread's synchronised calls
  int FPercent = 0;
};

// Creates the thread, which starts at once.
TContestThread* StartPublishThread(TContest& contest, QObject* dialogObject, IPublishDialog* dialog,
                                   IContestWin* window, TContest::TProgressEvent progress);

// The main window's idle step for one competition window: automatic
// publishing of its open class unless the window works offline, reports
// through progress. Whether a publish was due. Main thread.
bool AutoPublishWindow(IContestWin& window, TContest::TProgressEvent progress);
