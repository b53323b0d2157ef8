/*
 * Edits one competition day in a modal dialog. The day's task is copied into a working task, and
 * the frames on the task, start points, observation zone and task options pages all edit that
 * copy. Switching tabs first writes the page being left into the copy, then reloads the page being
 * entered from it. OK takes the competition lock through the window and builds the list of changed
 * fields; for gliders it then demands a message to pilots. Store then writes everything back to
 * the day, with a change-log entry when something changed. RunDayPropDlg shows the dialog and
 * starts the map edit of the day's task after Map Edit closed it.
 */
#include "competitionviews/day_prop_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/rp_db.h"
#include "competition/scoring_scripts.h"
#include "competitionviews/contest_win.h"
#include "core/display_numbers.h"
#include "core/input_mask.h"
#include "core/main_messages.h"
#include "core/number_utils.h"
#include "core/prompt.h"
#include "core/units.h"
#include "mapviews/airspace_select_frame.h"
#include "mapviews/cn_warning_frame.h"
#include "mapviews/oz_set_frame.h"
#include "mapviews/route_edit_frame.h"
#include "mapviews/start_points_frame.h"
#include "mapviews/task_set_frame.h"
#include "planning/airspace_container.h"
#include "planning/task.h"
#include "planning/task_context.h"
#include "widgets/control_helpers.h"
#include "widgets/main_window.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TDayPropDlg", text); }

// Origin of the TDateTime day count: serial 0 is this date, and serial 2.5 floors to 2, two days
// after it.
const QDate kSerialOrigin(1899, 12, 30);

// The floor drops the time-of-day fraction. DateSerial always yields a whole day, so comparisons
// against std::floor(GetDate()) ignore the time.
QDate SerialDate(TDateTime serial) { return kSerialOrigin.addDays(static_cast<qint64>(std::floor(serial))); }
TDateTime DateSerial(const QDate& date) { return static_cast<TDateTime>(kSerialOrigin.daysTo(date)); }

// The caption as it reads in the hint: no colons, no accelerator marks.
QString HintCaption(const QString& caption) {
  // Example: "Takeoff &altitude:" becomes "Takeoff altitude".
  QString text = caption;
  text.remove(QLatin1Char(':'));
  text.remove(QLatin1Char('&'));
  return text;
}

}  // namespace

namespace {

// Hides the form row (label and field) of the named field inside the container.
void HideFormRow(QWidget& container, const char* name) {
  QWidget* field = container.findChild<QWidget*>(QLatin1String(name));
  if (!field) return;
  // Every form layout under the container is searched, plus the container's own layout.
  // getWidgetPosition leaves row at -1 in a form that does not hold the field, so only the holding
  // form hides a row; setRowVisible hides label and field together.
  QList<QFormLayout*> forms = container.findChildren<QFormLayout*>();
  if (auto* own = qobject_cast<QFormLayout*>(container.layout())) forms << own;
  for (QFormLayout* form : forms) {
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(field, &row, &role);
    if (row >= 0) form->setRowVisible(row, false);
  }
}

}  // namespace

// The three rows are found by object name; a name the frame lacks is simply skipped by
// HideFormRow.
void HideGliderWarningRows(TFrameCnWarning& frame) {
  for (const char* name : {"SpinHighEnl", "EditAltTimeout", "EditStartGsp"}) HideFormRow(frame, name);
}

// Radio order is practice, canceled, preliminary, unofficial, final. A status outside these shows
// as Preliminary (item 2).
int TDayPropDlg::StatusToItem(int status) noexcept {
  switch (status) {
    case TContestDay::dsPractice: return 0;
    case TContestDay::dsCanceled: return 1;
    case TContestDay::dsPreliminary: return 2;
    case TContestDay::dsUnofficial: return 3;
    case TContestDay::dsFinal: return 4;
    default: return 2;
  }
}

