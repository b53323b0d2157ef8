/*
 * Edits a task's route in a six-column grid, with one title row and one row per task point, and
 * task-wide fields above it: type, speed-section start and end, times, gate interval and count.
 * SetTask binds a task and writes its points into the grid. Each grid edit goes through
 * RteGridUserChanged, which compares the filled rows with the task's points to rewrite, delete or
 * insert a point, then recalculates the task and rewrites the grid from it. FCol maps logical
 * columns to grid columns and changes when the task is Short. Free entry (Ctrl+F9 or a click on
 * the name header) unlocks the coordinate columns, and a padlock painted on that header shows its
 * state.
 */
#include "mapviews/route_edit_frame.h"

#include <QItemSelectionModel>

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/app_error.h"
#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "core/units.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "widgets/enh_string_grid.h"

namespace {

// The grid never has fewer than five rows, title row included; SetTask and SetRowCountMin both use
// this.
constexpr int kMinRows = 5;
// Input mask for both time edits; the blanks the mask leaves in unfilled places are what
// TimeFieldSeconds strips.
const char* const kTimeMask = "99:99:99";

// The four kinds of the type list and the option flags they stand for.
struct TTaskTemplate {
  const char* Text;
  bool RandomOrder, WpDis, MinDis;
};
// The combo gets its items in this order and TemplateComboChange reads the entry at the chosen
// combo index, so the array order is the combo order.
constexpr TTaskTemplate kTemplates[] = {
    {QT_TRANSLATE_NOOP("TRouteEditFrame", "Racing task"), false, true, true},
    {QT_TRANSLATE_NOOP("TRouteEditFrame", "Assigned Areas task"), false, false, true},
    {QT_TRANSLATE_NOOP("TRouteEditFrame", "Pilot selected task"), true, true, false},
    {QT_TRANSLATE_NOOP("TRouteEditFrame", "Distance task"), false, true, false},
};

QString TimeText(int seconds) { return SecToTimeStr(seconds, QStringLiteral("hh:nn:ss")); }

}  // namespace

// Gives -1 when no digit was typed. Text without exactly three colon parts goes to
// StrToTimeSecDef. Otherwise each part is read in base 60, so "01:3 :  " gives parts 1, 3 and
// empty (0), which is (1*60+3)*60+0 = 3780 seconds.
int TimeFieldSeconds(const QString& text) {
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) return -1;
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() != 3) return StrToTimeSecDef(text, -1);
  // The mask's fields: blanks left in a field count as nothing typed there.
  int seconds = 0;
  for (const QString& part : parts) {
    const QString digits = QString(part).remove(QLatin1Char(' '));
    int64_t v = 0;
    // A part that is not a plain non-negative integer, or that carries a '+' sign, makes the whole
    // field unreadable.
    if (!digits.isEmpty() && (!TryTextToInt(digits, v) || v < 0 || digits.startsWith(QLatin1Char('+')))) return -1;
    // Each part is capped at 99, so an overlong part cannot push the total out of range.
    seconds = seconds * 60 + static_cast<int>(std::min<int64_t>(v, 99));
  }
  return seconds;
}

// Reads the digits from the start of the trimmed text up to the first non-digit: "12 min" gives
// 12, while "abc", "-5" and empty text give 0. The cap keeps the value within an int.
int LeadingNumber(const QString& text) {
  const QString t = text.trimmed();
  int64_t value = 0;
  for (QChar c : t) {
    if (!c.isDigit()) break;
    value = std::min<int64_t>(value * 10 + c.digitValue(), 999999999);
  }
  return static_cast<int>(value);
}

