/*
 * Edits the settings' default zone scheme through the controls, indexed by the kind chosen in
 * TypeCombo (FKind). TypeComboChange copies that kind's values into the controls with FBusy set,
 * so their change signals do not write them back. Each handler writes one field of Scheme()[FKind]
 * and calls Edited, which deselects any named scheme, repaints and emits Changed. The picture
 * calls Layout on every paint and click, so Kx, Ky, Nx and Ny always match the widget's current
 * size and scheme.
 */
#include "options/obs_zone_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/distance.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/unit_settings.h"
#include "core/units.h"
#include "options/option_frames.h"
#include "planning/task_context.h"
#include "planning/task_point.h"

// The sample task's picture.
class TObsZonePage::TPicture : public QWidget {
 public:
  // Holds the page by reference. Painting and clicks are both handed to the page, which owns the
  // layout and the transform.
  explicit TPicture(TObsZonePage& page) : QWidget(&page), FPage(page) {
    setObjectName(QStringLiteral("TaskPic"));
    setMinimumSize(220, 180);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    FPage.PaintPicture(painter, width(), height());
  }
  void mousePressEvent(QMouseEvent* e) override { FPage.TaskPicMouseDown(e->pos().x(), e->pos().y()); }

 private:
  TObsZonePage& FPage;
};