// Inverse of StatusToItem for items 0..4. Any other item reads as Preliminary, so
// ItemToStatus(StatusToItem(s)) returns s for each of the five statuses.
int TDayPropDlg::ItemToStatus(int item) noexcept {
  static constexpr int kStatus[5] = {TContestDay::dsPractice, TContestDay::dsCanceled, TContestDay::dsPreliminary,
                                     TContestDay::dsUnofficial, TContestDay::dsFinal};
  return item >= 0 && item < 5 ? kStatus[item] : TContestDay::dsPreliminary;
}

// The parent falls back to the window. The day's task is assigned into FTask, and only Store
// writes it back, so Cancel leaves the day untouched. BuildControls must run before FormCreate,
// which fills the widgets it creates.
TDayPropDlg::TDayPropDlg(TContestDay& day, TContestWin& window, QWidget* parent)
    : QDialog(parent ? parent : &window), FDay(day), FWindow(window), FTask(std::make_unique<TTask>()) {
  setObjectName(QStringLiteral("TDayPropDlg"));
  setWindowTitle(Tr("Contest day properties"));
  // OK locks through this callable; a failed lock keeps the dialog open.
  LockContest = [this] { return FWindow.LockContest(); };
  FTask->Assign(&day.GetTask(), TTaskContext::Current());
  // Decides in FormCreate which pages and rows are removed or hidden; a day without a class counts
  // as a glider day.
  FHangOrPara = day.GetClass() && day.GetClass()->IsHangOrParaglider();
  BuildControls();
  FormCreate();
}

TDayPropDlg::~TDayPropDlg() {
  // The frames hold the working task: they go first.
  delete FPages;
  // Clears the master airspace highlight so no airspace stays highlighted once the dialog is gone.
  if (TContest* c = FDay.GetClass(); c && c->Database()) c->Database()->MasterAirspace().SetHighlighted(nullptr);
}

// Sets the object name before adding the tab and returns the page so the caller keeps its pointer.
QWidget* TDayPropDlg::AddPage(QWidget* page, const QString& name, const QString& caption) {
  page->setObjectName(name);
  FPages->addTab(page, caption);
  return page;
}

