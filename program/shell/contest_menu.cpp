#include "shell/contest_menu.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSaveFile>
#include <QToolBar>
#include <functional>

#include "competition/contest_win.h"
#include "competitionviews/pilot_ref_dialog.h"
#include "core/prompt.h"
#include "core/save_file.h"
#include "core/setting.h"
#include "shell/contest_commands.h"
#include "shell/main_form.h"
#include "shell/toolbar_states.h"

namespace {

const QString kPilotFilter = QStringLiteral("Pilots CSV File (*.csv *.txt);;Pilots FSDB File (*.fsdb)");

}  // namespace

bool TContestCommands::IsOpen() const { return Hooks.IsOpen && Hooks.IsOpen(); }

IContestWindow* TContestCommands::ActiveWindow() const { return Hooks.Active ? Hooks.Active() : nullptr; }

TContestCommands::TContestCommands(TMainForm& main) : TCommandModule(main) {}

TContestCommands::~TContestCommands() {
  // Publishing jobs started later find no window to report to.
  PublishHooks().MainWindow = nullptr;
  PublishHooks().EnableClassSelector = nullptr;
  PublishHooks().FindRankingIds = nullptr;
}

void TContestCommands::AddContestCommands() {
  QMenu* menu = new QMenu(tr("&Contest"), Window());
  menu->setObjectName(QStringLiteral("ContestMenu"));
  QMenu* tools = Menu(QStringLiteral("ToolsMenu"));
  Main.menuBar()->insertMenu(tools ? tools->menuAction() : nullptr, menu);
  QToolBar* bar = Toolbar(tbContest);
  struct TDef {
    const char* Name;
    const char* Caption;
    const char* Hint;
    std::function<void()> Run;
  };
  const TDef defs[] = {
      {"ActionCnEditPilot", "&Edit pilot", "Edit pilot|Edit pilot information", [this] { EditPilot(); }},
      {"ActionCnAddPilot", "&Add pilot", "Add Pilot|Add pilot to contest", [this] { AddPilot(); }},
      {"ActionCnDelPilot", "&Remove pilot", "Remove Pilot|Remove pilot from competition", [this] { DelPilot(); }},
      {"ActionCnAddDay", "A&dd day", "Add day|Add day to contest", [this] { AddDay(); }},
      {"ActionCnDelDay", "Re&move day", "Remove day|Remove day from competition", [this] { DelDay(); }},
      {"ActionCnAutoEval", "A&uto evaluate flights", "Auto evaluate flights|", [this] { AutoEval(); }},
      {"ActionCnPublish", "Publish to &Internet", "Publish to Internet|", [this] { Publish(); }},
      {"ActionCnEntryProp", "Edit per&formance", "Edit performance|Edit day performance for selected pilot",
       [this] { EntryProp(); }},
      {"ActionCnDayProp", "Day &properties", "Edit properties for selected contest day", [this] { DayProp(); }},
      {"ActionCnContestProp", "Co&ntest properties", "Contest properties|Edit contest properties",
       [this] { ContestProp(); }},
      {"ActionCnReload", "Reload from Ridgepost", "Reload from Ridgepost", [this] { Reload(); }},
      {"ActionCnImportPilots", "Import pilots", "Import pilots", [this] { ImportPilots(); }},
      {"ActionCnExportPilots", "Export pilots", "Export pilots", [this] { ExportPilots(); }},
      {"ActionCnRanklist", "Find IGC Ranking list IDs", "Find IGC Ranking list IDs", [this] { Ranklist(); }},
  };
  for (const TDef& d : defs) {
    QAction* a = NewAction(menu, QString::fromLatin1(d.Name), tr(d.Caption));
    const QString hint = tr(d.Hint);
    a->setToolTip(hint.section(u'|', 0, 0));
    a->setStatusTip(hint.contains(u'|') ? hint.section(u'|', 1) : hint);
    connect(a, &QAction::triggered, this, d.Run);
    if (QLatin1String(d.Name) == QLatin1String("ActionCnAutoEval")) a->setCheckable(true);
  }
  const auto add = [&](const char* name) { bar->addAction(Action(QString::fromLatin1(name))); };
  add("ActionCnEditPilot");
  add("ActionCnAddPilot");
  add("ActionCnDelPilot");
  bar->addSeparator();
  add("ActionCnAddDay");
  add("ActionCnDelDay");
  bar->addSeparator();
  add("ActionCnAutoEval");
  add("ActionCnPublish");
  bar->addSeparator();
  add("ActionCnEntryProp");
  add("ActionCnDayProp");
  add("ActionCnContestProp");
  for (QComboBox** box : {&FDaysBox, &FClassesBox}) {
    *box = new QComboBox(bar);
    (*box)->setFixedWidth(200);
    (*box)->setMaxVisibleItems(20);
  }
  FDaysBox->setObjectName(QStringLiteral("ComboCnDays"));
  FClassesBox->setObjectName(QStringLiteral("ComboCnClasses"));
  FClassesBoxAction = nullptr;
  bar->addWidget(FDaysBox);
  FClassesBoxAction = bar->addWidget(FClassesBox);
  connect(FDaysBox, &QComboBox::activated, this, [this] { DaysBoxChange(); });
  connect(FClassesBox, &QComboBox::activated, this, [this] { ClassesBoxChange(); });
  connect(menu, &QMenu::aboutToShow, this, [this] { UpdateContestActions(); });
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateContestActions(); });
  InstallWindowHooks();
  UpdateContestActions();
  InstallPublishHooks();
}

