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

constexpr int kMinRows = 5;
const char* const kTimeMask = "99:99:99";

// The four kinds of the type list and the option flags they stand for.
struct TTaskTemplate {
  const char* Text;
  bool RandomOrder, WpDis, MinDis;
};
constexpr TTaskTemplate kTemplates[] = {
    {QT_TRANSLATE_NOOP("TRouteEditFrame", "Racing task"), false, true, true},
    {QT_TRANSLATE_NOOP("TRouteEditFrame", "Assigned Areas task"), false, false, true},
    {QT_TRANSLATE_NOOP("TRouteEditFrame", "Pilot selected task"), true, true, false},
    {QT_TRANSLATE_NOOP("TRouteEditFrame", "Distance task"), false, true, false},
};

QString TimeText(int seconds) { return SecToTimeStr(seconds, QStringLiteral("hh:nn:ss")); }

}  // namespace

int TimeFieldSeconds(const QString& text) {
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) return -1;
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() != 3) return StrToTimeSecDef(text, -1);
  // The mask's fields: blanks left in a field count as nothing typed there.
  int seconds = 0;
  for (const QString& part : parts) {
    const QString digits = QString(part).remove(QLatin1Char(' '));
    int64_t v = 0;
    if (!digits.isEmpty() && (!TryTextToInt(digits, v) || v < 0 || digits.startsWith(QLatin1Char('+')))) return -1;
    seconds = seconds * 60 + static_cast<int>(std::min<int64_t>(v, 99));
  }
  return seconds;
}

int LeadingNumber(const QString& text) {
  const QString t = text.trimmed();
  int64_t value = 0;
  for (QChar c : t) {
    if (!c.isDigit()) break;
    value = std::min<int64_t>(value * 10 + c.digitValue(), 999999999);
  }
  return static_cast<int>(value);
}

