#include "shell/small_dialogs.h"
#include "widgets/type_ahead.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <QCoreApplication>
#include <cmath>
#include <limits>

#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "core/setting.h"
#include "core/units.h"
#include "mapviews/map_form.h"
#include "planning/task.h"
#include "planning/task_point.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "widgets/enh_combo_box.h"
#include "widgets/paint_picture.h"
#include "mapviews/zoom_history.h"

const TBarItem TToolBarCustomizeDlg::kItems[7] = {tbStandard, tbFlight, tbWaypoint, tbTask,
                                                  tbAnimate,  tbTaskEdit, tbContest};

TToolBarCustomizeDlg::TToolBarCustomizeDlg(TToolbarStates& states, std::function<void()> changed, QWidget* parent)
    : QDialog(parent), FStates(states), FChanged(std::move(changed)) {
  setObjectName(QStringLiteral("TToolBarCustomizeDlg"));
  setWindowTitle(tr("Customize"));
  resize(340, 262);
  auto* pages = new QTabWidget(this);
  auto* bars = new QWidget;
  auto* grid = new QGridLayout(bars);
  grid->addWidget(new QLabel(tr("Tool&bars:")), 0, 0);
  FList = new QListWidget;
  FList->setObjectName(QStringLiteral("CheckListBox"));
  const QString captions[7] = {tr("Standard"), tr("Flight"), tr("Waypoint"), tr("Task"),
                               tr("Animate"),  tr("Task Editor"), tr("Contest")};
  for (int i = 0; i < 7; ++i) {
    auto* item = new QListWidgetItem(captions[i], FList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(FStates.Wanted(kItems[i]) ? Qt::Checked : Qt::Unchecked);
  }
  grid->addWidget(FList, 1, 0);
  grid->addWidget(new QPushButton(tr("&Reset")), 1, 1, Qt::AlignTop);
  pages->addTab(bars, tr("Toolbars"));
  pages->addTab(new QWidget, tr("Options"));
  pages->setCurrentIndex(1);
  auto* close = new QPushButton(tr("Close"));
  close->setObjectName(QStringLiteral("CloseBtn"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addWidget(close, 0, Qt::AlignRight);
  connect(FList, &QListWidget::itemChanged, this, [this] { Apply(); });
}

void TToolBarCustomizeDlg::Apply() {
  for (int i = 0; i < 7; ++i) FStates.SetWanted(kItems[i], FList->item(i)->checkState() == Qt::Checked);
  if (FChanged) FChanged();
}

void TToolBarCustomizeDlg::done(int result) {
  Apply();
  QDialog::done(result);
}

TZoomDialog::TZoomDialog(const QStringList& items, const QString& boxText, TMapForm* map, QWidget* parent)
    : QDialog(parent), FMap(map), FItems(items) {
  setObjectName(QStringLiteral("TZoomDialog"));
  setWindowTitle(tr("Zoom"));
  auto* zoomGroup = new QGroupBox;
  zoomGroup->setObjectName(QStringLiteral("ZoomGroup"));
  auto* grid = new QGridLayout(zoomGroup);
  FGroup = new QButtonGroup(this);
  const int rows = static_cast<int>((items.size() + 1) / 2);
  for (int i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(items[i]);
    FGroup->addButton(radio, i);
    grid->addWidget(radio, i % std::max(rows, 1), i / std::max(rows, 1));
  }
  auto* other = new QGroupBox;
  auto* otherGrid = new QGridLayout(other);
  FCustom = new QRadioButton(tr("Custom"));
  FCustom->setObjectName(QStringLiteral("CustomRadio"));
  FEdit = new QLineEdit;
  FEdit->setObjectName(QStringLiteral("ZoomEdit"));
  FHistory = new QRadioButton(tr("History"));
  FHistory->setObjectName(QStringLiteral("HistoryBtn"));
  FHistoryCombo = new QComboBox;
  FHistoryCombo->setObjectName(QStringLiteral("HistoryCombo"));
  otherGrid->addWidget(FCustom, 0, 0);
  otherGrid->addWidget(FEdit, 0, 1);
  otherGrid->addWidget(FHistory, 1, 0);
  otherGrid->addWidget(FHistoryCombo, 1, 1);
  // The three choices exclude each other across the two boxes.
  FCustom->setAutoExclusive(false);
  FHistory->setAutoExclusive(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &TZoomDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(zoomGroup);
  layout->addWidget(other);
  layout->addWidget(buttons);

  const qsizetype at = items.indexOf(boxText);
  if (at >= 0) {
    SetGroupIndex(static_cast<int>(at));
  } else {
    FCustom->setChecked(true);
    FEdit->setText(boxText);
  }
  FHistoryCombo->setEnabled(false);
  FHistory->setEnabled(false);
  if (map && map->View() == kMapView && map->ZoomHistory().Count() > 1) {
    // Every earlier view, newest first; the last entry is the current one.
    const TZoomHistoryList& history = map->ZoomHistory();
    for (int i = history.Count() - 2; i >= 0; --i) FHistoryCombo->addItem(history.GetItem(i)->ZoomText);
    FHistoryCombo->setEnabled(true);
    FHistory->setEnabled(true);
    FHistoryCombo->setCurrentIndex(0);
  }
  const auto chooseOther = [this](QRadioButton* on, QRadioButton* off) {
    on->setChecked(true);
    off->setChecked(false);
    SetGroupIndex(-1);
  };
  FEdit->installEventFilter(this);
  FHistoryCombo->installEventFilter(this);
  connect(FHistory, &QRadioButton::clicked, this, [=, this] { chooseOther(FHistory, FCustom); });
  connect(FCustom, &QRadioButton::clicked, this, [=, this] { chooseOther(FCustom, FHistory); });
  connect(FGroup, &QButtonGroup::idClicked, this, [this] {
    FCustom->setChecked(false);
    FHistory->setChecked(false);
  });
}

bool TZoomDialog::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusIn) {
    QRadioButton* on = watched == FEdit ? FCustom : FHistory;
    QRadioButton* off = watched == FEdit ? FHistory : FCustom;
    on->setChecked(true);
    off->setChecked(false);
    SetGroupIndex(-1);
  }
  return QDialog::eventFilter(watched, e);
}

int TZoomDialog::GroupIndex() const { return FGroup->checkedId(); }

void TZoomDialog::SetGroupIndex(int index) {
  if (index < 0) {
    // A button group keeps one checked button; clearing needs it non-exclusive.
    FGroup->setExclusive(false);
    for (QAbstractButton* b : FGroup->buttons()) b->setChecked(false);
    FGroup->setExclusive(true);
    return;
  }
  if (QAbstractButton* b = FGroup->button(index)) b->setChecked(true);
}

void TZoomDialog::accept() {
  if (FHistory->isChecked() && FMap && FHistoryCombo->currentIndex() >= 0) {
    TZoomHistoryList& history = FMap->ZoomHistory();
    const int i = history.Count() - FHistoryCombo->currentIndex() - 2;
    if (const TZHLItem* entry = history.GetItem(i)) {
      FMap->FCenter.la = entry->CenterLat;
      FMap->FCenter.lo = entry->CenterLon;
      FResult = entry->ZoomText;
      history.Delete(i);
    }
  } else if (FCustom->isChecked()) {
    FResult = FEdit->text();
  } else if (GroupIndex() >= 0) {
    FResult = FItems.value(GroupIndex());
  }
  QDialog::accept();
}

// --- Go to location

namespace {
constexpr double kEarthRadiusM = 6370775.0198391363;
constexpr double kEarthRadiusInches = 250817914.16689513152;
const QEvent::Type kGotoRedraw = static_cast<QEvent::Type>(QEvent::User + 0x404);
}  // namespace

TGotoDialog::TGotoDialog(TMapForm* owner, const TTask* task, const TWpContainer* waypoints, TSettingValues& settings,
                         QWidget* parent)
    : QDialog(parent), FOwner(owner), FSettings(settings) {
  setObjectName(QStringLiteral("TGotoDialog"));
  setWindowTitle(tr("Go to Location"));
  resize(270, 347);
  FCenterLat = 46.0 * M_PI / 180;
  FCenterLon = 15.0 * M_PI / 180;
  FLocBox = new TEnhComboBox(this);
  FLocBox->setObjectName(QStringLiteral("LocBox"));
  FLocBox->setEditable(true);
  FLocBox->setInsertPolicy(QComboBox::NoInsert);
  new TTypeAhead(FLocBox);
  FLat = new QLineEdit(this);
  FLat->setObjectName(QStringLiteral("LatEdit"));
  FLon = new QLineEdit(this);
  FLon->setObjectName(QStringLiteral("LonEdit"));
  auto* zoomIn = new QPushButton(QStringLiteral("+"), this);
  zoomIn->setToolTip(tr("Zoom In"));
  auto* zoomOut = new QPushButton(QStringLiteral("-"), this);
  zoomOut->setToolTip(tr("Zoom Out"));
  FPreview = new TPaintPic(this);
  FPreview->setObjectName(QStringLiteral("GotoPb"));
  FPreview->setMinimumSize(200, 180);
  FPreview->IgnorePaint = true;
  FPreview->OnPaint = [this](TPaintPic* pic) { PaintPreview(pic); };
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &TGotoDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(tr("Lo&cation:")), 0, 0);
  grid->addWidget(FLocBox, 0, 1, 1, 2);
  grid->addWidget(new QLabel(tr("L&atitude:")), 1, 0);
  grid->addWidget(FLat, 1, 1);
  grid->addWidget(zoomIn, 1, 2);
  grid->addWidget(new QLabel(tr("&Longitude:")), 2, 0);
  grid->addWidget(FLon, 2, 1);
  grid->addWidget(zoomOut, 2, 2);
  grid->addWidget(FPreview, 3, 0, 1, 3);
  grid->addWidget(buttons, 4, 0, 1, 3);

  if (owner) {
    FCenterLat = owner->FCenter.la;
    FCenterLon = owner->FCenter.lo;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (task) {
    const int n = task->Count();
    for (int i = 0; i < n; ++i) {
      const TTaskPoint* p = task->Point(i);
      const QString label = i == 0 ? tr("_Start") : i == n - 1 ? tr("_Finish") : QStringLiteral("%1.").arg(i) + tr("Point");
      FLocBox->addItem(label + QStringLiteral(" - ") + p->Name);
      FPlaces.emplace_back(p->Lat, p->Lon);
    }
  }
  if (waypoints && waypoints->Count() > 0) {
    if (FLocBox->count() > 0) {
      FLocBox->addItem(QStringLiteral("------"));
      FPlaces.emplace_back(nan, nan);
    }
    for (int i = 0; i < waypoints->Count(); ++i) {
      const TWp* wp = waypoints->GetWp(i);
      FLocBox->addItem(wp->Name);
      FPlaces.emplace_back(wp->Lat, wp->Lon);
    }
  }
  FLocBox->setCurrentIndex(-1);
  FLastLocIndex = -1;
  // The centre is the one the texts show.
  FLat->setText(ToDisplayNumber(LatToStr(FCenterLat)));
  FLon->setText(ToDisplayNumber(LonToStr(FCenterLon)));
  FCenterLat = StrToLatitudeDef(FromDisplayNumber(FLat->text()), FCenterLat);
  FCenterLon = StrToLongitudeDef(FromDisplayNumber(FLon->text()), FCenterLon);

  connect(FLat, &QLineEdit::editingFinished, this, [this] { CoordinateExit(true); });
  connect(FLon, &QLineEdit::editingFinished, this, [this] { CoordinateExit(false); });
  connect(FLocBox, &QComboBox::currentIndexChanged, this, [this] { LocBoxExit(); });
  connect(zoomIn, &QPushButton::clicked, this, &TGotoDialog::ZoomIn);
  connect(zoomOut, &QPushButton::clicked, this, &TGotoDialog::ZoomOut);
  PostRedraw();
}

void TGotoDialog::PostRedraw() { QCoreApplication::postEvent(this, new QEvent(kGotoRedraw)); }

bool TGotoDialog::event(QEvent* e) {
  if (e->type() == kGotoRedraw) {
    QCoreApplication::removePostedEvents(this, kGotoRedraw);
    FPreview->Renew();
    return true;
  }
  return QDialog::event(e);
}

void TGotoDialog::CoordinateExit(bool latitude) {
  QLineEdit* edit = latitude ? FLat : FLon;
  double& held = latitude ? FCenterLat : FCenterLon;
  const QString typed = FromDisplayNumber(edit->text());
  const double value = latitude ? StrToLatitudeDef(typed, held) : StrToLongitudeDef(typed, held);
  const bool changed = value != held;
  held = value;
  edit->setText(ToDisplayNumber(latitude ? LatToStr(value) : LonToStr(value)));
  if (changed) PostRedraw();
}

void TGotoDialog::LocBoxExit() {
  const int index = FLocBox->currentIndex();
  if (index >= 0 && index != FLastLocIndex && index < static_cast<int>(FPlaces.size()) &&
      !std::isnan(FPlaces[static_cast<size_t>(index)].first)) {
    const auto [lat, lon] = FPlaces[static_cast<size_t>(index)];
    const bool changed = lat != FCenterLat || lon != FCenterLon;
    FCenterLat = lat;
    FCenterLon = lon;
    FLat->setText(ToDisplayNumber(LatToStr(lat)));
    FLon->setText(ToDisplayNumber(LonToStr(lon)));
    if (changed) PostRedraw();
  }
  FLastLocIndex = index;
}

void TGotoDialog::ZoomIn() {
  FSpan *= 0.8;
  FSettings.ZoomFactor = FSpan;
  FPreview->Renew();
}

void TGotoDialog::ZoomOut() {
  FSpan *= 1.25;
  FSettings.ZoomFactor = FSpan;
  FPreview->Renew();
}

void TGotoDialog::PaintPreview(TPaintPic* pic) {
  if (!FOwner || !pic->Canvas()) return;
  const int w = pic->width(), h = pic->height();
  const QRect clip = pic->ClipPos();
  TMapTransformNumbers view;
  view.Ky = h * -kEarthRadiusM / FSpan;
  view.Ny = h / 2.0 - view.Ky * FCenterLat - clip.top();
  view.Kx = -std::cos(FCenterLat) * view.Ky;
  view.Nx = w / 2.0 - view.Kx * FCenterLon - clip.left();
  const int ppi = FOwner->PixelsPerInch();
  const int scale = static_cast<int>(std::llround(ppi * kEarthRadiusInches / std::fabs(view.Ky)));
  try {
    // The owner draws with the preview's own transform and layers.
    FOwner->DoDraw(*pic->Canvas(), QRect(0, 0, w, h), 0, scale, FSettings.DrawRouteV3, view);
  } catch (const std::exception& e) {
    qWarning("Go to preview: %s", e.what());
  }
}

void TGotoDialog::accept() {
  if (FLocBox->hasFocus()) LocBoxExit();
  if (FOwner) {
    FOwner->FCenter.la = FCenterLat;
    FOwner->FCenter.lo = FCenterLon;
    // The zoom stays: the visible width in the user's unit, at the new centre.
    const double ky = FOwner->Numbers().Ky;
    if (ky != 0) {
      const double widthM = FOwner->ClientSize().width() * kEarthRadiusM / -ky;
      FOwner->SetZoom(FormatDistance(QStringLiteral("%.0f"), true, static_cast<float>(widthM)), true);
    }
  }
  QDialog::accept();
}