// Column 0 holds the read-only row labels and row 0 the titles. Row insert and delete come from
// the grid itself and are limited by the BeforeInsert and BeforeDelete hooks.
TRouteEditFrame::TRouteEditFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RouteEdit"));
  FRteGrid = new TEnhStringGrid(this);
  FRteGrid->setObjectName(QStringLiteral("RteGrid"));
  FRteGrid->SetColCount(6);
  FRteGrid->SetFixedCols(1);
  FRteGrid->SetFixedRows(1);
  FRteGrid->SetRowCountMin(kMinRows);
  FRteGrid->SetOptions(goEditing);
  FRteGrid->DataGridOptions = dgoInsertRow | dgoDeleteRow;
  FRteGrid->Columns().Items(0).SetAlignment(TAlignment::taRightJustify);
  FRteGrid->Columns().Items(0).SetReadOnly(true);
  FRteGrid->OnUserChanged = [this](QObject*) { RteGridUserChanged(); };
  FRteGrid->OnListSelect = [this](TEnhStringGrid*) { RteGridListSelect(); };
  // Grid rows here count the title row. Inserting is allowed from row 2 onward so nothing goes
  // above the start row 1, while any point row may be deleted.
  FRteGrid->BeforeInsert = [](TEnhStringGrid* g, bool& can) { can = g->Row() >= 2 && g->Row() <= g->RowCount() - 1; };
  FRteGrid->BeforeDelete = [](TEnhStringGrid* g, bool& can) { can = g->Row() >= 1 && g->Row() <= g->RowCount() - 1; };
  // With multiple starts row 2 belongs to the start list: the cursor steps over it.
  connect(FRteGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now, const QModelIndex& before) {
            // The model's row numbers leave out the fixed rows, so they are added back to get grid
            // rows. Moving onto row 2 from row 1 (or from nowhere) lands on row 3, and moving up
            // from below lands on row 1. A grid with 3 rows or fewer always lands on row 1.
            if (!FTask || !FTask->Setting.MultiStart || !now.isValid()) return;
            const int fixed = FRteGrid->FixedRows();
            if (now.row() + fixed != 2) return;
            const int from = before.isValid() ? before.row() + fixed : 1;
            const int target = from > 2 || FRteGrid->RowCount() <= 3 ? 1 : 3;
            FRteGrid->setCurrentIndex(FRteGrid->model()->index(target - fixed, now.column()));
          });
  // Shaded rows mix 70% of the cell colour with 30% of the button face: a white 255 channel over a
  // 240 face gives (255*7+240*3)/10 = 250. The focused cell keeps its own colour.
  FRteGrid->OnCellColor = [this](TEnhStringGrid*, int, int row, TGridDrawState state, QColor& fill) {
    if (state & gdFocused) return;
    if (!RowShaded(row)) return;
    const QColor face = palette().color(QPalette::Button);
    fill = QColor((fill.red() * 7 + face.red() * 3) / 10, (fill.green() * 7 + face.green() * 3) / 10,
                  (fill.blue() * 7 + face.blue() * 3) / 10);
  };
  // The grid filter catches Ctrl+F9, and the header viewport filter paints the padlock.
  FRteGrid->installEventFilter(this);
  FRteGrid->horizontalHeader()->viewport()->installEventFilter(this);
  connect(FRteGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    // Header sections leave out the fixed columns, so FixedCols is added before comparing with the
    // name column.
    if (section + FRteGrid->FixedCols() == FCol[lcName]) ToggleFreeEntry();
  });

  FTemplateCombo = new QComboBox(this);
  FTemplateCombo->setObjectName(QStringLiteral("TemplateCombo"));
  // activated fires only for user choices, so a programmatic index change in SetTask does not
  // rewrite the task's options.
  connect(FTemplateCombo, &QComboBox::activated, this, &TRouteEditFrame::TemplateComboChange);
  FLabelSS = new QLabel(tr("SS:"), this);
  FLabelSS->setObjectName(QStringLiteral("LabelSS"));
  FLabelES = new QLabel(tr("ES:"), this);
  FLabelES->setObjectName(QStringLiteral("LabelES"));
  FComboSS = new QComboBox(this);
  FComboSS->setObjectName(QStringLiteral("ComboSS"));
  FComboES = new QComboBox(this);
  FComboES->setObjectName(QStringLiteral("ComboES"));
  // Both combos share one handler, which reads both current indexes.
  connect(FComboSS, &QComboBox::activated, this, [this] { ComboSSChange(); });
  connect(FComboES, &QComboBox::activated, this, [this] { ComboSSChange(); });
  const auto timeEdit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setInputMask(QLatin1String(kTimeMask));
    return e;
  };
  FNotBeforeEdit = timeEdit("NotBeforeEdit");
  FTaskTimeEdit = timeEdit("TaskTimeEdit");
  FEditGateInterval = new QLineEdit(this);
  FEditGateInterval->setObjectName(QStringLiteral("EditGateInterval"));
  FEditGateCount = new QLineEdit(this);
  FEditGateCount->setObjectName(QStringLiteral("EditGateCount"));
  // textEdited fires only for typing, so the setText calls in SetTask do not write values back
  // into the task.
  connect(FNotBeforeEdit, &QLineEdit::textEdited, this, [this] { NotBeforeEditKeyUp(); });
  connect(FTaskTimeEdit, &QLineEdit::textEdited, this, [this] { TaskTimeEditKeyUp(); });
  connect(FEditGateInterval, &QLineEdit::textEdited, this, [this] { EditGateIntervalKeyUp(); });
  connect(FEditGateCount, &QLineEdit::textEdited, this, [this] { EditGateCountKeyUp(); });
  FLabelNotBefore = new QLabel(tr("No start before:"), this);
  FLabelNotBefore->setObjectName(QStringLiteral("LabelNotBefore"));
  FLabelTaskTime = new QLabel(tr("Task time:"), this);
  FLabelTaskTime->setObjectName(QStringLiteral("LabelTaskTime"));
  FLabelType = new QLabel(this);
  FLabelType->setObjectName(QStringLiteral("LabelType"));
  FLabelType->hide();
  FBtnIns = new QPushButton(tr("Insert Waypoint"), this);
  FBtnIns->setObjectName(QStringLiteral("BtnIns"));
  FBtnDel = new QPushButton(tr("Delete Waypoint"), this);
  FBtnDel->setObjectName(QStringLiteral("BtnDel"));
  connect(FBtnIns, &QPushButton::clicked, this, &TRouteEditFrame::BtnInsClick);
  connect(FBtnDel, &QPushButton::clicked, this, &TRouteEditFrame::BtnDelClick);

  auto* top = new QGridLayout;
  top->addWidget(new QLabel(tr("Type:"), this), 0, 0);
  top->addWidget(FTemplateCombo, 0, 1);
  top->addWidget(FLabelSS, 0, 2);
  top->addWidget(FComboSS, 0, 3);
  top->addWidget(FLabelES, 0, 4);
  top->addWidget(FComboES, 0, 5);
  top->addWidget(FLabelNotBefore, 1, 0);
  top->addWidget(FNotBeforeEdit, 1, 1);
  top->addWidget(FLabelTaskTime, 1, 2);
  top->addWidget(FTaskTimeEdit, 1, 3);
  top->addWidget(new QLabel(tr("Gate interval:"), this), 2, 0);
  top->addWidget(FEditGateInterval, 2, 1);
  top->addWidget(new QLabel(tr("Gate count:"), this), 2, 2);
  top->addWidget(FEditGateCount, 2, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FLabelType, 1);
  buttons->addWidget(FBtnIns);
  buttons->addWidget(FBtnDel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(top);
  layout->addWidget(FRteGrid, 1);
  layout->addLayout(buttons);
  // The template texts are translated here in the tr context named in kTemplates.
  for (const TTaskTemplate& t : kTemplates) FTemplateCombo->addItem(tr(t.Text));
}

