/*
 * Implements the pilot editor dialog, whose widgets are all built in code. Both public
 * constructors delegate to a private one that runs Build, then fill the fields and finish with
 * FormCreate. In contestant mode the crew is edited as copies in FCrew, one tab per member:
 * switching tabs stores the fields into the member left and shows the new one, and OkBtnClick
 * writes everything back under the window's lock. The ranking-list search sends text accepted by
 * TSearchTrigger to a worker thread, which posts the results back to the main thread; a weak
 * pointer to FSelf guards that callback, and SearchDone drops replies that are no longer current.
 * The service links, the clock and the last wake-up time live in globals shared by all dialogs in
 * the process.
 */
#include "competitionviews/pilot_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "binding/web_request.h"
#include "competition/contest.h"
#include "competition/contestant.h"
#include "competition/pilot_from_log.h"
#include "competition/rp_db.h"
#include "competitionviews/contest_window.h"
#include "core/call_queue.h"
#include "core/countries.h"
#include "core/cthread.h"
#include "core/date_utils.h"
#include "core/glider_index.h"
#include "core/http_utils.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/text_utils.h"
#include "core/url_container.h"
#include "widgets/main_window.h"
#include "widgets/search_popup.h"

namespace {

// Limit on crew tabs, enforced by AddCrewMember and UpdateTabButtons.
constexpr int kMaxCrew = 3;
// Ten minutes in milliseconds: the shortest spacing between two wake-up requests across all
// dialogs.
constexpr int64_t kWakeIntervalMs = 10 * 60 * 1000;
// It is also the picker's minimum date, which specialValueText shows as a blank; StorePilot turns
// it into 0.
const QDate kNoDate(1900, 1, 1);  // the date picker's "none"

// Guards gLinks only; readers take a copy under it.
QMutex gLinksLock;
TPilotServiceLinks gLinks;
std::function<int64_t()> gClock;
// gLastWake and gWoken hold the last wake-up for the whole process, not per dialog.
int64_t gLastWake = 0;
bool gWoken = false;

// The steady clock's epoch is unspecified, so only differences of these values mean anything, as
// in WakePilotDirectory.
int64_t Now() {
  if (gClock) return gClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The glider type names of the glider index, once per run.
const QStringList& GliderTypeNames() {
  // Built once, on the first call. The list collects the text between each pair of double quotes
  // in the index name list, so a text like "X" "Y" yields X and Y.
  static const QStringList names = [] {
    QStringList list;
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    for (auto it = quoted.globalMatch(GliderIndexNameList()); it.hasNext();) list << it.next().captured(1);
    return list;
  }();
  return names;
}

// The country table with its flags, loaded on first use.
const TCountryContainer& FlaggedCountries() {
  // Loaded once and kept for the rest of the run; later calls return the same table.
  static const TCountryContainer* table = [] {
    auto* t = new TCountryContainer;
    t->LoadFromResource(QStringLiteral("CONT_CTRY"));
    t->LoadFlagsFromResource(QStringLiteral("FLAGS"));
    return t;
  }();
  return *table;
}

// Turns a form label into a plain name for messages, e.g. "&Glider type:" becomes "Glider type".
QString Plain(const QString& caption) {
  QString text = caption;
  text.remove(QLatin1Char('&'));
  text.remove(QLatin1Char(':'));
  return text.trimmed();
}

}  // namespace

// The lock is held only while copying; empty fields are then filled from the URL table outside it.
TPilotServiceLinks PilotServiceLinks() {
  TPilotServiceLinks links;
  {
    QMutexLocker lock(&gLinksLock);
    links = gLinks;
  }
  const TUrlContainer table;
  if (links.RankList.isEmpty()) links.RankList = table.GetValue(QLatin1String(kRankListUrlKey));
  if (links.PilotWakeUp.isEmpty()) links.PilotWakeUp = table.GetValue(QStringLiteral("PILOT_FULLNAME_QUERY"));
  return links;
}

// The whole struct is replaced. Empty fields are not resolved here but at each read in
// PilotServiceLinks.
void SetPilotServiceLinks(const TPilotServiceLinks& links) {
  QMutexLocker lock(&gLinksLock);
  gLinks = links;
}

// Clearing gWoken makes the next FormCreate send a wake-up whatever the new clock says.
void SetPilotDirectoryClock(std::function<int64_t()> clock) {
  gClock = std::move(clock);
  gWoken = false;
}

// Blanks are replaced first, so "%20" counts as three characters: "ab c" becomes "ab%20c" and is
// sent. "12" is sent as a whole number, and "" never is. Typing "Joh" twice sends it twice because
// the last text has exactly 3 characters, while "John" followed by "JOHN" sends only the first.
QString TSearchTrigger::Next(const QString& typed) {
  QString text = typed;
  text.replace(QLatin1Char(' '), QStringLiteral("%20"));
  bool whole = false;
  text.toLongLong(&whole);
  const bool same = text.compare(FLast, Qt::CaseInsensitive) == 0;
  if ((text.size() >= 3 || whole) && (!same || FLast.size() == 3)) {
    FLast = text;
    return text;
  }
  return {};
}

// Trims, accepts one sign and takes at most 19 characters including the sign. "  42abc" gives 42.
// "abc" and "-" give 0 because toLongLong fails. A run of 20 nines is cut to 19, overflows
// qlonglong and gives 0.
int64_t LeadingInteger(const QString& text) {
  const QString t = text.trimmed();
  int end = 0;
  if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+'))) ++end;
  while (end < t.size() && t[end].isDigit() && end < 19) ++end;
  bool ok = false;
  const qlonglong v = t.left(end).toLongLong(&ok);
  return ok ? v : 0;
}

// --- The dialog

TPilotEdtDlg::TPilotEdtDlg(QWidget* parent) : QDialog(parent), FSelf(std::make_shared<TPilotEdtDlg*>(this)) {
  // FSelf was set in the initializer to hold this; it dies with the dialog, so the weak copies
  // held by search jobs expire.
  Build();
}

// The glider is not copied: FGlider points at the contestant's own glider, and its fields are
// written only in OkBtnClick.
TPilotEdtDlg::TPilotEdtDlg(TContestant& contestant, TContest* contest, IContestWindow* window, QWidget* parent)
    : TPilotEdtDlg(parent) {
  FContestant = &contestant;
  FContest = contest;
  FWindow = window;
  FGlider = contestant.Glider.get();
  // The class comes from the competition.
  LabelClass->hide();
  ComboClass->hide();
  const bool hangOrPara = contest && contest->IsHangOrParaglider();
  LabelCivl->setVisible(hangOrPara);
  CIVLEdit->setVisible(hangOrPara);
  for (const auto& p : contestant.Pilots) {
    // Crew members are copied so that Cancel leaves the contestant unchanged.
    auto copy = std::make_unique<TPilot>();
    *copy = *p;
    FCrew.push_back(std::move(copy));
  }
  // At least one member always exists, so tab 0 and FCrew.front() are valid.
  if (FCrew.empty()) FCrew.push_back(std::make_unique<TPilot>());
  FShowing = true;
  ShowPilot(*FCrew.front());
  if (FGlider) ShowGlider(*FGlider);
  EditTag->setText(contestant.tag);
  CheckHc->setChecked(contestant.not_competing);
  EditFrid->setText(contestant.Recorders.join(QLatin1Char(',')));
  ClubEdit->setText(contestant.club);
  TeamEdit->setText(contestant.team);
  EditTracker->setText(contestant.live_track_id);
  EditSponsor->setText(contestant.sponsors);
  FShowing = false;
  // Adding the first tab makes it current and calls ActiveTabChanged(0) while FTabIndex is still
  // -1, so nothing is stored yet.
  for (const auto& p : FCrew) PilotTabs->addTab(p->LastName);
  UpdateTabButtons();
  // Marks tab 0 as the member the fields now belong to.
  FTabIndex = 0;
  PilotTabs->setCurrentIndex(0);
  ComboCat->clear();
  // Each category item keeps its database id in UserRole. It is checked when the contestant's list
  // holds the same category object.
  if (contest && contest->Database())
    for (const auto& [id, category] : contest->Database()->FCategories) {
      auto* item = new QListWidgetItem(category->Name, ComboCat);
      item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      const bool checked = std::find(contestant.Categories.begin(), contestant.Categories.end(), category.get()) !=
                           contestant.Categories.end();
      item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
  // Hiding RankEdit also turns off the IGC id requirement in ValidateContestant, which tests
  // isVisibleTo.
  if (hangOrPara) {
    LabelRank->hide();
    RankEdit->hide();
    CheckPureGlider->hide();
  }
  FormCreate();
}

// FContestant stays null here, so every crew-tab handler returns at once and FCrew stays empty.
TPilotEdtDlg::TPilotEdtDlg(TPilotGlider& pilot, QWidget* parent) : TPilotEdtDlg(parent) {
  FPilot = &pilot;
  FGlider = pilot.Glider.get();
  // The competition fields are hidden, and OkBtnClick's personal branch never reads them.
  GroupFR->hide();
  CheckHc->hide();
  EditTag->hide();
  EmailEdit->hide();
  LabelEmail->hide();
  // The crew belongs to a contestant.
  PilotTabs->hide();
  TabAddButton->hide();
  FShowing = true;
  ShowPilot(pilot);
  if (FGlider) ShowGlider(*FGlider);
  FShowing = false;
  FormCreate();
  // Shrinks the dialog to fit after the hidden parts.
  adjustSize();
}

TPilotEdtDlg::~TPilotEdtDlg() = default;

void TPilotEdtDlg::Build() {
  setObjectName(QStringLiteral("PilotEdtDlg"));
  setWindowTitle(tr("Pilot Editor"));
  auto* root = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  EditSearch = new QLineEdit(this);
  EditSearch->setObjectName(QStringLiteral("EditSearch"));
  EditSearch->setText(tr("Search ..."));
  EditSearch->setToolTip(tr("Search the IGC ranking list by name or id"));
  // The hint text is shown in the disabled text colour until the first click, focus or edit clears
  // it; FHintShown starts true.
  EditSearch->setPalette([this] {
    QPalette p = palette();
    p.setColor(QPalette::Text, palette().color(QPalette::Disabled, QPalette::Text));
    return p;
  }());
  top->addWidget(EditSearch, 1);
  root->addLayout(top);
  PopupSearch = new TPopupSearchForm(this);
  PopupSearch->setObjectName(QStringLiteral("PopupSearch"));
  // No entries yet. SearchDone attaches each new result list with the same pick handler.
  PopupSearch->Attach(nullptr, nullptr, [this](TPopupSearchForm*, const QVariant&) { PickSelectedResult(); });
  PopupSearch->hide();

  auto* tabs = new QHBoxLayout;
  PilotTabs = new QTabBar(this);
  PilotTabs->setObjectName(QStringLiteral("PilotTabs"));
  PilotTabs->setExpanding(false);
  tabs->addWidget(PilotTabs);
  TabAddButton = new QToolButton(this);
  TabAddButton->setObjectName(QStringLiteral("PilotTabsAdd"));
  TabAddButton->setText(QStringLiteral("+"));
  TabAddButton->setToolTip(tr("Add a crew member"));
  tabs->addWidget(TabAddButton);
  tabs->addStretch(1);
  root->addLayout(tabs);

  auto* pilotBox = new QGroupBox(this);
  pilotBox->setObjectName(QStringLiteral("FramePlt"));
  auto* pf = new QFormLayout(pilotBox);
  const auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  NameEdit = edit("NameEdit");
  SurnameEdit = edit("SurnameEdit");
  RankEdit = edit("RankEdit");
  // The field starts as "0", which ValidateContestant treats as missing when an IGC id is
  // required.
  RankEdit->setText(QStringLiteral("0"));
  CIVLEdit = edit("CIVLEdit");
  EmailEdit = edit("EmailEdit");
  EditSponsor = edit("EditSponsor");
  EditPhone = edit("EditPhone");
  Birth = new QDateEdit(this);
  Birth->setObjectName(QStringLiteral("Birth"));
  Birth->setCalendarPopup(true);
  // Dates are clamped to kNoDate or later, and the special value text shows that minimum as a
  // blank.
  Birth->setMinimumDate(kNoDate);
  Birth->setSpecialValueText(QStringLiteral(" "));
  Birth->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  CountryCombo = new QComboBox(this);
  CountryCombo->setObjectName(QStringLiteral("CountryCombo"));
  pf->addRow(tr("Given na&me:"), NameEdit);
  pf->addRow(tr("Last name:"), SurnameEdit);
  LabelRank = new QLabel(tr("IGC Id"), this);
  pf->addRow(LabelRank, RankEdit);
  LabelCivl = new QLabel(tr("CIVL Id"), this);
  pf->addRow(LabelCivl, CIVLEdit);
  // Hidden by default; the contestant constructor shows these only for hang gliders or
  // paragliders.
  LabelCivl->hide();
  CIVLEdit->hide();
  pf->addRow(tr("Birth &date:"), Birth);
  pf->addRow(tr("&Country:"), CountryCombo);
  LabelEmail = new QLabel(tr("Email"), this);
  pf->addRow(LabelEmail, EmailEdit);
  pf->addRow(tr("Sponsor"), EditSponsor);
  pf->addRow(tr("Phone:"), EditPhone);
  root->addWidget(pilotBox);

  auto* gliderBox = new QGroupBox(tr("Glider"), this);
  auto* gf = new QFormLayout(gliderBox);
  EditGty = new QComboBox(this);
  EditGty->setObjectName(QStringLiteral("EditGty"));
  EditGty->setEditable(true);
  // Typed glider types are not added to the list.
  EditGty->setInsertPolicy(QComboBox::NoInsert);
  SpinIndex = new QDoubleSpinBox(this);
  SpinIndex->setObjectName(QStringLiteral("SpinIndex"));
  // A handicap of 0 counts as unset: ProposeHandicap(true) only fills it then.
  SpinIndex->setRange(0, 1000);
  SpinIndex->setDecimals(3);
  EditReg = edit("EditReg");
  ComboClass = new QComboBox(this);
  ComboClass->setObjectName(QStringLiteral("ComboClass"));
  ComboClass->setEditable(true);
  EditID = edit("EditID");
  CheckPureGlider = new QCheckBox(tr("Pure glider"), this);
  CheckPureGlider->setObjectName(QStringLiteral("CheckPureGlider"));
  LabelGty = new QLabel(tr("&Glider type:"), this);
  LabelGty->setBuddy(EditGty);
  gf->addRow(LabelGty, EditGty);
  gf->addRow(tr("Handicap:"), SpinIndex);
  gf->addRow(tr("&Registration:"), EditReg);
  LabelClass = new QLabel(tr("C&lass:"), this);
  LabelClass->setBuddy(ComboClass);
  gf->addRow(LabelClass, ComboClass);
  gf->addRow(tr("&ID:"), EditID);
  gf->addRow(QString(), CheckPureGlider);
  root->addWidget(gliderBox);

  GroupFR = new QGroupBox(tr("Competition"), this);
  GroupFR->setObjectName(QStringLiteral("GroupFR"));
  auto* cf = new QFormLayout(GroupFR);
  EditFrid = edit("EditFrid");
  ClubEdit = edit("ClubEdit");
  EditTag = edit("EditTag");
  TeamEdit = edit("TeamEdit");
  EditTracker = edit("EditTracker");
  ComboCat = new QListWidget(this);
  ComboCat->setObjectName(QStringLiteral("ComboCat"));
  ComboCat->setMaximumHeight(80);
  CheckHc = new QCheckBox(tr("Not compe&ting"), this);
  CheckHc->setObjectName(QStringLiteral("CheckHc"));
  cf->addRow(tr("Flight Recorder:"), EditFrid);
  cf->addRow(tr("Club"), ClubEdit);
  cf->addRow(tr("Category"), ComboCat);
  cf->addRow(tr("&Tag:"), EditTag);
  cf->addRow(tr("Team"), TeamEdit);
  cf->addRow(tr("Live Tracker ID:"), EditTracker);
  cf->addRow(QString(), CheckHc);
  root->addWidget(GroupFR);

  auto* buttons = new QDialogButtonBox(this);
  OkBtn = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  CancelBtn = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  LoadFromIGCBtn = buttons->addButton(tr("Load from IGC"), QDialogButtonBox::ActionRole);
  LoadFromIGCBtn->setObjectName(QStringLiteral("LoadFromIGCBtn"));
  // Only OK is the default, so Enter in an ordinary field presses OK; in the search field
  // eventFilter consumes Enter first.
  for (QPushButton* b : {OkBtn, CancelBtn, LoadFromIGCBtn}) b->setAutoDefault(false);
  OkBtn->setDefault(true);
  root->addWidget(buttons);

  // Common creation: the type and class lists.
  EditGty->addItems(GliderTypeNames());
  // No type is preselected, so the edit text starts empty.
  EditGty->setCurrentIndex(-1);
  QStringList classes;
  FillGliderClassNames(classes);
  ComboClass->addItems(classes);

  connect(OkBtn, &QPushButton::clicked, this, &TPilotEdtDlg::OkBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(LoadFromIGCBtn, &QPushButton::clicked, this, &TPilotEdtDlg::LoadFromIGCBtnClick);
  connect(EditSearch, &QLineEdit::textEdited, this, &TPilotEdtDlg::EditSearchChange);
  EditSearch->installEventFilter(this);
  connect(PilotTabs, &QTabBar::currentChanged, this, &TPilotEdtDlg::ActiveTabChanged);
  connect(PilotTabs, &QTabBar::tabCloseRequested, this, &TPilotEdtDlg::CloseCrewTab);
  connect(TabAddButton, &QToolButton::clicked, this, &TPilotEdtDlg::AddCrewMember);
  connect(NameEdit, &QLineEdit::textEdited, this, &TPilotEdtDlg::NameEditKeyUp);
  connect(SurnameEdit, &QLineEdit::textEdited, this, &TPilotEdtDlg::NameEditKeyUp);
  // A proposal follows every keystroke and every pick from the list. When editing finishes, a
  // proposal is made only if the handicap is still 0.
  connect(EditGty->lineEdit(), &QLineEdit::textEdited, this, [this] { ProposeHandicap(false); });
  connect(EditGty->lineEdit(), &QLineEdit::editingFinished, this, [this] { ProposeHandicap(true); });
  connect(EditGty, &QComboBox::activated, this, [this] { ProposeHandicap(false); });
}

// The constructors' ShowPilot ran while the country combo was still empty, where SelectCountry
// does nothing. The country is therefore selected again once the list is filled here.
void TPilotEdtDlg::FormCreate() {
  const TCountryContainer& countries = FlaggedCountries();
  CountryCombo->clear();
  for (const TCountry* c : countries.List()) {
    const QIcon flag = c->Flag.isNull() ? QIcon() : QIcon(QPixmap::fromImage(c->Flag));
    CountryCombo->addItem(flag, c->ShortName, c->Code2);
  }
  const TPilot* shown = FPilot ? FPilot : (FCrew.empty() ? nullptr : FCrew.front().get());
  if (shown) SelectCountry(shown->Country);
  WakePilotDirectory();
  // Access mode applies only in contestant mode. Without a window, ApplyAccessMode leaves OK
  // enabled.
  if (FContestant) ApplyAccessMode();
}

// The first call after startup or after a clock reset always sends. After that, a request is sent
// only when more than kWakeIntervalMs have passed, e.g. a wake at 0 is skipped at 5 minutes and
// repeated at 11. The time is recorded even when no URL is configured.
void TPilotEdtDlg::WakePilotDirectory() {
  const int64_t now = Now();
  if (gWoken && now - gLastWake <= kWakeIntervalMs) return;
  gWoken = true;
  gLastWake = now;
  QString url = PilotServiceLinks().PilotWakeUp;
  if (url.isEmpty()) return;
  // The query placeholder gets a fixed text, not a pilot's name.
  url.replace(QStringLiteral("%s"), QStringLiteral("wake-up-query"));
  // Only starts the service before the first searches; the reply is not used.
  ExecuteAsyncHttpRequest(url, [](bool, QBuffer&) {});
}

// An offline window is never read-only here; it gets the offline note instead. The caption is
// rebuilt from the base title each time.
void TPilotEdtDlg::ApplyAccessMode() {
  if (!FWindow) return;
  const bool readOnly = FWindow->ReadOnly() && !FWindow->OfflineMode();
  OkBtn->setEnabled(!readOnly);
  QString caption = tr("Pilot Editor");
  if (readOnly)
    caption += QStringLiteral(" ") + tr("(read-only)");
  else if (FWindow->OfflineMode())
    caption += QStringLiteral(" ") + tr("(Offline mode)");
  setWindowTitle(caption);
}

void TPilotEdtDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Focus goes to the given name, and deselect keeps a full selection from being overwritten by
  // the first keystroke.
  NameEdit->setFocus();
  NameEdit->deselect();
}

// --- Showing and storing

void TPilotEdtDlg::SelectCountry(const QString& code2) {
  // Before FormCreate fills the combo there is nothing to select.
  if (CountryCombo->count() == 0) return;
  const int at = CountryCombo->findData(FlaggedCountries().Find(code2).Code2);
  // A code with no matching entry falls back to the first entry.
  CountryCombo->setCurrentIndex(at < 0 ? 0 : at);
}

void TPilotEdtDlg::ShowPilot(const TPilot& pilot) {
  // The previous flag is restored, not cleared, so a call nested inside another fill keeps
  // FShowing set.
  const bool was = FShowing;
  FShowing = true;
  RankEdit->setText(QString::number(pilot.IgcRankingListId));
  CIVLEdit->setText(QString::number(pilot.CivlId));
  NameEdit->setText(pilot.GivenName);
  SurnameEdit->setText(pilot.LastName);
  EmailEdit->setText(pilot.Email);
  EditPhone->setText(pilot.Phone);
  // A serial of 0 or less shows the blank kNoDate.
  Birth->setDate(pilot.BirthDate > 0 ? SerialToDateTime(pilot.BirthDate).date() : kNoDate);
  SelectCountry(pilot.Country);
  FShowing = was;
}

void TPilotEdtDlg::StorePilot(TPilot& pilot) const {
  // Ids are read leniently: "123x" stores 123, and an empty field stores 0.
  pilot.IgcRankingListId = LeadingInteger(RankEdit->text());
  pilot.CivlId = LeadingInteger(CIVLEdit->text());
  pilot.GivenName = NameEdit->text().trimmed();
  pilot.LastName = SurnameEdit->text().trimmed();
  pilot.Email = EmailEdit->text().trimmed();
  pilot.Phone = EditPhone->text().trimmed();
  // With no selection the pilot's country stays as it was. The entry the table returns for an
  // empty code is stored as an empty country.
  if (CountryCombo->currentIndex() >= 0) {
    const QString code = CountryCombo->currentData().toString();
    pilot.Country = code == FlaggedCountries().Find(QString()).Code2 ? QString() : code;
  }
  const QDate d = Birth->date();
  // The blank minimum date, or anything not valid, is stored as 0.
  pilot.BirthDate = d.isValid() && d > kNoDate ? DateTimeToSerial(QDateTime(d, QTime(0, 0))) : 0;
}

void TPilotEdtDlg::ShowGlider(const TGlider& glider) {
  const bool was = FShowing;
  FShowing = true;
  EditGty->setEditText(glider.ModelType);
  EditReg->setText(glider.Registration);
  EditID->setText(glider.CompId);
  CheckPureGlider->setChecked(glider.PureGlider);
  ComboClass->setEditText(glider.CompClass);
  SpinIndex->setValue(glider.Handicap);
  FShowing = was;
}

void TPilotEdtDlg::StoreGlider(TGlider& glider) const {
  // In contestant mode the class combo is hidden and the competition's class is kept. isVisibleTo
  // works even before the dialog is shown.
  if (ComboClass->isVisibleTo(this)) glider.CompClass = ComboClass->currentText().trimmed();
  glider.Handicap = SpinIndex->value();
  glider.ModelType = EditGty->currentText().trimmed();
  glider.Registration = EditReg->text().trimmed();
  glider.CompId = EditID->text().trimmed();
  glider.PureGlider = CheckPureGlider->isChecked();
}

void TPilotEdtDlg::ProposeHandicap(bool onlyWhenZero) {
  // Skipped while the program fills fields. With onlyWhenZero, a handicap the user already set is
  // left alone.
  if (FShowing || (onlyWhenZero && SpinIndex->value() != 0)) return;
  TGliderIndexMatch match;
  SpinIndex->setValue(FindGliderIndex(EditGty->currentText(), match, 100));
}

// --- Search

void TPilotEdtDlg::EditSearchChange(const QString& typed) {
  // Typing overwrites the hint text, so its grey colour is dropped.
  if (FHintShown) {
    FHintShown = false;
    EditSearch->setPalette(palette());
  }
  const QString text = FTrigger.Next(typed);
  // No search: old results are discarded so Enter or Down cannot pick a stale entry.
  if (text.isEmpty()) {
    FResults.clear();
    PopupSearch->hide();
    return;
  }
  ++FSearchesSent;
  // Each search gets its own request object. It is captured in the posted call, so it lives until
  // the main thread has run that call.
  auto request = std::make_shared<TCWebRequest>();
  SetRequestProxy(*request);
  const std::weak_ptr<TPilotEdtDlg*> guard = FSelf;
  // The address is read now, so later changes to the links do not affect this search.
  const QString base = PilotServiceLinks().RankList;
  TCThread::CreateAnonymousThread([guard, request, base, text] {
    auto results = std::make_shared<std::vector<TRankListPilot>>();
    SearchRankList(request.get(), base, text, true, *results);
    // Without a main-thread queue, the results are dropped.
    if (TCallQueue* main = MainThreadCalls())
      main->Post([guard, request, text, results] {
        // A dialog closed meanwhile drops the result; the request ends here.
        if (const auto self = guard.lock()) (*self)->SearchDone(text, std::move(*results));
      });
  })->start();
}

void TPilotEdtDlg::SearchDone(const QString& text, std::vector<TRankListPilot> results) {
  // For example, "Mil" and then "Mill" are sent; when the "Mil" reply arrives, LastSent is "Mill",
  // so it is ignored.
  if (text != FTrigger.LastSent()) return;  // a newer search is under way
  QList<TSearchEntry> entries;
  for (size_t i = 0; i < results.size(); ++i)
    entries << TSearchEntry{results[i].FirstName + QLatin1Char(' ') + results[i].Surname, static_cast<int>(i)};
  FResults = std::move(results);
  // Attached even when empty, so the popup never keeps the previous list.
  PopupSearch->Attach(nullptr, &entries, [this](TPopupSearchForm*, const QVariant&) { PickSelectedResult(); });
  if (FResults.empty()) {
    PopupSearch->hide();
    return;
  }
  PopupSearch->SetSearchText(EditSearch->text());
  // Placed just under the search field, overlapping its bottom edge by a few pixels.
  PopupSearch->move(EditSearch->mapToGlobal(QPoint(-1, EditSearch->height() - 3)));
  PopupSearch->AdjustSize(EditSearch->width());
  PopupSearch->show();
  PopupSearch->raise();
}

void TPilotEdtDlg::PickSelectedResult() {
  const QVariant object = PopupSearch->GetSelectedObject();
  // With no selection, or an index outside the current results, nothing is applied.
  const int index = object.isValid() ? object.toInt() : -1;
  if (index < 0 || index >= static_cast<int>(FResults.size())) return;
  // clear emits no textEdited, so no new search starts.
  EditSearch->clear();
  ApplyRankListPilot(FResults[static_cast<size_t>(index)]);
  // Stores the new values into the current crew member and renames its tab.
  NameEditKeyUp();
}

void TPilotEdtDlg::ApplyRankListPilot(const TRankListPilot& p) {
  PopupSearch->hide();
  NameEdit->setText(p.FirstName);
  SurnameEdit->setText(p.Surname);
  // The list gives a three-letter nationality, which is mapped to the combo's two-letter code.
  const TCountry& country = FlaggedCountries().FindByCode3(p.Nationality);
  SelectCountry(country.Code2);
  // 1980-01-01 stands for an unknown birth date in the list.
  const QDate dob = QDate::fromString(p.DateOfBirth, QStringLiteral("yyyy-MM-dd"));
  // Only an exact yyyy-MM-dd text of 10 characters is taken; otherwise the shown birth date is
  // kept.
  if (p.DateOfBirth != QLatin1String("1980-01-01") && p.DateOfBirth.size() == 10 && dob.isValid()) Birth->setDate(dob);
  ClubEdit->setText(p.HomeClub);
  // The list's pilot id goes into the IGC id field. CIVL id, email and phone are left as they are.
  RankEdit->setText(QString::number(p.PilotId));
}

bool TPilotEdtDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == EditSearch) {
    // The blocker keeps the clearing from reaching any slots. The text is cleared only while it
    // still holds the hint.
    if (e->type() == QEvent::MouseButtonPress && FHintShown) {
      FHintShown = false;
      const QSignalBlocker block(EditSearch);
      if (EditSearch->text().contains(QStringLiteral("..."))) EditSearch->clear();
      EditSearch->setPalette(palette());
    } else if (e->type() == QEvent::FocusIn && FHintShown) {
      FHintShown = false;
      EditSearch->clear();
      EditSearch->setPalette(palette());
    } else if (e->type() == QEvent::KeyPress) {
      switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Return:
        // Returning true consumes the key, so Enter does not also press the default OK button.
        case Qt::Key_Enter: PickSelectedResult(); return true;
        case Qt::Key_Up: PopupSearch->SelectPrevious(); return true;
        case Qt::Key_Down:
          PopupSearch->SelectNext();
          // Down reopens a popup hidden meanwhile, but only when there are results to show.
          if (!FResults.empty()) {
            PopupSearch->move(EditSearch->mapToGlobal(QPoint(-1, EditSearch->height() - 3)));
            PopupSearch->show();
          }
          return true;
        default: break;
      }
    }
  }
  return QDialog::eventFilter(watched, e);
}

