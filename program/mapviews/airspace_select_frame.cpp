/*
 * Splits a container's airspaces into active and inactive name lists and shows them on a small
 * map. SetAirspace fills both lists, joins every airspace box into the overall bounds and attaches
 * a type-ahead search to the edit. List clicks, Ctrl+A and the search pick all end in one selected
 * airspace or a joined view rectangle. ViewNumbers turns that choice and the zoom factor into a
 * transform, which the paint handler uses for the map background and every outline. ExcludedNames
 * reads the inactive list back as the result.
 */
#include "mapviews/airspace_select_frame.h"

#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>
#include <cmath>

#include "mapviews/map_form.h"
#include "planning/airspace_container.h"
#include "widgets/paint_picture.h"
#include "widgets/search_popup.h"

namespace {

// Coordinates are radians: an empty container's bounds span ±π in longitude and ±π/2 in latitude.
constexpr double kPi = 3.14159265358979323846;
constexpr int kAirspaceRole = Qt::UserRole;

// Smallest rectangle holding both, with t as the north edge and b as the south edge. For example,
// tops 0.9 and 0.8 give 0.9, and bottoms 0.1 and 0.2 give 0.1.
TLoLaRect Join(const TLoLaRect& a, const TLoLaRect& b) {
  return {std::min(a.l, b.l), std::max(a.t, b.t), std::max(a.r, b.r), std::min(a.b, b.b)};
}

}  // namespace

TFrameExAirspace::TFrameExAirspace(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrameExAirspace"));
  auto* grid = new QGridLayout(this);
  // Both lists share these settings. Each passes its keys through this frame's eventFilter and
  // reports clicks with itself as the argument, so one handler serves both.
  const auto list = [this](bool sorted) {
    auto* l = new QListWidget(this);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setSortingEnabled(sorted);
    l->setDragDropMode(QAbstractItemView::DragDrop);
    l->setDefaultDropAction(Qt::MoveAction);
    l->installEventFilter(this);
    connect(l, &QListWidget::itemClicked, this, [this, l] { ListBoxAsClick(l); });
    return l;
  };
  // Only the active list sorts. The inactive one keeps the excluded names in their given order and
  // appends moved entries.
  FListBoxAs = list(true);
  FListBoxAs->setObjectName(QStringLiteral("ListBoxAs"));
  FListBoxInAs = list(false);
  FListBoxInAs->setObjectName(QStringLiteral("ListBoxInAs"));
  auto* active = new QVBoxLayout;
  active->addWidget(new QLabel(tr("Active airspaces:"), this));
  active->addWidget(FListBoxAs);
  auto* inactive = new QVBoxLayout;
  inactive->addWidget(new QLabel(tr("Inactive airspaces:"), this));
  inactive->addWidget(FListBoxInAs);
  auto* moves = new QVBoxLayout;
  FSelBtn = new QPushButton(QStringLiteral(">"), this);
  FSelBtn->setObjectName(QStringLiteral("SelBtn"));
  FDeSelBtn = new QPushButton(QStringLiteral("<"), this);
  FDeSelBtn->setObjectName(QStringLiteral("DeSelBtn"));
  moves->addStretch();
  moves->addWidget(FSelBtn);
  moves->addWidget(FDeSelBtn);
  moves->addStretch();
  grid->addLayout(active, 0, 0);
  grid->addLayout(moves, 0, 1);
  grid->addLayout(inactive, 0, 2);
  auto* search = new QHBoxLayout;
  FComboAirspace = new QLineEdit(this);
  FComboAirspace->setObjectName(QStringLiteral("ComboAirspace"));
  FComboAirspace->setPlaceholderText(tr("Search"));
  FZoomInBtn = new QPushButton(tr("Zoom In"), this);
  FZoomInBtn->setObjectName(QStringLiteral("ZoomInBtn"));
  FZoomOutBtn = new QPushButton(tr("Zoom Out"), this);
  FZoomOutBtn->setObjectName(QStringLiteral("ZoomOutBtn"));
  search->addWidget(FComboAirspace);
  search->addWidget(FZoomInBtn);
  search->addWidget(FZoomOutBtn);
  grid->addLayout(search, 1, 0, 1, 3);
  FStaticAirspaceInfo = new QLabel(this);
  FStaticAirspaceInfo->setObjectName(QStringLiteral("StaticAirspaceInfo"));
  grid->addWidget(FStaticAirspaceInfo, 2, 0, 1, 3);
  FPaintPicAs = new TPaintPic(this);
  FPaintPicAs->setObjectName(QStringLiteral("PaintPicAs"));
  FPaintPicAs->setMinimumSize(240, 180);
  FPaintPicAs->OnPaint = [this](TPaintPic* pic) { PaintPicAsPaint(pic); };
  grid->addWidget(FPaintPicAs, 0, 3, 3, 1);
  FSearchPopup = new TPopupSearchForm(this);
  FSearchPopup->setObjectName(QStringLiteral("SearchPopup"));

  connect(FSelBtn, &QPushButton::clicked, this, &TFrameExAirspace::SelBtnClick);
  connect(FDeSelBtn, &QPushButton::clicked, this, &TFrameExAirspace::DeSelBtnClick);
  connect(FZoomInBtn, &QPushButton::clicked, this, &TFrameExAirspace::ZoomInBtnClick);
  connect(FZoomOutBtn, &QPushButton::clicked, this, &TFrameExAirspace::ZoomOutBtnClick);
  // Entries dragged across leave the information line empty.
  for (QListWidget* l : {FListBoxAs, FListBoxInAs})
    connect(l->model(), &QAbstractItemModel::rowsInserted, FStaticAirspaceInfo, &QLabel::clear);
}

