/*
 * Builds and runs a modal, tabbed dialog that edits one contest class. The constructor installs
 * replaceable std::function hooks for locking, file and folder picking, editor start, sign-in,
 * migrate and reload. BuildControls then creates the widgets and connections, and FormCreate fills
 * them from the contest. Scoring scripts are edited on a private copy (FScripts), and FScriptIndex
 * records which script's text the memo holds. The external editor round-trips through a temp file
 * that is read back when the application becomes active again. Nothing reaches the contest until
 * OkBtnClick has entered the lock; it then writes every page, unlocks and accepts.
 */
#include "competitionviews/contest_prop_dlg.h"

#include "competition/new_script_template.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeZone>
#include <QVBoxLayout>
#include <cmath>

#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/rp_db.h"
#include "competition/scoring_scripts.h"
#include "competitionviews/contest_win.h"
#include "competitionviews/day_prop_dlg.h"
#include "core/app_paths.h"
#include "core/date_utils.h"
#include "core/display_numbers.h"
#include "core/log_writer.h"
#include "core/main_messages.h"
#include "core/process_utils.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/units.h"
#include "mapviews/airspace_select_frame.h"
#include "mapviews/cn_warning_frame.h"
#include "mapviews/start_points_frame.h"
#include "planning/airspace_container.h"
#include "planning/task_point.h"
#include "planning/task_setting.h"
#include "widgets/main_window.h"

namespace {

// Uses one translation context for every string of the dialog, whichever function asks for it.
QString Tr(const char* text) { return QCoreApplication::translate("TContestPropDlg", text); }


// An empty memo gives an empty list rather than one empty line, since splitting "" yields [""];
// "a\nb" gives ["a","b"].
QStringList MemoLines(const QPlainTextEdit* memo) {
  const QString text = memo->toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Only the calendar date of the serial value is shown, in the user's locale short format.
QString ShortDate(TDateTime date) {
  return QLocale().toString(SerialToDateTime(date).date(), QLocale::ShortFormat);
}

// Ctrl+A selects the whole memo.
class TSelectAllFilter final : public QObject {
 public:
  using QObject::QObject;
  // The key is consumed for any watched object, so default Ctrl+A handling never runs, but
  // selection happens only when the object is a QPlainTextEdit. All other events pass to the base
  // filter.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_A && (k->modifiers() & Qt::ControlModifier)) {
        if (auto* memo = qobject_cast<QPlainTextEdit*>(watched)) memo->selectAll();
        return true;
      }
    }
    return QObject::eventFilter(watched, e);
  }
};

}  // namespace

// Only the first line depends on n; the body lines are taken verbatim as Latin-1. n = 3 gives
// "Program Scoring_Script_3;" followed by the body.
QStringList NewScriptTemplate(int n) {
  QStringList lines{QStringLiteral("Program Scoring_Script_%1;").arg(n)};
  for (const char* line : kNewScriptBody) lines << QString::fromLatin1(line);
  return lines;
}

// Drops the first 8 characters (the length of "Program ") and keeps up to 255 after them, so
// "Program Foo;" becomes "Program Clone_of_Foo;". A line shorter than 8 characters gives just
// "Program Clone_of_".
QString CloneFirstLine(const QString& firstLine) {
  return QStringLiteral("Program Clone_of_") + firstLine.mid(8, 255);
}

// The offset is taken at noon on the given date so that the day's daylight-saving state counts. It
// is rounded to whole hours: +5:30 is 19800 s, 5.5 h, and lround gives "(UTC +6)". A -3 h zone
// prints as "(UTC -3)" because the number carries its own sign, and zero prints "+0". An empty or
// unknown zone comes back unchanged.
QString TimeZoneText(const QString& zone, TDateTime date) {
  const QTimeZone tz(zone.toUtf8());
  if (zone.isEmpty() || !tz.isValid()) return zone;
  const QDateTime at(SerialToDateTime(date).date(), QTime(12, 0), tz);
  const int hours = static_cast<int>(std::lround(tz.offsetFromUtc(at) / 3600.0));
  return hours >= 0 ? QStringLiteral("%1 (UTC +%2)").arg(zone).arg(hours) : QStringLiteral("%1 (UTC %2)").arg(zone).arg(hours);
}

// Without an explicit parent the dialog is parented to the contest window. Tests may replace any
// hook after construction, because every hook is a plain member assigned here.
TContestPropDlg::TContestPropDlg(TContest& contest, TContestWin& window, QWidget* parent)
    : QDialog(parent ? parent : &window), FContest(contest), FWindow(window),
      FScripts(std::make_unique<TScoringScripts>()) {
  setObjectName(QStringLiteral("TContestPropDlg"));
  setWindowTitle(Tr("Contest properties"));
  // Read before the widgets are filled, because FormCreate uses it to decide which pages to
  // remove.
  FHangOrPara = contest.IsHangOrParaglider();
  LockContest = [this] { return FWindow.LockContest(); };
  PickFile = [this](const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(this, caption, folder, filter);
  };
  PickFolder = [this](const QString& folder) { return QFileDialog::getExistingDirectory(this, QString(), folder); };
  StartEditor = [](const QString& editor, const QString& file) { return QProcess::startDetached(editor, {file}); };
  SignIn = [this](TContestWin&, TServiceSignIn& out) { return ServiceSignIn(this, false, out); };
  // The hooks are copied from the global ones now, so later changes to ClassServiceHooks() do not
  // reach a dialog that already exists.
  Migrate = ClassServiceHooks().Migrate;
  Reload = ClassServiceHooks().Reload;
  // FormCreate depends on every widget pointer set by BuildControls, so the order is fixed.
  BuildControls();
  FormCreate();
}

