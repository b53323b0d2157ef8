// The waypoint and task commands: the Waypoints and Tasks menus and
// toolbars over My Waypoints & Tasks (or the competition's), the views of a
// waypoints-and-tasks window, editing waypoints and tasks, the home
// waypoint box, the import wizard, Assign Task, a new waypoint-and-task
// file, where an opened waypoint file goes, the waypoint editor the
// containers open and the Task Info panel.
#pragma once

#include <functional>
#include <memory>

#include "core/file_opener.h"
#include "shell/command_module.h"

class QComboBox;
class QDialog;
class TRteContainer;
class TSaveWpRteService;
class TWpContainer;
class TWpEditorService;
class TWpTaskWin;
class TWpWizard;

class TWpTaskCommands final : public TCommandModule {
  Q_OBJECT
 public:
  explicit TWpTaskCommands(TMainForm& main);
  ~TWpTaskCommands() override;

  // --- Building the menus
  // File > New (first in the File menu): Waypoint and Task File.
  void AddNewMenu(QMenu* file);
  // The Waypoints and Tasks menus (before Tools), their toolbars and the
  // window views of the View menu.
  void AddWpTaskCommands();
  // The editor the containers open and the question what a save of the main file writes.
  void InstallServices();

  // --- Hooks (tests answer the dialogs)
  // Runs the assign-task dialog; null: exec().
  std::function<int(QDialog& dialog)> ExecAssignTask;
  // Runs the waypoint wizard; null: exec().
  std::function<int(TWpWizard& wizard)> ExecWpWizard;
  // A save dialog: the chosen name, empty when cancelled (null: the platform's).
  std::function<QString(const QString& title, const QString& filter, const QString& folder)> AskSaveFileName;

  // --- Commands
  // The containers the waypoint and task commands act on: the competition's,
  // else the active waypoints window's, else the program's own.
  TWpContainer* CommandWps();
  TRteContainer* CommandRtes();
  TWpTaskWin* ActiveWpTaskWindow() const;
  // My Waypoints & Tasks on a page kind (1 waypoints, 2 tasks; 0 as it is) and view.
  TWpTaskWin* OpenMyWpTaskWindow(int pageKind, int view);
  // The program's own waypoints window, made when there is none, in front.
  void ShowMainWpWindow();
  // The home box: refilled from the waypoints; an accepted name must be one
  // of its items (false: refused).
  void FillWpOriginBox();
  bool AcceptWpOrigin(const QString& name);
  QComboBox* WpOriginBox() const noexcept { return FWpOriginBox; }
  // The import wizard; the number of waypoints imported, -1 when cancelled.
  int RunWaypointWizard();
  // Re-sorts the active waypoints window's lists by their sort columns and
  // shows the containers' contents again (after the wizard and after a
  // waypoint file was read into existing containers).
  void RefreshWpTaskLists();
  void AssignTaskCommand();
  // File > New > Waypoint and Task File.
  void NewWpTskFileCommand();
  // The Waypoints menu as it opens: the wizard's and the import's captions
  // name the active file window's file; its drive menus are rebuilt.
  void EditMenuClick();
  void EditMenuPopup();
  // An opened waypoint file: a window of its own, the program's file or an
  // open window's, as the setting or the question says.
  TOpenResult OpenWaypointFile(const QString& path);
  // The Task Info panel's box from the task the active map window edits.
  void RepaintInfoBox();

 private:
  void UpdateWpTaskActions();

  QComboBox* FWpOriginBox = nullptr;
  bool FWpWindowsExist = false;  // the edit commands wait for the first waypoints window
  std::unique_ptr<TWpEditorService> FWpEditor;
  std::unique_ptr<TSaveWpRteService> FSaveWpRte;
};