// --- Crew tabs

const TPilot* TPilotEdtDlg::CrewMember(int index) const {
  // Out-of-range indexes give null rather than throwing.
  return index >= 0 && index < CrewCount() ? FCrew[static_cast<size_t>(index)].get() : nullptr;
}

void TPilotEdtDlg::UpdateTabButtons() {
  PilotTabs->setTabsClosable(PilotTabs->count() > 1);
  // Close buttons appear only with two or more tabs, so the last member cannot be closed. Adding
  // is possible only in contestant mode and under kMaxCrew.
  TabAddButton->setVisible(FContestant && PilotTabs->count() < kMaxCrew);
}

void TPilotEdtDlg::ActiveTabChanged(int index) {
  if (!FContestant || index < 0 || index >= CrewCount()) return;
  // The fields still belong to the member at FTabIndex, so they are stored there before the new
  // member is shown. An FTabIndex of -1, set after closing the current tab, skips this store.
  if (FTabIndex >= 0 && FTabIndex < CrewCount() && FTabIndex != index) StorePilot(*FCrew[static_cast<size_t>(FTabIndex)]);
  FTabIndex = index;
  ShowPilot(*FCrew[static_cast<size_t>(index)]);
  // Refreshes the tab with the stored last name.
  PilotTabs->setTabText(index, FCrew[static_cast<size_t>(index)]->LastName);
}