TContestPropDlg::~TContestPropDlg() = default;

void TContestPropDlg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  FPages = new QTabWidget(this);
  FPages->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(FPages, 1);
  // Creates an empty tab, names it and adds it to the page control; the reference parameter hands
  // the new page back to the caller's field.
  const auto page = [this](QWidget*& tab, const char* name, const char* caption) {
    tab = new QWidget;
    tab->setObjectName(QLatin1String(name));
    FPages->addTab(tab, Tr(caption));
  };
  // Returns the widget it was given so that creation, naming and assignment fit in one expression.
  const auto named = [](auto* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
  };

  // General
  page(FTabGeneral, "TabGeneral", "General");
  auto* general = new QGridLayout(FTabGeneral);
  auto* info = new QFormLayout;
  FEditTitle = named(new QLabel(FTabGeneral), "EditTitle");
  FEditSite = named(new QLabel(FTabGeneral), "EditSite");
  FPeriodFrom = named(new QLabel(FTabGeneral), "PeriodFrom");
  FLabelPeriod = named(new QLabel(Tr("Contest period:"), FTabGeneral), "LabelPeriod");
  FComboTimeZone = named(new QComboBox(FTabGeneral), "ComboTimeZone");
  // Both combos are display only; FormCreate adds at most one item to each, from the database.
  FComboTimeZone->setEnabled(false);
  FComboCountry = named(new QComboBox(FTabGeneral), "ComboCountry");
  FComboCountry->setEnabled(false);
  info->addRow(Tr("Contest title:"), FEditTitle);
  info->addRow(Tr("Contest location:"), FEditSite);
  info->addRow(FLabelPeriod, FPeriodFrom);
  info->addRow(Tr("Timezone:"), FComboTimeZone);
  info->addRow(Tr("Country:"), FComboCountry);
  general->addLayout(info, 0, 0);
  auto* classGroup = new QGroupBox(Tr("Contest class"), FTabGeneral);
  auto* classLayout = new QGridLayout(classGroup);
  FLabelOwner = named(new QLabel(Tr("Unknown"), classGroup), "LabelOwner");
  FButtonClaim = named(new QPushButton(Tr("Claim"), classGroup), "ButtonClaim");
  FImageProgress = named(new QLabel(classGroup), "ImageProgress");
  FLabelAltitude = new QLabel(Tr("Takeoff &altitude:"), classGroup);
  FEditAltitude = named(new QLineEdit(classGroup), "EditAltitude");
  FLabelAltitude->setBuddy(FEditAltitude);
  classLayout->addWidget(FLabelOwner, 0, 0);
  classLayout->addWidget(FImageProgress, 0, 1);
  classLayout->addWidget(FButtonClaim, 0, 2);
  classLayout->addWidget(FLabelAltitude, 1, 0);
  classLayout->addWidget(FEditAltitude, 1, 1, 1, 2);
  general->addWidget(classGroup, 1, 0);
  FLogo = named(new QLabel(Tr("Logo"), FTabGeneral), "Logo");
  FLogo->setFrameShape(QFrame::StyledPanel);
  FLogo->setAlignment(Qt::AlignCenter);
  FLogo->setFixedSize(160, 100);
  // A right click opens the logo menu through the custom context menu, while a left click is
  // caught by this dialog's eventFilter.
  FLogo->setContextMenuPolicy(Qt::CustomContextMenu);
  FLogo->installEventFilter(this);
  connect(FLogo, &QLabel::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    // Does the same as a left click on the panel; a cancelled picker leaves the logo unchanged.
    menu.addAction(Tr("Add logo"), this, [this] {
      const QString file = PickFile(Tr("Logo"), QString(), Tr("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"));
      if (!file.isEmpty()) SetLogo(file);
    });
    menu.addAction(Tr("Delete logo"), this, [this] { PopupDeleteLogoClick(); });
    menu.exec(FLogo->mapToGlobal(at));
  });
  general->addWidget(FLogo, 0, 1, 2, 1, Qt::AlignTop);
  auto* paths = new QGroupBox(Tr("Flight search folders"), FTabGeneral);
  auto* pathsLayout = new QHBoxLayout(paths);
  FMemoPaths = named(new QPlainTextEdit(paths), "MemoPaths");
  FMemoPaths->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* add = named(new QPushButton(QStringLiteral("+"), paths), "SpdButtonAdd");
  add->setToolTip(Tr("Add a folder"));
  connect(add, &QPushButton::clicked, this, [this] { SpdButtonAddClick(); });
  pathsLayout->addWidget(FMemoPaths, 1);
  pathsLayout->addWidget(add, 0, Qt::AlignTop);
  general->addWidget(paths, 2, 0, 1, 2);
  general->setRowStretch(2, 1);

  // Options
  page(FTabOptions, "TabOptions", "Options");
  auto* options = new QVBoxLayout(FTabOptions);
  const auto check = [this, options](QCheckBox*& c, const char* name, const char* caption) {
    c = new QCheckBox(Tr(caption), FTabOptions);
    c->setObjectName(QLatin1String(name));
    options->addWidget(c);
  };
  check(FCheckStrictName, "CheckStrictName", "Auto evaluate uses exact filenames");
  check(FCheckNeedLegs, "CheckNeedLegs", "Need task legs data in scoring script");
  auto* publishRow = new QHBoxLayout;
  FCheckAutoPublish = named(new QCheckBox(Tr("Publish to Ridgepost every"), FTabOptions), "CheckAutoPublish");
  FSpinPublish = named(new QSpinBox(FTabOptions), "SpinPublish");
  // Minutes from 1 up to one day; OkBtnClick stores the value in seconds.
  FSpinPublish->setRange(1, 1440);
  publishRow->addWidget(FCheckAutoPublish);
  publishRow->addWidget(FSpinPublish);
  publishRow->addWidget(new QLabel(Tr("minutes"), FTabOptions));
  publishRow->addStretch(1);
  options->addLayout(publishRow);
  check(FCheckTaskFromIGC, "CheckTaskFromIGC", "Use Task from IGC file");
  check(FCheckSubmitToRL, "CheckSubmitToRL", "Require Ranking List ID");
  auto* engineRow = new QHBoxLayout;
  FEnlLabel = named(new QLabel(Tr("Calculate engine noise by using:"), FTabOptions), "EnlLabel");
  FComboEngine = named(new QComboBox(FTabOptions), "ComboEngine");
  // The item order is the stored EngineCalc value: 0, 1 or 2.
  FComboEngine->addItems({Tr("Engine noise level"), Tr("Means of propulsion"), Tr("Both")});
  engineRow->addWidget(FEnlLabel);
  engineRow->addWidget(FComboEngine);
  engineRow->addStretch(1);
  options->addLayout(engineRow);
  check(FCheckFixes, "CheckFixes", "Expose fixes in scripts");
  check(FCheckPublishAll, "CheckPublishAll", "Publish all flights at once");
  auto* serviceRow = new QHBoxLayout;
  auto* reload = named(new QPushButton(Tr("Reload from Ridgepost"), FTabOptions), "RldBtn");
  FDldBtn = named(new QPushButton(Tr("Download original flights"), FTabOptions), "DldBtn");
  auto* migrate = named(new QPushButton(Tr("Migrate to ..."), FTabOptions), "MigBtn");
  connect(reload, &QPushButton::clicked, this, [this] { RldBtnClick(); });
  connect(FDldBtn, &QPushButton::clicked, this, [this] { DldBtnClick(); });
  connect(migrate, &QPushButton::clicked, this, [this] { MigBtnClick(); });
  connect(FButtonClaim, &QPushButton::clicked, this, [this] { ButtonClaimClick(); });
  for (QPushButton* b : {reload, FDldBtn, migrate}) serviceRow->addWidget(b);
  options->addLayout(serviceRow);
  options->addStretch(1);

  page(FTabStarts, "TabStarts", "Start points");
  auto* starts = new QVBoxLayout(FTabStarts);
  FFrmStarts = named(new TFrmStartPoints(FTabStarts), "FrmStarts");
  starts->addWidget(FFrmStarts);

  // Scoring scripts
  page(FTabScript, "TabScript", "Scoring scripts");
  auto* scripts = new QVBoxLayout(FTabScript);
  auto* scriptRow = new QHBoxLayout;
  FComboScripts = named(new QComboBox(FTabScript), "ComboScripts");
  scriptRow->addWidget(FComboScripts, 1);
  // A table of button names, captions and member-function pointers. Each lambda captures its
  // pointer by value and calls it on this dialog.
  const struct {
    const char* Name;
    const char* Caption;
    void (TContestPropDlg::*Click)();
  } buttons[] = {{"BtnClnScr", "&Clone", &TContestPropDlg::BtnClnScrClick},
                 {"BtnDelScr", "&Delete", &TContestPropDlg::BtnDelScrClick},
                 {"BtnImportScr", "&Import", &TContestPropDlg::BtnImportScrClick},
                 {"BtnNewScr", "&New", &TContestPropDlg::BtnNewScrClick},
                 {"BtnEditEditor", "Open in editor ...", &TContestPropDlg::BtnEditEditorClick}};
  for (const auto& b : buttons) {
    auto* button = named(new QPushButton(Tr(b.Caption), FTabScript), b.Name);
    const auto click = b.Click;
    connect(button, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    scriptRow->addWidget(button);
    // Only the Delete button is kept, because ComboScriptsChange enables it according to whether
    // the script is built in.
    if (QLatin1String(b.Name) == QLatin1String("BtnDelScr")) FBtnDelScr = button;
  }
  scripts->addLayout(scriptRow);
  FMemoScript = named(new QPlainTextEdit(FTabScript), "MemoScript");
  FMemoScript->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemoScript->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  scripts->addWidget(FMemoScript, 1);
  // activated fires only on a user choice. Programmatic setCurrentIndex calls elsewhere therefore
  // never run ComboScriptsChange, and those callers invoke it explicitly.
  connect(FComboScripts, &QComboBox::activated, this, [this] { ComboScriptsChange(); });

  page(FTabTotalScript, "TabTotalScript", "Total script");
  auto* total = new QVBoxLayout(FTabTotalScript);
  FMemoTotal = named(new QPlainTextEdit(FTabTotalScript), "MemoTotal");
  FMemoTotal->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemoTotal->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  total->addWidget(FMemoTotal, 1);
  auto* totalRow = new QHBoxLayout;
  auto* totalImport = named(new QPushButton(Tr("&Import"), FTabTotalScript), "BtnTotalImport");
  auto* totalOpen = named(new QPushButton(Tr("Open in editor ..."), FTabTotalScript), "BtnTotalOpen");
  auto* totalClear = named(new QPushButton(Tr("Clear"), FTabTotalScript), "BtnTotalClear");
  connect(totalImport, &QPushButton::clicked, this, [this] { BtnTotalImportClick(); });
  connect(totalOpen, &QPushButton::clicked, this, [this] { BtnTotalOpenClick(); });
  connect(totalClear, &QPushButton::clicked, FMemoTotal, &QPlainTextEdit::clear);
  totalRow->addWidget(totalImport);
  totalRow->addWidget(totalOpen);
  totalRow->addWidget(totalClear);
  totalRow->addStretch(1);
  total->addLayout(totalRow);
  // One filter object, owned by the dialog, serves both script memos.
  auto* selectAll = new TSelectAllFilter(this);
  FMemoScript->installEventFilter(selectAll);
  FMemoTotal->installEventFilter(selectAll);

  // These pages need no field of their own; the pointer is filled in by the page helper.
  QWidget* warnings = nullptr;
  page(warnings, "TabWarnings", "Warnings");
  FFrameWarning = named(new TFrameCnWarning(warnings), "FrameWarning");
  (new QVBoxLayout(warnings))->addWidget(FFrameWarning);
  QWidget* airspace = nullptr;
  page(airspace, "TabAirspace", "Airspace");
  FFrmExAirspace = named(new TFrameExAirspace(airspace), "FrmExAirspace");
  (new QVBoxLayout(airspace))->addWidget(FFrmExAirspace);

  page(FTabNominal, "TabNominal", "Nominal parameters");
  auto* nominal = new QFormLayout(FTabNominal);
  const auto nominalEdit = [this, nominal](QLineEdit*& e, const char* name, const char* caption) {
    e = new QLineEdit(FTabNominal);
    e->setObjectName(QLatin1String(name));
    nominal->addRow(Tr(caption), e);
  };
  nominalEdit(FEditNominalLaunch, "EditNominalLaunch", "Nominal launch [%]:");
  nominalEdit(FEditNominalDistance, "EditNominalDistance", "Nominal distance [km]:");
  nominalEdit(FEditMinimumDistance, "EditMinimumDistance", "Minimum distance [km]:");
  nominalEdit(FEditNominalGoal, "EditNominalGoal", "Nominal goal [%]:");
  nominalEdit(FEditNominalTime, "EditNominalTime", "Nominal time [h]:");
  nominalEdit(FEditScoreBackTime, "EditScoreBackTime", "Score-back time [min]:");
  nominalEdit(FEditFTVFactor, "EditFTVFactor", "FTV factor [%]:");

  auto* box = new QDialogButtonBox(this);
  QPushButton* ok = named(box->addButton(Tr("OK"), QDialogButtonBox::AcceptRole), "OkBtn");
  ok->setDefault(true);
  QPushButton* cancel = named(box->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole), "CancelBtn");
  // When OkBtnClick returns false (lock not obtained), accept is not called and the dialog stays
  // open.
  connect(ok, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(box);

  // Entering the scripts tab stores the memo into the script it came from and shows the selected
  // one; on the first visit after FormCreate this loads the first script.
  connect(FPages, &QTabWidget::currentChanged, this, [this](int index) {
    if (FPages->widget(index) == FTabScript) ComboScriptsChange();
  });
  // Back from the external editor: its file is read again.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // FReloadHooked is set only after an editor actually started and is cleared in OkBtnClick, so
    // the reload runs only after an editor was launched from this dialog.
    if (state == Qt::ApplicationActive && FReloadHooked) ReloadEditedScript();
  });
  resize(720, 560);
}