// The waypoint source is an optional callback; with none set, every caller gets null and skips the
// waypoint work.
TWpContainer* TRouteEditFrame::Wps() const { return ActiveWps ? ActiveWps() : nullptr; }

// --- Binding

void TRouteEditFrame::SetTask(TTask* task, bool freeEntryAllowed) {
  FTask = task;
  FFreeEntryAllowed = freeEntryAllowed;
  // Without permission, free entry is forced off even if it was on for an earlier task.
  if (!freeEntryAllowed) FFreeEntry = false;
  // A null task is only stored; the grid keeps whatever it showed before.
  if (!task) return;
  const bool isShort = task->Setting.Short;
  FCol = {0, 1, 2, 3, 4, 5};
  QStringList titles = {QString(), tr("Name"), tr("Latitude"), tr("Longitude"), tr("Distance"), tr("Course")};
  if (isShort) {
    // Short tasks move latitude, longitude and distance one column right. The lcCourse slot lands
    // on column 2, titled Radius.
    FCol = {0, 1, 3, 4, 5, 2};
    titles = {QString(), tr("Name"), tr("Radius"), tr("Latitude"), tr("Longitude"), tr("Distance")};
    FLabelNotBefore->setText(tr("Gate time:"));
    FLabelTaskTime->setText(tr("Stopped time:"));
  } else {
    FLabelNotBefore->setText(tr("No start before:"));
    FLabelTaskTime->setText(tr("Task time:"));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{FLabelSS, FLabelES, FComboSS, FComboES}) w->setVisible(isShort);
  for (int c = 0; c < 6; ++c) {
    FRteGrid->Columns().Items(c).Title().SetCaption(titles[c]);
    FRteGrid->SetCells(c, 0, titles[c]);
  }
  const QString latMask = ToDisplayNumber(GetLatEditMask()), lonMask = ToDisplayNumber(GetLonEditMask());
  FRteGrid->Columns().Items(FCol[lcLat]).EditMask = latMask;
  FRteGrid->Columns().Items(FCol[lcLon]).EditMask = lonMask;
  // All computed columns lose their masks and become read-only first. The coordinate masks are
  // then restored, and the coordinates stay writable only in free entry.
  for (int c : {FCol[lcDistance], FCol[lcCourse], FCol[lcLat], FCol[lcLon]}) {
    FRteGrid->Columns().Items(c).EditMask.clear();
    FRteGrid->Columns().Items(c).SetReadOnly(true);
  }
  FRteGrid->Columns().Items(FCol[lcLat]).EditMask = latMask;
  FRteGrid->Columns().Items(FCol[lcLon]).EditMask = lonMask;
  FRteGrid->Columns().Items(FCol[lcLat]).SetReadOnly(!FFreeEntry);
  FRteGrid->Columns().Items(FCol[lcLon]).SetReadOnly(!FFreeEntry);
  // The course slot is writable only for Short tasks, where it holds the radius.
  FRteGrid->Columns().Items(FCol[lcCourse]).SetReadOnly(!isShort);
  FRteGrid->Columns().Items(FCol[lcName]).SetReadOnly(false);

  // Rows: one per point and the title, at least three; an empty task fills the grid.
  const int n = task->Count();
  // Row height is the font height plus 7 pixels.
  const int rowHeight = std::abs(QFontMetrics(FRteGrid->font()).height()) + 7;
  FRteGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
  // With points there is one row per point plus the title, at least 3. Without points, the grid
  // gets as many rows as fit in the viewport, minus the title. Either way there are at least
  // kMinRows: 2 points give max(3,3)=3, raised to 5.
  const int rows = n >= 1 ? std::max(n + 1, 3) : std::max(FRteGrid->viewport()->height() / rowHeight - 1, 0);
  FRteGrid->SetRowCount(std::max(rows, kMinRows));
  WriteRowLabels();
  for (int r = 1; r < FRteGrid->RowCount(); ++r) ClearRow(r);
  // All points but the last go from row 1 downward, and the last point always sits on the last
  // row. With 2 points in 5 rows, the points take rows 1 and 4 and rows 2 and 3 stay blank.
  for (int i = 0; i + 1 < n; ++i) WritePointRow(i + 1, i);
  if (n > 0) WritePointRow(FRteGrid->RowCount() - 1, n - 1);

  FRteGrid->Columns().Items(FCol[lcName]).LimitToList = !FFreeEntry;
  ApplyColumnWidths();
  // The pick list is refilled only when its length differs from the waypoint count.
  if (TWpContainer* wps = Wps(); wps && FRteGrid->Columns().Items(FCol[lcName]).PickList().size() != wps->Count())
    FillPickList();
  FRteGrid->SetCol(FCol[lcName]);
  UpdateTypeLabel();

  const TTaskSetting& s = task->Setting;
  FNotBeforeEdit->setText(TimeText(s.NoStart));
  if (isShort)
    FTaskTimeEdit->setText(s.TaskTime < 1 ? QString() : TimeText(s.NoStart + s.TaskTime));
  else
    FTaskTimeEdit->setText(TimeText(s.TaskTime));
  FEditGateInterval->setText(QString::number(s.GateInterval));
  FEditGateCount->setText(QString::number(s.GateCount));
  if (isShort) FillSpeedSectionCombos();
  {
    // The combo's signals are blocked while its index is set from the task's kind.
    const QSignalBlocker block(FTemplateCombo);
    FTemplateCombo->setCurrentIndex(s.GetTaskKind());
  }
}

