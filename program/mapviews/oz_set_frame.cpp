#include "mapviews/oz_set_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "core/display_numbers.h"
#include "core/setting.h"
#include "core/unit_settings.h"
#include "core/units.h"
#include "mapviews/map_form.h"
#include "mapviews/task_drawing.h"
#include "planning/task.h"
#include "widgets/main_window.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
// Metres per radian of latitude the preview's scale counts with.
constexpr double kEarthM = 6370775.0198391363;
constexpr double kScaleNumber = 250817914.16689513;
constexpr int kTaskLayer = 4;

// "0.###": at most that many decimals, no trailing zeros.
QString Decimals(double value, int most) {
  QString s = QString::number(value, 'f', most);
  if (s.contains(QLatin1Char('.'))) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  }
  return s == QLatin1String("-0") ? QStringLiteral("0") : ToDisplayNumber(s);
}

// Direction list entries by role and the zone style of each.
struct TDirection {
  const char* Text;
  TObsZoneStyle Style;
};
constexpr TDirection kStartDirections[] = {{QT_TRANSLATE_NOOP("TFrameOzSet", "Fixed Value"), ozFixed},
                                           {QT_TRANSLATE_NOOP("TFrameOzSet", "To Next Point"), ozNext}};
constexpr TDirection kPointDirections[] = {{QT_TRANSLATE_NOOP("TFrameOzSet", "Fixed Value"), ozFixed},
                                           {QT_TRANSLATE_NOOP("TFrameOzSet", "Symmetrical"), ozSymmetric},
                                           {QT_TRANSLATE_NOOP("TFrameOzSet", "To Next Point"), ozNext},
                                           {QT_TRANSLATE_NOOP("TFrameOzSet", "To Previous Point"), ozPrev},
                                           {QT_TRANSLATE_NOOP("TFrameOzSet", "To Start Point"), ozStart}};
constexpr TDirection kFinishDirections[] = {{QT_TRANSLATE_NOOP("TFrameOzSet", "Fixed Value"), ozFixed},
                                            {QT_TRANSLATE_NOOP("TFrameOzSet", "To Previous Point"), ozPrev}};

std::span<const TDirection> DirectionsOf(int role) {
  if (role == 0) return kStartDirections;
  if (role == 2) return kFinishDirections;
  return kPointDirections;
}

// The map window of the program's document area that is active, if any.
TMapForm* ActiveMapWindow() {
  QMdiSubWindow* child = MainWindow().ActiveChild();
  return child ? qobject_cast<TMapForm*>(child->widget()) : nullptr;
}

// The preview: the frame draws it.
class TOzPreview final : public QWidget {
 public:
  explicit TOzPreview(TFrameOzSet* frame) : QWidget(frame), FFrame(frame) {
    setObjectName(QStringLiteral("OzPb"));
    setMinimumSize(200, 150);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    FFrame->PaintPreview(p, size());
  }

 private:
  TFrameOzSet* FFrame;
};

}  // namespace