TObsZonePage::TObsZonePage(TSettingValues& settings, IObsZoneSchemeStore& store, QWidget* parent)
    : QWidget(parent), FSettings(settings), FStore(store) {
  setObjectName(QStringLiteral("ObsZonePage"));
  auto* outer = new QVBoxLayout(this);
  auto* schemes = new QHBoxLayout;
  outer->addLayout(schemes);
  SchemeCombo = new QComboBox(this);
  SchemeCombo->setObjectName(QStringLiteral("SchemeCombo"));
  SaveBtn = new QPushButton(tr("Sa&ve As..."), this);
  SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
  DeleteBtn = new QPushButton(tr("&Delete"), this);
  DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
  schemes->addWidget(new QLabel(tr("Scheme:"), this));
  schemes->addWidget(SchemeCombo, 1);
  schemes->addWidget(SaveBtn);
  schemes->addWidget(DeleteBtn);

  auto* body = new QHBoxLayout;
  outer->addLayout(body, 1);
  auto* form = new QFormLayout;
  body->addLayout(form);
  TypeCombo = new QComboBox(this);
  TypeCombo->setObjectName(QStringLiteral("TypeCombo"));
  TypeCombo->addItems({tr("Start"), tr("Waypoint"), tr("Finish")});
  // No kind is chosen at first, so every edit handler returns early (FKind < 0) until PageShow
  // picks one.
  TypeCombo->setCurrentIndex(-1);
  R1Edit = new QLineEdit(this);
  R1Edit->setObjectName(QStringLiteral("R1Edit"));
  R2Edit = new QLineEdit(this);
  R2Edit->setObjectName(QStringLiteral("R2Edit"));
  DirectionCombo = new QComboBox(this);
  DirectionCombo->setObjectName(QStringLiteral("DirectionCombo"));
  const auto spin = [this](const char* name, int max, int step) {
    auto* s = new QSpinBox(this);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, max);
    s->setSingleStep(step);
    return s;
  };
  A1Edit = spin("A1Edit", 180, 5);
  A2Edit = spin("A2Edit", 180, 5);
  A12Edit = spin("A12Edit", 360, 1);
  A12Label = new QLabel(tr("A&ngle12:"), this);
  A12Label->setBuddy(A12Edit);
  EditAlt = new QLineEdit(this);
  EditAlt->setObjectName(QStringLiteral("EditAlt"));
  form->addRow(tr("Type:"), TypeCombo);
  form->addRow(tr("Radius 1:"), R1Edit);
  form->addRow(tr("Angle 1:"), A1Edit);
  form->addRow(tr("Radius 2:"), R2Edit);
  form->addRow(tr("Angle 2:"), A2Edit);
  form->addRow(tr("Direction:"), DirectionCombo);
  form->addRow(A12Label, A12Edit);
  form->addRow(tr("Maximum altitude:"), EditAlt);
  const auto check = [this, form](const char* name, const QString& text) {
    auto* c = new QCheckBox(text, this);
    c->setObjectName(QLatin1String(name));
    form->addRow(c);
    return c;
  };
  LineCheck = check("LineCheck", tr("&Line only"));
  MovePntCheck = check("MovePntCheck", tr("&Move origin"));
  ReduceDistCheck = check("ReduceDistCheck", tr("&Reduce leg distance"));
  ShortestRouteCheck = check("ShortestRouteCheck", tr("Shortest route"));
  TaskPic = new TPicture(*this);
  body->addWidget(TaskPic, 1);

  // The default prompt: the name dialog, preset with the current name and offering the existing
  // names. It returns false when the dialog is not accepted.
  AskName = [this](const QStringList& names, QString& name) {
    TNameDialog dialog(this, name);
    dialog.setWindowTitle(tr("Save Scheme"));
    dialog.NameLabel->setText(tr("Save this scheme as:"));
    dialog.EditName->addItems(names);
    dialog.EditName->setEditText(name);
    if (dialog.exec() != QDialog::Accepted) return false;
    name = dialog.Name();
    return true;
  };

  connect(TypeCombo, &QComboBox::currentIndexChanged, this, &TObsZonePage::TypeComboChange);
  connect(R1Edit, &QLineEdit::editingFinished, this, &TObsZonePage::R1EditExit);
  connect(R2Edit, &QLineEdit::editingFinished, this, &TObsZonePage::R2EditExit);
  // activated fires only on user choice, so the clear and refill in TypeComboChange do not write a
  // direction into the scheme.
  connect(DirectionCombo, &QComboBox::activated, this, &TObsZonePage::DirectionComboChange);
  connect(SchemeCombo, &QComboBox::activated, this, &TObsZonePage::SchemeComboChange);
  connect(SaveBtn, &QPushButton::clicked, this, &TObsZonePage::SaveBtnClick);
  connect(DeleteBtn, &QPushButton::clicked, this, &TObsZonePage::DeleteBtnClick);
  // Each lambda keeps a pointer to an array inside the settings' scheme. SchemeComboChange assigns
  // into that same object, so the pointers stay valid. The spin shows degrees and the scheme
  // stores radians: 90 becomes pi/2.
  const auto angle = [this](QSpinBox* box, double* field) {
    connect(box, &QSpinBox::valueChanged, this, [this, field](int degrees) {
      if (FBusy || FKind < 0) return;
      field[FKind] = degrees * M_PI / 180;
      Edited();
    });
  };
  angle(A1Edit, Scheme().a1);
  angle(A2Edit, Scheme().a2);
  angle(A12Edit, Scheme().a12);
  const auto flag = [this](QCheckBox* box, uint8_t* field) {
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
      if (FBusy || FKind < 0) return;
      field[FKind] = on ? 1 : 0;
      // Only the "Reduce leg distance" box passes true, so Edited keeps that tick when it clears
      // the flag for the other kinds.
      Edited(field == Scheme().ReduceDist);
    });
  };
  flag(LineCheck, Scheme().LineOnly);
  flag(MovePntCheck, Scheme().MovePnt);
  flag(ReduceDistCheck, Scheme().ReduceDist);
  flag(ShortestRouteCheck, Scheme().Shortest);
  connect(EditAlt, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (FBusy || FKind < 0) return;
    // The current altitude is passed as the fallback, so text that cannot be read is meant to
    // leave it as it was.
    Scheme().MaxAlt[FKind] = float(StrToDistanceDef(text, FSettings.UnitVal.aa, Scheme().MaxAlt[FKind]));
    Edited();
  });

  // Four sample points: a start, two turn points and a finish. Layout assigns their roles and
  // positions.
  for (int i = 0; i < 4; ++i) FTask.AddPoint(std::make_unique<TTaskPoint>());
  FSchemes.Load(FStore);
  FillSchemes();
  // Layout runs once with no kind chosen and FBusy set, so the transform exists before the first
  // paint or click.
  FKind = -1;
  FBusy = true;
  Layout(TaskPic->width(), TaskPic->height());
  FBusy = false;
}

TObsZonePage::~TObsZonePage() = default;

TObsZoneScheme& TObsZonePage::Scheme() { return FSettings.DefScheme; }

void TObsZonePage::FillSchemes() {
  SchemeCombo->clear();
  for (int i = 0; i < FSchemes.Count(); ++i) SchemeCombo->addItem(FSchemes.Name(i));
  // Selects the named scheme equal to the current one, as IndexOfScheme reports it.
  SchemeCombo->setCurrentIndex(FSchemes.IndexOfScheme(Scheme()));
}