TRouteEditFrame::TRouteEditFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RouteEdit"));
  RteGrid = new TEnhStringGrid(this);
  RteGrid->setObjectName(QStringLiteral("RteGrid"));
  RteGrid->SetColCount(6);
  RteGrid->SetFixedCols(1);
  RteGrid->SetFixedRows(1);
  RteGrid->SetRowCountMin(kMinRows);
  RteGrid->SetOptions(goEditing);
  RteGrid->DataGridOptions = dgoInsertRow | dgoDeleteRow;
  RteGrid->Columns().Items(0).SetAlignment(TAlignment::taRightJustify);
  RteGrid->Columns().Items(0).SetReadOnly(true);
  RteGrid->OnUserChanged = [this](QObject*) { RteGridUserChanged(); };
  RteGrid->OnListSelect = [this](TEnhStringGrid*) { RteGridListSelect(); };
  RteGrid->BeforeInsert = [](TEnhStringGrid* g, bool& can) { can = g->Row() >= 2 && g->Row() <= g->RowCount() - 1; };
  RteGrid->BeforeDelete = [](TEnhStringGrid* g, bool& can) { can = g->Row() >= 1 && g->Row() <= g->RowCount() - 1; };
  // With multiple starts row 2 belongs to the start list: the cursor steps over it.
  connect(RteGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now, const QModelIndex& before) {
            if (!FTask || !FTask->Setting.MultiStart || !now.isValid()) return;
            const int fixed = RteGrid->FixedRows();
            if (now.row() + fixed != 2) return;
            const int from = before.isValid() ? before.row() + fixed : 1;
            const int target = from > 2 || RteGrid->RowCount() <= 3 ? 1 : 3;
            RteGrid->setCurrentIndex(RteGrid->model()->index(target - fixed, now.column()));
          });
  RteGrid->OnCellColor = [this](TEnhStringGrid*, int, int row, TGridDrawState state, QColor& fill) {
    if (state & gdFocused) return;
    if (!RowShaded(row)) return;
    const QColor face = palette().color(QPalette::Button);
    fill = QColor((fill.red() * 7 + face.red() * 3) / 10, (fill.green() * 7 + face.green() * 3) / 10,
                  (fill.blue() * 7 + face.blue() * 3) / 10);
  };
  RteGrid->installEventFilter(this);
  RteGrid->horizontalHeader()->viewport()->installEventFilter(this);
  connect(RteGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section + RteGrid->FixedCols() == FCol[lcName]) ToggleFreeEntry();
  });

  TemplateCombo = new QComboBox(this);
  TemplateCombo->setObjectName(QStringLiteral("TemplateCombo"));
  connect(TemplateCombo, &QComboBox::activated, this, &TRouteEditFrame::TemplateComboChange);
  LabelSS = new QLabel(tr("SS:"), this);
  LabelES = new QLabel(tr("ES:"), this);
  ComboSS = new QComboBox(this);
  ComboSS->setObjectName(QStringLiteral("ComboSS"));
  ComboES = new QComboBox(this);
  ComboES->setObjectName(QStringLiteral("ComboES"));
  connect(ComboSS, &QComboBox::activated, this, [this] { ComboSSChange(); });
  connect(ComboES, &QComboBox::activated, this, [this] { ComboSSChange(); });
  const auto timeEdit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setInputMask(QLatin1String(kTimeMask));
    return e;
  };
  NotBeforeEdit = timeEdit("NotBeforeEdit");
  TaskTimeEdit = timeEdit("TaskTimeEdit");
  EditGateInterval = new QLineEdit(this);
  EditGateInterval->setObjectName(QStringLiteral("EditGateInterval"));
  EditGateCount = new QLineEdit(this);
  EditGateCount->setObjectName(QStringLiteral("EditGateCount"));
  connect(NotBeforeEdit, &QLineEdit::textEdited, this, [this] { NotBeforeEditKeyUp(); });
  connect(TaskTimeEdit, &QLineEdit::textEdited, this, [this] { TaskTimeEditKeyUp(); });
  connect(EditGateInterval, &QLineEdit::textEdited, this, [this] { EditGateIntervalKeyUp(); });
  connect(EditGateCount, &QLineEdit::textEdited, this, [this] { EditGateCountKeyUp(); });
  LabelNotBefore = new QLabel(tr("No start before:"), this);
  LabelTaskTime = new QLabel(tr("Task time:"), this);
  LabelType = new QLabel(this);
  LabelType->setObjectName(QStringLiteral("LabelType"));
  LabelType->hide();
  BtnIns = new QPushButton(tr("Insert Waypoint"), this);
  BtnIns->setObjectName(QStringLiteral("BtnIns"));
  BtnDel = new QPushButton(tr("Delete Waypoint"), this);
  BtnDel->setObjectName(QStringLiteral("BtnDel"));
  connect(BtnIns, &QPushButton::clicked, this, &TRouteEditFrame::BtnInsClick);
  connect(BtnDel, &QPushButton::clicked, this, &TRouteEditFrame::BtnDelClick);

  auto* top = new QGridLayout;
  top->addWidget(new QLabel(tr("Type:"), this), 0, 0);
  top->addWidget(TemplateCombo, 0, 1);
  top->addWidget(LabelSS, 0, 2);
  top->addWidget(ComboSS, 0, 3);
  top->addWidget(LabelES, 0, 4);
  top->addWidget(ComboES, 0, 5);
  top->addWidget(LabelNotBefore, 1, 0);
  top->addWidget(NotBeforeEdit, 1, 1);
  top->addWidget(LabelTaskTime, 1, 2);
  top->addWidget(TaskTimeEdit, 1, 3);
  top->addWidget(new QLabel(tr("Gate interval:"), this), 2, 0);
  top->addWidget(EditGateInterval, 2, 1);
  top->addWidget(new QLabel(tr("Gate count:"), this), 2, 2);
  top->addWidget(EditGateCount, 2, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(LabelType, 1);
  buttons->addWidget(BtnIns);
  buttons->addWidget(BtnDel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(top);
  layout->addWidget(RteGrid, 1);
  layout->addLayout(buttons);
  for (const TTaskTemplate& t : kTemplates) TemplateCombo->addItem(tr(t.Text));
}

TWpContainer* TRouteEditFrame::Wps() const { return ActiveWps ? ActiveWps() : nullptr; }

// --- Binding

void TRouteEditFrame::SetTask(TTask* task, bool freeEntryAllowed) {
  FTask = task;
  FFreeEntryAllowed = freeEntryAllowed;
  if (!freeEntryAllowed) FFreeEntry = false;
  if (!task) return;
  const bool isShort = task->Setting.Short;
  FCol = {0, 1, 2, 3, 4, 5};
  QStringList titles = {QString(), tr("Name"), tr("Latitude"), tr("Longitude"), tr("Distance"), tr("Course")};
  if (isShort) {
    FCol = {0, 1, 3, 4, 5, 2};
    titles = {QString(), tr("Name"), tr("Radius"), tr("Latitude"), tr("Longitude"), tr("Distance")};
    LabelNotBefore->setText(tr("Gate time:"));
    LabelTaskTime->setText(tr("Stopped time:"));
  } else {
    LabelNotBefore->setText(tr("No start before:"));
    LabelTaskTime->setText(tr("Task time:"));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{LabelSS, LabelES, ComboSS, ComboES}) w->setVisible(isShort);
  for (int c = 0; c < 6; ++c) {
    RteGrid->Columns().Items(c).Title().SetCaption(titles[c]);
    RteGrid->SetCells(c, 0, titles[c]);
  }
  const QString latMask = ToDisplayNumber(GetLatEditMask()), lonMask = ToDisplayNumber(GetLonEditMask());
  RteGrid->Columns().Items(FCol[lcLat]).EditMask = latMask;
  RteGrid->Columns().Items(FCol[lcLon]).EditMask = lonMask;
  for (int c : {FCol[lcDistance], FCol[lcCourse], FCol[lcLat], FCol[lcLon]}) {
    RteGrid->Columns().Items(c).EditMask.clear();
    RteGrid->Columns().Items(c).SetReadOnly(true);
  }
  RteGrid->Columns().Items(FCol[lcLat]).EditMask = latMask;
  RteGrid->Columns().Items(FCol[lcLon]).EditMask = lonMask;
  RteGrid->Columns().Items(FCol[lcLat]).SetReadOnly(!FFreeEntry);
  RteGrid->Columns().Items(FCol[lcLon]).SetReadOnly(!FFreeEntry);
  RteGrid->Columns().Items(FCol[lcCourse]).SetReadOnly(!isShort);
  RteGrid->Columns().Items(FCol[lcName]).SetReadOnly(false);

  // Rows: one per point and the title, at least three; an empty task fills the grid.
  const int n = task->Count();
  const int rowHeight = std::abs(QFontMetrics(RteGrid->font()).height()) + 7;
  RteGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
  const int rows = n >= 1 ? std::max(n + 1, 3) : std::max(RteGrid->viewport()->height() / rowHeight - 1, 0);
  RteGrid->SetRowCount(std::max(rows, kMinRows));
  WriteRowLabels();
  for (int r = 1; r < RteGrid->RowCount(); ++r) ClearRow(r);
  for (int i = 0; i + 1 < n; ++i) WritePointRow(i + 1, i);
  if (n > 0) WritePointRow(RteGrid->RowCount() - 1, n - 1);

  RteGrid->Columns().Items(FCol[lcName]).LimitToList = !FFreeEntry;
  ApplyColumnWidths();
  if (TWpContainer* wps = Wps(); wps && RteGrid->Columns().Items(FCol[lcName]).PickList().size() != wps->Count())
    FillPickList();
  RteGrid->SetCol(FCol[lcName]);
  UpdateTypeLabel();

  const TTaskSetting& s = task->Setting;
  NotBeforeEdit->setText(TimeText(s.NoStart));
  if (isShort)
    TaskTimeEdit->setText(s.TaskTime < 1 ? QString() : TimeText(s.NoStart + s.TaskTime));
  else
    TaskTimeEdit->setText(TimeText(s.TaskTime));
  EditGateInterval->setText(QString::number(s.GateInterval));
  EditGateCount->setText(QString::number(s.GateCount));
  if (isShort) FillSpeedSectionCombos();
  {
    const QSignalBlocker block(TemplateCombo);
    TemplateCombo->setCurrentIndex(s.GetTaskKind());
  }
}

void TRouteEditFrame::WriteRowLabels() {
  if (!FTask) return;
  const int rows = RteGrid->RowCount(), n = FTask->Count();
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
    RteGrid->SetCells(0, r, label);
  }
}