void TDayPropDlg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  FPages = new QTabWidget(this);
  FPages->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(FPages, 1);

  // General
  FTabGeneral = AddPage(new QWidget, QStringLiteral("TabGeneral"), Tr("General"));
  auto* general = new QHBoxLayout(FTabGeneral);
  auto* status = new QGroupBox(Tr("Day status"), FTabGeneral);
  status->setObjectName(QStringLiteral("RgDayStatus"));
  FRgDayStatus = status;
  auto* statusLayout = new QVBoxLayout(status);
  const char* items[5] = {"Practice day", "Day canceled", "Preliminary results", "Unofficial results",
                          "Final results"};
  // The button index equals the StatusToItem item; every click re-applies the final-day enabling.
  for (int i = 0; i < 5; ++i) {
    FStatusItems[i] = new QRadioButton(Tr(items[i]), status);
    FStatusItems[i]->setObjectName(QStringLiteral("RgDayStatusItem%1").arg(i));
    statusLayout->addWidget(FStatusItems[i]);
    connect(FStatusItems[i], &QRadioButton::clicked, this, [this] { RgDayStatusClick(); });
  }
  statusLayout->addStretch(1);
  general->addWidget(status);
  auto* panel3 = new QWidget(FTabGeneral);
  panel3->setObjectName(QStringLiteral("Panel3"));
  auto* form = new QFormLayout(panel3);
  FDateCnDay = new QDateEdit(panel3);
  FDateCnDay->setObjectName(QStringLiteral("DateCnDay"));
  FDateCnDay->setCalendarPopup(true);
  FDateCnDay->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
  FLabel2 = new QLabel(Tr("Contest day date:"), panel3);
  FLabel2->setObjectName(QStringLiteral("Label2"));
  form->addRow(FLabel2, FDateCnDay);
  FEditAltitude = new QLineEdit(panel3);
  FEditAltitude->setObjectName(QStringLiteral("EditAltitude"));
  FLabel3 = new QLabel(Tr("Takeoff &altitude:"), panel3);
  FLabel3->setObjectName(QStringLiteral("Label3"));
  FLabel3->setBuddy(FEditAltitude);
  form->addRow(FLabel3, FEditAltitude);
  FEditQnh = new QLineEdit(panel3);
  FEditQnh->setObjectName(QStringLiteral("EditQnh"));
  FLabel18 = new QLabel(Tr("QN&H [hPa]:"), panel3);
  FLabel18->setObjectName(QStringLiteral("Label18"));
  FLabel18->setBuddy(FEditQnh);
  form->addRow(FLabel18, FEditQnh);
  // This combo and FComboScripts2 on the Task page show the same scripts; PageLeaving copies the
  // choice from the page being left to the other one.
  FComboScripts = new QComboBox(panel3);
  FComboScripts->setObjectName(QStringLiteral("ComboScripts"));
  form->addRow(Tr("Scoring script:"), FComboScripts);
  FEditFootnote = new QLineEdit(panel3);
  FEditFootnote->setObjectName(QStringLiteral("EditFootnote"));
  form->addRow(Tr("Foo&tnote:"), FEditFootnote);
  FEditTag = new QLineEdit(panel3);
  FEditTag->setObjectName(QStringLiteral("EditTag"));
  form->addRow(Tr("Tag:"), FEditTag);
  FButtonReeval = new QPushButton(Tr("Reevalute Day Results"), panel3);
  FButtonReeval->setObjectName(QStringLiteral("ButtonReeval"));
  connect(FButtonReeval, &QPushButton::clicked, this, [this] { ButtonReevalClick(); });
  form->addRow(QString(), FButtonReeval);
  general->addWidget(panel3, 1);

  // Task
  FTabTask = AddPage(new QWidget, QStringLiteral("TabTask"), Tr("Task"));
  auto* task = new QVBoxLayout(FTabTask);
  FRouteEdit = new TRouteEditFrame(FTabTask);
  FRouteEdit->setObjectName(QStringLiteral("RouteEdit"));
  task->addWidget(FRouteEdit, 1);
  auto* panel2 = new QWidget(FTabTask);
  panel2->setObjectName(QStringLiteral("Panel2"));
  auto* p2 = new QGridLayout(panel2);
  FMapEditBtn = new QPushButton(Tr("&Map Edit"), panel2);
  FMapEditBtn->setObjectName(QStringLiteral("MapEditBtn"));
  connect(FMapEditBtn, &QPushButton::clicked, this, [this] { MapEditBtnClick(); });
  FCheckTaskFromIGC = new QCheckBox(Tr("Use Task from IGC file"), panel2);
  FCheckTaskFromIGC->setObjectName(QStringLiteral("CheckTaskFromIGC"));
  FLabel6 = new QLabel(Tr("Scoring script:"), panel2);
  FLabel6->setObjectName(QStringLiteral("Label6"));
  FComboScripts2 = new QComboBox(panel2);
  FComboScripts2->setObjectName(QStringLiteral("ComboScripts2"));
  FLabel5 = new QLabel(Tr("Number of absent pilots:"), panel2);
  FLabel5->setObjectName(QStringLiteral("Label5"));
  FEditAbsent = new QLineEdit(panel2);
  FEditAbsent->setObjectName(QStringLiteral("EditAbsent"));
  FLabel9 = new QLabel(Tr("Task deadline:"), panel2);
  FLabel9->setObjectName(QStringLiteral("Label9"));
  FEditDeadline = new QLineEdit(panel2);
  FEditDeadline->setObjectName(QStringLiteral("EditDeadline"));
  // Mask for hh:mm:ss with blanks as placeholders; an empty field reads "  :  :  ", which Store
  // turns into "::" and then no deadline.
  FEditDeadline->setInputMask(ToInputMask(QStringLiteral("99:99:99;1; ")));
  p2->addWidget(FLabel6, 0, 0);
  p2->addWidget(FComboScripts2, 0, 1);
  p2->addWidget(FMapEditBtn, 0, 2);
  p2->addWidget(FCheckTaskFromIGC, 1, 0, 1, 2);
  p2->addWidget(FLabel5, 2, 0);
  p2->addWidget(FEditAbsent, 2, 1);
  p2->addWidget(FLabel9, 3, 0);
  p2->addWidget(FEditDeadline, 3, 1);
  task->addWidget(panel2);

  FTabStarts = AddPage(new QWidget, QStringLiteral("TabStarts"), Tr("Start points"));
  auto* starts = new QVBoxLayout(FTabStarts);
  FFrmStarts = new TFrmStartPoints(FTabStarts);
  FFrmStarts->setObjectName(QStringLiteral("FrmStarts"));
  starts->addWidget(FFrmStarts);

  FTabOz = AddPage(new QWidget, QStringLiteral("TabOz"), Tr("Observation Zone"));
  auto* oz = new QVBoxLayout(FTabOz);
  FFrmOzSet = new TFrameOzSet(FWindow.Settings(), FTabOz);
  FFrmOzSet->setObjectName(QStringLiteral("FrmOzSet"));
  oz->addWidget(FFrmOzSet);

  FTaskOptSheet = AddPage(new QWidget, QStringLiteral("TaskOptSheet"), Tr("Task Options"));
  auto* options = new QVBoxLayout(FTaskOptSheet);
  FTaskSet = new TTaskSet(FTaskOptSheet);
  FTaskSet->setObjectName(QStringLiteral("TaskSet"));
  options->addWidget(FTaskSet);

  FTabWarnings = AddPage(new QWidget, QStringLiteral("TabWarnings"), Tr("Warnings"));
  auto* warnings = new QVBoxLayout(FTabWarnings);
  FFrmWarnings = new TFrameCnWarning(FTabWarnings);
  FFrmWarnings->setObjectName(QStringLiteral("FrmWarnings"));
  warnings->addWidget(FFrmWarnings);

  FTabNotes = AddPage(new QWidget, QStringLiteral("TabNotes"), Tr("Notes"));
  auto* notes = new QVBoxLayout(FTabNotes);
  FMemoNotes = new QPlainTextEdit(FTabNotes);
  FMemoNotes->setObjectName(QStringLiteral("MemoNotes"));
  FMemoNotes->setLineWrapMode(QPlainTextEdit::NoWrap);
  notes->addWidget(FMemoNotes);

  FTabAirspace = AddPage(new QWidget, QStringLiteral("TabAirspace"), Tr("Airspace"));
  auto* airspace = new QVBoxLayout(FTabAirspace);
  FFrmExAirspace = new TFrameExAirspace(FTabAirspace);
  FFrmExAirspace->setObjectName(QStringLiteral("FrmExAirspace"));
  airspace->addWidget(FFrmExAirspace);

  auto* buttons = new QDialogButtonBox(this);
  FOkBtn = buttons->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
  FOkBtn->setObjectName(QStringLiteral("OkBtn"));
  FOkBtn->setDefault(true);
  QPushButton* cancel = buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  // OK stores on its own terms: the box's accept is not wired.
  connect(FOkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  // Cancel also drops a pending map-edit request so RunDayPropDlg starts nothing.
  connect(cancel, &QPushButton::clicked, this, [this] {
    FMapEditAfterOk = false;
    reject();
  });
  layout->addWidget(buttons);

  // The leaving page is saved before the entered page loads from FTask, so each frame sees the
  // others' edits; loading first would show stale values. FPageIndex still holds the old index
  // when PageLeaving runs.
  connect(FPages, &QTabWidget::currentChanged, this, [this](int index) {
    PageLeaving(FPageIndex);
    FPageIndex = index;
    QWidget* page = FPages->widget(index);
    if (page == FTabTask) {
      FRouteEdit->SetTask(FTask.get(), true);
      FRouteEdit->RefreshGrid();
    } else if (page == FTaskOptSheet) {
      FTaskSet->LoadTask(FTask.get());
    } else if (page == FTabOz) {
      // Keeps the point the zone frame had selected; a negative index (none) loads point 0.
      FFrmOzSet->LoadTask(FTask.get(), FFrmOzSet->PointIndex() < 0 ? 0 : FFrmOzSet->PointIndex());
    }
  });
  resize(760, 560);
}