TFrameOzSet::TFrameOzSet(TSettingValues& settings, QWidget* parent)
    : QWidget(parent), FSettings(settings), FTask(std::make_unique<TTask>()) {
  setObjectName(QStringLiteral("FrmOzSet"));
  MapWindow = ActiveMapWindow;
  FOzCombo = new QComboBox(this);
  FOzCombo->setObjectName(QStringLiteral("OzCombo"));
  FOzPb = new TOzPreview(this);
  FDirectionCombo = new QComboBox(this);
  FDirectionCombo->setObjectName(QStringLiteral("DirectionCombo"));
  FR1Edit = new QLineEdit(this);
  FR1Edit->setObjectName(QStringLiteral("R1Edit"));
  FR2Edit = new QLineEdit(this);
  FR2Edit->setObjectName(QStringLiteral("R2Edit"));
  FA1Edit = new QComboBox(this);
  FA1Edit->setObjectName(QStringLiteral("A1Edit"));
  FA1Edit->setEditable(true);
  FA2Edit = new QComboBox(this);
  FA2Edit->setObjectName(QStringLiteral("A2Edit"));
  FA2Edit->setEditable(true);
  for (QComboBox* c : {FA1Edit, FA2Edit})
    for (double a : {180.0, 90.0, 45.0, 22.5}) c->addItem(Decimals(a, 1));
  FA12Edit = new QDoubleSpinBox(this);
  FA12Edit->setObjectName(QStringLiteral("A12Edit"));
  FA12Edit->setRange(0, 360);
  FA12Edit->setDecimals(1);
  FA12Edit->setSingleStep(1);
  FEditAlt = new QLineEdit(this);
  FEditAlt->setObjectName(QStringLiteral("EditAlt"));
  FSpeedCombo = new QComboBox(this);
  FSpeedCombo->setObjectName(QStringLiteral("SpeedCombo"));
  FSpeedCombo->addItems({tr("Start"), tr("Point"), tr("Finish")});
  FMovePntCheck = new QCheckBox(tr("&Move origin"), this);
  FMovePntCheck->setObjectName(QStringLiteral("MovePntCheck"));
  FLineCheck = new QCheckBox(tr("&Line only"), this);
  FLineCheck->setObjectName(QStringLiteral("LineCheck"));
  FReduceDistCheck = new QCheckBox(tr("R&educe leg distance"), this);
  FReduceDistCheck->setObjectName(QStringLiteral("ReduceDistCheck"));
  FDefaultBtn = new QPushButton(tr("&Default"), this);
  FDefaultBtn->setObjectName(QStringLiteral("DefaultBtn"));
  FLabel6 = new QLabel(tr("&Radius1:"), this);
  FLabel6->setObjectName(QStringLiteral("Label6"));
  FLabel6->setBuddy(FR1Edit);
  FLabel2 = new QLabel(tr("Speed section:"), this);
  FLabel2->setObjectName(QStringLiteral("Label2"));

  const auto label = [this](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    return l;
  };
  QLabel* directionLabel = label(tr("D&irection:"), FDirectionCombo);
  QLabel* a1Label = label(tr("Angle&1:"), FA1Edit);
  QLabel* r2Label = label(tr("Radi&us2:"), FR2Edit);
  QLabel* a2Label = label(tr("Angle&2:"), FA2Edit);
  QLabel* a12Label = label(tr("A&ngle12:"), FA12Edit);
  QLabel* altLabel = label(tr("Ma&ximum altitude:"), FEditAlt);
  auto* grid = new QGridLayout;
  grid->addWidget(directionLabel, 0, 0);
  grid->addWidget(FDirectionCombo, 0, 1);
  grid->addWidget(a12Label, 0, 2);
  grid->addWidget(FA12Edit, 0, 3);
  grid->addWidget(FLabel6, 1, 0);
  grid->addWidget(FR1Edit, 1, 1);
  grid->addWidget(a1Label, 1, 2);
  grid->addWidget(FA1Edit, 1, 3);
  grid->addWidget(r2Label, 2, 0);
  grid->addWidget(FR2Edit, 2, 1);
  grid->addWidget(a2Label, 2, 2);
  grid->addWidget(FA2Edit, 2, 3);
  grid->addWidget(altLabel, 3, 0);
  grid->addWidget(FEditAlt, 3, 1);
  grid->addWidget(FLabel2, 3, 2);
  grid->addWidget(FSpeedCombo, 3, 3);
  grid->addWidget(FMovePntCheck, 4, 0, 1, 2);
  grid->addWidget(FLineCheck, 4, 2);
  grid->addWidget(FReduceDistCheck, 5, 0, 1, 2);
  grid->addWidget(FDefaultBtn, 5, 3);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(FOzCombo);
  layout->addWidget(FOzPb, 1);
  layout->addLayout(grid);
  FFullOnly = {FMovePntCheck, FEditAlt, altLabel, FDirectionCombo, directionLabel, FSpeedCombo,
               FA12Edit,      a12Label, FA1Edit, a1Label,        FR2Edit,         r2Label,    FA2Edit, a2Label};

  connect(FOzCombo, &QComboBox::activated, this, [this] { OzComboChange(); });
  connect(FDirectionCombo, &QComboBox::activated, this, [this] { DirectionComboChange(); });
  connect(FSpeedCombo, &QComboBox::activated, this, [this] { SpeedComboChange(); });
  connect(FR1Edit, &QLineEdit::editingFinished, this, &TFrameOzSet::R1EditExit);
  connect(FR2Edit, &QLineEdit::editingFinished, this, &TFrameOzSet::R2EditExit);
  connect(FEditAlt, &QLineEdit::editingFinished, this, &TFrameOzSet::EditAltExit);
  connect(FA1Edit, &QComboBox::editTextChanged, this, [this] { A1EditChange(); });
  connect(FA2Edit, &QComboBox::editTextChanged, this, [this] { A2EditChange(); });
  connect(FA12Edit, &QDoubleSpinBox::valueChanged, this, [this] { A12EditChange(); });
  connect(FMovePntCheck, &QCheckBox::clicked, this, &TFrameOzSet::MovePntCheckClick);
  connect(FLineCheck, &QCheckBox::clicked, this, &TFrameOzSet::LineCheckClick);
  connect(FReduceDistCheck, &QCheckBox::clicked, this, &TFrameOzSet::ReduceDistCheckClick);
  connect(FDefaultBtn, &QPushButton::clicked, this, &TFrameOzSet::DefaultBtnClick);
}