void TRouteEditFrame::ClearRow(int row) {
  for (int c = 1; c < 6; ++c) {
    RteGrid->SetCells(c, row, QString());
    RteGrid->SetObjects(c, row, QVariant());
  }
}

void TRouteEditFrame::WritePointRow(int row, int pointIndex) {
  const TTaskPoint* p = FTask->Point(pointIndex);
  if (!p) {
    ClearRow(row);
    return;
  }
  const TTaskSetting& s = FTask->Setting;
  RteGrid->SetCells(FCol[lcName], row, p->Name);
  const float lat = static_cast<float>(p->Lat), lon = static_cast<float>(p->Lon);
  RteGrid->SetCells(FCol[lcLat], row, ToDisplayNumber(LatToStr(lat)));
  RteGrid->SetObjects(FCol[lcLat], row, lat);
  RteGrid->SetCells(FCol[lcLon], row, ToDisplayNumber(LonToStr(lon)));
  RteGrid->SetObjects(FCol[lcLon], row, lon);
  const int rows = RteGrid->RowCount();
  const bool legShown = (p->Role == 1 || p->Role == 2) &&
                        (!s.RandomOrder || row - 2 < s.BeforePts || row > rows - s.AfterPts - 1);
  const QString radius = ToDisplayNumber(FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(p->Zone.r1)));
  if (legShown) {
    RteGrid->SetCells(FCol[lcDistance], row,
                      ToDisplayNumber(FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(p->LegDis))));
    RteGrid->SetCells(FCol[lcCourse], row, s.Short ? radius : FormatCourse(p->CrsIn, false));
  } else {
    RteGrid->SetCells(FCol[lcDistance], row, QString());
    RteGrid->SetCells(FCol[lcCourse], row, s.Short ? radius : QString());
  }
}