// A negative or no-value altitude shows an empty field; otherwise a whole number through
// FormatAltitude. ChangeList and Store compare the field against this same text to detect edits.
QString TDayPropDlg::AltitudeText(double metres) const {
  return metres < 0 || IsNoValue(metres) ? QString() : FormatAltitude(QStringLiteral("%.0f"), false, false, metres);
}

// Two decimals in display number format, empty for no value, e.g. 1013.25 shows as "1013.25" with
// the locale's separator.
QString TDayPropDlg::QnhText(double hPa) const {
  return IsNoValue(hPa) ? QString() : ToDisplayNumber(FormatValue(QStringLiteral("%.2f"), hPa));
}

void TDayPropDlg::FormCreate() {
  TContest* contest = FDay.GetClass();
  FPages->setCurrentIndex(0);
  FPageIndex = 0;
  FRouteEdit->SetTask(FTask.get(), true);
  FFrmOzSet->LoadTask(FTask.get(), 0);
  FTaskSet->LoadTask(FTask.get());
  // The route, zone and option frames are already loaded. Only the start points frame, loaded
  // next, sees the class's start points filled into a task that had none.
  if (FTask->Starts.Count() == 0 && contest) FTask->Starts.Assign(contest->StartPoints);
  FFrmStarts->LoadSetting(&FTask->Setting);
  FFrmStarts->LoadStarts(&FTask->Starts);

  if (contest)
    for (int i = 0; i < contest->Scripts.Count(); ++i) {
      FComboScripts->addItem(contest->Scripts.GetName(i));
      FComboScripts2->addItem(contest->Scripts.GetName(i));
    }
  FComboScripts->setCurrentIndex(FDay.GetScriptIndex());
  FComboScripts2->setCurrentIndex(FDay.GetScriptIndex());

  FDateCnDay->setDate(SerialDate(FDay.GetDate()));
  FEditAltitude->setText(AltitudeText(FDay.GetTakeoffAlt()));
  FEditQnh->setText(QnhText(FDay.GetQnh()));
  FEditFootnote->setText(FDay.footnote);
  FEditTag->setText(FDay.GetTag());
  // StatusToItem always returns 0..4, so exactly one status button starts checked.
  FStatusItems[StatusToItem(FDay.GetStatus())]->setChecked(true);
  FFrmWarnings->LoadWarnings(FDay.GetWarnings());
  if (contest && contest->Database())
    FFrmExAirspace->SetAirspace(FDay.excluded_airspaces, &contest->Database()->MasterAirspace());
  FMemoNotes->setPlainText(FDay.notes.join(QLatin1Char('\n')));
  FCheckTaskFromIGC->setChecked(FDay.TaskFromIGC);

  // Applies the final-day enabling before ApplyAccessMode, so the access mode's changes to the OK
  // and re-evaluation buttons are applied last.
  RgDayStatusClick();
  FWindow.ApplyAccessMode(this);
  HideFormRow(*FTaskSet, "NameEdit");  // the day names its task elsewhere
  FEditAbsent->setText(QString::number(FDay.AbsentPilots));
  // A negative deadline means none and shows empty; otherwise seconds become hh:nn:ss, e.g. 3723
  // shows "01:02:03".
  FEditDeadline->setText(FDay.TaskDeadline >= 0 ? SecToTimeStr(FDay.TaskDeadline, QStringLiteral("hh:nn:ss"))
                                                : QString());

  // Hang and paraglider days drop the start points page entirely. Its pointers are nulled, which
  // makes RgDayStatusClick and OkBtnClick skip it, and the working task is set to short. Glider
  // days instead hide the absent-pilots and deadline fields.
  if (FHangOrPara) {
    FPages->removeTab(FPages->indexOf(FTabStarts));
    delete FTabStarts;
    FTabStarts = nullptr;
    FFrmStarts = nullptr;
    FPages->setCurrentWidget(FTabTask);
    // setCurrentWidget already ran the tab handler; the index is set again so PageLeaving later
    // sees the Task page.
    FPageIndex = FPages->currentIndex();
    FTask->Setting.Short = true;
    for (QWidget* w : std::initializer_list<QWidget*>{FLabel3, FEditAltitude, FLabel6, FComboScripts2}) w->hide();
    HideGliderWarningRows(*FFrmWarnings);
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{FLabel5, FEditAbsent, FLabel9, FEditDeadline}) w->hide();
  }
}