TFrameOzSet::~TFrameOzSet() = default;

// --- Loading and saving

void TFrameOzSet::LoadTask(TTask* task, int pointIndex) {
  if (!task) return;
  const TTaskContext ctx = TTaskContext::Current();
  FTask->Assign(task, ctx);
  FSource = task;
  FIndex = pointIndex;
  TTask& t = *FTask;
  const bool isShort = t.Setting.Short;
  {
    const QSignalBlocker block(FOzCombo);
    FOzCombo->clear();
    for (int i = 0; i < t.Count(); ++i) {
      const TTaskPoint* p = t.Point(i);
      QString label;
      if (p->Role == 0)
        label = tr("Start");
      else if (p->Role == 2)
        label = tr("Finish");
      else if (i == t.SSIndex)
        label = tr("Start of speed section");
      else if (i == t.ESIndex)
        label = tr("End of speed section");
      else if (i > t.SSIndex && i < t.ESIndex)
        label = QString::number(i - t.SSIndex) + QLatin1Char('.') + tr("Point");
      else
        label = tr("Point");
      FOzCombo->addItem(label + QStringLiteral(" - ") + p->Name);
    }
    // A paraglider task has cylinders only.
    if (isShort)
      for (int i = 0; i < t.Count(); ++i) {
        t.Point(i)->Zone.a1 = kPi;
        t.Point(i)->Zone.Style = ozSymmetric;
      }
    FOzCombo->setEnabled(t.Count() > 1);
    FOzCombo->setCurrentIndex(pointIndex > 0 && pointIndex < t.Count() ? pointIndex : 0);
  }
  for (QWidget* w : FFullOnly) w->setVisible(!isShort);
  FLabel6->setText(isShort ? tr("&Radius:") : tr("&Radius1:"));
  FReduceDistCheck->setText(isShort ? tr("Start on zone entry") : tr("R&educe leg distance"));
  FLabel2->setText(isShort ? tr("Observation zone settings for\r\nparagliding tasks\r\n\r\nWant more observation zone "
                               "settings?\r\nUncheck 'Optimized for paragliders'")
                          : tr("Speed section:"));
  ShowPoint();
}

void TFrameOzSet::SaveTask() {
  if (!FSource) return;
  FSource->Assign(FTask.get(), TTaskContext::Current());
}

// --- Showing a point

int TFrameOzSet::CurrentRole() const {
  const TTaskPoint* p = FTask->Point(FIndex);
  return !p ? 1 : p->Role == 0 ? 0 : p->Role == 2 ? 2 : 1;
}

