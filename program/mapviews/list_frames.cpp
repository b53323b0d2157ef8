#include "mapviews/list_frames.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QHeaderView>
#include <QItemSelection>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "core/setting.h"
#include "core/units.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

namespace {

struct TColumn {
  const char* Caption;
  int Tag;
  int Width;  // 0: the header's default
  int Kind;
};

// The waypoint columns and the sort kind of each.
constexpr TColumn kWpColumns[] = {
    {"Name", 0, 140, 0},     {"Latitude", 1, 100, 1}, {"Longitude", 2, 100, 2}, {"Elev.", 7, 0, 7},
    {"Distance", 5, 60, 5},  {"Brg.", 8, 40, 8},      {"Style", 6, 70, 6},      {"Code", 4, 0, 4},
    {"Country", 3, 55, 3},   {"Frequency", 0, 0, 9},  {"Description", -1, 100, 0},
};
constexpr int kWpColumnCount = static_cast<int>(std::size(kWpColumns));
constexpr int kLatitudeKind = 1;
// Task columns by index: id, description, distance, points.
constexpr int kRteKinds[] = {3, 0, 1, 2};

// Typed letters within this time (ms) extend the search text.
constexpr qint64 kSearchResetMs = 1000;

void SetUpView(TVirtualListView* lv) {
  lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lv->SetShowSortArrow(true);
  lv->SetShowHorzScroll(false);
  lv->AutoSort = false;
}

}  // namespace

QVariant TVirtualListItem::data(int column, int role) const {
  if (role == Qt::DisplayRole && FTextOf && *FTextOf) return (*FTextOf)(FRow, column);
  return QTreeWidgetItem::data(column, role);
}

// --- The view

TVirtualListView::TVirtualListView(QWidget* parent) : TExListView(parent) {}

void TVirtualListView::SetItemCount(int count) {
  count = std::max(count, 0);
  int n = topLevelItemCount();
  if (n > count) {
    // From the end: the rows keep their numbers.
    setUpdatesEnabled(false);
    while (n > count) delete takeTopLevelItem(--n);
    setUpdatesEnabled(true);
  } else if (n < count) {
    QList<QTreeWidgetItem*> items;
    items.reserve(count - n);
    for (int row = n; row < count; ++row) items.append(new TVirtualListItem(row, &TextOf));
    addTopLevelItems(items);
  }
  viewport()->update();
}

bool TVirtualListView::IsSelected(int row) const {
  return selectionModel()->isSelected(model()->index(row, 0));
}