void TObsZonePage::PageShow() {
  // setCurrentIndex does not emit a change when "Waypoint" is already chosen, so the controls are
  // reloaded directly in that case.
  if (TypeCombo->currentIndex() == 1)
    TypeComboChange();
  else
    TypeCombo->setCurrentIndex(1);
}

void TObsZonePage::TypeComboChange() {
  FKind = TypeCombo->currentIndex();
  if (FKind >= 0) {
    FBusy = true;
    const TObsZoneScheme& s = Scheme();
    const TUnitSettings units = TUnitSettings::From(FSettings);
    // Metres are scaled by the distance unit and the trailing zeros are trimmed. With a factor of
    // 0.001, 500 gives "0.500", which becomes "0.5", and 3000 gives "3.", which becomes "3". The
    // unit text is then appended.
    const auto length = [&](int metres) -> QString {
      QString text = QString::number(metres * units.UnitVal.d, 'f', 3);
      if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
      }
      return text + units.UnitStrDis;
    };
    R1Edit->setText(length(s.r1[FKind]));
    R2Edit->setText(length(s.r2[FKind]));
    A1Edit->setValue(int(std::lround(s.a1[FKind] * 180 / M_PI)));
    A2Edit->setValue(int(std::lround(s.a2[FKind] * 180 / M_PI)));
    A12Edit->setValue(int(std::lround(s.a12[FKind] * 180 / M_PI)));
    LineCheck->setChecked(s.LineOnly[FKind]);
    MovePntCheck->setChecked(s.MovePnt[FKind]);
    ReduceDistCheck->setChecked(s.ReduceDist[FKind]);
    ShortestRouteCheck->setChecked(s.Shortest[FKind]);
    EditAlt->setText(FormatAltitude(QStringLiteral("%.0f"), false, false, s.MaxAlt[FKind], units));
    DirectionCombo->clear();
    if (FKind == zrStart)
      DirectionCombo->addItems({tr("Fixed Value"), tr("To Next Point")});
    else if (FKind == zrPoint)
      DirectionCombo->addItems(
          {tr("Fixed Value"), tr("Symmetrical"), tr("To Next Point"), tr("To Previous Point"), tr("To Start Point")});
    else
      DirectionCombo->addItems({tr("Fixed Value"), tr("To Previous Point")});
    // Maps the stored style to a list row: fixed is row 0; start "next" and finish "previous" are
    // row 1. For turn points the row equals the style value, so their list order must follow the
    // style values. Any other pair leaves no row selected.
    const int style = s.style[FKind];
    int item = -1;
    if (style == ozFixed)
      item = 0;
    else if (FKind == zrStart && style == ozNext)
      item = 1;
    else if (FKind == zrPoint && style < 5)
      item = style;
    else if (FKind == zrFinish && style == ozPrev)
      item = 1;
    DirectionCombo->setCurrentIndex(item);
    // The fixed angle can be edited only for the "Fixed Value" row.
    A12Label->setEnabled(item == 0);
    A12Edit->setEnabled(item == 0);
    FBusy = false;
  }
  TaskPic->update();
}

// The radius is stored only if it changed and stays above radius 2. Either way the controls are
// reloaded, so refused text reverts. Example: with r2 = 500, typing 400 leaves r1 unchanged.
void TObsZonePage::R1EditExit() {
  if (FBusy || FKind < 0) return;
  TObsZoneScheme& s = Scheme();
  const int old = s.r1[FKind];
  const int value = int(std::lround(StrToDistanceDef(R1Edit->text(), FSettings.UnitVal.d, old)));
  // Radius 1 is the outer one: a value not above radius 2 is refused.
  if (value != old && s.r2[FKind] < value) {
    s.r1[FKind] = value;
    Edited();
  }
  TypeComboChange();
}

void TObsZonePage::R2EditExit() {
  if (FBusy || FKind < 0) return;
  TObsZoneScheme& s = Scheme();
  const int old = s.r2[FKind];
  const int value = int(std::lround(StrToDistanceDef(R2Edit->text(), FSettings.UnitVal.d, old)));
  // Radius 2 must stay strictly below radius 1.
  if (value != old && value < s.r1[FKind]) {
    s.r2[FKind] = value;
    Edited();
  }
  TypeComboChange();
}