void TFrameOzSet::OzComboChange() {
  FIndex = FOzCombo->currentIndex();
  ShowPoint();
}

void TFrameOzSet::FillDirectionCombo() {
  const TTaskPoint* p = FTask->Point(FIndex);
  const QSignalBlocker block(FDirectionCombo);
  FDirectionCombo->clear();
  const int role = CurrentRole();
  for (const TDirection& d : DirectionsOf(role)) FDirectionCombo->addItem(tr(d.Text));
  int selected = -1;
  if (p) {
    const TObsZoneStyle s = p->Zone.Style;
    if (s == ozFixed)
      selected = 0;
    else if (role == 1 && s < ozUnknown)
      selected = s;
    else if ((role == 0 && s == ozNext) || (role == 2 && s == ozPrev))
      selected = 1;
  }
  FDirectionCombo->setCurrentIndex(selected);
}

void TFrameOzSet::ShowPoint() {
  FIndex = FOzCombo->currentIndex();
  TTaskPoint* p = FTask->Point(FIndex);
  if (!p) {
    Repaint();
    return;
  }
  const TUnitSettings& u = UnitSettings();
  const TObsZone& z = p->Zone;
  FLoading = true;
  FR1Edit->setText(Decimals(z.r1 * u.UnitVal.d, 3) + u.UnitStrDis);
  FR2Edit->setText(Decimals(z.r2 * u.UnitVal.d, 3) + u.UnitStrDis);
  FEditAlt->setText(Decimals(z.MaxAlt * u.UnitVal.aa, 1) + u.UnitStrAlt);
  FA1Edit->setEditText(Decimals(z.a1 / kDeg, 1));
  FA2Edit->setEditText(Decimals(z.a2 / kDeg, 1));
  FA12Edit->setValue(z.a12 / kDeg);
  FillDirectionCombo();
  {
    const QSignalBlocker block(FSpeedCombo);
    FSpeedCombo->setCurrentIndex(z.SpeedStyle < ssUnknown ? z.SpeedStyle : -1);
  }
  FA12Edit->setEnabled(FDirectionCombo->currentIndex() == 0);
  FLoading = false;
  FMovePntCheck->setChecked(z.MovePnt);
  FReduceDistCheck->setChecked(z.ReduceDist);
  if (FTask->Setting.Short) {
    const bool last = FIndex == FTask->Count() - 1;
    FLineCheck->setEnabled(last);
    FLineCheck->setChecked(last && z.LineOnly);
    FReduceDistCheck->setEnabled(FIndex == FTask->SSIndex);
  } else {
    FLineCheck->setEnabled(true);
    FLineCheck->setChecked(z.LineOnly);
    FReduceDistCheck->setEnabled(true);
  }
  ApplyLineEnabling();
  Repaint();
}

void TFrameOzSet::ApplyLineEnabling() {
  const TTaskPoint* p = FTask->Point(FIndex);
  const bool on = !(p && p->Zone.LineOnly);
  for (QWidget* w : {static_cast<QWidget*>(FA1Edit), static_cast<QWidget*>(FA2Edit), static_cast<QWidget*>(FR2Edit)}) {
    w->setEnabled(on);
    for (QLabel* l : findChildren<QLabel*>())
      if (l->buddy() == w) l->setEnabled(on);
  }
}

void TFrameOzSet::Repaint() {
  UpdateDefaultButton();
  FOzPb->update();
}

// --- Editing the current zone

void TFrameOzSet::DirectionComboChange() {
  TTaskPoint* p = FTask->Point(FIndex);
  if (!p) return;
  const int entry = FDirectionCombo->currentIndex();
  const int role = CurrentRole();
  if (entry == 0) {
    p->Zone.a12 = FA12Edit->value() * kDeg;
    p->Zone.Style = ozFixed;
  } else if (entry > 0) {
    p->Zone.a12 = 0;
    p->Zone.Style = role == 0 ? ozNext : role == 2 ? ozPrev : static_cast<TObsZoneStyle>(entry);
  }
  FA12Edit->setEnabled(p->Zone.Style == ozFixed);
  Repaint();
}

