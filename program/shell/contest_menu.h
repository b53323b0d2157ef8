// The competition commands: the Contest menu and toolbar with its day and
// class boxes, acting on the active competition window through
// IContestWindow, and the hooks the competition window fills.
#pragma once

#include <QString>
#include <functional>

#include "shell/command_module.h"

class IContestWindow;
class QComboBox;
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

 private:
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
};
