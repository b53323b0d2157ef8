#include "flightviews/phase_list.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "core/display_numbers.h"
#include "core/units.h"
#include "flights/flight.h"

namespace {

enum : int {
  pcPhase, pcBegin, pcEnd, pcDuration, pcStartAlt, pcEndAlt, pcDh, pcAVario, pcNetto, pcAGsp, pcAvgIas, pcDisDone,
  pcDh2 /* D/H */
};

// Puts the flight's cursor phase back however the scan ends: the record is
// made again at the fix it was made for (the same fixes give the same record).
class TPhaseGuard {
 public:
  explicit TPhaseGuard(TFlight& flight) : FFlight(flight), FSaved(flight.PhaseInfo()) {}
  ~TPhaseGuard() {
    const int fix = FSaved.time >= 0 ? FFlight.FindFixByTime(FSaved.time) : -1;
    if (fix >= 0)
      FFlight.UpdatePhaseAt(fix);
    else
      FFlight.ClearPhaseInfo();
  }
  TPhaseGuard(const TPhaseGuard&) = delete;
  TPhaseGuard& operator=(const TPhaseGuard&) = delete;

 private:
  TFlight& FFlight;
  TPhaseInfo FSaved;
};

bool IsLetter(QChar c) noexcept { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
int FirstLetter(const QString& s) {
  for (int i = 0; i < s.size(); ++i)
    if (IsLetter(s[i])) return i;
  return -1;
}

int RoundedDiff(double a, double b) {
  const double d = std::round(a - b);
  return d > 0 ? 1 : d < 0 ? -1 : 0;
}

int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

QString TurnText(const TFlight& f, int first, int last) {
  int left = 0, right = 0;
  for (int i = first; i <= last && i < f.Count(); ++i) {
    const TFixStatus s = f.Fix(i).status;
    if (s.Contains(fsLeft))
      ++left;
    else if (s.Contains(fsRight))
      ++right;
  }
  if (2 * right < left) return QObject::tr("Left");
  if (2 * left < right) return QObject::tr("Right");
  return QObject::tr("Mixed");
}

double GlideKey(const QString& text) {
  const double ratio = StrToFloatDefault(text.trimmed(), 0);
  return ratio == 0 ? 1000000.0 : 1000000.0 / ratio;
}

}  // namespace

QStringList PhaseCaptions() {
  return {QObject::tr("Phase"),    QObject::tr("Begin"),    QObject::tr("End"),  QObject::tr("Duration"),
          QObject::tr("Start Alt."), QObject::tr("End Alt."), QObject::tr("dH"),   QObject::tr("AVario"),
          QObject::tr("Netto"),    QObject::tr("AGsp"),     QObject::tr("Avg.IAS"), QObject::tr("DisDone"),
          QObject::tr("D/H")};
}

std::vector<int> PhaseDesignedWidths() { return {100, 61, 61, 61, 60, 60, 61, 61, 0, 61, 0, 61, 61}; }

std::vector<TPhaseRow> BuildPhaseRows(TFlight& flight) {
  std::vector<TPhaseRow> rows;
  TPhaseGuard guard(flight);
  flight.ClearPhaseInfo();
  const int landing = flight.LandingIndex();
  int probe = flight.TakeOffIndex() + 1;
  int prevFirst = -1, prevLast = -1;
  const QString hms = QStringLiteral("hh:nn:ss");
  while (probe >= 0 && probe < landing && probe < flight.Count()) {
    flight.UpdatePhaseAt(probe);
    const TPhaseInfo& ph = flight.PhaseInfo();
    if (ph.last > 0 && ph.first >= 0) {
      if (ph.first == prevFirst || ph.last == prevLast) break;  // no progress
      prevFirst = ph.first;
      prevLast = ph.last;
      TPhaseRow row;
      row.First = ph.first;
      row.Last = ph.last;
      QString caption = ph.kind == fsStraight
                            ? QObject::tr("Straight")
                            : QObject::tr("Circling") + QStringLiteral(" - ") + TurnText(flight, ph.first, ph.last);
      const TFixStatus probeStatus = flight.Fix(probe).status;
      if (probeStatus.Contains(fsNoSoaring))
        caption += QStringLiteral(" (") +
                   (probeStatus.Contains(fsEngineOn) ? QObject::tr("Engine") : QObject::tr("Tow")) +
                   QStringLiteral(")");
      const TFix& a = flight.Fix(ph.first);
      const TFix& b = flight.Fix(ph.last);
      row.Texts = {caption,
                   SecToTimeStr(a.tsec, hms),
                   SecToTimeStr(b.tsec, hms),
                   ph.duration,
                   FormatAltitude(QStringLiteral("%.0f"), true, false, a.aa),
                   FormatAltitude(QStringLiteral("%.0f"), true, false, b.aa),
                   ph.altitudeDiff,
                   ph.vario,
                   ph.netto,
                   ph.speed,
                   ph.airSpeed,
                   ph.distance,
                   ph.glideRatio};
      rows.push_back(std::move(row));
      probe = ph.last + 1;
    } else {
      ++probe;
    }
  }
  return rows;
}

int ComparePhaseRows(const TPhaseRow& a, const TPhaseRow& b, int column, const TFlight* flight) {
  const auto& ta = a.Texts[static_cast<size_t>(column)];
  const auto& tb = b.Texts[static_cast<size_t>(column)];
  const auto fixOk = [&](int i) { return flight && i >= 0 && i < flight->Count(); };
  const TFix unit = UnitSettings().UnitVal;
  switch (column) {
    case pcPhase:
      if (fixOk(a.MiddleFix()) && fixOk(b.MiddleFix()))
        return static_cast<int>(flight->Fix(a.MiddleFix()).status.Contains(fsCircling)) -
               static_cast<int>(flight->Fix(b.MiddleFix()).status.Contains(fsCircling));
      return Sign(ta.compare(tb, Qt::CaseInsensitive));
    case pcBegin:
    case pcEnd: {
      const int ia = column == pcBegin ? a.First : a.Last, ib = column == pcBegin ? b.First : b.Last;
      if (fixOk(ia) && fixOk(ib)) return Sign(flight->Fix(ia).tsec - flight->Fix(ib).tsec);
      return Sign(ta.compare(tb, Qt::CaseInsensitive));
    }
    case pcDuration:
      return Sign(ta.compare(tb, Qt::CaseInsensitive));
    case pcStartAlt:
    case pcEndAlt:
    case pcDh:
      return RoundedDiff(StrToDistanceDef(ta, unit.aa, 0), StrToDistanceDef(tb, unit.aa, 0));
    case pcAVario:
    case pcNetto:
      return RoundedDiff(StrToSpeedDef(ta, unit.w, 0) * 1000, StrToSpeedDef(tb, unit.w, 0) * 1000);
    case pcAGsp:
    case pcAvgIas:
      return RoundedDiff(StrToSpeedDef(ta, unit.gsp, 0) * 1000, StrToSpeedDef(tb, unit.gsp, 0) * 1000);
    case pcDisDone:
      return RoundedDiff(StrToDistanceDef(ta, unit.d, 0), StrToDistanceDef(tb, unit.d, 0));
    case pcDh2:
      // Second minus first: the rows come in the order of the ratios.
      return RoundedDiff(GlideKey(tb), GlideKey(ta));
    default:
      return 0;
  }
}

int PhaseDefaultSortDir(int column) noexcept {
  return column == pcBegin || column == pcEnd || column == pcStartAlt ? 1 : -1;
}

QString PhaseCopyText(const QStringList& captions, const std::vector<const TPhaseRow*>& rows) {
  QString text;
  for (int c = 0; c < captions.size() && c < kPhaseColumns; ++c) {
    text += captions[c];
    if (c > 0) {
      text += QLatin1Char(' ');
      if (!rows.empty()) {
        const QString& cell = rows.front()->Texts[static_cast<size_t>(c)];
        const int at = FirstLetter(cell);
        if (at >= 0) text += QLatin1Char('[') + cell.mid(at).trimmed() + QLatin1Char(']');
      }
    }
    text += QLatin1Char('\t');
  }
  text += QStringLiteral("\r\n");
  for (const TPhaseRow* row : rows) {
    text += row->Texts[0];
    for (int c = 1; c < kPhaseColumns; ++c) {
      const QString& cell = row->Texts[static_cast<size_t>(c)];
      const int at = FirstLetter(cell);
      text += QLatin1Char('\t') + (at >= 0 ? cell.left(at) : cell);
    }
    text += QStringLiteral("\r\n");
  }
  return text;
}

// --- Column layouts

namespace {

void ApplyOrder(QHeaderView& header, const TColumnInts& order) {
  const int n = header.count();
  for (int i = 0; i < n && i < static_cast<int>(order.size()); ++i) {
    const int tag = order[static_cast<size_t>(i)];
    if (tag < 0 || tag >= n) continue;
    const int from = header.visualIndex(tag);
    if (from != i) header.moveSection(from, i);
  }
}

void SetWidth(QHeaderView& header, int tag, int width) {
  if (width <= 0) {
    header.setSectionHidden(tag, true);
  } else {
    header.setSectionHidden(tag, false);
    header.resizeSection(tag, width);
  }
}

}  // namespace

void ApplyPhaseLayout(QHeaderView& header, const std::vector<int>& designed, const TColumnInts& widths,
                      const TColumnInts& order) {
  for (int tag = 0; tag < header.count(); ++tag) {
    const int def = tag < static_cast<int>(designed.size()) && designed[static_cast<size_t>(tag)] > 0
                        ? designed[static_cast<size_t>(tag)]
                        : header.defaultSectionSize();
    const int stored = tag < 32 ? widths[static_cast<size_t>(tag)] : -100;
    const bool apply = stored >= -99 && !(stored >= 2 && stored <= 29);
    // A negative stored width asks for the designed one.
    SetWidth(header, tag, apply && stored >= 0 ? stored : def);
  }
  ApplyOrder(header, order);
}

void ApplyParamLayout(QHeaderView& header, const std::vector<int>& defaults, const TColumnInts& widths,
                      const TColumnInts& order) {
  const int n = std::min(header.count(), 32);
  TColumnInts w = widths;
  int sum = 0;
  for (int tag = 0; tag < n; ++tag) {
    int& v = w[static_cast<size_t>(tag)];
    if (v > 200) v = 58;
    sum += v;
  }
  if (sum == 0) w.fill(-100);
  for (int tag = 0; tag < header.count(); ++tag) {
    const int def = tag < static_cast<int>(defaults.size()) ? defaults[static_cast<size_t>(tag)]
                                                            : header.defaultSectionSize();
    const int stored = tag < 32 ? w[static_cast<size_t>(tag)] : -100;
    SetWidth(header, tag, stored < 0 ? def : stored);
  }
  ApplyOrder(header, order);
}

void ReadLayout(const QHeaderView& header, TColumnInts& widths, TColumnInts& order) {
  const int n = header.count();
  for (int tag = 0; tag < 32; ++tag)
    if (tag < n) widths[static_cast<size_t>(tag)] = header.isSectionHidden(tag) ? 0 : header.sectionSize(tag);
  for (int i = 0; i < 32; ++i)
    if (i < n) order[static_cast<size_t>(i)] = header.logicalIndex(i);
}

// --- Model

TPhaseListModel::TPhaseListModel(QObject* parent) : QAbstractTableModel(parent), FCaptions(PhaseCaptions()) {}

void TPhaseListModel::Fill(TFlight* flight) {
  // Rows go and come without a model reset, which would drop the header's layout.
  if (!FRows.empty()) {
    beginRemoveRows({}, 0, rowCount() - 1);
    FRows.clear();
    endRemoveRows();
  }
  FFlight = flight;
  std::vector<TPhaseRow> rows = flight ? BuildPhaseRows(*flight) : std::vector<TPhaseRow>{};
  if (!rows.empty()) {
    beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
    FRows = std::move(rows);
    endInsertRows();
  }
  if (FSortColumn >= 0) SortBy(FSortColumn, FSortDir);
}

int TPhaseListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}
int TPhaseListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kPhaseColumns; }