void TContestPropDlg::FormCreate() {
  TContest& c = FContest;
  FPages->setCurrentIndex(0);
  FFrameWarning->LoadWarnings(c.Warnings());
  // Edits go to this copy; the contest's scripts change only in OkBtnClick.
  FScripts->Assign(c.Scripts);
  FMemoPaths->setPlainText(c.SearchPaths.join(QLatin1Char('\n')));
  FMemoTotal->setPlainText(c.TotalScript.join(QLatin1Char('\n')));
  RebuildScriptList();
  // With activated as the only trigger, this selection does not load the memo; it stays empty
  // until the scripts tab is shown.
  FComboScripts->setCurrentIndex(FScripts->Count() > 0 ? 0 : -1);
  // -1 means the memo holds no script, so the next ComboScriptsChange writes nothing back.
  FScriptIndex = -1;
  FFrmStarts->LoadStarts(&c.StartPoints);

  FEditTitle->setText(c.GetName());
  FEditSite->setText(c.GetLocationName());
  FPeriodFrom->setText(ShortDate(c.GetStartDate()) + QStringLiteral(" - ") + ShortDate(c.GetEndDate()));
  // When one of the dates is zero and a period text exists, that text replaces the row's caption.
  if (!c.Period.isEmpty() && (c.GetStartDate() == 0 || c.GetEndDate() == 0)) FLabelPeriod->setText(c.Period);
  // Without a database both combos stay empty.
  if (const TRPDB* db = c.Database()) {
    FComboTimeZone->addItem(TimeZoneText(db->FTimeZone, c.GetStartDate()));
    FComboCountry->addItem(db->FCountry);
  }
  // A negative altitude means unset and shows an empty field; OkBtnClick writes -1 back for an
  // empty field. Otherwise the altitude is shown with no decimals in the user's altitude unit.
  FEditAltitude->setText(c.TakeoffAlt < 0 ? QString()
                                          : ToDisplayNumber(FormatAltitude(QStringLiteral("%.0f"), true, false,
                                                                           c.TakeoffAlt)));
  // A missing or unreadable logo file leaves the panel showing its "Logo" text.
  if (!c.Logo.isEmpty() && QFileInfo::exists(c.Logo)) {
    const QPixmap picture(c.Logo);
    if (!picture.isNull()) FLogo->setPixmap(picture.scaled(FLogo->size(), Qt::KeepAspectRatio));
  }
  FCheckStrictName->setChecked(c.StrictName);
  FCheckNeedLegs->setChecked(c.NeedLegs);
  // The sign of AvtoPublishTime is the on/off state and its size is seconds. 600 gives checked
  // with 10 minutes; -300 gives unchecked with 5; 0 gives unchecked with the spin's minimum of 1.
  // Integer division drops leftover seconds, so 90 shows 1.
  FCheckAutoPublish->setChecked(c.AvtoPublishTime > 0);
  FSpinPublish->setValue(std::max(1, std::abs(c.AvtoPublishTime) / 60));
  // The check box reads the opposite way from the stored flag.
  FCheckPublishAll->setChecked(!c.PublishFilesOneByOne);
  FCheckTaskFromIGC->setChecked(c.TaskFromIGC);
  FCheckSubmitToRL->setChecked(c.SubmitToRanklist);
  // Clamping keeps an out-of-range stored value on a valid item.
  FComboEngine->setCurrentIndex(std::clamp(c.EngineCalc, 0, 2));
  FCheckFixes->setChecked(c.UseCache);
  if (TRPDB* db = c.Database()) FFrmExAirspace->SetAirspace(c.ExcludedAirspaceTemplate, &db->MasterAirspace());

  ShowClassLock();
  FWindow.ApplyAccessMode(this);

  // Up to 10 significant digits with no trailing zeros. Stored fractions show as percent, metres
  // as km, seconds as hours or minutes. NominalDistance 70000 shows "70" and NominalTime 5400
  // shows "1.5"; OkBtnClick reverses each conversion.
  const auto dot = [](double v) { return QString::number(v, 'g', 10); };
  FEditNominalLaunch->setText(dot(c.NominalLaunch * 100));
  FEditNominalDistance->setText(dot(c.NominalDistance / 1000));
  FEditMinimumDistance->setText(dot(c.MinimumDistance / 1000));
  FEditNominalGoal->setText(dot(c.NominalGoal * 100));
  FEditNominalTime->setText(ToDisplayNumber(dot(c.NominalTime / 3600.0)));
  FEditScoreBackTime->setText(ToDisplayNumber(dot(c.ScoreBackTime / 60.0)));
  FEditFTVFactor->setText(dot(c.FTV_Factor * 100));

  // Hang gliders and paragliders lose the engine and altitude fields and the start-points page.
  // Other classes lose the nominal page instead.
  if (FHangOrPara) {
    FCheckSubmitToRL->setText(Tr("Submit to WPRS"));
    for (QWidget* w : std::initializer_list<QWidget*>{FEnlLabel, FComboEngine, FLabelAltitude, FEditAltitude}) w->hide();
    // removeTab does not destroy the page, so it is deleted explicitly. FFrmStarts is nulled
    // because the frame was a child of that page, and OkBtnClick checks it.
    FPages->removeTab(FPages->indexOf(FTabStarts));
    delete FTabStarts;
    FTabStarts = nullptr;
    FFrmStarts = nullptr;
    HideGliderWarningRows(*FFrameWarning);
  } else {
    // The nominal edits are destroyed with this page; OkBtnClick reads them only when FHangOrPara
    // is set.
    FPages->removeTab(FPages->indexOf(FTabNominal));
    delete FTabNominal;
    FTabNominal = nullptr;
  }
  FPages->setCurrentIndex(0);
}