void TPilotEdtDlg::AddCrewMember() {
  if (!FContestant || CrewCount() >= kMaxCrew) return;
  // The new member starts blank. Making its tab current stores the previous member and shows the
  // blank fields.
  FCrew.push_back(std::make_unique<TPilot>());
  PilotTabs->addTab(QString());
  UpdateTabButtons();
  PilotTabs->setCurrentIndex(PilotTabs->count() - 1);
}

void TPilotEdtDlg::CloseCrewTab(int index) {
  if (!FContestant || index < 0 || index >= CrewCount() || CrewCount() <= 1) return;
  // The closed member's fields are not stored into another one.
  if (index == FTabIndex) {
    FTabIndex = -1;
  } else if (index < FTabIndex) {
    --FTabIndex;
  }
  FCrew.erase(FCrew.begin() + index);
  PilotTabs->removeTab(index);  // shows (and binds) the next tab
  // If removeTab already ran ActiveTabChanged, FTabIndex is set again and this call is skipped;
  // otherwise it binds the tab that is now current.
  if (FTabIndex < 0) ActiveTabChanged(PilotTabs->currentIndex());
  UpdateTabButtons();
}

// Runs on each user edit of either name field. It stores all pilot fields into the current member,
// not just the name, and shows the last name on its tab.
void TPilotEdtDlg::NameEditKeyUp() {
  if (!FContestant) return;
  const int index = PilotTabs->currentIndex();
  if (index < 0 || index >= CrewCount()) return;
  StorePilot(*FCrew[static_cast<size_t>(index)]);
  PilotTabs->setTabText(index, FCrew[static_cast<size_t>(index)]->LastName);
}