void TRouteEditFrame::WriteRowLabels() {
  if (!FTask) return;
  const int rows = FRteGrid->RowCount(), n = FTask->Count();
  // Row 1 is the start (Starts with multiple starts), and the last row is Finish, or Goal for
  // Short tasks. Inner rows use i = r - 1 and are numbered from S.Start up to the finish index.
  // That index is ESIndex moved down by the rows - n - 1 blank rows that sit before the last
  // point.
  const int start = FTask->SSIndex;
  const int finish = FTask->ESIndex + (rows - n - 1);
  for (int r = 1; r < rows; ++r) {
    QString label;
    if (r == 1) {
      label = FTask->Setting.MultiStart ? tr("Starts") : tr("Start");
    } else if (r == rows - 1) {
      label = FTask->Setting.Short ? tr("Goal") : tr("Finish");
    } else {
      const int i = r - 1;
      if (i == start)
        label = tr("S.Start");
      else if (i == finish)
        label = tr("S.Finish");
      else if (i > start && i < finish)
        label = QString::number(i - start) + QLatin1Char('.') + tr("Point");
      else
        label = tr("Point");
    }
    FRteGrid->SetCells(0, r, label);
  }
}

// Clears text and stored values in columns 1 to 5; the label in column 0 is kept.
void TRouteEditFrame::ClearRow(int row) {
  for (int c = 1; c < 6; ++c) {
    FRteGrid->SetCells(c, row, QString());
    FRteGrid->SetObjects(c, row, QVariant());
  }
}

