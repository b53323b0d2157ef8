// The competition commands: the Contest menu and toolbar with its day and
// class boxes, acting on the active competition window through
// IContestWindow, and the hooks the competition window fills.
#pragma once

#include <QString>
#include <functional>

#include "core/file_opener.h"

#include "shell/command_module.h"

class IContestWindow;
class QComboBox;
class QMimeData;
class QTimer;
class TCompWelcomeWin;
class TContestWin;
class QMenu;
struct TFetchedCompetition;
class TRteContainer;
class TWpContainer;

class TContestCommands final : public TCommandModule {
  Q_OBJECT
 public:
  explicit TContestCommands(TMainForm& main);
  ~TContestCommands() override;

  // The Contest menu (before Tools) and toolbar.
  void AddContestCommands();

  // The competition window's operations; while no competition window is
  // installed they stay empty and the commands act as with no competition open.
  struct TContestHooks {
    std::function<bool()> IsOpen;
    std::function<TWpContainer*()> Wps;
    std::function<TRteContainer*()> Rtes;
    std::function<void(int pageKind, int view)> OpenWpTaskWindow;
    std::function<bool()> HasCurrentDay;
    std::function<void(TRteContainer& rtes, int index)> AssignDayTask;
    // The active child as a competition window, and the open competition's window.
    std::function<IContestWindow*()> Active;
    std::function<IContestWindow*()> OpenWindow;
  };
  TContestHooks Hooks;
  // The pilot file of Export (save) or Import: the name and the filter index
  // (1 CSV, 2 FSDB); null asks with the platform's dialog.
  std::function<QString(bool save, int& filterIndex)> AskPilotFile;

  bool IsOpen() const;
  IContestWindow* ActiveWindow() const;
  // The commands' visibility and checks from the active competition window.
  void UpdateContestActions();
  void FillClasses();
  void FillDays();
  void DaysBoxChange();
  void ClassesBoxChange();
  QComboBox* DaysBox() const noexcept { return FDaysBox; }
  QComboBox* ClassesBox() const noexcept { return FClassesBox; }
  bool ClassBoxShown() const;
  bool ExportPilots();
  bool ImportPilots();

  // --- The competition window (contest_window_commands.cpp)
  // A ".qzcx" from the file opener: the open window of that file comes to
  // the front, or a new window shows the container's class.
  // classId (0: the container's choice) opens that class without asking.
  TOpenResult OpenCompetition(const QString& path, int64_t classId = 0);

  // --- The scoring service's welcome window (contest_window_commands.cpp)
  // File → "Open Competition" (ActionOpenCompetition), also the home
  // screen's Ridgepost tile: the open competition's save question first,
  // then the welcome window.
  void AddOpenCompetitionCommand(QMenu* file);
  void OpenCompetitionCommand();
  // "Reload from Ridgepost" and UM_RELOADCONTEST: the save question (a
  // local save only), then the welcome window fetches the class again.
  void ReloadContestWindow(bool test, int64_t classId, int64_t competitionId);
  // A fetched competition replaces the open window (its question was asked
  // before); false when nothing opened.
  bool OpenFetchedCompetition(const TFetchedCompetition& fetched);
  // Runs a welcome window modally (tests answer it): the modal result.
  std::function<int(TCompWelcomeWin&)> RunWelcome;
  // The flights of day rows dragged from a competition window of this
  // area (temporary files; see IMainWindow::DroppedRowFlights).
  QStringList DroppedRowFlights(const QObject* source, const QMimeData* data) const;
  // Fills Hooks over the competition windows and starts the idle pass.
  void InstallWindowHooks();
  // The idle pass (every competition window: the automatic flight search
  // at most once a second, then automatic publishing).
  void AppIdle();
  // Milliseconds of a steady clock (tests replace it).
  std::function<qint64()> IdleClock;
  // Publishing of a competition window (the save question's Yes and the
  // command; none: the publishing dialog) and the automatic publishing of
  // the idle pass (none: the class's own when due).
  std::function<void(TContestWin&)> PublishHook;
  std::function<void(TContestWin&)> AutoPublishHook;
  // The idle pass's flight search of a window (tests watch it); none: the window's own.
  std::function<bool(TContestWin&)> SearchHook;
  // The class chosen when the container lists several (the welcome window's
  // choice); none: the class the container names first.
  std::function<int64_t(const QString& name, const QStringList& classes, int64_t suggested)> ChooseClass;

 private:
  int Welcome(TCompWelcomeWin& window);
  // UM_RELOADCONTEST, and the main window's part in publishing.
  void InstallPublishHooks();
  // Credentials (or offline mode) and the competition's lock are needed to change it.
  bool Guard(IContestWindow& w);
  void AddPilot();
  void DelPilot();
  void EditPilot();
  void AddDay();
  void DelDay();
  void DayProp();
  void EntryProp();
  void ContestProp();
  void AutoEval();
  void Publish();
  void Reload();
  void Ranklist();

  QComboBox* FDaysBox = nullptr;
  QComboBox* FClassesBox = nullptr;
  QAction* FClassesBoxAction = nullptr;
  QTimer* FIdleTimer = nullptr;
  qint64 FLastIdleTick = 0;
};