TFrameExAirspace::~TFrameExAirspace() {
  // Clears only the highlight this frame set, which relies on the container outliving the frame.
  if (FContainer && FSelected) FContainer->SetHighlighted(nullptr);
  // The search list watches the edit: it goes before the edit does.
  delete FSearchPopup;
  FSearchPopup = nullptr;
}

// Resets the selection and zoom, then joins every item's box into FBounds. For example, boxes with
// l −0.1 and −0.05 and r 0.2 and 0.3 give l −0.1 and r 0.3. Names are matched against the excluded
// list without case, so "EDR 1" excludes "edr 1". The excluded names are listed as given, even
// ones no airspace carries.
void TFrameExAirspace::SetAirspace(const QStringList& excluded, TAirspaceContainer* container) {
  FContainer = container;
  FSelected = nullptr;
  FZoom = 1.0;
  const int n = container ? container->Count() : 0;
  if (n == 0) {
    FBounds = {static_cast<float>(-kPi), static_cast<float>(kPi / 2), static_cast<float>(kPi),
               static_cast<float>(-kPi / 2)};
  } else {
    FBounds = container->Item(0)->Box;
    for (int i = 1; i < n; ++i) FBounds = Join(FBounds, container->Item(i)->Box);
  }
  FView = FBounds;
  FListBoxInAs->clear();
  FListBoxInAs->addItems(excluded);
  QSet<QString> skip;
  for (const QString& name : excluded) skip.insert(name.toLower());
  QList<TSearchEntry> all;
  all.reserve(n);
  // Sorting is off while filling and is applied once at the end.
  FListBoxAs->setSortingEnabled(false);
  FListBoxAs->clear();
  QStringList active;
  active.reserve(n);
  for (int i = 0; i < n; ++i) {
    const QString& name = container->Item(i)->Name;
    // Each search entry carries the airspace's index, which the pick callback turns back into the
    // item. Excluded airspaces stay searchable.
    all.append({name, i});
    if (!skip.contains(name.toLower())) active << name;
  }
  FListBoxAs->addItems(active);
  FListBoxAs->setSortingEnabled(true);
  FListBoxAs->sortItems();
  FSearchPopup->Attach(FComboAirspace, &all, [this](TPopupSearchForm*, const QVariant& object) {
    PickAirspace(FContainer && object.isValid() ? FContainer->Item(object.toInt()) : nullptr);
  });
  FStaticAirspaceInfo->clear();
  FPaintPicAs->Renew();
}