// --- Checks and OK

bool TPilotEdtDlg::ValidateContestant() {
  // The id is required only when the competition submits to the ranking list and the field is
  // shown, which it is not for hang gliders or paragliders.
  const bool needIgcId = FContest && FContest->SubmitToRanklist && RankEdit->isVisibleTo(this);
  // A non-positive id is cleared when it is not a whole number or is zero, so the required check
  // below reports it. "0" and "abc" are cleared, while "-5" is kept.
  if (needIgcId && LeadingInteger(RankEdit->text()) <= 0) {
    bool whole = false;
    const qlonglong v = RankEdit->text().trimmed().toLongLong(&whole);
    if (!whole || v == 0) RankEdit->clear();
  }
  // Checked in this order; the first empty field gets the warning and the focus. Labels come from
  // the visible label texts.
  const std::pair<QLineEdit*, QString> required[] = {
      {NameEdit, tr("Given name")},
      {SurnameEdit, tr("Last name")},
      {EditGty->lineEdit(), Plain(LabelGty->text())},
      {RankEdit, Plain(LabelRank->text())},
  };
  for (const auto& [field, label] : required) {
    if (field == RankEdit && !needIgcId) continue;
    if (field->text().trimmed().isEmpty()) {
      PromptTell(TPromptKind::Warning, tr("Please enter a value for") + QStringLiteral(": ") + label);
      field->setFocus();
      return false;
    }
  }
  // Personal mode stops here, as does a contestant without a competition, so recorders are
  // compared only within a competition.
  if (!FContest || !FContestant) return true;
  // Each comma-separated id is trimmed, blanks are skipped, and case is ignored. Entering "abc,
  // DEF" clashes with another contestant's "def".
  const QStringList ids = EditFrid->text().split(QLatin1Char(','));
  const TContestantList& all = FContest->Contestants();
  for (int i = 0; i < all.Count(); ++i) {
    const TContestant* other = all.GetContestant(i);
    // Contestants not saved yet all have id 0: they are told apart by themselves.
    if (!other || other == FContestant || (other->Header.Id != 0 && other->Header.Id == FContestant->Header.Id))
      continue;
    for (const QString& theirs : other->Recorders)
      for (const QString& raw : ids) {
        const QString mine = raw.trimmed();
        if (mine.isEmpty() || mine.compare(theirs.trimmed(), Qt::CaseInsensitive) != 0) continue;
        PromptTell(TPromptKind::Warning,
                   tr("The flight recorder \"%1\" is already in use by %2").arg(mine, other->GetName()));
        EditFrid->setFocus();
        return false;
      }
  }
  return true;
}