void TRouteEditFrame::WritePointRow(int row, int pointIndex) {
  const TTaskPoint* p = FTask->Point(pointIndex);
  if (!p) {
    ClearRow(row);
    return;
  }
  const TTaskSetting& s = FTask->Setting;
  FRteGrid->SetCells(FCol[lcName], row, p->Name);
  const float lat = static_cast<float>(p->Lat), lon = static_cast<float>(p->Lon);
  FRteGrid->SetCells(FCol[lcLat], row, ToDisplayNumber(LatToStr(lat)));
  // The exact float goes into the cell's object so RteGridUserChanged can reuse it while the text
  // is unchanged.
  FRteGrid->SetObjects(FCol[lcLat], row, lat);
  FRteGrid->SetCells(FCol[lcLon], row, ToDisplayNumber(LonToStr(lon)));
  FRteGrid->SetObjects(FCol[lcLon], row, lon);
  const int rows = FRteGrid->RowCount();
  // Distance and course are shown only for roles 1 and 2. In random-order tasks they also need the
  // row to be among the BeforePts rows after row 1 or the AfterPts rows before the last row.
  const bool legShown = (p->Role == 1 || p->Role == 2) &&
                        (!s.RandomOrder || row - 2 < s.BeforePts || row > rows - s.AfterPts - 1);
  const QString radius = ToDisplayNumber(FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(p->Zone.r1)));
  if (legShown) {
    FRteGrid->SetCells(FCol[lcDistance], row,
                      ToDisplayNumber(FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(p->LegDis))));
    FRteGrid->SetCells(FCol[lcCourse], row, s.Short ? radius : FormatCourse(p->CrsIn, false));
  } else {
    FRteGrid->SetCells(FCol[lcDistance], row, QString());
    // A Short task still shows the radius when the leg is hidden.
    FRteGrid->SetCells(FCol[lcCourse], row, s.Short ? radius : QString());
  }
}

// Points are written in task order onto the named rows. Named rows whose coordinates do not parse
// are skipped and left as typed. Rows beyond the task's point count and rows without a name are
// cleared.
void TRouteEditFrame::RefreshGrid() {
  if (!FTask) return;
  WriteRowLabels();
  int point = 0;
  for (int r = 1; r < FRteGrid->RowCount(); ++r) {
    if (FRteGrid->Cells(FCol[lcName], r).isEmpty()) {
      ClearRow(r);
      continue;
    }
    const double lat = StrToLatitudeDef(FromDisplayNumber(FRteGrid->Cells(FCol[lcLat], r)), NAN);
    const double lon = StrToLongitudeDef(FromDisplayNumber(FRteGrid->Cells(FCol[lcLon], r)), NAN);
    if (std::isnan(lat) || std::isnan(lon)) continue;
    if (point < FTask->Count())
      WritePointRow(r, point++);
    else
      ClearRow(r);
  }
  UpdateTypeLabel();
}

void TRouteEditFrame::UpdateTypeLabel() {
  if (!FTask || FTask->TypeText.isEmpty())
    FLabelType->setText(tr("No task selected"));
  else
    FLabelType->setText(FTask->GetDistanceText() + QStringLiteral(", ") + FTask->TypeText);
}

void TRouteEditFrame::SetUseCodes(bool useCodes) {
  if (useCodes == FUseCodes) return;
  FUseCodes = useCodes;
  FillPickList();
}

// The list holds codes or names according to FUseCodes, and it is empty when there is no waypoint
// source.
void TRouteEditFrame::FillPickList() {
  QStringList names;
  if (TWpContainer* wps = Wps())
    for (int i = 0; i < wps->Count(); ++i) names << (FUseCodes ? GetWpCode(*wps->GetWp(i)) : wps->GetWp(i)->Name);
  FRteGrid->Columns().Items(FCol[lcName]).SetPickList(&names);
}

void TRouteEditFrame::FillSpeedSectionCombos() {
  // Signals stay blocked while the combos are rebuilt from the task's points and set to SSIndex
  // and ESIndex.
  const QSignalBlocker a(FComboSS), b(FComboES);
  FComboSS->clear();
  FComboES->clear();
  if (!FTask) return;
  for (int i = 0; i < FTask->Count(); ++i) {
    FComboSS->addItem(FTask->Point(i)->Name);
    FComboES->addItem(FTask->Point(i)->Name);
  }
  FComboSS->setCurrentIndex(FTask->SSIndex);
  FComboES->setCurrentIndex(FTask->ESIndex);
}

void TRouteEditFrame::ToggleFreeEntry() {
  if (!FFreeEntryAllowed) return;
  FFreeEntry = !FFreeEntry;
  // Free entry lets names outside the pick list through and unlocks latitude and longitude. Both
  // viewports are repainted so the cells and the padlock show the new state.
  FRteGrid->Columns().Items(FCol[lcName]).LimitToList = !FFreeEntry;
  FRteGrid->Columns().Items(FCol[lcLat]).SetReadOnly(!FFreeEntry);
  FRteGrid->Columns().Items(FCol[lcLon]).SetReadOnly(!FFreeEntry);
  FRteGrid->viewport()->update();
  FRteGrid->horizontalHeader()->viewport()->update();
}