void TObsZonePage::DirectionComboChange() {
  if (FBusy || FKind < 0) return;
  TObsZoneScheme& s = Scheme();
  const int item = DirectionCombo->currentIndex();
  if (item == 0) {
    s.style[FKind] = ozFixed;
  } else {
    // A direction other than fixed resets the fixed angle to 0. For turn points the row index is
    // cast straight to a style.
    s.a12[FKind] = 0;
    s.style[FKind] = FKind == zrStart ? ozNext : FKind == zrPoint ? TObsZoneStyle(item) : ozPrev;
  }
  const bool fixed = s.style[FKind] == ozFixed;
  A12Label->setEnabled(fixed);
  A12Edit->setEnabled(fixed);
  // The spin is updated under FBusy, so its valueChanged handler neither writes the angle again
  // nor calls Edited a second time.
  FBusy = true;
  A12Edit->setValue(int(std::lround(s.a12[FKind] * 180 / M_PI)));
  FBusy = false;
  Edited();
}

// Every edit makes the scheme the user's own: a named one is no longer chosen.
void TObsZonePage::Edited(bool reduceEdited) {
  // Only when a named scheme was selected: the ReduceDist flags are cleared and the controls are
  // reloaded, so the check box shows the cleared state.
  if (SchemeCombo->currentIndex() >= 0) {
    // Leaving a named scheme clears "Reduce leg distance" of every kind; a
    // tick the user has just set survives.
    const uint8_t kept = FKind >= 0 ? Scheme().ReduceDist[FKind] : 0;
    const bool justTicked = FKind >= 0 && reduceEdited;
    std::fill(std::begin(Scheme().ReduceDist), std::end(Scheme().ReduceDist), uint8_t(0));
    if (justTicked) Scheme().ReduceDist[FKind] = kept;
    SchemeCombo->setCurrentIndex(-1);
    TypeComboChange();
  }
  SchemeCombo->setCurrentIndex(-1);
  TaskPic->update();
  Q_EMIT Changed();
}

void TObsZonePage::SchemeComboChange() {
  // Copies the chosen named scheme over the settings' scheme. A null result (no valid row) changes
  // nothing.
  const TObsZoneScheme* chosen = FSchemes.GetScheme(SchemeCombo->currentIndex());
  if (!chosen) return;
  Scheme() = *chosen;
  Q_EMIT Changed();
  TypeComboChange();
}

void TObsZonePage::SaveBtnClick() {
  QStringList names;
  for (int i = 0; i < FSchemes.Count(); ++i) names << FSchemes.Name(i);
  QString name = SchemeCombo->currentText();
  // The dialog is preset with the selected scheme's name. A cancelled prompt or an empty name
  // saves nothing.
  if (!AskName || !AskName(names, name) || name.isEmpty()) return;
  const int present = FSchemes.IndexOfName(name);
  // Saving under an existing name asks for confirmation, then removes the old entry and adds the
  // current scheme again under that name.
  if (present >= 0) {
    const QString question = tr("%s already exists.\rDo you want to replace it?").replace(QStringLiteral("%s"), name);
    if (PromptAsk(TPromptKind::Warning, question, pbYes | pbNo) != mrYes) return;
    FSchemes.Delete(present);
  }
  FSchemes.AddScheme(name, Scheme());
  // The list is saved to the store and then reloaded, and the saved name is selected again.
  FSchemes.Save(FStore);
  FillSchemes();
  SchemeCombo->setCurrentIndex(FSchemes.IndexOfName(name));
}

void TObsZonePage::DeleteBtnClick() {
  const int index = SchemeCombo->currentIndex();
  // Deleting needs a selected named scheme. The settings' own scheme is left as it is, only
  // deselected.
  if (index < 0) {
    PromptTell(TPromptKind::Warning, tr("Select the scheme you want to delete."));
    return;
  }
  FSchemes.Delete(index);
  SchemeCombo->clear();
  FSchemes.Save(FStore);
  FillSchemes();
  SchemeCombo->setCurrentIndex(-1);
}