void TDayPropDlg::RgDayStatusClick() {
  // With Final checked, the task-related pages and General are disabled.
  const bool notFinal = !FStatusItems[4]->isChecked();
  // FTabStarts is null on hang and paraglider days, hence the check.
  for (QWidget* page : {FTabTask, FTabStarts, FTabOz, FTaskOptSheet, FTabGeneral})
    if (page) EnableControls(page, notFinal);
  // A final day can still change its status.
  FTabGeneral->setEnabled(true);
  // The OZ tab, its zone combo and the status group are enabled again after the loop; the status
  // group must stay usable so a final day can be set back.
  FTabOz->setEnabled(true);
  if (QComboBox* zone = FFrmOzSet->findChild<QComboBox*>(QStringLiteral("OzCombo"))) zone->setEnabled(true);
  EnableControls(FRgDayStatus, true);
}

void TDayPropDlg::PageLeaving(int index) {
  QWidget* page = FPages->widget(index);
  if (!page) return;
  if (page == FTabOz) {
    // Each frame writes its page into FTask. The two script combos are kept equal by copying from
    // the page being left to the other one.
    FFrmOzSet->SaveTask();
  } else if (page == FTaskOptSheet) {
    FTaskSet->SaveTask();
  } else if (page == FTabTask) {
    FComboScripts->setCurrentIndex(FComboScripts2->currentIndex());
  } else if (page == FTabGeneral) {
    FComboScripts2->setCurrentIndex(FComboScripts->currentIndex());
  }
}