bool TRouteEditFrame::RowShaded(int row) const {
  if (!FTask || row < 1) return false;
  const TTaskSetting& s = FTask->Setting;
  const int rows = FRteGrid->RowCount();
  // With multiple starts row 2 is shaded. Random-order tasks also shade rows 2 to BeforePts+1 and
  // rows - AfterPts - 1 to rows - 2: 8 rows with 2 before and 1 after shade rows 2, 3 and 6.
  if (s.MultiStart && row == 2) return true;
  if (!s.RandomOrder) return false;
  return (row >= 2 && row <= s.BeforePts + 1) || (row >= rows - s.AfterPts - 1 && row <= rows - 2);
}

// --- Task-wide fields

void TRouteEditFrame::TemplateComboChange(int index) {
  // An index outside the template table changes nothing.
  if (!FTask || index < 0 || index >= static_cast<int>(std::size(kTemplates))) return;
  const TTaskTemplate& t = kTemplates[index];
  FTask->Setting.RandomOrder = t.RandomOrder;
  FTask->Setting.WpDis = t.WpDis;
  FTask->Setting.MinDis = t.MinDis;
  // The new options take effect through Recalc before the grid is rewritten and listeners are
  // told.
  FTask->Recalc(TTaskContext::Current());
  RefreshGrid();
  if (OnTemplateChanged) OnTemplateChanged(this);
  if (OnTaskChanged) OnTaskChanged(this);
}

void TRouteEditFrame::NotBeforeEditKeyUp() {
  if (!FTask) return;
  const int t = TimeFieldSeconds(FNotBeforeEdit->text());
  // Only a readable time is stored; -1 (no digits or unreadable text) keeps the old value.
  if (t >= 0) FTask->Setting.NoStart = t;
}

void TRouteEditFrame::TaskTimeEditKeyUp() {
  if (!FTask) return;
  const int t = TimeFieldSeconds(FTaskTimeEdit->text());
  if (!FTask->Setting.Short) {
    if (t >= 0) FTask->Setting.TaskTime = t;
    return;
  }
  // For Short tasks the field holds the stop time of day, stored as its distance from NoStart: a
  // gate at 12:00:00 and a stop at 13:30:00 give 5400 seconds.
  const QString text = FTaskTimeEdit->text();
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) {
    // An empty field clears the task time, which matches SetTask showing an empty field when
    // TaskTime is below 1.
    FTask->Setting.TaskTime = 0;
    return;
  }
  // A stop before the gate would be a negative task time: the old one stays.
  if (t >= 0 && t >= FTask->Setting.NoStart) FTask->Setting.TaskTime = t - FTask->Setting.NoStart;
}

void TRouteEditFrame::EditGateIntervalKeyUp() {
  // Only the leading digits count, so empty text gives 0.
  if (FTask) FTask->Setting.GateInterval = LeadingNumber(FEditGateInterval->text());
}

void TRouteEditFrame::EditGateCountKeyUp() {
  if (FTask) FTask->Setting.GateCount = LeadingNumber(FEditGateCount->text());
}

void TRouteEditFrame::ComboSSChange() {
  if (!FTask) return;
  const int ss = FComboSS->currentIndex(), es = FComboES->currentIndex();
  for (int i = 0; i < FTask->Count(); ++i)
    FTask->Point(i)->Zone.SpeedStyle = i == ss ? ssStart : i == es ? ssFinish : ssPoint;
  FTask->Recalc(TTaskContext::Current());
  // The combos are rebuilt from the task after Recalc, so they show the task's SSIndex and
  // ESIndex.
  FillSpeedSectionCombos();
  RefreshGrid();
  if (OnTaskChanged) OnTaskChanged(this);
}

// --- Grid

bool TRouteEditFrame::CompleteRow(int row) {
  TWpContainer* wps = Wps();
  const QString name = FRteGrid->Cells(FCol[lcName], row);
  // The first waypoint whose code or name matches case-insensitively fills the row's coordinates
  // and stored values. Without a source, a name or a match, it returns false and leaves the row
  // alone.
  if (!wps || name.isEmpty()) return false;
  for (int i = 0; i < wps->Count(); ++i) {
    const TWp* wp = wps->GetWp(i);
    const QString key = FUseCodes ? GetWpCode(*wp) : wp->Name;
    if (key.compare(name, Qt::CaseInsensitive) != 0) continue;
    const float lat = static_cast<float>(wp->Lat), lon = static_cast<float>(wp->Lon);
    FRteGrid->SetCells(FCol[lcLat], row, ToDisplayNumber(LatToStr(lat)));
    FRteGrid->SetObjects(FCol[lcLat], row, lat);
    FRteGrid->SetCells(FCol[lcLon], row, ToDisplayNumber(LonToStr(lon)));
    FRteGrid->SetObjects(FCol[lcLon], row, lon);
    return true;
  }
  return false;
}

void TRouteEditFrame::RteGridListSelect() { CompleteRow(FRteGrid->Row()); }