QStringList TFrameExAirspace::ExcludedNames() const {
  QStringList names;
  for (int i = 0; i < FListBoxInAs->count(); ++i) names << FListBoxInAs->item(i)->text();
  return names;
}

// Walks from the last row down, so taking an item never shifts the rows still to visit.
void TFrameExAirspace::MoveSelected(QListWidget* from, QListWidget* to) {
  for (int row = from->count() - 1; row >= 0; --row)
    if (from->item(row)->isSelected()) to->addItem(from->takeItem(row));
  FStaticAirspaceInfo->clear();
}

void TFrameExAirspace::SelBtnClick() { MoveSelected(FListBoxAs, FListBoxInAs); }
void TFrameExAirspace::DeSelBtnClick() { MoveSelected(FListBoxInAs, FListBoxAs); }

QString TFrameExAirspace::InfoText(const TAirspaceItem& item) {
  QString text = item.Name + QStringLiteral(" |  ") + item.GetClassText();
  const QString limits = item.GetLimitsText();
  if (!limits.isEmpty()) text += QStringLiteral(" | ") + limits;
  return text;
}

// Selecting in one list clears the other's selection. Names with no matching airspace are skipped.
// Exactly one resolved entry becomes the selection: it is highlighted, described and written into
// the edit without starting a search. Any other outcome clears the selection and views the joined
// boxes of the names found. If none are found, the previous view stays.
void TFrameExAirspace::ListBoxAsClick(QListWidget* list) {
  QListWidget* other = list == FListBoxAs ? FListBoxInAs : FListBoxAs;
  const QList<QListWidgetItem*> chosen = list->selectedItems();
  if (!chosen.isEmpty()) other->clearSelection();
  std::vector<TAirspaceItem*> found;
  bool any = false;
  TLoLaRect joined{};
  for (const QListWidgetItem* entry : chosen) {
    TAirspaceItem* item = FContainer ? FContainer->FindByName(entry->text(), true) : nullptr;
    if (!item) continue;
    joined = any ? Join(joined, item->Box) : item->Box;
    any = true;
    found.push_back(item);
  }
  if (chosen.size() == 1 && found.size() == 1) {
    FSelected = found.front();
    FStaticAirspaceInfo->setText(InfoText(*FSelected));
    FContainer->SetHighlighted(FSelected);
    FSearchPopup->SetEditTextSilently(FSelected->Name, FComboAirspace);
  } else {
    FSelected = nullptr;
    if (any) FView = joined;
    if (FContainer) FContainer->SetHighlighted(nullptr);
    FStaticAirspaceInfo->clear();
  }
  FPaintPicAs->Renew();
}

// A null pick returns the view to the full bounds. The first exact, case-sensitive name match is
// selected and scrolled to, searching the active list before the inactive one.
void TFrameExAirspace::PickAirspace(TAirspaceItem* item) {
  FSelected = item;
  if (!item) FView = FBounds;
  const bool changed = FContainer && FContainer->SetHighlighted(item);
  FStaticAirspaceInfo->setText(item ? InfoText(*item) : QString());
  if (changed || !item) FPaintPicAs->Renew();
  FListBoxAs->clearSelection();
  FListBoxInAs->clearSelection();
  if (!item) return;
  for (QListWidget* l : {FListBoxAs, FListBoxInAs}) {
    const QList<QListWidgetItem*> same = l->findItems(item->Name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!same.isEmpty()) {
      same.front()->setSelected(true);
      l->scrollToItem(same.front());
      return;
    }
  }
}

void TFrameExAirspace::ZoomInBtnClick() {
  if (!FSelected) return;
  // Zooming acts only on a selected airspace and is capped at 1.0, the box's own fit: 0.8 × 1.25 =
  // 1.0. Zooming out has no floor: 1.0, then 0.8, then 0.64.
  FZoom = std::min(FZoom * 1.25, 1.0);
  FPaintPicAs->Renew();
}