void TContestPropDlg::RebuildScriptList() {
  // clear() leaves the combo with no current item, so callers set the selection afterwards.
  FComboScripts->clear();
  for (int i = 0; i < FScripts->Count(); ++i) FComboScripts->addItem(FScripts->GetName(i));
}

void TContestPropDlg::ComboScriptsChange() {
  const int selected = FComboScripts->currentIndex();
  // The memo text goes back into the script it was loaded from, unless that script is built in.
  // Its combo entry is then refreshed from the script's current name, and the user's choice is
  // applied again.
  if (TScoringScript* shown = FScripts->GetScript(FScriptIndex)) {
    if (!shown->IsBuiltIn()) shown->Lines = MemoLines(FMemoScript);
    FComboScripts->setItemText(FScriptIndex, FScripts->GetName(FScriptIndex));
    FComboScripts->setCurrentIndex(selected);
  }
  // An index of -1 gives no script: the memo is cleared, and the Delete button and read-only state
  // keep their previous settings.
  const TScoringScript* script = FScripts->GetScript(selected);
  FMemoScript->setPlainText(script ? script->Lines.join(QLatin1Char('\n')) : QString());
  FScriptIndex = selected;
  if (script) {
    FBtnDelScr->setEnabled(!script->IsBuiltIn());
    FMemoScript->setReadOnly(script->IsBuiltIn());
  }
}