void TRouteEditFrame::RteGridUserChanged() {
  if (!FTask) return;
  TTask& task = *FTask;
  const int row = FRteGrid->Row();
  // The current row is completed first so a name just picked from the list has coordinates before
  // rows are counted.
  if (row >= 1) CompleteRow(row);
  const int rows = FRteGrid->RowCount();
  std::vector<int> filled, named;
  for (int r = 1; r < rows; ++r) {
    // Rows with latitude text count as points, and named rows are used to find where an insert
    // goes.
    if (!FRteGrid->Cells(FCol[lcLat], r).isEmpty()) filled.push_back(r);
    if (!FRteGrid->Cells(FCol[lcName], r).isEmpty()) named.push_back(r);
  }
  const int k = static_cast<int>(filled.size()), n = task.Count();
  TWpContainer* wps = Wps();
  // A coordinate: the kept value while its text is unchanged, else the text read.
  const auto coordinate = [this](int col, int r, bool lat) {
    const QString text = FRteGrid->Cells(col, r);
    const QVariant kept = FRteGrid->Objects(col, r);
    // Reusing the stored float keeps an untouched coordinate at its full value instead of one
    // parsed back from its display text.
    if (kept.isValid()) {
      const float v = kept.toFloat();
      if (text == ToDisplayNumber(lat ? LatToStr(v) : LonToStr(v))) return static_cast<double>(v);
    }
    return lat ? StrToLatitude(FromDisplayNumber(text)) : StrToLongitude(FromDisplayNumber(text));
  };
  const auto makePoint = [&](int r) {
    auto p = std::make_unique<TTaskPoint>();
    p->Name = FRteGrid->Cells(FCol[lcName], r);
    p->Lat = coordinate(FCol[lcLat], r, true);
    p->Lon = coordinate(FCol[lcLon], r, false);
    if (wps)
      if (const TWp* wp = wps->FindByName(p->Name)) p->Elev = wp->Elev;
    return p;
  };
  try {
    // Same count means a plain edit: each point is rewritten from its filled row, in order.
    if (k == n) {
      for (int i = 0; i < n; ++i) {
        const int r = filled[static_cast<size_t>(i)];
        TTaskPoint* p = task.Point(i);
        p->Name = FRteGrid->Cells(FCol[lcName], r);
        p->Lat = coordinate(FCol[lcLat], r, true);
        p->Lon = coordinate(FCol[lcLon], r, false);
        if (wps)
          if (const TWp* wp = wps->FindByName(p->Name)) p->Elev = wp->Elev;
        if (task.Setting.Short) {
          // A bare number is metres, whatever the distance unit.
          const double r1 = StrToDistanceDef(FromDisplayNumber(FRteGrid->Cells(FCol[lcCourse], r)), 1, p->Zone.r1);
          // The radius is rounded to a whole number for the integer zone field.
          p->Zone.r1 = static_cast<int32_t>(std::lround(r1));
        }
      }
    } else if (k < n) {
      // The deleted row: the first point from the end whose name differs from its row.
      int deleted = 0;
      // Points and filled rows are compared from the end. For points A,B,C and rows A,C, the first
      // mismatch is B (index 1). For rows B,C nothing differs, so index 0 (A) is deleted.
      for (int i = n - 1, j = k - 1; i >= 0 && j >= 0; --i, --j)
        if (task.Point(i)->Name != FRteGrid->Cells(FCol[lcName], filled[static_cast<size_t>(j)])) {
          deleted = i;
          break;
        }
      task.DeletePoint(deleted);
    } else if (n == 0) {
      // An empty task can only start from row 1.
      if (!FRteGrid->Cells(FCol[lcLat], 1).isEmpty()) task.Add(makePoint(1));
    } else {
      // The first named row whose name differs from the point at the same position, or the first
      // named row past the last point, is inserted there if it has a latitude. For points A,C and
      // named rows A,B,C, B goes in at 1.
      int at = -1, fromRow = -1;
      for (size_t j = 0; j < named.size(); ++j) {
        const int i = static_cast<int>(j);
        if (i >= n || task.Point(i)->Name != FRteGrid->Cells(FCol[lcName], named[j])) {
          at = i;
          fromRow = named[j];
          break;
        }
      }
      if (fromRow >= 0 && !FRteGrid->Cells(FCol[lcLat], fromRow).isEmpty()) task.InsertPoint(at, makePoint(fromRow));
    }
  } catch (const EAppError&) {
    // An unreadable coordinate stops the synchronisation; the rest still runs.
  }
  // After any grid change a Short task's speed styles all go back to plain points, and the combos
  // are rebuilt below.
  if (task.Setting.Short)
    for (int i = 0; i < task.Count(); ++i) task.Point(i)->Zone.SpeedStyle = ssPoint;
  task.Recalc(TTaskContext::Current());
  RefreshGrid();
  if (task.Setting.Short) FillSpeedSectionCombos();
  UpdateTypeLabel();
  if (OnTaskChanged) OnTaskChanged(this);
}

