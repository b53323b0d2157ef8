// The competition window: one class of a competition container (.qzcx)
// with its day page (title, task line, info lines, the day's results and a
// warnings memo), its pilots page and the day's task on the map. It opens,
// saves and saves as the container and asks before unsaved changes are
// lost. The main window reaches it through IContestWindow; publishing, the
// lock check and the dialogs of other parts plug in through the hooks below.
#pragma once

#include <QAbstractTableModel>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "competition/contest_win.h"
#include "competition/rp_db_util.h"
#include "competitionviews/contest_window.h"
#include "mapviews/map_form.h"

class QDropEvent;
class QLabel;
class QPlainTextEdit;
class QTableView;
class QWidget;
class TContest;
class TContestant;
class TContestDay;
class TcdEntry;
class TRPDB;
class TContestWin;
class TContestLockCheck;

// The scoring-service login and lock holder of one class.
struct TRPCredentials {
  QString User, Password, Token, LockFirstName, LockLastName;
};

// The day list's rows: the current day's entries in their sort order.
class TDayListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDayListModel(TContestWin& window) : FWindow(window) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Rows are dragged under the private day-rows format.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  // The designed columns shown (12 or 17).
  std::vector<int> Columns;
  // Rows and columns read again.
  void Reset();
  void SetColumns(std::vector<int> columns);

 private:
  TContestWin& FWindow;
};

// The pilot list's rows: the class's contestants in their sort order.
class TPilotListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TPilotListModel(TContestWin& window) : FWindow(window) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reset();

 private:
  TContestWin& FWindow;
};

class TContestWin final : public TMapForm, public IContestWindow, public IContestWin {
  Q_OBJECT
 public:
  explicit TContestWin(TSettingValues& settings, QWidget* parent = nullptr);
  ~TContestWin() override;

  // --- Files
  // Opens the container and shows the class with that service id (the
  // first class when none has it). A failure shows the problem report and
  // closes the window. True when the class is shown.
  bool LoadFromFile(const QString& path, int64_t classId);
  // A competition already in memory (the window owns it from now on),
  // shown at the class with that id (the first when none has it).
  void ShowDatabase(std::unique_ptr<TRPDB> database, int64_t classId);
  // The container to its own path, with the class list ("uv.meta") rewritten
  // with the shown class first. False when the container could not be written.
  bool SaveContestFile();
  // Writes the container to another file; the window stays on its own file.
  bool SaveContainerTo(const QString& path);
  void SaveAs() override;
  // Asks whether to save and publish; the modal result (mrYes, mrNo,
  // mrCancel, or mrNone when closed). cancelled tells the caller to stop.
  int QuerySaveChanges(bool closing, bool cancelAllowed, bool& cancelled, bool wholeCompetition);
  // The save question before a fetched competition replaces this window;
  // with localOnly its Yes saves the file here and never uploads. False when
  // the user cancelled.
  bool QuerySaveBeforeReplace(bool localOnly);
  // Closes without a second question (it was asked before).
  void CloseUnasked();
  // The save question's text for the change found between the two texts.
  QString SaveQuestionText(const QString& savedText, const QString& currentText) const;
  void ShowLoadProblem();
  // The task picture of every day with a task, drawn as the map draws it,
  // saved as JPEG into folder (empty: the competition folder) under the
  // day's picture name and recorded with its hash. The number saved.
  int SaveDayTaskImage(const QString& folder = QString());
  // The upload versions of the container's class list go to the classes.
  void ApplyUploadVersions();

  // --- Classes, days and views
  void LoadClass(int index) override;
  int ClassIndexById(int64_t id) const;
  void SetView(uint8_t view) override;
  void RefreshView();
  void SetCurrentDay(int index) override;
  TContestDay* CurrentContestDay() const;
  TContest* Contest() const noexcept { return FContest; }
  TContest* Contest() override { return FContest; }
  TRPDB* Database() const noexcept { return FDatabase.get(); }
  bool ClassLoaded() const noexcept { return FClassLoaded; }
  void UpdateCaption() override;
  void SetTestMode(bool on);
  bool TestMode() const noexcept override { return FTestMode; }
  void SetOffline(bool on);
  void SetArchived(bool on) noexcept { FArchived = on; }
  bool Archived() const noexcept { return FArchived; }