void TRouteEditFrame::RefreshGrid() {
  if (!FTask) return;
  WriteRowLabels();
  int point = 0;
  for (int r = 1; r < RteGrid->RowCount(); ++r) {
    if (RteGrid->Cells(FCol[lcName], r).isEmpty()) {
      ClearRow(r);
      continue;
    }
    const double lat = StrToLatitudeDef(FromDisplayNumber(RteGrid->Cells(FCol[lcLat], r)), NAN);
    const double lon = StrToLongitudeDef(FromDisplayNumber(RteGrid->Cells(FCol[lcLon], r)), NAN);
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
    LabelType->setText(tr("No task selected"));
  else
    LabelType->setText(FTask->GetDistanceText() + QStringLiteral(", ") + FTask->TypeText);
}

void TRouteEditFrame::SetUseCodes(bool useCodes) {
  if (useCodes == FUseCodes) return;
  FUseCodes = useCodes;
  FillPickList();
}

void TRouteEditFrame::FillPickList() {
  QStringList names;
  if (TWpContainer* wps = Wps())
    for (int i = 0; i < wps->Count(); ++i) names << (FUseCodes ? GetWpCode(*wps->GetWp(i)) : wps->GetWp(i)->Name);
  RteGrid->Columns().Items(FCol[lcName]).SetPickList(&names);
}

void TRouteEditFrame::FillSpeedSectionCombos() {
  const QSignalBlocker a(ComboSS), b(ComboES);
  ComboSS->clear();
  ComboES->clear();
  if (!FTask) return;
  for (int i = 0; i < FTask->Count(); ++i) {
    ComboSS->addItem(FTask->Point(i)->Name);
    ComboES->addItem(FTask->Point(i)->Name);
  }
  ComboSS->setCurrentIndex(FTask->SSIndex);
  ComboES->setCurrentIndex(FTask->ESIndex);
}

void TRouteEditFrame::ToggleFreeEntry() {
  if (!FFreeEntryAllowed) return;
  FFreeEntry = !FFreeEntry;
  RteGrid->Columns().Items(FCol[lcName]).LimitToList = !FFreeEntry;
  RteGrid->Columns().Items(FCol[lcLat]).SetReadOnly(!FFreeEntry);
  RteGrid->Columns().Items(FCol[lcLon]).SetReadOnly(!FFreeEntry);
  RteGrid->viewport()->update();
  RteGrid->horizontalHeader()->viewport()->update();
}

bool TRouteEditFrame::RowShaded(int row) const {
  if (!FTask || row < 1) return false;
  const TTaskSetting& s = FTask->Setting;
  const int rows = RteGrid->RowCount();
  if (s.MultiStart && row == 2) return true;
  if (!s.RandomOrder) return false;
  return (row >= 2 && row <= s.BeforePts + 1) || (row >= rows - s.AfterPts - 1 && row <= rows - 2);
}

// --- Task-wide fields

void TRouteEditFrame::TemplateComboChange(int index) {
  if (!FTask || index < 0 || index >= static_cast<int>(std::size(kTemplates))) return;
  const TTaskTemplate& t = kTemplates[index];
  FTask->Setting.RandomOrder = t.RandomOrder;
  FTask->Setting.WpDis = t.WpDis;
  FTask->Setting.MinDis = t.MinDis;
  FTask->Recalc(TTaskContext::Current());
  RefreshGrid();
  if (OnTemplateChanged) OnTemplateChanged(this);
  if (OnTaskChanged) OnTaskChanged(this);
}

void TRouteEditFrame::NotBeforeEditKeyUp() {
  if (!FTask) return;
  const int t = TimeFieldSeconds(NotBeforeEdit->text());
  if (t >= 0) FTask->Setting.NoStart = t;
}

void TRouteEditFrame::TaskTimeEditKeyUp() {
  if (!FTask) return;
  const int t = TimeFieldSeconds(TaskTimeEdit->text());
  if (!FTask->Setting.Short) {
    if (t >= 0) FTask->Setting.TaskTime = t;
    return;
  }
  const QString text = TaskTimeEdit->text();
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) {
    FTask->Setting.TaskTime = 0;
    return;
  }
  // A stop before the gate would be a negative task time: the old one stays.
  if (t >= 0 && t >= FTask->Setting.NoStart) FTask->Setting.TaskTime = t - FTask->Setting.NoStart;
}