void TVirtualListView::SelectRows(const std::function<bool(int)>& selected) {
  QItemSelection selection;
  const int n = topLevelItemCount(), last = model()->columnCount() - 1;
  for (int row = 0; row < n;) {
    if (!selected(row)) {
      ++row;
      continue;
    }
    int end = row;
    while (end + 1 < n && selected(end + 1)) ++end;
    selection.select(model()->index(row, 0), model()->index(end, std::max(last, 0)));
    row = end + 1;
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

int TVirtualListView::FocusedRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TVirtualListView::SetFocusedRow(int row) {
  if (row < 0 || row >= topLevelItemCount()) {
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return;
  }
  selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

void TVirtualListView::ScrollToRow(int row) {
  if (row >= 0 && row < topLevelItemCount()) scrollTo(model()->index(row, 0), QAbstractItemView::EnsureVisible);
}

int TVirtualListView::SelectedCount() const { return static_cast<int>(selectionModel()->selectedRows().size()); }

std::vector<int> TVirtualListView::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TVirtualListView::keyboardSearch(const QString& search) {
  if (!OnDataFind) {
    TExListView::keyboardSearch(search);
    return;
  }
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  FSearch = now - FSearchTime > kSearchResetMs ? search : FSearch + search;
  FSearchTime = now;
  const int start = std::max(FocusedRow(), 0);
  const int found = OnDataFind(FSearch, start, true);
  if (found < 0) return;
  setCurrentItem(topLevelItem(found));
  scrollToItem(topLevelItem(found));
}

QStringList TVirtualListView::mimeTypes() const {
  return DragFormat.isEmpty() ? QStringList() : QStringList{DragFormat};
}

QMimeData* TVirtualListView::mimeData(const QList<QTreeWidgetItem*>& items) const {
  if (DragFormat.isEmpty() || items.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  data->setData(DragFormat, QByteArray());
  return data;
}

void TVirtualListView::dragEnterEvent(QDragEnterEvent* e) {
  if (e->source() != this && OnDragAccept && OnDragAccept(e->source(), e->mimeData()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TVirtualListView::dragMoveEvent(QDragMoveEvent* e) {
  if (e->source() != this && OnDragAccept && OnDragAccept(e->source(), e->mimeData()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TVirtualListView::dropEvent(QDropEvent* e) {
  if (e->source() == this || !OnDragAccept || !OnDragAccept(e->source(), e->mimeData())) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  if (OnDrop) OnDrop(e->source(), e->mimeData());
}

// --- Waypoint list

TFrameWpList::TFrameWpList(TSettingValues& settings, QWidget* parent) : QWidget(parent), FSettings(settings) {
  setObjectName(QStringLiteral("FrmWpList"));
  lv = new TVirtualListView(this);
  SetUpView(lv);
  QStringList captions;
  for (const TColumn& c : kWpColumns) captions << tr(c.Caption);
  lv->setHeaderLabels(captions);
  for (int i = 0; i < kWpColumnCount; ++i)
    if (kWpColumns[i].Width > 0) lv->setColumnWidth(i, kWpColumns[i].Width);
  lv->TextOf = [this](int row, int column) { return ItemText(row, column); };
  lv->OnDataFind = [this](const QString& text, int start, bool wrap) { return FindItem(text, start, wrap); };
  lv->IsSortColumn = [this](TExListView*, int column, bool& canSort) { IsSortColumn(column, canSort); };
  lv->GetDefSortDir = [](TExListView*, int column, int& dir) {
    if (KindOfColumn(column) == kLatitudeKind) dir = -1;
  };
  lv->OnColumnClick = [this](TExListView*, int) { SortByColumn(); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lv);
}

TFrameWpList::~TFrameWpList() {
  // No selection change reaches the owner while the frame goes.
  lv->blockSignals(true);
  if (lv->selectionModel()) lv->selectionModel()->blockSignals(true);
}

void TFrameWpList::SetUntagged() { FTagged = false; }

void TFrameWpList::IsSortColumn(int column, bool& canSort) const {
  if (FTagged && column >= 0 && column < kWpColumnCount && kWpColumns[column].Tag < 0) canSort = false;
}

int TFrameWpList::ColumnOfKind(int kind) noexcept {
  for (int i = 0; i < kWpColumnCount; ++i)
    if (kWpColumns[i].Kind == kind) return i;
  return -1;
}

int TFrameWpList::KindOfColumn(int column) noexcept {
  return column >= 0 && column < kWpColumnCount ? kWpColumns[column].Kind : 0;
}

void TFrameWpList::SetContainer(TWpContainer* container) {
  FContainer = container;
  Refresh();
  if (!container) return;
  // The flags follow their waypoints through the sort: the list shows them afterwards.
  container->SortBy(FSettings.WpSortStyle, FSettings.WpSortDir);
  lv->SetSortState(ColumnOfKind(container->SortKind()), FSettings.WpSortDir);
  RestoreSelection();
}

void TFrameWpList::Refresh() {
  if (!FContainer) return;
  lv->SetItemCount(FContainer->Count());
}

void TFrameWpList::StoreSelection() {
  if (!FContainer) return;
  for (int i = 0; i < FContainer->Count(); ++i) FContainer->GetWp(i)->Selected = lv->IsSelected(i);
}

void TFrameWpList::RestoreSelection() {
  if (!FContainer) return;
  const TWpContainer* c = FContainer;
  lv->SelectRows([c](int row) {
    const TWp* wp = c->GetWp(row);
    return wp && wp->Selected;
  });
}

void TFrameWpList::SortByColumn() {
  if (!FContainer || lv->SortColumn() < 0) return;
  const TWp* focused = FContainer->GetWp(lv->FocusedRow());
  StoreSelection();
  FContainer->SortBy(KindOfColumn(lv->SortColumn()), lv->SortDir());
  RestoreSelection();
  FSettings.WpSortStyle = static_cast<uint8_t>(FContainer->SortKind());
  FSettings.WpSortDir = TWpContainer::SortDirection();
  Refresh();
  if (!focused) return;
  // The focused waypoint stays in sight at its new place.
  lv->SetFocusedRow(FContainer->IndexOf(focused));
  lv->ScrollToRow(lv->FocusedRow());
}

QString TFrameWpList::ItemText(int row, int column) const {
  const TWp* wp = FContainer ? FContainer->GetWp(row) : nullptr;
  if (!wp) return {};
  switch (column) {
    case 0: return wp->Name;
    case 1: return ToDisplayNumber(LatToStr(wp->Lat));
    case 2: return ToDisplayNumber(LonToStr(wp->Lon));
    case 3: return ToDisplayNumber(FormatAltitude(QStringLiteral("%.0f"), true, false, static_cast<float>(wp->Elev)));
    case 4: return ToDisplayNumber(FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(wp->DistFromHome)));
    case 5: return QString::number(std::lround(wp->BearingFromHome * 180 / std::numbers::pi)) + QChar(0x00B0);
    case 6: return WpStyleName(wp->Style);
    case 7: return wp->Code;
    case 8: return wp->Country;
    case 9: return wp->Freq;
    case 10: return wp->Description;
    default: return {};
  }
}

int TFrameWpList::FindItem(const QString& text, int start, bool wrap) const {
  if (!FContainer) return -1;
  const int n = FContainer->Count();
  if (n == 0) return -1;
  const QString upper = text.toUpper();
  start = std::clamp(start, 0, n - 1);
  for (int k = 0; k < n; ++k) {
    const int i = start + k;
    if (i >= n && !wrap) return -1;
    const TWp* wp = FContainer->GetWp(i % n);
    if (wp->Name.toUpper().startsWith(upper)) return i % n;
  }
  return -1;
}

// --- Task list

TFrameRteList::TFrameRteList(TSettingValues& settings, QWidget* parent) : QWidget(parent), FSettings(settings) {
  setObjectName(QStringLiteral("FrmRteList"));
  lv = new TVirtualListView(this);
  SetUpView(lv);
  lv->setHeaderLabels({tr("Id"), tr("Description"), tr("Distance"), tr("Points")});
  lv->setColumnWidth(0, 40);
  lv->setColumnWidth(1, 200);
  lv->setColumnWidth(2, 90);
  lv->header()->setStretchLastSection(true);
  lv->TextOf = [this](int row, int column) { return ItemText(row, column); };
  lv->OnColumnClick = [this](TExListView*, int) { SortByColumn(); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lv);
}

int TFrameRteList::ColumnOfKind(int kind) noexcept {
  for (int i = 0; i < static_cast<int>(std::size(kRteKinds)); ++i)
    if (kRteKinds[i] == kind) return i;
  return -1;
}

int TFrameRteList::KindOfColumn(int column) noexcept {
  return column >= 0 && column < static_cast<int>(std::size(kRteKinds)) ? kRteKinds[column] : 3;
}

void TFrameRteList::SetContainer(TRteContainer* container) {
  FContainer = container;
  Refresh();
  if (!container) return;
  container->SortBy(FSettings.RteSortStyle, FSettings.RteSortDir);
  lv->SetSortState(ColumnOfKind(container->SortKind()), FSettings.RteSortDir);
  RestoreSelection();
}

void TFrameRteList::Refresh() {
  if (!FContainer) return;
  lv->SetItemCount(FContainer->Count());
}

void TFrameRteList::StoreSelection() {
  if (!FContainer) return;
  for (int i = 0; i < FContainer->Count(); ++i) FContainer->GetRte(i)->SetSelected(lv->IsSelected(i));
}

void TFrameRteList::RestoreSelection() {
  if (!FContainer) return;
  const TRteContainer* c = FContainer;
  lv->SelectRows([c](int row) {
    const TRte* rte = c->GetRte(row);
    return rte && rte->Selected();
  });
}

void TFrameRteList::SortByColumn() {
  if (!FContainer || lv->SortColumn() < 0) return;
  const TRte* focused = FContainer->GetRte(lv->FocusedRow());
  StoreSelection();
  FContainer->SortBy(KindOfColumn(lv->SortColumn()), lv->SortDir());
  RestoreSelection();
  FSettings.RteSortStyle = static_cast<uint8_t>(FContainer->SortKind());
  FSettings.RteSortDir = TRteContainer::SortDirection();
  Refresh();
  for (int i = 0; focused && i < FContainer->Count(); ++i)
    if (FContainer->GetRte(i) == focused) {
      lv->SetFocusedRow(i);
      lv->ScrollToRow(i);
    }
}

QString TFrameRteList::ItemText(int row, int column) const {
  const TRte* rte = FContainer ? FContainer->GetRte(row) : nullptr;
  if (!rte) return {};
  switch (column) {
    case 0: return QString::number(rte->Id);
    case 1: return rte->Name.isEmpty() ? rte->TypeText : rte->Name;
    case 2: return rte->DistanceText;
    case 3: return rte->GetTurnpointNames();
    default: return {};
  }
}