// Resets the day's entries at once, on the click itself rather than on OK, and Cancel does not
// undo it.
void TDayPropDlg::ButtonReevalClick() { FDay.ResetEntries(true, true, true); }

int TDayPropDlg::ChosenStatus() const {
  for (int i = 0; i < 5; ++i)
    if (FStatusItems[i]->isChecked()) return ItemToStatus(i);
  // Only reached when no button is checked; the day keeps its status.
  return FDay.GetStatus();
}

// Lists the captions of the changed fields, cleaned by HintCaption and joined by ", ". Status,
// footnote, tag and script are never listed. Altitude and QNH count only when both the text and
// the parsed value differ. Typing "450.0" over "450" is therefore not a change, and unparsable
// text parses to the day's own value, so it is not listed either.
QString TDayPropDlg::ChangeList() {
  const double altFactor = UnitSettings().UnitVal.aa;
  QStringList changed;
  if (DateSerial(FDateCnDay->date()) != std::floor(FDay.GetDate())) changed << FLabel2->text();
  const QString altText = FEditAltitude->text().trimmed();
  const double alt =
      altText.isEmpty() ? NoValue : StrToDistanceDef(FromDisplayNumber(altText), altFactor, FDay.GetTakeoffAlt());
  // Altitude is hidden on hang and paraglider days, so it is never counted there.
  if (!FHangOrPara && altText != AltitudeText(FDay.GetTakeoffAlt()) && alt != FDay.GetTakeoffAlt())
    changed << FLabel3->text();
  const QString qnhText = FEditQnh->text().trimmed();
  const double qnh = qnhText.isEmpty() ? NoValue : StrToFloatDefault(FromDisplayNumber(qnhText), FDay.GetQnh());
  if (qnhText != QnhText(FDay.GetQnh()) && qnh != FDay.GetQnh()) changed << FLabel18->text();
  if (!FFrmWarnings->SaveWarnings().Equals(FDay.GetWarnings())) changed << FPages->tabText(FPages->indexOf(FTabWarnings));
  if (!FTask->IsEqual(&FDay.GetTask(), true, false)) changed << FPages->tabText(FPages->indexOf(FTabTask));
  if (FMemoNotes->toPlainText() != FDay.notes.join(QLatin1Char('\n')))
    changed << FPages->tabText(FPages->indexOf(FTabNotes));
  if (FCheckTaskFromIGC->isChecked() != FDay.TaskFromIGC)
    changed << QLatin1Char('"') + FCheckTaskFromIGC->text() + QLatin1Char('"');
  if (FFrmExAirspace->ExcludedNames() != FDay.excluded_airspaces)
    changed << FPages->tabText(FPages->indexOf(FTabAirspace));
  for (QString& c : changed) c = HintCaption(c);
  return changed.join(QStringLiteral(", "));
}