void TPilotEdtDlg::OkBtnClick() {
  if (FContestant) {
    if (!ValidateContestant()) return;
    // Validation runs before the lock is requested, and a refused lock leaves everything
    // unchanged.
    if (FWindow && !FWindow->LockContest()) return;
    struct TUnlock {
      IContestWindow* Window;
      ~TUnlock() {
        if (Window) Window->UnlockContest();
      }
    } unlock{FWindow};
    TContestant& c = *FContestant;
    c.SetRecorders(EditFrid->text().trimmed());
    c.not_competing = CheckHc->isChecked();
    c.tag = EditTag->text().trimmed();
    c.club = ClubEdit->text().trimmed();
    c.team = TeamEdit->text().trimmed();
    c.sponsors = EditSponsor->text().trimmed();
    c.live_track_id = EditTracker->text();
    const int active = PilotTabs->currentIndex() >= 0 && PilotTabs->currentIndex() < CrewCount()
                           ? PilotTabs->currentIndex()
                           : 0;
    // Tab switches store only the member being left, so the visible member is stored here.
    StorePilot(*FCrew[static_cast<size_t>(active)]);
    // When the contestant has no pilots yet, its first pilot is created as a TPilotGlider. The
    // list is then cut or grown to the crew size, and each member is copied by assignment.
    while (c.Pilots.size() < FCrew.size())
      c.Pilots.push_back(c.Pilots.empty() ? std::unique_ptr<TPilot>(std::make_unique<TPilotGlider>())
                                          : std::make_unique<TPilot>());
    c.Pilots.resize(FCrew.size());
    for (size_t i = 0; i < FCrew.size(); ++i) *c.Pilots[i] = *FCrew[i];
    if (c.Glider) StoreGlider(*c.Glider);
    // Categories are rebuilt from the checked items whose ids still exist in the database.
    c.Categories.clear();
    if (FContest && FContest->Database()) {
      const TRPCategories& categories = FContest->Database()->FCategories;
      for (int i = 0; i < ComboCat->count(); ++i) {
        const QListWidgetItem* item = ComboCat->item(i);
        const auto it = categories.find(item->data(Qt::UserRole).toLongLong());
        if (item->checkState() == Qt::Checked && it != categories.end()) c.Categories.push_back(it->second.get());
      }
    }
  } else {
    if (FPilot) StorePilot(*FPilot);
    if (FGlider) StoreGlider(*FGlider);
  }
  // The main window is told to refresh its actions before the dialog closes with OK.
  MainWindow().Post(UM_UPDATEACTIONS);
  accept();
}

