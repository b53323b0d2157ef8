/*
 * Builds the page-setup dialog for the printout kind of a TPrintProcessor. The General sheet is
 * always built; route, graph, statistics, task, task note, waypoint and contest sheets are added
 * by kind. Control handlers write straight into the processor's page settings, or into the shared
 * TSettingValues for the statistics switches. Where the page count may change they re-prepare the
 * pages, then refresh the embedded previewer. The Show* loaders copy the settings back into the
 * controls inside Load, which raises FBusy so that handlers checking it ignore the signals those
 * updates fire. OK saves the page settings to the QSettings store, and Cancel restores the copy
 * taken when the dialog opened.
 */
#include "options/page_setup_dlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "competition/contest.h"
#include "competition/contest_day.h"
#include "core/date_utils.h"
#include "core/setting.h"
#include "options/print_processor.h"
#include "widgets/print_preview.h"

namespace {

// Translates in the TPageSetupDlg context.
QString Tr(const char* text) { return QCoreApplication::translate("TPageSetupDlg", text); }

// The task options in the order the sheet lists them: bit and caption.
struct TTaskOptionItem {
  // The bit of TaskOpt that the item toggles.
  int bit;
  const char* caption;
  // Appended untranslated after the translated caption, or null when there is none; it tells apart
  // the two entries that share a caption.
  const char* suffix;
};
// The list order is the display order, not the bit order: bit 5 comes third, and bit 8 follows bit
// 4.
constexpr std::array<TTaskOptionItem, 11> kTaskOptions = {{{0, "Table gridlines", nullptr},
                                                           {1, "Colored table header", nullptr},
                                                           {5, "Small fonts", nullptr},
                                                           {2, "Waypoint code names", nullptr},
                                                           {3, "Waypoint latitude and longitude", nullptr},
                                                           {4, "Observation zone description", nullptr},
                                                           {8, "Observation zone description", " (LX)"},
                                                           {6, "Map", nullptr},
                                                           {7, "Notes", nullptr},
                                                           {9, "Timetable", nullptr},
                                                           {10, "QR Code", nullptr}}};

// The index is the bit in WpListSet, so checking Name and Code gives 3.
constexpr std::array<const char*, 10> kWpColumns = {"Name",      "Code",        "Country code", "Style",
                                                    "Latitude & Longitude", "Elevation", "Distance & Course",
                                                    "Frequency", "Runway info", "Description"};

// Indexed by TCnPrintItem value, so the 21 entries must stay in enum order from cnRank to cnCCl.
constexpr std::array<const char*, 21> kContestColumns = {
    "Rank",     "Pilot name", "Competition number", "Registration", "Hcap",        "_t_Take off",
    "_t_Landing", "_t_Start", "_t_Finish",          "Duration",     "Speed",       "Distance",
    "Penalty",  "Points",     "Total points",       "Country",      "Glider type", "Total rank",
    "Flight recorder ID", "Birth date", "Competition class"};

QString ColumnCaption(int item) {
  // Indexing is unchecked, so the item must be 0..20; callers pass only values from the item list
  // in FillContestColumns.
  const QString text = Tr(kContestColumns[static_cast<size_t>(item)]);
  // The prefix is stripped only after translation, so an untranslated "_t_Start" shows as "Start".
  return text.startsWith(QLatin1String("_t_")) ? text.mid(3) : text;
}

QListWidget* CheckList(QWidget* parent, const QString& name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  return list;
}

QListWidgetItem* AddCheckItem(QListWidget* list, const QString& caption, int data, bool checked) {
  // The item joins the list through its parent. Its UserRole data is the number that CheckedBits,
  // ShowBits and StoreContestColumns read back. Changing the check state of a listed item emits
  // itemChanged, so lists are filled before their handlers connect or while FBusy is raised.
  auto* item = new QListWidgetItem(caption, list);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setData(Qt::UserRole, data);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

// The OR of 1 shifted by the checked items' numbers.
uint16_t CheckedBits(const QListWidget* list) {
  // For example, checked items with data 0 and 2 give 5; the data must stay below 16 to fit the
  // word.
  uint16_t bits = 0;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) bits |= uint16_t(1u << list->item(i)->data(Qt::UserRole).toInt());
  return bits;
}

void ShowBits(QListWidget* list, uint16_t bits) {
  // Setting each item's check state emits itemChanged once per item, so callers run this inside
  // Load.
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(bits & (1u << list->item(i)->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
}

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

TPageSetupDlg::TPageSetupDlg(TPrintProcessor& processor, TSettingValues& settings, QSettings& store, QWidget* parent)
    : QDialog(parent), FProcessor(processor), FSettings(settings), FStore(store), FOpened(processor.Page()) {
  setObjectName(QStringLiteral("PageSetupDlg"));
  setWindowTitle(Tr("Page Setup"));
  auto* layout = new QVBoxLayout(this);
  FPages = Named(new QTabWidget(this), "PageControl");
  layout->addWidget(FPages);

  // The kind picks the sheets: a Contest printout gets the Task sheet as well as its own Contest
  // sheet.
  const TPrintout kind = FProcessor.Kind();
  BuildGeneral();
  if (kind == TPrintout::Flight) {
    BuildRoute();
    BuildGraphs();
    BuildStatistics();
  }
  if (kind == TPrintout::TaskSheets || kind == TPrintout::Contest) BuildTask();
  if (kind == TPrintout::TaskSheets) BuildTaskNote();
  if (kind == TPrintout::WpList) BuildWaypoint();
  if (kind == TPrintout::Contest) BuildContest();
  FPages->setCurrentIndex(0);

  auto* buttons = new QHBoxLayout;
  auto* print = Named(new QPushButton(Tr("&Print..."), this), "PrintBtn");
  auto* preview = Named(new QPushButton(Tr("Print Pre&view"), this), "PreviewBtn");
  preview->setToolTip(Tr("Print Preview"));
  buttons->addWidget(print);
  buttons->addWidget(preview);
  buttons->addStretch();
  layout->addLayout(buttons);
  // Print and Preview record the follow-up and close through QDialog::done, which does not run the
  // overridden accept(). The settings are therefore not written to the store here, though the
  // processor keeps the edits.
  connect(print, &QPushButton::clicked, this, [this] {
    FFollowUp = fuPrint;
    QDialog::done(QDialog::Accepted);
  });
  connect(preview, &QPushButton::clicked, this, [this] {
    FFollowUp = fuPreview;
    QDialog::done(QDialog::Accepted);
  });

  FPreviewGroup = Named(new QGroupBox(Tr("Preview"), this), "PreviewGroup");
  auto* previewLayout = new QVBoxLayout(FPreviewGroup);
  // The previewer draws from the same processor, so it shows each edit as soon as it is written.
  FPreview = new TPreviewer(FProcessor, FPreviewGroup);
  FPreview->setObjectName(QStringLiteral("Preview"));
  FPreview->setMinimumSize(260, 300);
  FPreview->SetSettings(&FSettings);
  previewLayout->addWidget(FPreview);
  layout->addWidget(FPreviewGroup);
  // Clicking the previewed page turns one page forward.
  FPreview->OnPageClick = [this](QMouseEvent*) { TurnPage(1); };

  auto* bottom = new QDialogButtonBox(this);
  auto* ok = Named(bottom->addButton(QDialogButtonBox::Ok), "OkBtn");
  auto* cancel = Named(bottom->addButton(QDialogButtonBox::Cancel), "CancelBtn");
  connect(ok, &QPushButton::clicked, this, &TPageSetupDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &TPageSetupDlg::reject);
  layout->addWidget(bottom);

  // The texts of every sheet from the processor.
  if (FTaskNote) FTaskNote->setPlainText(FProcessor.Page().TaskNote.join(QLatin1Char('\n')));
  // Fills whichever of the task and waypoint footer edits exist and skips null ones. setText
  // leaves the modified flag clear, so the editingFinished handlers do not write these texts back.
  for (QLineEdit* e : {FTaskFLeft, FWpFooter})
    if (e) e->setText(FProcessor.Page().FooterLeft);
  if (FTaskFRight) FTaskFRight->setText(FProcessor.Page().FooterRight);
  for (QLineEdit* e : {FTaskHRight, FWpHeader})
    if (e) e->setText(FProcessor.Page().HeaderRight);
  // For a contest day, the right header becomes the class name, ", " and the day's date in the
  // locale's short format. In every contest case the edit's text is then copied into the settings,
  // so the printed header matches what the edit shows.
  if (kind == TPrintout::Contest) {
    FillContestColumns();
    const TContestPrintSource& source = FProcessor.ContestSource;
    if (source.Day && FTaskHRight)
      FTaskHRight->setText(source.Contest->ClassName + QStringLiteral(", ") +
                           QLocale().toString(SerialToDateTime(source.Day->GetDate()).date(), QLocale::ShortFormat));
    if (FTaskHRight) FProcessor.Page().HeaderRight = FTaskHRight->text();
  }
  // Pages are prepared before the previewer goes active on page 1, so the page count is current.
  PageCount();
  FPreview->SetOptionsFromSettings(false);
  FPreview->SetActive(true);
  FPreview->SetPage(1);
  // ShowGeneral always runs; the other loaders run only when their sheet exists, tested through
  // one widget of each sheet.
  ShowGeneral();
  if (FRouteSel) ShowRoute();
  if (FGraphSel) ShowGraphs();
  if (FStat[0]) ShowStatistics();
  if (FTaskCheck) ShowTaskOptions();
  if (FWpList) ShowWaypointColumns();
}

TPageSetupDlg::~TPageSetupDlg() = default;

QStringList TPageSetupDlg::SheetCaptions() const {
  QStringList captions;
  // Tab captions in the order the tabs are shown.
  for (int i = 0; i < FPages->count(); ++i) captions << FPages->tabText(i);
  return captions;
}

// --- Building the sheets

void TPageSetupDlg::BuildGeneral() {
  auto* sheet = Named(new QWidget, "PageSheet");
  auto* layout = new QGridLayout(sheet);
  auto* orientation = Named(new QGroupBox(Tr("Orientation"), sheet), "GroupOrientation");
  auto* ol = new QVBoxLayout(orientation);
  FAuto = Named(new QRadioButton(Tr("&Auto"), orientation), "AutoBtn");
  FPortrait = Named(new QRadioButton(Tr("Por&trait"), orientation), "PortraitBtn");
  FLandscape = Named(new QRadioButton(Tr("&Landscape"), orientation), "LandscapeBtn");
  for (QRadioButton* b : {FAuto, FPortrait, FLandscape}) ol->addWidget(b);
  // By orientation value: portrait 0, landscape 1, automatic 2.
  const std::array<QRadioButton*, 3> radios = {FPortrait, FLandscape, FAuto};
  // Index o equals the orientation value through the radios array. A click writes that value, and
  // ShowGeneral then refreshes the controls and the preview.
  for (int o = 0; o < 3; ++o) {
    connect(radios[size_t(o)], &QRadioButton::clicked, this, [this, o] {
      if (FBusy) return;
      FProcessor.Page().Orientation = o;
      ShowGeneral();
    });
  }
  layout->addWidget(orientation, 0, 0);

  auto* margins = Named(new QGroupBox(Tr("Margins"), sheet), "GroupMargins");
  auto* ml = new QFormLayout(margins);
  // Left, top, right, bottom as the settings keep them.
  const std::array<const char*, 4> names = {"LeftSpin", "TopSpin", "RightSpin", "BottomSpin"};
  const std::array<const char*, 4> labels = {"&Left [mm]:", "T&op [mm]:", "&Right [mm]:", "&Bottom [mm]:"};
  // The rows are built in the order top, bottom, left, right, while FMargins and the name tables
  // keep the settings order left, top, right, bottom. The spins hold whole millimetres, and edge
  // is the settings index passed to MarginExit.
  for (size_t edge : {1, 3, 0, 2}) {
    auto* spin = Named(new QSpinBox(margins), names[edge]);
    spin->setRange(-100000, 100000);
    FMargins[edge] = spin;
    ml->addRow(Tr(labels[edge]), spin);
    connect(spin, &QSpinBox::editingFinished, this, [this, spin, edge] { MarginExit(spin, edge); });
  }
  layout->addWidget(margins, 0, 1);

  auto* headerFooter = Named(new QGroupBox(Tr("Header && Footer"), sheet), "GroupHeaderFooter");
  auto* hl = new QVBoxLayout(headerFooter);
  FHeader = Named(new QCheckBox(Tr("Print header"), headerFooter), "HeaderCheckBox");
  FFooter = Named(new QCheckBox(Tr("Print footer"), headerFooter), "FooterCheckBox");
  hl->addWidget(FHeader);
  hl->addWidget(FFooter);
  // Header and footer toggles run UpdateMetrics on the processor before ShowGeneral refreshes the
  // controls and the preview.
  connect(FHeader, &QCheckBox::clicked, this, [this](bool on) {
    if (FBusy) return;
    FProcessor.Page().Header = on;
    FProcessor.UpdateMetrics();
    ShowGeneral();
  });
  connect(FFooter, &QCheckBox::clicked, this, [this](bool on) {
    if (FBusy) return;
    FProcessor.Page().Footer = on;
    FProcessor.UpdateMetrics();
    ShowGeneral();
  });
  layout->addWidget(headerFooter, 1, 0);

  auto* what = Named(new QGroupBox(Tr("Print what"), sheet), "PageWhatGroup");
  auto* wl = new QVBoxLayout(what);
  FPrintWhat = CheckList(what, QStringLiteral("PrintWhatCheck"));
  wl->addWidget(FPrintWhat);
  const bool contest = FProcessor.Kind() == TPrintout::Contest;
  // Contest printouts offer only Task and Results; other kinds offer pkRoute through pkEnl,
  // without Task and Results.
  if (contest) {
    AddCheckItem(FPrintWhat, PrintKindCaption(pkTask), pkTask, false);
    AddCheckItem(FPrintWhat, PrintKindCaption(pkResults), pkResults, false);
  } else {
    for (int bit = pkRoute; bit <= pkEnl; ++bit) AddCheckItem(FPrintWhat, PrintKindCaption(bit), bit, false);
  }
  // The group is hidden for other kinds but still built, because ShowGeneral always fills its
  // list.
  what->setVisible(contest || FProcessor.Kind() == TPrintout::Flight);
  connect(FPrintWhat, &QListWidget::itemChanged, this, [this] {
    if (FBusy) return;
    // The bit set goes through the processor, and ShowGeneral reads GetPrintSet back, so the list
    // shows the set the processor kept.
    FProcessor.SetPrintSet(CheckedBits(FPrintWhat));
    PageCount();
    ShowGeneral();
  });
  layout->addWidget(what, 1, 1);
  FPages->addTab(sheet, Tr("General"));
}

void TPageSetupDlg::BuildRoute() {
  auto* sheet = Named(new QWidget, "RouteSheet");
  auto* layout = new QVBoxLayout(sheet);
  auto* what = Named(new QGroupBox(Tr("Print what "), sheet), "RouteWhatGroup");
  auto* wl = new QHBoxLayout(what);
  FRouteSel = Named(new QRadioButton(Tr("&Selection"), what), "RouteSelBtn");
  FRouteAll = Named(new QRadioButton(Tr("&All"), what), "RouteAllBtn");
  wl->addWidget(FRouteSel);
  wl->addWidget(FRouteAll);
  layout->addWidget(what);
  for (QRadioButton* b : {FRouteSel, FRouteAll})
    connect(b, &QRadioButton::clicked, this, [this, b] {
      if (FBusy) return;
      // RouteSel is true only for the Selection button.
      FProcessor.Page().RouteSel = b == FRouteSel;
      PageCount();
      ShowRoute();
    });

  auto* scale = Named(new QGroupBox(Tr("Printed route size "), sheet), "RouteScaleGroup");
  auto* sl = new QHBoxLayout(scale);
  FRouteCustom = Named(new QRadioButton(Tr("&Custom scale"), scale), "RouteCustomBtn");
  FRouteFit = Named(new QRadioButton(Tr("Scale to &fit page"), scale), "RouteFitBtn");
  // This starting text is replaced by ShowRoute.
  FRouteScale = Named(new QLineEdit(QStringLiteral("500000"), scale), "RouteScaleEdit");
  sl->addWidget(FRouteCustom);
  sl->addWidget(new QLabel(QStringLiteral("1:"), scale));
  sl->addWidget(FRouteScale);
  sl->addWidget(FRouteFit);
  layout->addWidget(scale);
  connect(FRouteFit, &QRadioButton::clicked, this, [this] {
    if (FBusy) return;
    FProcessor.Page().RouteFit = true;
    PageCount();
    ShowRoute();
  });
  connect(FRouteCustom, &QRadioButton::clicked, this, [this] {
    // Choosing a custom scale only clears fit-to-page; pages are re-counted when a scale is
    // entered.
    if (!FBusy) FProcessor.Page().RouteFit = false;
  });
  connect(FRouteScale, &QLineEdit::editingFinished, this, &TPageSetupDlg::RouteScaleExit);
  // Focus-in on the scale edit is handled in eventFilter.
  FRouteScale->installEventFilter(this);

  auto* options = Named(new QGroupBox(Tr("Options "), sheet), "RouteOptionsGroup");
  auto* ol = new QFormLayout(options);
  FRouteOverlap = Named(new QSpinBox(options), "RouteOverlapSpin");
  // An overlap of 0..50 % maps to a step of 1.0..0.5, the range SafeRouteStep allows.
  FRouteOverlap->setRange(0, 50);
  FRouteOverlap->setSingleStep(5);
  ol->addRow(Tr("&Page overlaping [%]:"), FRouteOverlap);
  layout->addWidget(options);
  connect(FRouteOverlap, &QSpinBox::valueChanged, this, [this](int value) {
    if (FBusy) return;
    // For example, 10 % gives a step of 0.9. valueChanged fires on every arrow step or keystroke,
    // so pages are re-counted each time.
    FProcessor.SetRouteStep(1.0f - value / 100.0f);
    PageCount();
    ShowRoute();
  });
  layout->addStretch();
  FPages->addTab(sheet, Tr("Route"));
}

void TPageSetupDlg::BuildGraphs() {
  auto* sheet = Named(new QWidget, "GraphSheet");
  auto* layout = new QVBoxLayout(sheet);
  auto* what = Named(new QGroupBox(Tr("Print what "), sheet), "GraphWhatGroup");
  auto* wl = new QHBoxLayout(what);
  FGraphSel = Named(new QRadioButton(Tr("&Selection"), what), "GraphSelBtn");
  FGraphAll = Named(new QRadioButton(Tr("&All"), what), "GraphAllBtn");
  wl->addWidget(FGraphSel);
  wl->addWidget(FGraphAll);
  layout->addWidget(what);
  for (QRadioButton* b : {FGraphSel, FGraphAll})
    connect(b, &QRadioButton::clicked, this, [this, b] {
      if (FBusy) return;
      FProcessor.Page().GraphSel = b == FGraphSel;
      ShowGraphs();
    });
  auto* rows = Named(new QGroupBox(Tr("Options "), sheet), "GroupGraphRows");
  auto* rl = new QFormLayout(rows);
  FGraphRows = Named(new QSpinBox(rows), "GraphRowSpin");
  // The spin allows 5 even though SafeGraphRows caps the layout at 4.
  FGraphRows->setRange(1, 5);
  rl->addRow(Tr("Row &numbers:"), FGraphRows);
  layout->addWidget(rows);
  connect(FGraphRows, &QSpinBox::valueChanged, this, [this](int value) {
    if (FBusy) return;
    FProcessor.SetGraphRows(value);  // 5 is refused and snaps back
    ShowGraphs();
  });
  layout->addStretch();
  FPages->addTab(sheet, Tr("Graphs"));
}

void TPageSetupDlg::BuildStatistics() {
  auto* sheet = Named(new QWidget, "StatSheet");
  auto* layout = new QVBoxLayout(sheet);
  auto* group = Named(new QGroupBox(Tr("Print what "), sheet), "GroupStatPrintWhat");
  auto* gl = new QVBoxLayout(group);
  const std::array<const char*, 4> names = {"StatFltBtn", "StatTskBtn", "StatLegBtn", "StatPhaseBtn"};
  const std::array<const char*, 4> captions = {"Flight and task information", "Task statistics", "Leg statistics",
                                               "Phase statistics"};
  // A pointer-to-member table lets one loop connect all four boxes, each handler writing its own
  // TSettingValues field.
  const std::array<bool TSettingValues::*, 4> values = {&TSettingValues::FltStat, &TSettingValues::TskStat,
                                                         &TSettingValues::LegStat, &TSettingValues::PhaseStat};
  for (size_t i = 0; i < 4; ++i) {
    FStat[i] = Named(new QCheckBox(Tr(captions[i]), group), names[i]);
    gl->addWidget(FStat[i]);
    bool TSettingValues::*value = values[i];
    connect(FStat[i], &QCheckBox::clicked, this, [this, value](bool on) {
      if (FBusy) return;
      // This writes to the shared settings, not to the page settings, so Cancel does not undo it.
      FSettings.*value = on;
      // No loader runs afterwards, because the box already shows the new value.
      PageCount();
      UpdatePreview();
    });
  }
  layout->addWidget(group);
  layout->addStretch();
  FPages->addTab(sheet, Tr("Statistics"));
}

void TPageSetupDlg::BuildTask() {
  auto* sheet = Named(new QWidget, "TaskInfoSheet");
  auto* layout = new QVBoxLayout(sheet);
  auto* header = Named(new QGroupBox(Tr("Header"), sheet), "TaskHeaderBox");
  auto* hl = new QFormLayout(header);
  FTaskHRight = Named(new QLineEdit(header), "TaskHRightEdit");
  hl->addRow(Tr("Right:"), FTaskHRight);
  auto* footer = Named(new QGroupBox(Tr("Footer"), sheet), "TaskFooterBox");
  auto* fl = new QFormLayout(footer);
  FTaskFLeft = Named(new QLineEdit(footer), "TaskFLeftEdit");
  FTaskFRight = Named(new QLineEdit(footer), "TaskFRightEdit");
  fl->addRow(Tr("Left:"), FTaskFLeft);
  fl->addRow(Tr("Right:"), FTaskFRight);
  auto* what = Named(new QGroupBox(Tr("Print what"), sheet), "GroupBox1");
  auto* wl = new QVBoxLayout(what);
  FTaskCheck = CheckList(what, QStringLiteral("TaskCheck"));
  // Items follow kTaskOptions order, each carrying its bit as data.
  for (const TTaskOptionItem& o : kTaskOptions)
    AddCheckItem(FTaskCheck, Tr(o.caption) + (o.suffix ? QLatin1String(o.suffix) : QLatin1String("")), o.bit, false);
  wl->addWidget(FTaskCheck);
  layout->addWidget(header);
  layout->addWidget(footer);
  layout->addWidget(what);
  // Connects one edit to one string member. editingFinished fires on Return and on focus loss;
  // isModified lets through only text typed since the last write, and clearing the flag stops a
  // second write of the same text.
  const auto edited = [this](QLineEdit* edit, QString TPageSettings::*text) {
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, text] {
      if (!edit->isModified()) return;
      edit->setModified(false);
      FProcessor.Page().*text = edit->text();
      UpdatePreview();
    });
  };
  edited(FTaskHRight, &TPageSettings::HeaderRight);
  edited(FTaskFLeft, &TPageSettings::FooterLeft);
  edited(FTaskFRight, &TPageSettings::FooterRight);
  connect(FTaskCheck, &QListWidget::itemChanged, this, [this] {
    if (FBusy) return;
    // TaskOpt is rebuilt whole from the checked items.
    FProcessor.Page().TaskOpt = CheckedBits(FTaskCheck);
    // ShowTaskOptions also re-prepares the pages, because the options change the task sheet.
    ShowTaskOptions();
  });
  FPages->addTab(sheet, Tr("Task"));
}

void TPageSetupDlg::BuildTaskNote() {
  auto* sheet = Named(new QWidget, "TaskNoteSheet");
  auto* layout = new QVBoxLayout(sheet);
  auto* box = Named(new QGroupBox(Tr("Task Note"), sheet), "TaskNoteBox");
  auto* bl = new QVBoxLayout(box);
  FTaskNote = Named(new QPlainTextEdit(box), "TaskNoteEdit");
  bl->addWidget(FTaskNote);
  layout->addWidget(box);
  // The memo has no exit signal of its own: its text is taken on every change.
  connect(FTaskNote, &QPlainTextEdit::textChanged, this, [this] {
    // The text is split on '\n' only, and an empty memo gives an empty list; Save stores the lines
    // joined with CRLF. This handler does not check FBusy, so the constructor's setPlainText also
    // runs it.
    const QString text = FTaskNote->toPlainText();
    FProcessor.Page().TaskNote = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    UpdatePreview();
  });
  FPages->addTab(sheet, Tr("Task Note"));
}

void TPageSetupDlg::BuildWaypoint() {
  auto* sheet = Named(new QWidget, "WptListSheet");
  auto* layout = new QVBoxLayout(sheet);
  auto* what = Named(new QGroupBox(Tr("Print what"), sheet), "GroupWaypointPrintWhat");
  auto* wl = new QVBoxLayout(what);
  FWpList = CheckList(what, QStringLiteral("WpListCheck"));
  // Ten columns, where item i stands for bit i.
  for (int i = 0; i < 10; ++i) AddCheckItem(FWpList, Tr(kWpColumns[size_t(i)]), i, false);
  wl->addWidget(FWpList);
  auto* header = Named(new QGroupBox(Tr("Header"), sheet), "GroupWpHeader");
  auto* hl = new QFormLayout(header);
  FWpHeader = Named(new QLineEdit(header), "EditWpHeader");
  hl->addRow(Tr("Right:"), FWpHeader);
  auto* footer = Named(new QGroupBox(Tr("Footer"), sheet), "GroupWpFooter");
  auto* fl = new QFormLayout(footer);
  FWpFooter = Named(new QLineEdit(footer), "EditWpFooter");
  fl->addRow(Tr("Left:"), FWpFooter);
  layout->addWidget(what);
  layout->addWidget(header);
  layout->addWidget(footer);
  connect(FWpList, &QListWidget::itemChanged, this, [this] {
    if (FBusy) return;
    // Unchecking the last column gives 0, which becomes 1; ShowWaypointColumns then checks Name
    // again.
    const uint16_t set = CheckedBits(FWpList);
    FProcessor.Page().WpListSet = set ? set : 1;  // never without the name
    ShowWaypointColumns();
  });
  // The bindings are copied into plain locals because lambdas cannot capture structured bindings
  // before C++20.
  for (auto [edit, text] : {std::pair{FWpHeader, &TPageSettings::HeaderRight}, std::pair{FWpFooter, &TPageSettings::FooterLeft}}) {
    QLineEdit* e = edit;
    QString TPageSettings::*t = text;
    connect(e, &QLineEdit::editingFinished, this, [this, e, t] {
      if (!e->isModified()) return;
      e->setModified(false);
      FProcessor.Page().*t = e->text();
      UpdatePreview();
    });
  }
  FPages->addTab(sheet, Tr("Waypoint"));
}

void TPageSetupDlg::BuildContest() {
  auto* sheet = Named(new QWidget, "ContestSheet");
  auto* layout = new QHBoxLayout(sheet);
  auto* group = Named(new QGroupBox(Tr("Print what"), sheet), "GroupCnCol");
  auto* gl = new QHBoxLayout(group);
  FCnList = CheckList(group, QStringLiteral("CnList"));
  gl->addWidget(FCnList);
  auto* moves = new QVBoxLayout;
  auto* up = Named(new QPushButton(Tr("Up"), group), "BtnCnUp");
  auto* down = Named(new QPushButton(Tr("Down"), group), "BtnCnDown");
  moves->addWidget(up);
  moves->addWidget(down);
  moves->addStretch();
  gl->addLayout(moves);
  layout->addWidget(group);
  // Up and Down move the current row; the order counts only among checked rows.
  connect(up, &QPushButton::clicked, this, [this] { MoveContestColumn(-1); });
  connect(down, &QPushButton::clicked, this, [this] { MoveContestColumn(1); });
  connect(FCnList, &QListWidget::itemChanged, this, [this] {
    // Any check change rebuilds the stored column list.
    if (!FBusy) StoreContestColumns();
  });
  FPages->addTab(sheet, Tr("Contest"));
}

void TPageSetupDlg::FillContestColumns() {
  if (!FCnList) return;
  // With a contest day the day columns are edited; otherwise the total columns are.
  const bool day = FProcessor.ContestSource.Day != nullptr;
  const TCnPrintSet& set = day ? FProcessor.Page().ContestDaySet : FProcessor.Page().ContestTotalSet;
  std::vector<int> items;
  // Day printouts offer all 21 columns; total printouts offer only cnName..cnHcap and
  // cnTotal..cnCCl.
  for (int i = 0; i < 21; ++i)
    if (day || (i >= cnName && i <= cnHcap) || (i >= cnTotal && i <= cnCCl)) items.push_back(i);
  // FBusy makes the handler ignore the itemChanged signals that AddCheckItem fires.
  FBusy = true;
  FCnList->clear();
  // The chosen columns lead in their order, the others follow in item order.
  for (uint8_t item : set)
    if (std::find(items.begin(), items.end(), item) != items.end()) AddCheckItem(FCnList, ColumnCaption(item), item, true);
  // With the total defaults, the six chosen columns lead checked from Total rank to Total points,
  // followed unchecked by Registration, Hcap, Flight recorder ID, Birth date and Competition
  // class. Stored values that are not offered, such as cnNone, are left out.
  for (int item : items)
    if (std::find(set.begin(), set.end(), item) == set.end()) AddCheckItem(FCnList, ColumnCaption(item), item, false);
  FBusy = false;
}

void TPageSetupDlg::StoreContestColumns() {
  if (!FCnList) return;
  TCnPrintSet columns;
  for (int i = 0; i < FCnList->count(); ++i)
    if (FCnList->item(i)->checkState() == Qt::Checked) columns.push_back(uint8_t(FCnList->item(i)->data(Qt::UserRole).toInt()));
  (FProcessor.ContestSource.Day ? FProcessor.Page().ContestDaySet : FProcessor.Page().ContestTotalSet) = columns;
  UpdatePreview();
}

void TPageSetupDlg::MoveContestColumn(int by) {
  // With no current row, row is -1 and the move returns.
  const int row = FCnList->currentRow();
  const int to = row + by;
  // For example, moving row 0 up gives -1, and nothing happens.
  if (row < 0 || to < 0 || to >= FCnList->count()) return;
  // FBusy keeps the take and insert from storing a half-moved list; the list is stored once
  // afterwards.
  FBusy = true;
  QListWidgetItem* item = FCnList->takeItem(row);
  FCnList->insertItem(to, item);
  FCnList->setCurrentRow(to);
  FBusy = false;
  StoreContestColumns();
}

// --- Loaders

void TPageSetupDlg::Load(const std::function<void()>& fill) {
  // A nested call returns without filling or refreshing, so a loader triggered from inside another
  // loader's fill does nothing.
  if (FBusy) return;
  FBusy = true;
  fill();
  FBusy = false;
  // One preview refresh follows after all controls are set.
  UpdatePreview();
}

void TPageSetupDlg::ShowGeneral() {
  Load([this] {
    const TPageSettings& p = FProcessor.Page();
    FHeader->setChecked(p.Header);
    FFooter->setChecked(p.Footer);
    (p.Orientation == 0 ? FPortrait : p.Orientation == 1 ? FLandscape : FAuto)->setChecked(true);
    // Hundredths of a millimetre become whole millimetres by integer division: 1050 shows as 10,
    // and MarginExit writes 1000 back only if the spin is edited.
    for (size_t edge = 0; edge < 4; ++edge) FMargins[edge]->setValue(p.Margins[edge] / 100);
    // Reads the set from the processor, as SetPrintSet writes it there.
    ShowBits(FPrintWhat, FProcessor.GetPrintSet());
  });
}

void TPageSetupDlg::ShowRoute() {
  Load([this] {
    const TPageSettings& p = FProcessor.Page();
    (p.RouteSel ? FRouteSel : FRouteAll)->setChecked(true);
    (p.RouteFit ? FRouteFit : FRouteCustom)->setChecked(true);
    // A step of 0.95 shows 5. lrint rounds, so float error in 0.95f * 100 cannot drop the value to
    // 4.
    FRouteOverlap->setValue(static_cast<int>(std::lrint(100 - p.RouteStep * 100)));
  });
  // setText emits no editingFinished, and clearing the modified flag makes RouteScaleExit ignore
  // the shown value.
  FRouteScale->setText(QString::number(FProcessor.Page().RouteScale));
  FRouteScale->setModified(false);
}

void TPageSetupDlg::ShowGraphs() {
  Load([this] {
    (FProcessor.Page().GraphSel ? FGraphSel : FGraphAll)->setChecked(true);
    // Runs inside Load, so the valueChanged this emits is ignored.
    FGraphRows->setValue(FProcessor.Page().GraphRows);
  });
}

void TPageSetupDlg::ShowStatistics() {
  Load([this] {
    const std::array<bool, 4> values = {FSettings.FltStat, FSettings.TskStat, FSettings.LegStat, FSettings.PhaseStat};
    for (size_t i = 0; i < 4; ++i) FStat[i]->setChecked(values[i]);
  });
}

void TPageSetupDlg::ShowTaskOptions() {
  Load([this] {
    ShowBits(FTaskCheck, FProcessor.Page().TaskOpt);
    // Pages are re-prepared inside the fill, before Load refreshes the preview.
    FProcessor.PreparePages();
  });
}

void TPageSetupDlg::ShowWaypointColumns() {
  Load([this] { ShowBits(FWpList, FProcessor.Page().WpListSet); });
}

// --- Actions

void TPageSetupDlg::MarginExit(QSpinBox* spin, size_t edge) {
  if (FBusy) return;
  // Millimetres become hundredths: 12 gives 1200.
  const int hmm = spin->value() * 100;
  // Edge uses settings order: 0 left, 1 top, 2 right, anything else bottom.
  switch (edge) {
    case 0: FProcessor.SetLeftMargin(hmm); break;
    case 1: FProcessor.SetTopMargin(hmm); break;
    case 2: FProcessor.SetRightMargin(hmm); break;
    default: FProcessor.SetBottomMargin(hmm); break;
  }
  // A refused value snaps back.
  ShowGeneral();
}

void TPageSetupDlg::RouteScaleExit() {
  // Only typed changes are handled; leaving the edit without typing does nothing.
  if (FBusy || !FRouteScale->isModified()) return;
  FRouteScale->setModified(false);
  // Any entered scale means a custom scale, even one that is then rejected.
  FProcessor.Page().RouteFit = false;
  bool ok = false;
  int scale = FRouteScale->text().trimmed().toInt(&ok);
  // Unparsable text falls back to the current scale, which then passes the check below.
  if (!ok) scale = FProcessor.Page().RouteScale;
  // A scale of 20000 or less is rejected and the edit shows the current scale again; for example,
  // "15000" reverts to 500000 under the defaults.
  if (scale <= 20000) {
    FRouteScale->setText(QString::number(FProcessor.Page().RouteScale));
    return;
  }
  FProcessor.Page().RouteScale = scale;
  PageCount();
  ShowRoute();
}

void TPageSetupDlg::PageCount() { FProcessor.PreparePages(); }

void TPageSetupDlg::UpdatePreview() {
  if (!FPreview) return;
  FPreview->UpdatePreview();
  UpdatePageCaption();
}

void TPageSetupDlg::UpdatePageCaption() {
  // For example "Page 2 of 5"; the count comes from the processor's last PreparePages.
  FPreviewGroup->setTitle(Tr("Page %1 of %2").arg(FPreview->Page()).arg(FProcessor.PageCount()));
}

void TPageSetupDlg::TurnPage(int by) {
  // The new page number goes to the previewer unchecked, then the preview and caption are redrawn.
  FPreview->SetPage(FPreview->Page() + by);
  FPreview->UpdatePreview();
  UpdatePageCaption();
}

void TPageSetupDlg::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_PageDown) TurnPage(1);
  else if (e->key() == Qt::Key_PageUp) TurnPage(-1);
  else QDialog::keyReleaseEvent(e);
  // The caption is refreshed after every key release, not only for paging keys.
  UpdatePageCaption();
}

bool TPageSetupDlg::eventFilter(QObject* watched, QEvent* e) {
  // Typing a scale means a custom scale.
  if (watched == FRouteScale && e->type() == QEvent::FocusIn && !FBusy) {
    FProcessor.Page().RouteFit = false;
    FRouteCustom->setChecked(true);
  }
  return QDialog::eventFilter(watched, e);
}

void TPageSetupDlg::accept() {
  // The store is written only here, followed by a fresh page preparation.
  FProcessor.Page().Save(FStore);
  FProcessor.PreparePages();
  QDialog::accept();
}

void TPageSetupDlg::reject() {
  // What the dialog opened with comes back, the competition columns to
  // print and the statistics switches excepted (those belong to the settings).
  TPageSettings& page = FProcessor.Page();
  // ContestPrintSet is kept aside before the whole struct is overwritten, then put back.
  const uint16_t contestSet = page.ContestPrintSet;
  page = FOpened;
  page.ContestPrintSet = contestSet;
  // Metrics and pages are recomputed so the processor matches the restored values before the
  // dialog closes.
  FProcessor.UpdateMetrics();
  FProcessor.PreparePages();
  QDialog::reject();
}