  // --- The scoring-service link (contest_lock_check.h)
  // Starts the lock check (once); checkConnection probes the Internet first.
  void StartWorker(bool checkConnection);
  TContestLockCheck& LockCheck() noexcept { return *FLockCheck; }
  // The read-only or offline state applied to a dialog of this competition
  // (null: the active window when it is one of them): its OK and
  // re-evaluation buttons and its caption note.
  void ApplyAccessMode(QWidget* form);
  // The competition's task templates changed in a check (the shell
  // refreshes the competition's waypoints-and-tasks window).
  std::function<void(TContestWin&)> OnTasksChanged;
  void SetDayTask(const TTask& task, int flag);
  // The day's task drawn over the map.
  void DoDraw(QPainter& canvas, const QRect& rect, uint8_t flag, int scale, const TRouteDrawRecord& layers,
              const TMapTransformNumbers& view) override;
  // "Fit Task": the view spans the current day's task.
  void FitTask(const QString& text, bool& asDistance);
  void ChildPopupPopup() override;

  // --- Credentials (read by the lock-check worker: guarded, copies out)
  void SetCredentials(const QString& user, const QString& password, bool test, const QString& lastName,
                      const QString& firstName, const QString& token, int64_t classId) override;
  bool HasCredentials(QString& holder) const;
  TRPCredentials Credentials() const;  // of the shown class

  // --- Idle work of the main window
  // Cleared while the idle pass searches flights; set again afterwards.
  bool IdleDone = true;
  // Publishing waits while set (a dialog of this window is open).
  bool HoldPublish = false;
  // The automatic flight search of the current day; true when a flight was evaluated.
  bool SearchDayFlights();

  // --- The lists (tests and the main window's drops)
  QTableView* DayList() const noexcept { return FLvDay; }
  QTableView* EntryList() const noexcept { return FEntryList; }
  TDayListModel& DayModel() noexcept { return *FDayModel; }
  TPilotListModel& PilotModel() noexcept { return *FPilotModel; }
  // The entry shown in a row of the day list, nullptr none.
  TcdEntry* DayEntry(int row) const;
  TContestant* PilotAt(int row) const;
  QString LabelText(int index) const;  // 0 title, 1 task, 2..5 info lines
  QString MemoText() const;
  // A header click on the day list's (shown) column.
  void DayColumnClick(int column);
  void PilotColumnClick(int column);
  int DaySortColumn() const noexcept { return FDaySortColumn; }
  // Ctrl + double click and "View flight": the flights of the selected day
  // rows, with the day task, open together through the main window; the
  // temporary copies are removed afterwards. The number opened.
  int ViewSelectedFlights();
  // The selected rows' flights with the day task as temporary IGC files
  // (the caller removes them); empty without any.
  QStringList WriteSelectedFlights();
  // Ctrl+C on the pilot list; true when the clipboard was written.
  bool CopySelectedPilots();
  // Type-ahead on the pilot list: selects the found row; -1 none.
  int TypeAhead(const QString& text);

  // --- IContestWin (publishing)
  QString GetUsername() const override { return Credentials().User; }
  QString GetPassword() const override { return Credentials().Password; }
  QString GetToken() const override { return Credentials().Token; }
  bool Offline() const override { return FOffline; }
  void GoOnline() override { SetOffline(false); }
  void ApplyUploadVersions(const TClassInfoList& classes) override;
  void ApplyAccessMode() override;
  void RefreshEntries() override { FPilotModel->Reset(); }

  // --- Hooks other parts install (none: nothing happens)
  // Publishing of this window (the save question's Yes, the command);
  // none: the publishing dialog.
  std::function<void(TContestWin&)> OnPublish;
  std::function<void(TContestWin&)> OnAutoPublish;
  // The problem report after a failed load (caption, text); none: the
  // program's problem form, which sends only when the user asks.
  std::function<void(const QString& caption, const QString& text)> OnLoadProblem;
  // The save question: text, whether Cancel is offered → mrYes, mrNo, 5
  // (Details), mrCancel or mrNone. None: a message box.
  std::function<int(const QString& text, bool cancelAllowed)> OnAskSave;
  // The comparison of the saved and the current text. None: the dialog.
  std::function<void(const QString& saved, const QString& current)> OnCompare;
  // The file name of "Save contest as" (initial name, folder); empty: cancelled.
  std::function<QString(const QString& name, const QString& folder)> OnSaveAsName;
  // The day properties dialog for the current day: true after OK. None:
  // nothing opens (false).
  std::function<bool(TContestWin&, TContestDay&)> OnEditDay;
  // The class fetched again from the scoring service (the shell's welcome window).
  std::function<void(TContestWin&)> OnReload;
  // The lock check changed what the user may edit (lock, offline).
  std::function<void(TContestWin&)> OnAccessChanged;
  // The pilot editor over a contestant: true after OK. None: the editor.
  std::function<bool(TContestWin&, TContestant&)> OnEditPilot;
  // The window's closing was decided (it goes away).
  std::function<void(TContestWin&)> OnClosed;