// --- Load from IGC

void TPilotEdtDlg::LoadFromIGCBtnClick() {
  const QString filters = tr("IGC Format File") + QStringLiteral(" (*.igc *.IGC);;") + tr("LXN,FIL,SDI Binary File") +
                          QStringLiteral(" (*.lxn *.fil *.sdi);;") + tr("L04 LX Binary File") +
                          QStringLiteral(" (*.lo4);;") + tr("L0G LX Binary File") + QStringLiteral(" (*.log);;") +
                          tr("TRK Garmin Track File") + QStringLiteral(" (*.trk);;") + tr("CTC CouTraCi flight file") +
                          QStringLiteral(" (*.ctc);;") + tr("CAI Cambridge Aero Binary File") +
                          QStringLiteral(" (*.cai);;") + tr("ZAN Zander Binary File") + QStringLiteral(" (*.zan);;") +
                          tr("All files") + QStringLiteral(" (*)");
  const QString path = QFileDialog::getOpenFileName(this, tr("IGC Flight Document"), QString(), filters);
  // Cancelling the file picker changes nothing.
  if (!path.isEmpty()) LoadFromIgc(path);
}

bool TPilotEdtDlg::LoadFromIgc(const QString& path) {
  TFlightLogPilot log;
  QString error;
  if (!ReadPilotFromFlightLog(path, log, &error)) {
    // A failure without an error text stays silent.
    if (!error.isEmpty()) PromptTell(TPromptKind::Error, error);
    return false;
  }
  NameEdit->setText(log.GivenName);
  SurnameEdit->setText(log.LastName);
  EditReg->setText(log.Registration);
  EditGty->setEditText(log.GliderType);
  // A handicap is proposed only when the log names a glider type, replacing any value already set.
  if (!log.GliderType.isEmpty()) ProposeHandicap(false);
  EditID->setText(log.CompId);
  CheckPureGlider->setChecked(log.PureGlider);
  if (!log.RecorderIds.isEmpty()) {
    QString ids = EditFrid->text();
    // Recorder ids from the log are appended after a comma, never replacing those already entered.
    if (!ids.isEmpty()) ids += QLatin1Char(',');
    EditFrid->setText(ids + log.RecorderIds);
  }
  // Stores the loaded names into the current crew member.
  NameEditKeyUp();
  return true;
}

bool EditPersonalPilot(QWidget* parent, TPilotGlider& pilot) {
  TPilotEdtDlg dialog(pilot, parent);
  // Runs modally; OK has already written into pilot when this returns true.
  return dialog.exec() == QDialog::Accepted;
}