void TContestCommands::InstallPublishHooks() {
  // A publish that finds a newer version online asks for the reload here.
  OnMessage(UM_RELOADCONTEST, [this](const TMainEvent&) { Reload(); });
  PublishHooks().MainWindow = &Main;
  PublishHooks().EnableClassSelector = [box = QPointer<QComboBox>(FClassesBox)](bool on) {
    if (box) box->setEnabled(on);
  };
  // Publishing asks for missing ranking-list ids before it goes on.
  PublishHooks().FindRankingIds = [this](TContestantList& contestants) {
    return LookUpRankingIds(Window(), contestants, true);
  };
}

void TContestCommands::UpdateContestActions() {
  IContestWindow* w = ActiveWindow();
  const TContestCommandState s = ContestCommandState(w);
  for (const char* name : {"ActionCnRanklist", "ActionCnEditPilot", "ActionCnExportPilots", "ActionCnDayProp",
                           "ActionCnContestProp", "ActionCnEntryProp", "ActionCnAutoEval", "ActionCnPublish",
                           "ActionCnReload"})
    if (QAction* a = Action(QString::fromLatin1(name))) a->setVisible(s.Visible);
  if (QAction* a = Action(QStringLiteral("ActionCnPublish"))) a->setEnabled(s.PublishEnabled);
  if (QAction* a = Action(QStringLiteral("ActionCnAutoEval"))) {
    a->setChecked(s.AutoEvalChecked);
    a->setEnabled(s.AutoEvalEnabled);
  }
  for (const char* name : {"ActionCnImportPilots", "ActionCnAddPilot", "ActionCnDelPilot", "ActionCnAddDay",
                           "ActionCnDelDay"})
    if (QAction* a = Action(QString::fromLatin1(name))) {
      a->setVisible(s.EditVisible);
      a->setEnabled(s.EditEnabled);
    }
}

void TContestCommands::FillClasses() {
  IContestWindow* w = ActiveWindow();
  if (!w) return;
  const QSignalBlocker block(FClassesBox);
  FClassesBox->clear();
  const QStringList classes = w->Classes();
  if (classes.size() == 1) {
    FClassesBoxAction->setVisible(false);
  } else {
    FClassesBox->addItems(classes);
    FClassesBoxAction->setVisible(true);
    FClassesBox->setCurrentIndex(w->ClassIndexById());
    FClassesBox->setProperty("Tag", FClassesBox->currentIndex());
  }
  FillDays();
}

void TContestCommands::FillDays() {
  IContestWindow* w = ActiveWindow();
  if (!w) return;
  const QSignalBlocker block(FDaysBox);
  FDaysBox->clear();
  int selected = 0;
  FDaysBox->addItems(ContestDayItems(w, selected));
  FDaysBox->setCurrentIndex(selected);
}

void TContestCommands::DaysBoxChange() {
  IContestWindow* w = ActiveWindow();
  if (!w) return;
  const int item = FDaysBox->findText(FDaysBox->currentText(), Qt::MatchExactly);
  if (item < 0) return;
  // Changing the day never runs the window's activation handling.
  w->SetActivationHandling(false);
  if (item == 0) {
    w->SetContestView(kContestPilotView);
    w->SetAutoEvaluate(false);
  } else {
    if (item != w->CurrentDay() + 1) w->SetAutoEvaluate(false);
    w->SetCurrentDay(item - 1);
    if (w->ContestView() != kContestMapView) w->SetContestView(kContestDayView);
  }
  w->SetActivationHandling(true);
  UpdateContestActions();
}