QVariant TPhaseListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) {
    const QString& text = FRows[static_cast<size_t>(index.row())].Texts[static_cast<size_t>(index.column())];
    return index.column() > 0 ? ToDisplayNumber(text) : text;
  }
  if (role == Qt::TextAlignmentRole && index.column() > 0)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  return {};
}

QVariant TPhaseListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FCaptions.size())
    return FCaptions[section];
  return {};
}

void TPhaseListModel::SortBy(int column, int dir) {
  if (column < 0 || column >= kPhaseColumns) return;
  FSortColumn = column;
  FSortDir = dir >= 0 ? 1 : -1;
  Q_EMIT layoutAboutToBeChanged();
  std::stable_sort(FRows.begin(), FRows.end(), [&](const TPhaseRow& a, const TPhaseRow& b) {
    return ComparePhaseRows(a, b, column, FFlight) * FSortDir < 0;
  });
  Q_EMIT layoutChanged();
}

// --- View

TPhaseListView::TPhaseListView(QWidget* parent) : QTreeView(parent), FModel(new TPhaseListModel(this)) {
  setObjectName(QStringLiteral("EtapList"));
  setModel(FModel);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAlternatingRowColors(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setSectionsMovable(true);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(true);
  header()->setStretchLastSection(false);
  header()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header(), &QHeaderView::sectionClicked, this, &TPhaseListView::HeaderClicked);
  connect(header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (OnHeaderMenu) OnHeaderMenu(this, header()->logicalIndexAt(p), header()->mapToGlobal(p));
  });
}