void TRouteEditFrame::EditGateIntervalKeyUp() {
  if (FTask) FTask->Setting.GateInterval = LeadingNumber(EditGateInterval->text());
}

void TRouteEditFrame::EditGateCountKeyUp() {
  if (FTask) FTask->Setting.GateCount = LeadingNumber(EditGateCount->text());
}

void TRouteEditFrame::ComboSSChange() {
  if (!FTask) return;
  const int ss = ComboSS->currentIndex(), es = ComboES->currentIndex();
  for (int i = 0; i < FTask->Count(); ++i)
    FTask->Point(i)->Zone.SpeedStyle = i == ss ? ssStart : i == es ? ssFinish : ssPoint;
  FTask->Recalc(TTaskContext::Current());
  FillSpeedSectionCombos();
  RefreshGrid();
  if (OnTaskChanged) OnTaskChanged(this);
}

// --- Grid

bool TRouteEditFrame::CompleteRow(int row) {
  TWpContainer* wps = Wps();
  const QString name = RteGrid->Cells(FCol[lcName], row);
  if (!wps || name.isEmpty()) return false;
  for (int i = 0; i < wps->Count(); ++i) {
    const TWp* wp = wps->GetWp(i);
    const QString key = FUseCodes ? GetWpCode(*wp) : wp->Name;
    if (key.compare(name, Qt::CaseInsensitive) != 0) continue;
    const float lat = static_cast<float>(wp->Lat), lon = static_cast<float>(wp->Lon);
    RteGrid->SetCells(FCol[lcLat], row, ToDisplayNumber(LatToStr(lat)));
    RteGrid->SetObjects(FCol[lcLat], row, lat);
    RteGrid->SetCells(FCol[lcLon], row, ToDisplayNumber(LonToStr(lon)));
    RteGrid->SetObjects(FCol[lcLon], row, lon);
    return true;
  }
  return false;
}