void TFrameOzSet::R1EditExit() {
  TTaskPoint* p = FTask->Point(FIndex);
  const TUnitSettings& u = UnitSettings();
  if (p) {
    const double v = StrToDistanceDef(FromDisplayNumber(FR1Edit->text()), u.UnitVal.d, NAN);
    if (!std::isnan(v)) {
      const auto r = static_cast<int32_t>(std::lround(std::clamp(v, -2e9, 2e9)));
      if (r > p->Zone.r2 && r >= 0) p->Zone.r1 = r;
    }
    FR1Edit->setText(Decimals(p->Zone.r1 * u.UnitVal.d, 3) + u.UnitStrDis);
  }
  Repaint();
}

void TFrameOzSet::R2EditExit() {
  TTaskPoint* p = FTask->Point(FIndex);
  const TUnitSettings& u = UnitSettings();
  if (p) {
    const double v = StrToDistanceDef(FromDisplayNumber(FR2Edit->text()), u.UnitVal.d, NAN);
    if (!std::isnan(v)) {
      const auto r = static_cast<int32_t>(std::lround(std::clamp(v, -2e9, 2e9)));
      if (r < p->Zone.r1 && r >= 0) p->Zone.r2 = r;
    }
    FR2Edit->setText(Decimals(p->Zone.r2 * u.UnitVal.d, 3) + u.UnitStrDis);
  }
  Repaint();
}

void TFrameOzSet::EditAltExit() {
  TTaskPoint* p = FTask->Point(FIndex);
  const TUnitSettings& u = UnitSettings();
  if (!p) return;
  const double v = StrToDistanceDef(FromDisplayNumber(FEditAlt->text()), u.UnitVal.aa, NAN);
  if (!std::isnan(v)) p->Zone.MaxAlt = static_cast<float>(std::lround(std::clamp(v, -1e7, 1e7)));
  FEditAlt->setText(Decimals(p->Zone.MaxAlt * u.UnitVal.aa, 1) + u.UnitStrAlt);
}

void TFrameOzSet::A1EditChange() {
  TTaskPoint* p = FTask->Point(FIndex);
  if (FLoading || !p) return;
  p->Zone.a1 = StrToFloatDefault(FromDisplayNumber(FA1Edit->currentText()), p->Zone.a1 / kDeg) * kDeg;
  Repaint();
}

void TFrameOzSet::A2EditChange() {
  TTaskPoint* p = FTask->Point(FIndex);
  if (FLoading || !p) return;
  p->Zone.a2 = StrToFloatDefault(FromDisplayNumber(FA2Edit->currentText()), p->Zone.a2 / kDeg) * kDeg;
  Repaint();
}

void TFrameOzSet::A12EditChange() {
  TTaskPoint* p = FTask->Point(FIndex);
  if (FLoading || !p) return;
  p->Zone.a12 = FA12Edit->value() * kDeg;
  Repaint();
}

void TFrameOzSet::MovePntCheckClick() {
  if (TTaskPoint* p = FTask->Point(FIndex)) p->Zone.MovePnt = FMovePntCheck->isChecked();
  Repaint();
}

void TFrameOzSet::LineCheckClick() {
  if (TTaskPoint* p = FTask->Point(FIndex)) p->Zone.LineOnly = FLineCheck->isChecked();
  ApplyLineEnabling();
  Repaint();
}

void TFrameOzSet::ReduceDistCheckClick() {
  if (TTaskPoint* p = FTask->Point(FIndex)) p->Zone.ReduceDist = FReduceDistCheck->isChecked();
  Repaint();
}