// Resetting FScriptIndex first means the memo's current text is not written into any script before
// the list is rebuilt. The new script, always appended last, is then selected and shown.
void TContestPropDlg::ScriptAdded() {
  FScriptIndex = -1;
  RebuildScriptList();
  FComboScripts->setCurrentIndex(FScripts->Count() - 1);
  ComboScriptsChange();
}

void TContestPropDlg::BtnNewScrClick() {
  auto script = std::make_unique<TScoringScript>();
  // Numbered after the current count: with 4 scripts the new one starts "Program
  // Scoring_Script_5;".
  script->Lines = NewScriptTemplate(FScripts->Count() + 1);
  FScripts->Add(std::move(script));
  ScriptAdded();
}

void TContestPropDlg::BtnClnScrClick() {
  const TScoringScript* source = FScripts->GetScript(FComboScripts->currentIndex());
  if (!source) return;
  auto script = std::make_unique<TScoringScript>();
  script->Lines = source->Lines;  // as stored: the editor's pending edits stay out
  // An empty source still gets one line, so there is a first line to rename.
  if (script->Lines.isEmpty()) script->Lines << QString();
  script->Lines[0] = CloneFirstLine(source->Lines.value(0));
  FScripts->Add(std::move(script));
  ScriptAdded();
}

void TContestPropDlg::BtnImportScrClick() {
  const QString file =
      PickFile(Tr("Import"), QString(), Tr("TXT Script file (*.txt);;PAS Script file (*.pas);;All files (*)"));
  if (file.isEmpty()) return;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    PromptTell(TPromptKind::Error, Tr("%1 could not be read: %2").arg(file, in.errorString()));
    return;
  }
  auto script = std::make_unique<TScoringScript>();
  // The whole file is read as UTF-8 and carriage returns are removed, so CRLF files split into
  // clean lines. A trailing newline leaves a final empty line.
  script->Lines = QString::fromUtf8(in.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
  FScripts->Add(std::move(script));
  ScriptAdded();
}