void TRouteEditFrame::RteGridListSelect() { CompleteRow(RteGrid->Row()); }

void TRouteEditFrame::RteGridUserChanged() {
  if (!FTask) return;
  TTask& task = *FTask;
  const int row = RteGrid->Row();
  if (row >= 1) CompleteRow(row);
  const int rows = RteGrid->RowCount();
  std::vector<int> filled, named;
  for (int r = 1; r < rows; ++r) {
    if (!RteGrid->Cells(FCol[lcLat], r).isEmpty()) filled.push_back(r);
    if (!RteGrid->Cells(FCol[lcName], r).isEmpty()) named.push_back(r);
  }
  const int k = static_cast<int>(filled.size()), n = task.Count();
  TWpContainer* wps = Wps();
  // A coordinate: the kept value while its text is unchanged, else the text read.
  const auto coordinate = [this](int col, int r, bool lat) {
    const QString text = RteGrid->Cells(col, r);
    const QVariant kept = RteGrid->Objects(col, r);
    if (kept.isValid()) {
      const float v = kept.toFloat();
      if (text == ToDisplayNumber(lat ? LatToStr(v) : LonToStr(v))) return static_cast<double>(v);
    }
    return lat ? StrToLatitude(FromDisplayNumber(text)) : StrToLongitude(FromDisplayNumber(text));
  };
  const auto makePoint = [&](int r) {
    auto p = std::make_unique<TTaskPoint>();
    p->Name = RteGrid->Cells(FCol[lcName], r);
    p->Lat = coordinate(FCol[lcLat], r, true);
    p->Lon = coordinate(FCol[lcLon], r, false);
    if (wps)
      if (const TWp* wp = wps->FindByName(p->Name)) p->Elev = wp->Elev;
    return p;
  };
  try {
    if (k == n) {
      for (int i = 0; i < n; ++i) {
        const int r = filled[static_cast<size_t>(i)];
        TTaskPoint* p = task.Point(i);
        p->Name = RteGrid->Cells(FCol[lcName], r);
        p->Lat = coordinate(FCol[lcLat], r, true);
        p->Lon = coordinate(FCol[lcLon], r, false);
        if (wps)
          if (const TWp* wp = wps->FindByName(p->Name)) p->Elev = wp->Elev;
        if (task.Setting.Short) {
          // A bare number is metres, whatever the distance unit.
          const double r1 = StrToDistanceDef(FromDisplayNumber(RteGrid->Cells(FCol[lcCourse], r)), 1, p->Zone.r1);
          p->Zone.r1 = static_cast<int32_t>(std::lround(r1));
        }
      }
    } else if (k < n) {
      // The deleted row: the first point from the end whose name differs from its row.
      int deleted = 0;
      for (int i = n - 1, j = k - 1; i >= 0 && j >= 0; --i, --j)
        if (task.Point(i)->Name != RteGrid->Cells(FCol[lcName], filled[static_cast<size_t>(j)])) {
          deleted = i;
          break;
        }
      task.DeletePoint(deleted);
    } else if (n == 0) {
      if (!RteGrid->Cells(FCol[lcLat], 1).isEmpty()) task.Add(makePoint(1));
    } else {
      int at = -1, fromRow = -1;
      for (size_t j = 0; j < named.size(); ++j) {
        const int i = static_cast<int>(j);
        if (i >= n || task.Point(i)->Name != RteGrid->Cells(FCol[lcName], named[j])) {
          at = i;
          fromRow = named[j];
          break;
        }
      }
      if (fromRow >= 0 && !RteGrid->Cells(FCol[lcLat], fromRow).isEmpty()) task.InsertPoint(at, makePoint(fromRow));
    }
  } catch (const EAppError&) {
    // An unreadable coordinate stops the synchronisation; the rest still runs.
  }
  if (task.Setting.Short)
    for (int i = 0; i < task.Count(); ++i) task.Point(i)->Zone.SpeedStyle = ssPoint;
  task.Recalc(TTaskContext::Current());
  RefreshGrid();
  if (task.Setting.Short) FillSpeedSectionCombos();
  UpdateTypeLabel();
  if (OnTaskChanged) OnTaskChanged(this);
}