  // --- IContestWindow
  bool HasCredentials() const override;
  bool ReadOnly() const override;
  bool OfflineMode() const override { return FOffline; }
  bool AutoEvaluate() const override { return FAutoEvaluate; }
  void SetAutoEvaluate(bool on) override;
  QStringList Classes() const override;
  int ClassIndexById() const override;
  bool HasContest() const override { return FContest != nullptr && FClassLoaded; }
  std::vector<TContestDayItem> Days() const override;
  int CurrentDay() const override;
  uint8_t ContestView() const override { return FViewCode; }
  void SetContestView(uint8_t view) override { SetView(view); }
  void SetActivationHandling(bool on) override { FActivationHandling = on; }
  bool LockContest() override;
  void UnlockContest() override;
  bool ClassChanged() const override;
  bool QuerySaveChanges() override;
  // A new contestant of the shown class, added after the editor's OK.
  void AddPilot() override;
  void DeleteSelectedPilots() override;
  // The selected day row's or pilot row's contestant in the editor.
  void EditSelectedPilot() override;
  void NewDay() override;
  void DeleteCurrentDay() override;
  void EditDayProperties() override { EditCurrentDay(); }
  // The day dialog over the current day; true after OK (the view follows).
  bool EditCurrentDay();
  void EditEntry() override {}
  void EditProperties() override {}
  void Publish() override;
  // "Reload from Ridgepost": the OnReload hook (none: nothing).
  void Reload() override;
  // The ranking-list id lookup over the shown class's contestants.
  void FindRankingIds() override;
  bool ExportPilots(QIODevice& out, bool fsXml) override;
  bool ImportPilots(const QString& path, bool fsXml, QString& error) override;
  // Drag-over (drop false) and drop of a task on the day header: taken only
  // from a task list of this program, with the lock or offline.
  bool DropDayTask(QDropEvent* e, bool drop);

 protected:
  // The screen shows the day's task over the map as DoDraw does.
  void RtePbPaint() override;
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend class TContestLockCheck;
  void BuildPages();
  void DaySelectionChanged();
  void SetDayColumns();
  // OnEditPilot, else the pilot editor; true after OK.
  bool EditContestant(TContestant& contestant);
  void MarkDayEntry(const TcdEntry* entry);
  // The container with its class list rewritten; false when not written.
  bool WriteContainer(const QString& path);

  std::unique_ptr<TRPDB> FDatabase;
  std::unique_ptr<TContest> FEmptyContest;  // shown until a class is loaded
  TContest* FContest = nullptr;
  mutable QMutex FCredentialsLock;
  std::map<int64_t, TRPCredentials> FCredentials;
  QString FClipboardText;
  bool FAutoEvaluate = true;
  bool FOffline = false;
  bool FTestMode = false;
  bool FArchived = false;
  bool FClassLoaded = false;
  bool FActivationHandling = true;
  bool FClosing = false;
  bool FMapShown = false;
  bool FSaveLocalOnly = false;
  QString FTyped;      // the pilot list's type-ahead text
  qint64 FTypedAt = 0;  // ms of the steady clock at the last key of it
  int FDaySortColumn = -1;  // shown column with the arrow, -1 none
  int FDaySortDir = -1;
  int FPilotSortDir = 1;

  QWidget* FTabDay = nullptr;
  QWidget* FTabPilots = nullptr;
  QWidget* FPanelTest = nullptr;
  QLabel* FLabels[6] = {};
  QTableView* FLvDay = nullptr;
  QTableView* FEntryList = nullptr;
  QPlainTextEdit* FMemoWarnings = nullptr;
  TDayListModel* FDayModel = nullptr;
  TPilotListModel* FPilotModel = nullptr;
  QAction* FViewFlightItem = nullptr;
  QList<QAction*> FPopupItems;
  // Last member: stopped and joined first when the window goes.
  std::unique_ptr<TContestLockCheck> FLockCheck;
};

// The competition window most recently opened by the file opener (cleared
// when it closes); null none.
TContestWin* ContestWin() noexcept;
void SetContestWin(TContestWin* window) noexcept;