void TFrameOzSet::SpeedComboChange() {
  TTask& t = *FTask;
  const int n = t.Count(), i = FIndex;
  if (i < 0 || i >= n || FSpeedCombo->currentIndex() < 0) return;
  const auto style = [&t](int k) -> TObsZoneSpeedStyle& { return t.Point(k)->Zone.SpeedStyle; };
  const auto chosen = static_cast<TObsZoneSpeedStyle>(FSpeedCombo->currentIndex());
  style(i) = chosen;
  if (chosen == ssStart) {
    for (int k = 0; k < i; ++k) style(k) = ssPoint;
    int finish = -1;
    for (int k = i + 1; k < n && finish < 0; ++k) {
      if (style(k) == ssFinish)
        finish = k;
      else
        style(k) = ssPoint;
    }
    if (finish < 0 && i < n - 1) {
      finish = n - 1;
      style(finish) = ssFinish;
    }
    for (int k = std::max(finish, i) + 1; k < n; ++k) style(k) = ssPoint;
  } else if (chosen == ssFinish) {
    for (int k = i + 1; k < n; ++k) style(k) = ssPoint;
    int start = -1;
    for (int k = i - 1; k >= 0 && start < 0; --k) {
      if (style(k) == ssStart)
        start = k;
      else
        style(k) = ssPoint;
    }
    if (start < 0 && i > 0) {
      start = 0;
      style(0) = ssStart;
    }
    for (int k = 0; k < std::min(start, i); ++k) style(k) = ssPoint;
  } else if (chosen == ssPoint) {
    int start = -1, finish = -1;
    for (int k = 0; k < n; ++k) {
      if (start < 0 && style(k) == ssStart) start = k;
      if (finish < 0 && style(k) == ssFinish) finish = k;
    }
    if (start < 0) start = 0;
    if (finish < 0) finish = n - 1;
    for (int k = 0; k < n; ++k) style(k) = k == start ? ssStart : k == finish ? ssFinish : ssPoint;
  }
  Repaint();
}

void TFrameOzSet::DefaultBtnClick() {
  FTask->ApplyDefaultZones(FSettings.DefScheme);
  ShowPoint();
}

// --- Preview

double TFrameOzSet::PreviewExtentM() const {
  const TTaskPoint* p = FTask->Point(FIndex);
  return p ? std::max(10000.0, 3.0 * p->Zone.r1) : 10000.0;
}

TMapTransformNumbers TFrameOzSet::PreviewTransform(QSize size) const {
  const TTaskPoint* p = FTask->Point(FIndex);
  const double lat = p ? p->Lat : 46 * kDeg, lon = p ? p->Lon : 15 * kDeg;
  TMapTransformNumbers v;
  v.Ky = -(size.height() * kEarthM) / PreviewExtentM();
  v.Ny = size.height() / 2.0 - v.Ky * lat;
  v.Kx = -std::cos(lat) * v.Ky;
  v.Nx = size.width() / 2.0 - v.Kx * lon;
  return v;
}

void TFrameOzSet::PaintPreview(QPainter& canvas, QSize size) {
  const QRect rect(QPoint(0, 0), size);
  canvas.fillRect(rect, Qt::white);
  if (size.isEmpty()) return;
  const TMapTransformNumbers view = PreviewTransform(size);
  // The map of this call only: its own transform and layers, the task layer off.
  TRouteDrawRecord layers = FSettings.DrawRouteV3;
  if (TMapForm* map = MapWindow ? MapWindow() : nullptr; map && view.Valid()) {
    TRouteDrawRecord mapLayers = layers;
    mapLayers[kTaskLayer] = 0;
    const int ppi = map->PixelsPerInch();
    const int scale = static_cast<int>(std::lround(ppi * kScaleNumber / std::abs(view.Ky)));
    map->DrawMap(canvas, rect, scale, mapLayers, view);
  }
  FTask->Recalc(TTaskContext::Current());
  DrawTask(canvas, FTask.get(), rect, view, layers, false);
  UpdateDefaultButton();
}

void TFrameOzSet::UpdateDefaultButton() {
  const TTaskPoint* p = FTask->Point(FIndex);
  FDefaultBtn->setEnabled(!p || !p->Zone.IsEqualScheme(CurrentRole(), FSettings.DefScheme));
}

void TFrameOzSet::RepaintZone() { FOzPb->update(); }