void TContestCommands::ClassesBoxChange() {
  IContestWindow* w = ActiveWindow();
  if (!w) return;
  if (w->HasCredentials() && w->ClassChanged() && !w->QuerySaveChanges()) {
    // Refused: the previous class stays chosen.
    const QSignalBlocker block(FClassesBox);
    FClassesBox->setCurrentIndex(FClassesBox->property("Tag").toInt());
    return;
  }
  FClassesBox->setProperty("Tag", FClassesBox->currentIndex());
  w->LoadClass(FClassesBox->currentIndex());
  FillDays();
  DaysBoxChange();
}

bool TContestCommands::Guard(IContestWindow& w) {
  if (!w.HasCredentials() && !w.OfflineMode()) return false;
  if (!w.LockContest()) return false;
  w.UnlockContest();
  return true;
}

void TContestCommands::AddPilot() {
  if (IContestWindow* w = ActiveWindow()) w->AddPilot();
}
void TContestCommands::DelPilot() {
  if (IContestWindow* w = ActiveWindow(); w && Guard(*w)) w->DeleteSelectedPilots();
}
void TContestCommands::EditPilot() {
  if (IContestWindow* w = ActiveWindow()) w->EditSelectedPilot();
}
void TContestCommands::AddDay() {
  if (IContestWindow* w = ActiveWindow(); w && Guard(*w)) {
    w->NewDay();
    FillDays();
  }
}
void TContestCommands::DelDay() {
  if (IContestWindow* w = ActiveWindow(); w && Guard(*w)) {
    w->DeleteCurrentDay();
    FillDays();
  }
}
void TContestCommands::DayProp() {
  if (IContestWindow* w = ActiveWindow()) w->EditDayProperties();
}
void TContestCommands::EntryProp() {
  if (IContestWindow* w = ActiveWindow()) w->EditEntry();
}
void TContestCommands::ContestProp() {
  if (IContestWindow* w = ActiveWindow()) w->EditProperties();
}
void TContestCommands::AutoEval() {
  if (IContestWindow* w = ActiveWindow()) w->SetAutoEvaluate(!w->AutoEvaluate());
  UpdateContestActions();
}
void TContestCommands::Publish() {
  if (IContestWindow* w = ActiveWindow()) w->Publish();
}
void TContestCommands::Reload() {
  IContestWindow* w = Hooks.OpenWindow ? Hooks.OpenWindow() : nullptr;
  if (w && IsOpen() && w->LockContest()) {
    w->UnlockContest();
    w->Reload();
  }
}
void TContestCommands::Ranklist() {
  if (IContestWindow* w = Hooks.OpenWindow ? Hooks.OpenWindow() : nullptr) w->FindRankingIds();
}

bool TContestCommands::ExportPilots() {
  IContestWindow* w = ActiveWindow();
  if (!w) return false;
  int filter = 1;
  QString chosen;
  if (AskPilotFile) {
    chosen = AskPilotFile(true, filter);
  } else {
    QString selected;
    chosen = QFileDialog::getSaveFileName(Window(), tr("Export pilots"), FSettings.LastUsedFolder, kPilotFilter, &selected);
    filter = selected.contains(QLatin1String("FSDB")) ? 2 : 1;
  }
  if (chosen.isEmpty()) return false;
  bool fsXml = false;
  const QString name = ContestExportName(chosen, filter, fsXml);
  // A failed export leaves the previous file as it was.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly) || !w->ExportPilots(file, fsXml) || !CommitWhole(file)) {
    file.cancelWriting();
    PromptTell(TPromptKind::Error, tr("Cannot create file \"%1\". %2").arg(name, file.errorString()));
    return false;
  }
  return true;
}

bool TContestCommands::ImportPilots() {
  IContestWindow* w = ActiveWindow();
  if (!w) return false;
  int filter = 1;
  const QString chosen = AskPilotFile ? AskPilotFile(false, filter)
                                      : QFileDialog::getOpenFileName(Window(), tr("Import pilots"), FSettings.LastUsedFolder,
                                                                     kPilotFilter);
  if (chosen.isEmpty() || !QFileInfo::exists(chosen)) return false;
  QString error;
  const bool fsXml = QFileInfo(chosen).suffix().toLower() == QLatin1String("fsdb");
  if (!w->ImportPilots(chosen, fsXml, error)) {
    PromptTell(TPromptKind::Error, error);
    return false;
  }
  return true;
}

bool TContestCommands::ClassBoxShown() const { return FClassesBoxAction && FClassesBoxAction->isVisible(); }