bool TDayPropDlg::OkBtnClick() {
  // A failed lock keeps the dialog open with nothing written.
  if (!LockContest()) return false;  // the dialog stays open, unchanged
  // Writes the current page's frame into FTask first, so the comparison below sees its edits.
  PageLeaving(FPages->currentIndex());
  // Start points from the frame go into the working task only when that page exists (glider days).
  if (!FHangOrPara && FFrmStarts) {
    FTask->Setting.MultiStart = FFrmStarts->Setting().MultiStart;
    FTask->Starts.Assign(FFrmStarts->Starts());
  }
  const QString changes = ChangeList();
  bool stored = false;
  // Nothing changed: stored without a change-log entry. Hang and paraglider days log a change with
  // a single-space note and ask nothing.
  if (changes.isEmpty()) {
    stored = Store(QString(), false);
  } else if (FHangOrPara) {
    stored = Store(QStringLiteral(" "), true);
  } else {
    QString message;
    const QString prompt =
        Tr("This is a short message to pilots so they understand\r\nwhat has changed in the task for this day.") +
        QStringLiteral("\r\n\r\n\r\n\r\n") + Tr("Hint: the following fields have been altered") +
        QStringLiteral("\r\n") + changes;
    // Cancelling the prompt stores nothing; the lock is released below.
    if (!PromptInputQuery(Tr("Pilots want to know what has changed"), prompt, message)) {
      FMapEditAfterOk = false;  // nothing stored: no editing either
    } else if (message.trimmed().isEmpty()) {
      PromptTell(TPromptKind::Error, Tr("You have to enter a message for pilots to save changes."));
      // The whole OK runs again once this one has returned.
      QMetaObject::invokeMethod(this, [this] { OkBtnClick(); }, Qt::QueuedConnection);
    } else {
      stored = Store(message.trimmed(), true);
    }
  }
  // Every path that stored nothing releases the lock taken above; Store releases it itself on
  // success.
  if (!stored) {
    FWindow.UnlockContest();
    MainWindow().Post(UM_UPDATEACTIONS);
  }
  return stored;
}

