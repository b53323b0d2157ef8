// The main window's competition commands: the Contest toolbar with its day
// and class boxes and the Contest menu, acting on the active competition
// window through IContestWindow.
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QToolBar>
#include <functional>

#include "core/prompt.h"
#include "core/setting.h"
#include "shell/contest_commands.h"
#include "shell/main_form.h"

namespace {

const QString kPilotFilter = QStringLiteral("Pilots CSV File (*.csv *.txt);;Pilots FSDB File (*.fsdb)");

}  // namespace

bool TMainForm::IsContestOpen() const { return Contest.IsOpen && Contest.IsOpen(); }

IContestWindow* TMainForm::ActiveContestWindow() const { return Contest.Active ? Contest.Active() : nullptr; }

void TMainForm::AddContestCommands() {
  QMenu* menu = new QMenu(tr("&Contest"), this);
  menu->setObjectName(QStringLiteral("ContestMenu"));
  QAction* tools = nullptr;
  for (QAction* m : menuBar()->actions())
    if (m->menu() && m->menu()->title() == tr("&Tools")) tools = m;
  menuBar()->insertMenu(tools, menu);
  QToolBar* bar = FToolbars[tbContest];
  struct TDef {
    const char* Name;
    const char* Caption;
    const char* Hint;
    std::function<void()> Run;
  };
  const TDef defs[] = {
      {"ActionCnEditPilot", "&Edit pilot", "Edit pilot|Edit pilot information", [this] { ContestEditPilot(); }},
      {"ActionCnAddPilot", "&Add pilot", "Add Pilot|Add pilot to contest", [this] { ContestAddPilot(); }},
      {"ActionCnDelPilot", "&Remove pilot", "Remove Pilot|Remove pilot from competition", [this] { ContestDelPilot(); }},
      {"ActionCnAddDay", "A&dd day", "Add day|Add day to contest", [this] { ContestAddDay(); }},
      {"ActionCnDelDay", "Re&move day", "Remove day|Remove day from competition", [this] { ContestDelDay(); }},
      {"ActionCnAutoEval", "A&uto evaluate flights", "Auto evaluate flights|", [this] { ContestAutoEval(); }},
      {"ActionCnPublish", "Publish to &Internet", "Publish to Internet|", [this] { ContestPublish(); }},
      {"ActionCnEntryProp", "Edit per&formance", "Edit performance|Edit day performance for selected pilot",
       [this] { ContestEntryProp(); }},
      {"ActionCnDayProp", "Day &properties", "Edit properties for selected contest day", [this] { ContestDayProp(); }},
      {"ActionCnContestProp", "Co&ntest properties", "Contest properties|Edit contest properties",
       [this] { ContestProp(); }},
      {"ActionCnReload", "Reload from Ridgepost", "Reload from Ridgepost", [this] { ContestReload(); }},
      {"ActionCnImportPilots", "Import pilots", "Import pilots", [this] { ContestImportPilots(); }},
      {"ActionCnExportPilots", "Export pilots", "Export pilots", [this] { ContestExportPilots(); }},
      {"ActionCnRanklist", "Find IGC Ranking list IDs", "Find IGC Ranking list IDs", [this] { ContestRanklist(); }},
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
  for (QComboBox** box : {&FComboCnDays, &FComboCnClasses}) {
    *box = new QComboBox(bar);
    (*box)->setFixedWidth(200);
    (*box)->setMaxVisibleItems(20);
  }
  FComboCnDays->setObjectName(QStringLiteral("ComboCnDays"));
  FComboCnClasses->setObjectName(QStringLiteral("ComboCnClasses"));
  FComboCnClassesAction = nullptr;
  bar->addWidget(FComboCnDays);
  FComboCnClassesAction = bar->addWidget(FComboCnClasses);
  connect(FComboCnDays, &QComboBox::activated, this, [this] { ComboCnDaysChange(); });
  connect(FComboCnClasses, &QComboBox::activated, this, [this] { ComboCnClassesChange(); });
  connect(menu, &QMenu::aboutToShow, this, [this] { ActionContestUpdate(); });
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { ActionContestUpdate(); });
  ActionContestUpdate();
}