void TRouteEditFrame::BtnInsClick() {
  const int row = RteGrid->Row();
  if (row < 2 || row > RteGrid->RowCount() - 1) return;
  RteGrid->InsertRow(row);
}

void TRouteEditFrame::BtnDelClick() {
  const int row = RteGrid->Row();
  if (row < 1 || row > RteGrid->RowCount() - 1) return;
  RteGrid->DeleteRow(row);
}

// --- Layout and drawing

void TRouteEditFrame::ApplyColumnWidths() {
  const int width = RteGrid->viewport()->width();
  if (FInitWidth < 0 && isVisible()) FInitWidth = width;
  const int base = FInitWidth < 0 ? width : FInitWidth;
  if (base >= 500) {
    for (int c = 0; c < 6; ++c) RteGrid->SetColWidth(c, base / 6);
    return;
  }
  const QFontMetrics m(RteGrid->font());
  RteGrid->SetColWidth(FCol[lcLabel], m.horizontalAdvance(QStringLiteral("XXXXXXXX")));
  const int coordinate = m.horizontalAdvance(QStringLiteral("WXXX\u00b0XX'XX''"));
  RteGrid->SetColWidth(FCol[lcLat], coordinate);
  RteGrid->SetColWidth(FCol[lcLon], coordinate);
  RteGrid->SetColWidth(FCol[lcDistance], m.horizontalAdvance(QStringLiteral("XXX.Xxx ")));
  RteGrid->SetColWidth(FCol[lcCourse], m.horizontalAdvance(FTask && FTask->Setting.Short ? QStringLiteral("XXX.Xkm")
                                                                                          : QStringLiteral("XXX\u00b0 ")));
  RteGrid->SetColWidth(5, RteGrid->ColWidth(5) + std::max(0, width - base));
  int rest = width;
  for (int c = 0; c < 6; ++c)
    if (c != FCol[lcName]) rest -= RteGrid->ColWidth(c);
  RteGrid->SetColWidth(FCol[lcName], std::max(rest, 50));
}

void TRouteEditFrame::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ApplyColumnWidths();
}

bool TRouteEditFrame::eventFilter(QObject* watched, QEvent* e) {
  if (watched == RteGrid && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_F9 && k->modifiers() == Qt::ControlModifier) {
      ToggleFreeEntry();
      return true;
    }
  }
  auto* header = RteGrid->horizontalHeader()->viewport();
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
  const int section = FCol[lcName] - RteGrid->FixedCols();
  QHeaderView* h = RteGrid->horizontalHeader();
  if (section < 0 || section >= h->count()) return;
  const QRect cell(h->sectionViewportPosition(section), 0, h->sectionSize(section), header->height());
  QPainter p(header);
  p.setPen(Qt::black);
  p.setBrush(Qt::black);
  const QPoint corner = cell.bottomRight() + QPoint(1, 1);
  const QRect square(corner.x() - 10, corner.y() - 10, 7, 7);
  p.drawRect(square.adjusted(0, 0, -1, -1));
  p.setBrush(Qt::NoBrush);
  // The shackle: closed over the square, open 6 pixels to the left.
  const int left = square.left() - (FFreeEntry ? 6 : 0);
  p.drawArc(QRect(left, square.top() - 4, 7, 8), 0, 180 * 16);
}