void TFrameExAirspace::ZoomOutBtnClick() {
  if (!FSelected) return;
  FZoom *= 0.8;
  FPaintPicAs->Renew();
}

// Centres the selected box (else the view rectangle) in the picture. The longitude extent is
// shrunk by cos(lat), the latitude extent is scaled by w/h, and both get a 10% margin; the larger
// span wins. For example, a 400×200 picture and a box 0.02 wide and 0.01 high at lat 0 give spans
// 0.022 and 0.022, so Kx = 400/0.022 ≈ 18182 px per radian. Ky is negative, so north is up.
TMapTransformNumbers TFrameExAirspace::ViewNumbers(QSize size) const {
  const TLoLaRect a = FSelected ? FSelected->Box : FView;
  const double w = std::max(size.width(), 1), h = std::max(size.height(), 1);
  const double lat = (a.b + a.t) / 2.0, lon = (a.l + a.r) / 2.0;
  const double widthSpan = std::fabs(static_cast<double>(a.r) - a.l) * std::cos(lat) * 1.1;
  const double heightSpan = std::fabs(static_cast<double>(a.t) - a.b) * 1.1 * w / h;
  // A box without extent still shows a little around it.
  const double span = std::max({widthSpan, heightSpan, 1e-6});
  TMapTransformNumbers n;
  n.Ky = -w / span * FZoom;
  n.Kx = (w / span) * std::cos(lat) * FZoom;
  n.Ny = h / 2 - n.Ky * lat;
  n.Nx = w / 2 - n.Kx * lon;
  return n;
}

void TFrameExAirspace::PaintPicAsPaint(TPaintPic* pic) {
  QPainter& canvas = *pic->Canvas();
  const QRect rect(QPoint(0, 0), pic->size());
  canvas.fillRect(rect, palette().color(QPalette::Window));
  TMapForm* map = ActiveMap ? ActiveMap() : nullptr;
  if (!map) return;
  const TMapTransformNumbers view = ViewNumbers(rect.size());
  const int ppi = pic->screen() ? static_cast<int>(pic->screen()->logicalDotsPerInch()) : 96;
  // The scale handed to DrawMap comes from the screen's logical dpi (96 without a screen) and the
  // vertical factor.
  const int scale = static_cast<int>(std::lround(ppi * 250817914.16689513 / std::fabs(view.Ky)));
  // The background from the map window with its own transform; the airspace
  // of this frame drawn here, every kind and the excluded ones included.
  TRouteDrawRecord layers = map->Settings().DrawRouteV3;
  layers[3] = 0;
  map->DrawMap(canvas, rect, scale, layers, view);
  if (!FContainer) return;
  canvas.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < FContainer->Count(); ++i) {
    const TAirspaceItem& item = *FContainer->Item(i);
    QPolygonF shape;
    shape.reserve(static_cast<qsizetype>(item.Points.size()));
    for (const TLoLaPoint& p : item.Points) shape << QPointF(view.X(p.lo), view.Y(p.la));
    // The test uses the projected bounding box, so a partly visible outline is still drawn.
    if (!shape.boundingRect().intersects(rect)) continue;
    // The selected item is drawn red, 2 px wide, with a faint red fill. The rest are blue, 1 px
    // wide and unfilled. Open outlines are drawn as polylines.
    const bool highlighted = &item == FSelected;
    canvas.setPen(QPen(highlighted ? QColor(Qt::red) : QColor(Qt::blue), highlighted ? 2 : 1));
    canvas.setBrush(highlighted ? QColor(255, 0, 0, 40) : QColor(Qt::transparent));
    if (item.OpenOutline)
      canvas.drawPolyline(shape);
    else
      canvas.drawPolygon(shape);
  }
}

// After the list's own select-all, Ctrl+A runs the click handler so the selection reaches the map
// and the other list. The event is still passed on.
bool TFrameExAirspace::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == FListBoxAs || watched == FListBoxInAs) && e->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
      auto* list = static_cast<QListWidget*>(watched);
      list->selectAll();
      ListBoxAsClick(list);
    }
  }
  return QWidget::eventFilter(watched, e);
}