void TContestPropDlg::BtnDelScrClick() {
  const int index = FComboScripts->currentIndex();
  const TScoringScript* script = FScripts->GetScript(index);
  // Built-in scripts cannot be deleted, and neither can a script any contest day uses. The combo
  // index is the script's index in FScripts, which is what the days store.
  if (!script || script->IsBuiltIn()) return;
  for (int d = 0; d < FContest.Count(); ++d)
    if (FContest.GetDay(d)->GetScriptIndex() == index) {
      PromptTell(TPromptKind::Error, Tr("Can not delete selected script,\rbecause it is used in a contest day."));
      return;
    }
  if (PromptAsk(TPromptKind::Warning, Tr("Do you really want to delete\rselected script?"), pbOk | pbCancel) != mrOk) return;
  FScripts->Delete(index);
  FScriptIndex = -1;
  RebuildScriptList();
  // After a deletion the last remaining script is selected; with none left the index is -1 and the
  // memo is cleared.
  FComboScripts->setCurrentIndex(FScripts->Count() - 1);
  ComboScriptsChange();
}

QString TContestPropDlg::EditorFile(const QString& fallback) const {
  // The name comes from the scoring-script combo's current text, sanitized. Only when that is
  // empty does the fallback name the file, always with .pas in the private temp folder.
  QString name = SanitizeFileName(FComboScripts->currentText());
  if (name.isEmpty()) name = fallback;
  return QDir(GetPrivateTempDir()).filePath(name + QStringLiteral(".pas"));
}