void TMainForm::ActionContestUpdate() {
  IContestWindow* w = ActiveContestWindow();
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

void TMainForm::FillContestClasses() {
  IContestWindow* w = ActiveContestWindow();
  if (!w) return;
  const QSignalBlocker block(FComboCnClasses);
  FComboCnClasses->clear();
  const QStringList classes = w->Classes();
  if (classes.size() == 1) {
    FComboCnClassesAction->setVisible(false);
  } else {
    FComboCnClasses->addItems(classes);
    FComboCnClassesAction->setVisible(true);
    FComboCnClasses->setCurrentIndex(w->ClassIndexById());
    FComboCnClasses->setProperty("Tag", FComboCnClasses->currentIndex());
  }
  FillContestDays();
}

void TMainForm::FillContestDays() {
  IContestWindow* w = ActiveContestWindow();
  if (!w) return;
  const QSignalBlocker block(FComboCnDays);
  FComboCnDays->clear();
  int selected = 0;
  FComboCnDays->addItems(ContestDayItems(w, selected));
  FComboCnDays->setCurrentIndex(selected);
}

void TMainForm::ComboCnDaysChange() {
  IContestWindow* w = ActiveContestWindow();
  if (!w) return;
  const int item = FComboCnDays->findText(FComboCnDays->currentText(), Qt::MatchExactly);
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
  ActionContestUpdate();
}

void TMainForm::ComboCnClassesChange() {
  IContestWindow* w = ActiveContestWindow();
  if (!w) return;
  if (w->HasCredentials() && w->ClassChanged() && !w->QuerySaveChanges()) {
    // Refused: the previous class stays chosen.
    const QSignalBlocker block(FComboCnClasses);
    FComboCnClasses->setCurrentIndex(FComboCnClasses->property("Tag").toInt());
    return;
  }
  FComboCnClasses->setProperty("Tag", FComboCnClasses->currentIndex());
  w->LoadClass(FComboCnClasses->currentIndex());
  FillContestDays();
  ComboCnDaysChange();
}

bool TMainForm::ContestGuard(IContestWindow& w) {
  if (!w.HasCredentials() && !w.OfflineMode()) return false;
  if (!w.LockContest()) return false;
  w.UnlockContest();
  return true;
}

void TMainForm::ContestAddPilot() {
  if (IContestWindow* w = ActiveContestWindow()) w->AddPilot();
}
void TMainForm::ContestDelPilot() {
  if (IContestWindow* w = ActiveContestWindow(); w && ContestGuard(*w)) w->DeleteSelectedPilots();
}
void TMainForm::ContestEditPilot() {
  if (IContestWindow* w = ActiveContestWindow()) w->EditSelectedPilot();
}
void TMainForm::ContestAddDay() {
  if (IContestWindow* w = ActiveContestWindow(); w && ContestGuard(*w)) {
    w->NewDay();
    FillContestDays();
  }
}
void TMainForm::ContestDelDay() {
  if (IContestWindow* w = ActiveContestWindow(); w && ContestGuard(*w)) {
    w->DeleteCurrentDay();
    FillContestDays();
  }
}
void TMainForm::ContestDayProp() {
  if (IContestWindow* w = ActiveContestWindow()) w->EditDayProperties();
}
void TMainForm::ContestEntryProp() {
  if (IContestWindow* w = ActiveContestWindow()) w->EditEntry();
}
void TMainForm::ContestProp() {
  if (IContestWindow* w = ActiveContestWindow()) w->EditProperties();
}
void TMainForm::ContestAutoEval() {
  if (IContestWindow* w = ActiveContestWindow()) w->SetAutoEvaluate(!w->AutoEvaluate());
  ActionContestUpdate();
}
void TMainForm::ContestPublish() {
  if (IContestWindow* w = ActiveContestWindow()) w->Publish();
}
void TMainForm::ContestReload() {
  IContestWindow* w = Contest.OpenWindow ? Contest.OpenWindow() : nullptr;
  if (w && IsContestOpen() && w->LockContest()) {
    w->UnlockContest();
    w->Reload();
  }
}
void TMainForm::ContestRanklist() {
  if (IContestWindow* w = Contest.OpenWindow ? Contest.OpenWindow() : nullptr) w->FindRankingIds();
}

bool TMainForm::ContestExportPilots() {
  IContestWindow* w = ActiveContestWindow();
  if (!w) return false;
  int filter = 1;
  QString chosen;
  if (AskPilotFile) {
    chosen = AskPilotFile(true, filter);
  } else {
    QString selected;
    chosen = QFileDialog::getSaveFileName(this, tr("Export pilots"), FSettings.LastUsedFolder, kPilotFilter, &selected);
    filter = selected.contains(QLatin1String("FSDB")) ? 2 : 1;
  }
  if (chosen.isEmpty()) return false;
  bool fsXml = false;
  const QString name = ContestExportName(chosen, filter, fsXml);
  // A failed export leaves the previous file as it was.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly) || !w->ExportPilots(file, fsXml) || !file.commit()) {
    file.cancelWriting();
    PromptTell(TPromptKind::Error, tr("Cannot create file \"%1\". %2").arg(name, file.errorString()));
    return false;
  }
  return true;
}

bool TMainForm::ContestImportPilots() {
  IContestWindow* w = ActiveContestWindow();
  if (!w) return false;
  int filter = 1;
  const QString chosen = AskPilotFile ? AskPilotFile(false, filter)
                                      : QFileDialog::getOpenFileName(this, tr("Import pilots"), FSettings.LastUsedFolder,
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

bool TMainForm::ContestClassBoxShown() const { return FComboCnClassesAction && FComboCnClassesAction->isVisible(); }