void TRouteEditFrame::BtnInsClick() {
  const int row = FRteGrid->Row();
  // Same range as BeforeInsert: nothing goes above the start row.
  if (row < 2 || row > FRteGrid->RowCount() - 1) return;
  FRteGrid->InsertRow(row);
}

void TRouteEditFrame::BtnDelClick() {
  const int row = FRteGrid->Row();
  if (row < 1 || row > FRteGrid->RowCount() - 1) return;
  FRteGrid->DeleteRow(row);
}

// --- Layout and drawing

void TRouteEditFrame::ApplyColumnWidths() {
  const int width = FRteGrid->viewport()->width();
  // The width at the first visible call is kept as the base for later layouts.
  if (FInitWidth < 0 && isVisible()) FInitWidth = width;
  const int base = FInitWidth < 0 ? width : FInitWidth;
  // Wide grids get six equal columns.
  if (base >= 500) {
    for (int c = 0; c < 6; ++c) FRteGrid->SetColWidth(c, base / 6);
    return;
  }
  const QFontMetrics m(FRteGrid->font());
  FRteGrid->SetColWidth(FCol[lcLabel], m.horizontalAdvance(QStringLiteral("XXXXXXXX")));
  const int coordinate = m.horizontalAdvance(QStringLiteral("WXXX\u00b0XX'XX''"));
  FRteGrid->SetColWidth(FCol[lcLat], coordinate);
  FRteGrid->SetColWidth(FCol[lcLon], coordinate);
  FRteGrid->SetColWidth(FCol[lcDistance], m.horizontalAdvance(QStringLiteral("XXX.Xxx ")));
  FRteGrid->SetColWidth(FCol[lcCourse], m.horizontalAdvance(FTask && FTask->Setting.Short ? QStringLiteral("XXX.Xkm")
                                                                                          : QStringLiteral("XXX\u00b0 ")));
  // The last grid column takes all growth beyond the base width: a base of 400 and a width of 460
  // add 60 pixels.
  FRteGrid->SetColWidth(5, FRteGrid->ColWidth(5) + std::max(0, width - base));
  int rest = width;
  for (int c = 0; c < 6; ++c)
    if (c != FCol[lcName]) rest -= FRteGrid->ColWidth(c);
  // The name column takes what is left, at least 50 pixels.
  FRteGrid->SetColWidth(FCol[lcName], std::max(rest, 50));
}

void TRouteEditFrame::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ApplyColumnWidths();
}

bool TRouteEditFrame::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FRteGrid && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Only Ctrl+F9 with no other modifier toggles free entry, and the key is consumed.
    if (k->key() == Qt::Key_F9 && k->modifiers() == Qt::ControlModifier) {
      ToggleFreeEntry();
      return true;
    }
  }
  auto* header = FRteGrid->horizontalHeader()->viewport();
  // Sending the paint event back to the header passes through this filter again. FPainting lets
  // that pass reach normal painting instead of recursing.
  if (watched == header && e->type() == QEvent::Paint && FFreeEntryAllowed && !FPainting) {
    // The header paints itself first; the padlock goes over it.
    FPainting = true;
    QCoreApplication::sendEvent(header, e);
    FPainting = false;
    PaintPadlock(header);
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void TRouteEditFrame::PaintPadlock(QWidget* header) {
  // Header sections leave out the fixed columns, so the name column's section is its grid index
  // minus FixedCols.
  const int section = FCol[lcName] - FRteGrid->FixedCols();
  QHeaderView* h = FRteGrid->horizontalHeader();
  if (section < 0 || section >= h->count()) return;
  const QRect cell(h->sectionViewportPosition(section), 0, h->sectionSize(section), header->height());
  QPainter p(header);
  p.setPen(Qt::black);
  p.setBrush(Qt::black);
  const QPoint corner = cell.bottomRight() + QPoint(1, 1);
  // A 7-pixel square sits 3 pixels in from the bottom-right corner of the name header cell.
  const QRect square(corner.x() - 10, corner.y() - 10, 7, 7);
  p.drawRect(square.adjusted(0, 0, -1, -1));
  p.setBrush(Qt::NoBrush);
  // The shackle: closed over the square, open 6 pixels to the left.
  const int left = square.left() - (FFreeEntry ? 6 : 0);
  // Arc angles are in sixteenths of a degree, so 180*16 draws the upper half of a 7x8 ellipse
  // starting 4 pixels above the square.
  p.drawArc(QRect(left, square.top() - 4, 7, 8), 0, 180 * 16);
}