// file is set even when the function fails. Returns true only after the memo was written and the
// editor started; only then does the reload on reactivation take effect.
bool TContestPropDlg::OpenInEditor(QPlainTextEdit* memo, QString& file, const QString& fallback) {
  file = EditorFile(fallback);
  TSettingValues& settings = FWindow.Settings();
  // Without a configured editor the user picks one, with a proposal selected when it exists. A
  // cancelled dialog or a path that does not exist leaves the setting empty, and the function then
  // returns false.
  if (settings.CompScriptEditor.isEmpty()) {
    QString folder, program;
    FindTextEditor(folder, program);
    const QString proposed = QDir(folder).filePath(program);
    QFileDialog dialog(this, Tr("Select External Script Editor"), folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (QFileInfo::exists(proposed)) dialog.selectFile(proposed);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() &&
        QFileInfo::exists(dialog.selectedFiles().first()))
      settings.CompScriptEditor = dialog.selectedFiles().first();
  }
  if (!QFileInfo::exists(settings.CompScriptEditor)) return false;
  // QSaveFile writes to a temporary file and replaces the target only on commit. A short write, or
  // a failed open or commit, aborts with an error message.
  QSaveFile out(file);
  const QByteArray text = memo->toPlainText().toUtf8();
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
    PromptTell(TPromptKind::Error, Tr("%1 could not be written: %2").arg(file, out.errorString()));
    return false;
  }
  if (!StartEditor(settings.CompScriptEditor, file)) {
    WriteLogValues(QStringLiteral("rp2.log"), QStringLiteral("Script editor not started"),
                   {settings.CompScriptEditor});
    return false;
  }
  FReloadHooked = true;
  return true;
}

void TContestPropDlg::BtnEditEditorClick() { OpenInEditor(FMemoScript, FScriptFile, QStringLiteral("unnamed_script")); }

void TContestPropDlg::BtnTotalOpenClick() {
  OpenInEditor(FMemoTotal, FTotalFile, QStringLiteral("unnamed_total_script"));
}

void TContestPropDlg::BtnTotalImportClick() {
  const QString file =
      PickFile(Tr("Import"), QString(), Tr("TXT Script file (*.txt);;PAS Script file (*.pas);;All files (*)"));
  // A cancelled pick or an unreadable file leaves the memo unchanged, without any message.
  QFile in(file);
  if (!file.isEmpty() && in.open(QIODevice::ReadOnly))
    FMemoTotal->setPlainText(QString::fromUtf8(in.readAll()).remove(QLatin1Char('\r')));
}

// Only the page being shown is refreshed, from the file last written for it. Reloaded script text
// reaches FScripts on the next ComboScriptsChange or on OK.
void TContestPropDlg::ReloadEditedScript() {
  QWidget* page = FPages->currentWidget();
  const auto reload = [](QPlainTextEdit* memo, const QString& file) {
    QFile in(file);
    if (!file.isEmpty() && in.open(QIODevice::ReadOnly))
      memo->setPlainText(QString::fromUtf8(in.readAll()).remove(QLatin1Char('\r')));
  };
  if (page == FTabScript)
    reload(FMemoScript, FScriptFile);
  else if (page == FTabTotalScript)
    reload(FMemoTotal, FTotalFile);
}

void TContestPropDlg::SpdButtonAddClick() {
  const TRPDB* db = FContest.Database();
  // The folder dialog starts in the folder of the database file; each chosen folder is added as
  // one memo line.
  const QString folder = PickFolder(db ? QFileInfo(db->FFileName).absolutePath() : QString());
  if (!folder.isEmpty()) FMemoPaths->appendPlainText(folder);
}