bool TDayPropDlg::Store(const QString& message, bool logChange) {
  if (logChange) {
    // The change-log entry takes the revision and modified time that TouchRecordHeader has just
    // set on the day's header.
    TouchRecordHeader(FDay.Header);
    TChangeLogEntry entry;
    entry.Version = FDay.Header.Revision;
    entry.Created = entry.Modified = FDay.Header.Modified;
    entry.Notes = message;
    FDay.ChangeLog.push_back(entry);
  }
  const double altFactor = UnitSettings().UnitVal.aa;
  const int status = ChosenStatus();
  // Each setter runs only when its value differs from the day's.
  if (status != FDay.GetStatus()) FDay.SetStatus(static_cast<uint8_t>(status));
  // The task name is copied even when the task itself is left alone below.
  FDay.StoredTask().Name = FTask->Name;
  if (FComboScripts2->currentIndex() != FDay.GetScriptIndex()) FDay.SetScript(FComboScripts2->currentIndex());
  const TDateTime date = DateSerial(FDateCnDay->date());
  const bool dateChanged = date != std::floor(FDay.GetDate());
  if (dateChanged) FDay.SetDate(date);
  // A new date or a different task replaces the day's task and rebuilds its task points and
  // images.
  if (dateChanged || !FTask->IsEqual(&FDay.GetTask(), true, true)) {
    FDay.SetTask(*FTask, true);
    FDay.UpdateTaskPoints();
    FDay.PrepareTaskImages();
  }
  FDay.footnote = FEditFootnote->text();
  const QString altText = FEditAltitude->text().trimmed();
  // Hang and paraglider days never touch the altitude. An emptied field becomes no value, and
  // unparsable text falls back to the current altitude, so nothing changes.
  if (!FHangOrPara && altText != AltitudeText(FDay.GetTakeoffAlt())) {
    const double alt =
        altText.isEmpty() ? NoValue : StrToDistanceDef(FromDisplayNumber(altText), altFactor, FDay.GetTakeoffAlt());
    if (alt != FDay.GetTakeoffAlt()) FDay.SetTakeoffAlt(alt);
  }
  const QString qnhText = FEditQnh->text().trimmed();
  if (qnhText != QnhText(FDay.GetQnh())) {
    // Empty or non-positive input clears QNH. Only values strictly between 900 and 1100 are taken:
    // 1013.2 is stored, while 850 keeps the old value.
    const double qnh = qnhText.isEmpty() ? 0 : StrToFloatDefault(FromDisplayNumber(qnhText), FDay.GetQnh());
    if (qnh <= 0)
      FDay.SetQnh(NoValue);
    else if (qnh > 900 && qnh < 1100 && qnh != FDay.GetQnh())
      FDay.SetQnh(qnh);
  }
  if (FEditTag->text() != FDay.GetTag()) FDay.SetTag(FEditTag->text());
  const TCnWarnings& warnings = FFrmWarnings->SaveWarnings();
  if (!warnings.Equals(FDay.GetWarnings())) FDay.SetWarnings(warnings);
  const QString notes = FMemoNotes->toPlainText();
  // Splitting an empty string would give one empty line, so empty text becomes an empty list.
  FDay.notes = notes.isEmpty() ? QStringList() : notes.split(QLatin1Char('\n'));
  FDay.StoredTask().Recalc(TTaskContext::Current());
  FDay.TaskFromIGC = FCheckTaskFromIGC->isChecked();
  if (FHangOrPara) {
    bool ok = false;
    // A non-integer count leaves AbsentPilots unchanged.
    const int absent = FEditAbsent->text().trimmed().toInt(&ok);
    if (ok) FDay.AbsentPilots = absent;
    // An emptied mask reads "::".
    const QString deadline = FEditDeadline->text().remove(QLatin1Char(' '));
    // "::" and empty text become -1 (no deadline). Text that does not parse as a time also yields
    // -1 through the default.
    FDay.TaskDeadline = QString(deadline).remove(QLatin1Char(':')).isEmpty() ? -1 : StrToTimeSecDef(deadline, -1);
  }
  // Excluded airspaces are stored only when the class has a database, and the highlight is cleared
  // at the same time.
  if (TContest* c = FDay.GetClass(); c && c->Database()) {
    c->Database()->MasterAirspace().SetHighlighted(nullptr);
    FDay.excluded_airspaces = FFrmExAirspace->ExcludedNames();
  }
  MainWindow().Post(UM_REFRESHMAPS);
  FWindow.UnlockContest();
  MainWindow().Post(UM_UPDATEACTIONS);
  // When the window shows another day, the edited day becomes the class's active day.
  if (TContest* c = FDay.GetClass(); c && FWindow.CurrentContestDay() != &FDay) c->SetActiveDay(c->IndexOfDay(&FDay));
  accept();
  return true;
}

void TDayPropDlg::MapEditBtnClick() {
  // Runs the same path as OK. RunDayPropDlg acts on the flag only after an accepted close; Cancel
  // and a cancelled prompt clear it.
  FMapEditAfterOk = true;
  OkBtnClick();
}

// Runs the dialog modally and returns false when it was not accepted. The day's map edit starts
// only after an accepted close that asked for it.
bool RunDayPropDlg(TContestWin& window, TContestDay& day) {
  TDayPropDlg dialog(day, window);
  if (dialog.exec() != QDialog::Accepted) return false;
  if (dialog.MapEditRequested()) window.StartDayTaskEdit();
  return true;
}