void TPhaseListView::Fill(TFlight* flight) {
  FFlight = flight;
  FModel->Fill(flight);
}

void TPhaseListView::SortBy(int column, int dir) {
  FModel->SortBy(column, dir);
  header()->setSortIndicator(column, dir > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TPhaseListView::HeaderClicked(int column) {
  const int dir = column == FModel->SortColumn() ? -FModel->SortDir() : PhaseDefaultSortDir(column);
  SortBy(column, dir);
}

bool TPhaseListView::CopySelection() {
  std::vector<const TPhaseRow*> rows;
  QModelIndexList selected = selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& i : selected) rows.push_back(&FModel->Row(i.row()));
  if (rows.empty()) return false;
  const QString text = PhaseCopyText(PhaseCaptions(), rows);
  if (text == FLastCopy) return false;
  FLastCopy = text;
  QApplication::clipboard()->setText(text);
  return true;
}

void TPhaseListView::GoToSelected() {
  const QModelIndex current = currentIndex();
  if (!FFlight || !current.isValid() || !selectionModel()->isRowSelected(current.row(), {})) return;
  const int fix = FModel->Row(current.row()).MiddleFix();
  if (fix >= 0 && fix < FFlight->Count()) FFlight->SetCurrentFix(fix);
}

void TPhaseListView::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (ctrl && (e->key() == Qt::Key_C || e->key() == Qt::Key_Insert)) {
    CopySelection();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    GoToSelected();
    return;
  }
  QTreeView::keyPressEvent(e);
}

void TPhaseListView::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeView::mouseDoubleClickEvent(e);
  if (indexAt(e->position().toPoint()).isValid()) GoToSelected();
}