void TContestPropDlg::SetLogo(const QString& file) {
  const QPixmap picture(file);
  // FLogoFile only records the choice; the contest's Logo changes in OkBtnClick.
  if (picture.isNull()) return;  // not a picture: the panel stays as it was
  FLogo->setPixmap(picture.scaled(FLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  FLogoFile = file;
  FLogoDeleted = false;
}

void TContestPropDlg::PopupDeleteLogoClick() {
  FLogo->setPixmap(QPixmap());
  FLogo->setText(Tr("Logo"));
  FLogoFile.clear();
  // The flag makes OkBtnClick clear the stored logo even though FLogoFile is empty.
  FLogoDeleted = true;
}

void TContestPropDlg::ShowClassLock() {
  TRPCredentials c;
  // known is whether the window has credentials for this class; it only decides between "No-one"
  // and "Unknown".
  const bool known = FWindow.CredentialsOf(FContest.Header.Id, c);
  QPalette palette = FLabelOwner->palette();
  const QString name = QStringLiteral("%1 %2").arg(c.LockFirstName, c.LockLastName);
  // With no token and no lock holder, the button reads Claim and the owner shows in dark red.
  if (c.Token.isEmpty() && c.LockFirstName.isEmpty() && c.LockLastName.isEmpty()) {
    FButtonClaim->setText(Tr("Claim"));
    FLabelOwner->setText(known ? Tr("No-one") : Tr("Unknown"));
    palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
  } else if (c.Token.isEmpty()) {
    FLabelOwner->setText(name);
    palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
  } else {
    // A token means the credentials hold the lock: the button offers Drop and the name shows in
    // green.
    FButtonClaim->setText(Tr("Drop"));
    FLabelOwner->setText(name);
    palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
  }
  FLabelOwner->setPalette(palette);
}

bool TContestPropDlg::eventFilter(QObject* watched, QEvent* e) {
  // A left-button release on the logo panel opens the picture picker and is consumed; all other
  // events go to the base class.
  if (watched == FLogo && e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    const QString file = PickFile(Tr("Logo"), QString(), Tr("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (!file.isEmpty()) SetLogo(file);
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

bool TContestPropDlg::OkBtnClick() {
  // Cleared before the lock attempt, so reloading from the editor stops even when the dialog stays
  // open.
  FReloadHooked = false;
  if (!LockContest()) return false;  // the dialog stays open, nothing applied
  TContest& c = FContest;
  // The memo's pending text is stored before the copy replaces the contest's scripts, or the last
  // edits would be lost.
  if (TScoringScript* shown = FScripts->GetScript(FScriptIndex); shown && !shown->IsBuiltIn())
    shown->Lines = MemoLines(FMemoScript);
  if (FHangOrPara) {
    // Each field is parsed on its own, and a field that does not parse keeps its previous value.
    // Percent values are divided by 100 and km multiplied by 1000; "1.5" hours becomes 5400 s.
    double v = 0;
    if (TryTextToFloat(FEditNominalLaunch->text().trimmed(), v)) c.NominalLaunch = v / 100;
    if (TryTextToFloat(FEditNominalDistance->text().trimmed(), v)) c.NominalDistance = v * 1000;
    if (TryTextToFloat(FEditMinimumDistance->text().trimmed(), v)) c.MinimumDistance = v * 1000;
    if (TryTextToFloat(FEditNominalGoal->text().trimmed(), v)) c.NominalGoal = v / 100;
    if (TryTextToFloat(FromDisplayNumber(FEditNominalTime->text().trimmed()), v))
      c.NominalTime = static_cast<int32_t>(std::lround(v * 3600));
    int64_t minutes = 0;
    // Score-back time is whole minutes times 60: "3" becomes 180 s.
    if (TryTextToInt(FEditScoreBackTime->text().trimmed(), minutes)) c.ScoreBackTime = static_cast<int32_t>(minutes * 60);
    if (TryTextToFloat(FEditFTVFactor->text().trimmed(), v)) c.FTV_Factor = v / 100;
  }
  c.Scripts.Assign(*FScripts);
  c.SearchPaths.clear();
  // Lines are trimmed and blank lines dropped.
  for (const QString& line : MemoLines(FMemoPaths))
    if (!line.trimmed().isEmpty()) c.SearchPaths << line.trimmed();
  c.TotalScript = MemoLines(FMemoTotal);
  if (!FHangOrPara && FFrmStarts) c.StartPoints.Assign(FFrmStarts->Starts());
  // The stored logo stays unless another was picked or it was deleted.
  if (!FLogoFile.isEmpty() || FLogoDeleted) c.Logo = FLogoFile;
  c.Warnings().Assign(FFrameWarning->SaveWarnings());
  const QString alt = FEditAltitude->text().trimmed();
  // An empty field stores -1, meaning unset. Otherwise the text is read in the user's altitude
  // unit, with the current value passed as the fallback.
  c.TakeoffAlt = alt.isEmpty() ? -1.0 : StrToDistanceDef(FromDisplayNumber(alt), UnitSettings().UnitVal.aa, c.TakeoffAlt);
  c.AvtoSaveFlight = true;
  // The sign stores the check box state: 10 minutes gives 600 checked and -600 unchecked.
  c.AvtoPublishTime = FSpinPublish->value() * (FCheckAutoPublish->isChecked() ? 60 : -60);
  c.PublishFilesOneByOne = !FCheckPublishAll->isChecked();
  c.NeedLegs = FCheckNeedLegs->isChecked();
  c.StrictName = FCheckStrictName->isChecked();
  c.UseBinFiles = true;
  c.TaskFromIGC = FCheckTaskFromIGC->isChecked();
  c.EngineCalc = FComboEngine->currentIndex();
  c.SubmitToRanklist = FCheckSubmitToRL->isChecked();
  c.UseCache = FCheckFixes->isChecked();
  // The fixes cache is loaded only when the option is on.
  if (c.UseCache) c.LoadFixesCache();
  if (TRPDB* db = c.Database()) {
    // The highlight is cleared before the excluded names are read from the airspace frame.
    db->MasterAirspace().SetHighlighted(nullptr);
    c.ExcludedAirspaceTemplate = FFrmExAirspace->ExcludedNames();
  }
  // The lock is released only after every field is written; the main window is then asked to
  // update its actions.
  FWindow.UnlockContest();
  MainWindow().Post(UM_UPDATEACTIONS);
  accept();
  return true;
}

// Runs the dialog modally on the stack; the contest and window outlive it by construction.
bool RunContestPropDlg(TContestWin& window, TContest& contest) {
  TContestPropDlg dialog(contest, window);
  return dialog.exec() == QDialog::Accepted;
}