double TObsZonePage::Layout(int w, int h) {
  const TObsZoneScheme& s = Scheme();
  // Roles follow point order: 0 for the start, 2 for the last point, 1 for the turn points in
  // between.
  for (int i = 0; i < FTask.Count(); ++i) FTask.Point(i)->Role = uint8_t(i == 0 ? 0 : i == 3 ? 2 : 1);
  FTask.ApplyDefaultZones(s);
  const auto r1 = [&](int i) { return double(FTask.Point(i)->Zone.r1); };
  // The leg length grows with the zones' outer radii and is at least 10 km. With every r1 = 500
  // the terms are 2000 and min(4000, 4000) = 4000, so 4000 becomes 10000. With every r1 = 3000
  // they are 7000 and 14000, which gives 14000.
  double e = std::max(r1(1) + r1(2) + 1000, std::min(2 * (r1(2) + r1(3) + 1000), 2 * (r1(0) + r1(1) + 1000)));
  e = std::max(e, 10000.0);
  const TTaskContext ctx = TTaskContext::Current();
  const double deg = M_PI / 180;
  TTaskPoint* p0 = FTask.Point(0);
  // Starts at 46N 15E, then legs of e/2 at 170 degrees, e at 80 degrees and e/2 at 320 degrees.
  p0->Lat = 46 * deg;
  p0->Lon = 15 * deg;
  const struct {
    double dist, course;
  } legs[] = {{e / 2, 170}, {e, 80}, {e / 2, 320}};
  for (int i = 1; i < 4; ++i) {
    TTaskPoint* from = FTask.Point(i - 1);
    TTaskPoint* to = FTask.Point(i);
    DestinationPoint(from->Lat, from->Lon, legs[i - 1].dist, legs[i - 1].course * deg, to->Lat, to->Lon, ctx.DistFormula);
  }
  // Leg data and zone directions are recomputed before the bounds are read, because the zones
  // drawn depend on them.
  FTask.Recalc(ctx);
  FTask.CalcZoneDirections(ctx);
  double south, north, east, west;
  FTask.GetBounds(south, north, east, west);
  // Sizes are clamped to 1 pixel, and the 1e-12 floor avoids dividing by zero on degenerate
  // bounds.
  w = std::max(w, 1);
  h = std::max(h, 1);
  // The tighter of the latitude and longitude fits is chosen, with 5% margin. Longitude is shrunk
  // by the cosine of the middle latitude. Ky is negative so north is up, and Kx = -c*Ky is
  // positive. Ny and Nx put the middle of the bounds at the picture's centre.
  const double c = std::cos((south + north) / 2);
  const double a = w * std::fabs(north - south) * 1.05 / h;
  const double b = std::fabs(east - west) * c * 1.05;
  Ky = -w / std::max({a, b, 1e-12});
  Kx = -c * Ky;
  Ny = (h - (south + north) * Ky) / 2;
  Nx = (w - (west + east) * Kx) / 2;
  return e;
}

void TObsZonePage::PaintPicture(QPainter& painter, int w, int h) {
  // The layout is redone on every paint, so edits and resizes show at once.
  Layout(w, h);
  painter.setRenderHint(QPainter::Antialiasing, FSettings.VecMap.UseAA);
  const TTaskContext ctx = TTaskContext::Current();
  QColor pen = Qt::black;
  for (int i = 0; i < FTask.Count(); ++i) {
    TTaskPoint* p = FTask.Point(i);
    const int kind = i == 0 ? zrStart : i == 3 ? zrFinish : zrPoint;
    if (i > 0) {
      // Legs are grey lines from the previous point's leaving position to this point's arriving
      // position.
      pen = QColor(128, 128, 128);
      float la1, lo1, la2, lo2;
      FTask.Point(i - 1)->GetLegPos(lkLeaving, ctx, la1, lo1);
      p->GetLegPos(lkArriving, ctx, la2, lo2);
      painter.setPen(QPen(pen, 1));
      painter.drawLine(QPointF(lo1 * Kx + Nx, la1 * Ky + Ny), QPointF(lo2 * Kx + Nx, la2 * Ky + Ny));
    }
    // Zones of the chosen kind are drawn red. Both turn points turn red for "Waypoint". The pen
    // goes back to grey at the next leg.
    if (kind == TypeCombo->currentIndex()) pen = Qt::red;
    painter.setPen(QPen(pen, 1));
    p->Zone.DrawGeo(painter, FSettings.VecMap.UseAA, p->Lon, p->Lat, Kx, Ky, Nx, Ny, ctx.DistFormula);
  }
}

void TObsZonePage::TaskPicMouseDown(int x, int y) {
  Layout(TaskPic->width(), TaskPic->height());
  // Inverts the picture transform back to radians.
  const double lat = (y - Ny) / Ky, lon = (x - Nx) / Kx;
  const TTaskContext ctx = TTaskContext::Current();
  for (int i = 0; i < FTask.Count(); ++i)
    if (FTask.InZone(*FTask.Point(i), lat, lon, ctx) >= 0) {
      TypeCombo->setCurrentIndex(i == 0 ? zrStart : i == 3 ? zrFinish : zrPoint);
      TypeComboChange();
      return;
    }
}
