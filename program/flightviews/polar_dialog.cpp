/*
 * Edits a list of glider polars in a dialog and plots the selected polar. TPolarDialog binds a
 * TFrmPolarList to the list; when a non-null polar becomes current, SelectPolar points FPolar at
 * it, FillFields refills the edit fields, and the polar is handed to TPolarPlot. Field edits write
 * straight into FPolar and then refresh its list row and the plot, while FUpdating stops the text
 * that FillFields sets from being written back. TPolarPlot renders axes and curve once per widget
 * size into a cached image and draws only the cross-hair readout on each mouse move. Edit saves
 * the list to a file before the dialog opens so that Cancel can reload it.
 */
#include "flightviews/polar_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/app_error.h"
#include "core/display_numbers.h"
#include "core/units.h"
#include "flights/polar.h"
#include "flightviews/polar_list_frame.h"

namespace {

// Right end of the speed axis, 250 km/h in m/s, about 69.44.
constexpr double kTopSpeedMps = 250 / 3.6;

// "0.#####" in the user's locale.
QString CoefficientText(double v) {
  const QLocale locale;
  // Five decimals in the locale, then trailing zeros and a bare separator are cut: 0.00120 gives
  // "0.0012", 3 gives "3", and with a comma separator 1.5 gives "1,5".
  QString s = locale.toString(v, 'f', 5);
  const QString dp = locale.decimalPoint();
  // Zeros are stripped only when a separator is present, so the integer part of a number such as
  // 100 keeps its zeros.
  if (s.contains(dp)) {
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(dp)) s.chop(dp.size());
  }
  return s;
}

QString SinkText(double mps) {
  // Every sink field and sink label goes through this one formatter, so all of them show two
  // decimals in the vario unit.
  return ToDisplayNumber(FormatVario(QStringLiteral("%.2f"), true, static_cast<float>(mps)));
}

// A readable step of about a fifth of the span.
double NiceStep(double span) {
  // Rounds a fifth of the span up to 1, 2, 5 or 10 times its power of ten. A span of 178 gives raw
  // 35.6, p 10 and a step of 50. A span of 4 gives raw 0.8, p 0.1 and a step of 1.
  const double raw = span / 5;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * p) return m * p;
  return 10 * p;
}

}  // namespace

// --- TPolarPlot -------------------------------------------------------------------

TPolarPlot::TPolarPlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PbPolar"));
  // Without mouse tracking, mouseMoveEvent would arrive only while a button is held, and the
  // cross-hair would not follow the pointer.
  setMouseTracking(true);
  setMinimumSize(260, 200);
}

void TPolarPlot::SetPolar(const TPolar* polar) {
  FPolar = polar;
  // An empty image never matches the widget size, so the next paintEvent renders the new curve.
  FBitmap = QImage();
  update();
}

TPolarPlot::TScale TPolarPlot::Scale(QSize size) const noexcept {
  TScale s;
  // Without a polar the axis starts at 20 m/s. A polar's stall speed is clamped to 1 m/s below the
  // top speed at most, so the speed span stays at least 1 m/s.
  s.vMin = FPolar ? std::clamp(FPolar->Vmin, 1.0, kTopSpeedMps - 1) : 20;
  s.vMax = kTopSpeedMps;
  double w = 1;
  if (FPolar)
    for (double v = s.vMin; v <= s.vMax; v += 1) w = std::max(w, FPolar->GetSink(1, v));
  s.wMax = std::min(w, 20.0);
  // Leaves 40 px on the left for sink labels, 10 px on top, and 10 px right and 30 px below for
  // the speed labels and unit names. Each side is kept at least 10 px.
  s.area = QRect(40, 10, std::max(size.width() - 50, 10), std::max(size.height() - 40, 10));
  return s;
}

double TPolarPlot::SpeedAt(int x) const noexcept {
  const TScale s = Scale(size());
  // Inverse of Render's X mapping. With width 200, vMin 20 and vMax 69.44, x = 140 gives 20 + 100
  // × 49.44 / 200 ≈ 44.72 m/s.
  return s.vMin + (x - s.area.left()) * (s.vMax - s.vMin) / s.area.width();
}

void TPolarPlot::Render(QImage& image) const {
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const TScale s = Scale(image.size());
  const QRect& a = s.area;
  const TUnitSettings& u = UnitSettings();
  auto X = [&](double v) { return a.left() + (v - s.vMin) / (s.vMax - s.vMin) * a.width(); };
  // Sink 0 lies on the top edge and grows downward, so the polar hangs below the speed axis.
  auto Y = [&](double w) { return a.top() + w / s.wMax * a.height(); };
  // Grid and scales in the user's units: speed along the top, sink downwards.
  p.setPen(QPen(QColor(210, 210, 210), 1));
  const QFontMetrics fm(p.font());
  // gsp converts m/s into the user's speed unit; a non-positive factor falls back to 3.6 (km/h).
  const double gsp = u.UnitVal.gsp > 0 ? u.UnitVal.gsp : 3.6;
  const double vstep = NiceStep((s.vMax - s.vMin) * gsp);
  // The first line is the first step multiple at or above the stall speed. vMin 20 m/s is 72 km/h,
  // the span to 250 gives a step of 50, and lines fall at 100, 150, 200 and 250. The 1e-9 margin
  // keeps an end that lies exactly on a multiple despite rounding.
  for (double d = std::ceil(s.vMin * gsp / vstep) * vstep; d <= s.vMax * gsp + 1e-9; d += vstep) {
    const double x = X(d / gsp);
    p.setPen(QPen(QColor(210, 210, 210), 1));
    p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
    p.setPen(Qt::black);
    const QString t = FormatValue(QStringLiteral("%.0f"), d);
    p.drawText(QPointF(x - fm.horizontalAdvance(t) / 2.0, a.bottom() + fm.ascent() + 2), t);
  }
  const double wf = u.UnitVal.w > 0 ? u.UnitVal.w : 1;
  const double wstep = NiceStep(s.wMax * wf);
  // Lines start at sink 0 on the top axis. Steps below 1 get one decimal so that labels such as
  // 0.5 do not print as whole numbers.
  for (double d = 0; d <= s.wMax * wf + 1e-9; d += wstep) {
    const double y = Y(d / wf);
    p.setPen(QPen(QColor(210, 210, 210), 1));
    p.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
    p.setPen(Qt::black);
    const QString t = ToDisplayNumber(FormatValue(wstep < 1 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"), d));
    p.drawText(QPointF(a.left() - 4 - fm.horizontalAdvance(t), y + fm.ascent() / 2.0), t);
  }
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(a.topLeft(), a.bottomLeft());
  p.drawLine(a.topLeft(), a.topRight());
  p.drawText(QPointF(a.right() - fm.horizontalAdvance(u.UnitStrGsp), a.bottom() + 2 * fm.height()), u.UnitStrGsp);
  // The speed unit sits at the right and the sink unit at the left, both one line below the speed
  // labels.
  p.drawText(QPointF(2, a.bottom() + 2 * fm.height()), u.UnitStrVar);
  // Without a polar only the empty grid and axes are drawn.
  if (!FPolar) return;
  QPolygonF curve;
  // One sample per pixel column, from vMin to vMax.
  for (int px = 0; px <= a.width(); ++px) {
    const double v = s.vMin + px * (s.vMax - s.vMin) / a.width();
    const double w = FPolar->GetSink(1, v);
    // The curve ends at the first sample more than 5% beyond the sink scale. Later samples are
    // dropped even if they come back into range.
    if (w > s.wMax * 1.05) break;
    curve << QPointF(X(v), Y(w));
  }
  p.setPen(QPen(QColor(0, 0, 200), 2));
  p.drawPolyline(curve);
}

// Only invalidates the image; paintEvent renders it again at the new size.
void TPolarPlot::resizeEvent(QResizeEvent*) { FBitmap = QImage(); }

void TPolarPlot::paintEvent(QPaintEvent*) {
  // The image is rendered again only when the size changed, so mouse moves just blit it and add
  // the readout.
  if (FBitmap.size() != size()) {
    FBitmap = QImage(size(), QImage::Format_ARGB32);
    Render(FBitmap);
  }
  QPainter p(this);
  p.drawImage(0, 0, FBitmap);
  // The readout appears only with a polar, with the pointer inside the widget, and not in the 40
  // px label margin; leaveEvent's (-1, -1) fails all of these.
  if (!FPolar || FMouse.x() < 40 || !rect().contains(FMouse)) return;
  // Cross-hair to the axes and the values under the mouse.
  const TScale s = Scale(size());
  p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
  p.drawLine(QPoint(s.area.left(), FMouse.y()), FMouse);
  p.drawLine(QPoint(FMouse.x(), s.area.top()), FMouse);
  // The sink shown is the polar's sink at the pointer's speed, not a value read from the pointer's
  // row.
  const double v = SpeedAt(FMouse.x());
  const QString t1 = QString::asprintf("v=%.3f m/s", v);
  const QString t2 = QString::asprintf("w=%.3f m/s", FPolar->GetSink(1, v));
  const QFontMetrics fm(p.font());
  QRect box(FMouse + QPoint(8, 8), QSize(std::max(fm.horizontalAdvance(t1), fm.horizontalAdvance(t2)) + 8,
                                        2 * fm.height() + 6));
  // The box flips to the left of or above the pointer when it would leave the widget.
  if (box.right() > width()) box.moveRight(FMouse.x() - 8);
  if (box.bottom() > height()) box.moveBottom(FMouse.y() - 8);
  p.fillRect(box, QColor(255, 255, 225));
  p.setPen(Qt::black);
  p.drawRect(box);
  p.drawText(box.left() + 4, box.top() + 3 + fm.ascent(), t1);
  p.drawText(box.left() + 4, box.top() + 3 + fm.height() + fm.ascent(), t2);
}

void TPolarPlot::mouseMoveEvent(QMouseEvent* e) {
  FMouse = e->position().toPoint();
  update();
}

void TPolarPlot::leaveEvent(QEvent*) {
  // A point outside the widget makes paintEvent skip the readout.
  FMouse = QPoint(-1, -1);
  update();
}

// --- TPolarDialog -----------------------------------------------------------------

TPolarDialog::TPolarDialog(TPolarList* list, QWidget* parent) : QDialog(parent), FList(list) {
  setObjectName(QStringLiteral("TPolarDialog"));
  setWindowTitle(tr("Polars"));
  const TUnitSettings& u = UnitSettings();
  const QString unit = u.UnitStrGsp;
  auto tu = [](const char* t) { return QCoreApplication::translate("Units", t); };
  // Each speed unit has its own three reference speeds in m/s, chosen by comparing the unit label
  // with the translated unit names; any other label takes the last set.
  if (unit == tu("m/s")) {
    FV[0] = 25, FV[1] = 35, FV[2] = 45;
  } else if (unit == tu("kts")) {
    FV[0] = 25.73862121, FV[1] = 33.460207573, FV[2] = 41.181793936;
  } else if (unit == tu("mph")) {
    FV[0] = 26.822383332, FV[1] = 33.527979165, FV[2] = 42.468773609;
  } else {
    FV[0] = 27.77777777, FV[1] = 33.333333324, FV[2] = 41.666666655;
  }

  auto* top = new QHBoxLayout;
  FFrame = new TFrmPolarList(this);
  FFrame->setObjectName(QStringLiteral("Frame"));
  FFrame->setMinimumWidth(380);
  top->addWidget(FFrame, 1);

  auto* right = new QVBoxLayout;
  auto* form = new QFormLayout;
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    return e;
  };
  EditGlider = edit("EditGlider");
  EditLoad = edit("EditLoad");
  EditVmin = edit("EditVmin");
  EditA = edit("EditA");
  EditB = edit("EditB");
  EditC = edit("EditC");
  form->addRow(tr("Glider Type"), EditGlider);
  form->addRow(tr("Minimum Load"), EditLoad);
  form->addRow(tr("Stall speed"), EditVmin);
  form->addRow(tr("a"), EditA);
  form->addRow(tr("b"), EditB);
  form->addRow(tr("c"), EditC);
  right->addLayout(form);

  auto* points = new QGroupBox(this);
  auto* grid = new QGridLayout(points);
  static const char* const labels[] = {"1.)", "2.)", "3.)"};
  for (int i = 0; i < 3; ++i) {
    EditV[i] = edit(QStringLiteral("EditV%1").arg(i + 1).toLatin1().constData());
    EditW[i] = edit(QStringLiteral("EditW%1").arg(i + 1).toLatin1().constData());
    grid->addWidget(new QLabel(tr(labels[i]), points), i, 0);
    grid->addWidget(EditV[i], i, 1);
    grid->addWidget(EditW[i], i, 2);
    // This text is set before the textChanged handlers below are connected, so the rounded display
    // does not feed back into FV.
    EditV[i]->setText(ToDisplayNumber(FormatSpeed(QStringLiteral("%.0f"), true, static_cast<float>(FV[i]))));
  }
  LblEmax = new QLabel(points);
  LblEmax->setObjectName(QStringLiteral("LblEmax"));
  LblWmin = new QLabel(points);
  LblWmin->setObjectName(QStringLiteral("LblWmin"));
  ButtonCalculate = new QPushButton(tr("Calculate"), points);
  ButtonCalculate->setObjectName(QStringLiteral("ButtonCalculate"));
  // Calculate is the only default button, so Enter in any field runs it; the other buttons have
  // autoDefault switched off so they cannot take Enter when focused.
  ButtonCalculate->setDefault(true);
  grid->addWidget(LblEmax, 3, 0, 1, 2);
  grid->addWidget(LblWmin, 4, 0, 1, 2);
  grid->addWidget(ButtonCalculate, 3, 2, 2, 1);
  right->addWidget(points);
  FPbPolar = new TPolarPlot(this);
  right->addWidget(FPbPolar, 1);
  top->addLayout(right);

  auto* buttons = new QDialogButtonBox(this);
  AddBtn = buttons->addButton(tr("A&dd"), QDialogButtonBox::ActionRole);
  AddBtn->setObjectName(QStringLiteral("AddBtn"));
  RemoveBtn = buttons->addButton(tr("&Remove"), QDialogButtonBox::ActionRole);
  RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
  auto* ok = buttons->addButton(QDialogButtonBox::Ok);
  auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  AddBtn->setAutoDefault(false);
  RemoveBtn->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(buttons);

  connect(FFrame, &TFrmPolarList::PolarSelected, this, [this](TPolar* p) {
    // A null polar leaves FPolar and the fields as they were.
    if (p) SelectPolar(p);
  });
  connect(EditGlider, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Name, load and stall speed apply on every keystroke; FUpdating skips the echo of FillFields'
    // own setText calls.
    if (FUpdating || !FPolar) return;
    FPolar->Name = t;
    FFrame->RefreshPolar(FPolar);
  });
  connect(EditLoad, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (FUpdating || !FPolar) return;
    FPolar->Load = StrToWingLoadDef(FromDisplayNumber(t), UnitSettings().UnitLoad, FPolar->Load);
    FFrame->RefreshPolar(FPolar);
  });
  connect(EditVmin, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (FUpdating || !FPolar) return;
    FPolar->Vmin = StrToSpeedDef(FromDisplayNumber(t), UnitSettings().UnitVal.gsp, FPolar->Vmin);
    FFrame->RefreshPolar(FPolar);
    // The stall speed also moves the plot's left edge, so the plot must be rendered again.
    FPbPolar->SetPolar(FPolar);
  });
  // Coefficients apply only when editing finishes, so partly typed numbers never reach the polar.
  connect(EditA, &QLineEdit::editingFinished, this, [this] {
    if (FPolar) CoefficientEdited(EditA, FPolar->A);
  });
  connect(EditB, &QLineEdit::editingFinished, this, [this] {
    if (FPolar) CoefficientEdited(EditB, FPolar->B);
  });
  connect(EditC, &QLineEdit::editingFinished, this, [this] {
    if (FPolar) CoefficientEdited(EditC, FPolar->C);
  });
  for (int i = 0; i < 3; ++i)
    connect(EditV[i], &QLineEdit::textChanged, this, [this, i](const QString& t) {
      // The reference speed updates FV even without a polar; with a polar, its sink field follows
      // the new speed.
      if (FUpdating) return;
      FV[i] = StrToSpeedDef(FromDisplayNumber(t), UnitSettings().UnitVal.gsp, FV[i]);
      if (FPolar) EditW[i]->setText(SinkText(FPolar->GetSink(1, FV[i])));
    });
  connect(ButtonCalculate, &QPushButton::clicked, this, &TPolarDialog::ButtonCalculateClick);
  connect(AddBtn, &QPushButton::clicked, this, &TPolarDialog::AddBtnClick);
  connect(RemoveBtn, &QPushButton::clicked, this, &TPolarDialog::RemoveBtnClick);

  FFrame->SetPolarList(FList);
  // Making row 0 current emits PolarSelected, which loads the first polar through SelectPolar. An
  // empty list leaves every field blank.
  FFrame->SelectRow(0);
  resize(960, 660);
}

void TPolarDialog::SelectPolar(TPolar* polar) {
  FPolar = polar;
  FillFields();
  FPbPolar->SetPolar(FPolar);
}

void TPolarDialog::FillFields() {
  if (!FPolar) return;
  // FUpdating stays raised across every setText call so that the textChanged handlers do not parse
  // the rounded display text back into the polar.
  FUpdating = true;
  EditGlider->setText(FPolar->Name);
  EditLoad->setText(ToDisplayNumber(FormatWingLoad(true, FPolar->Load)));
  EditVmin->setText(ToDisplayNumber(FormatSpeed(QStringLiteral("%.0f"), true, static_cast<float>(FPolar->Vmin))));
  EditA->setText(CoefficientText(FPolar->A));
  EditB->setText(CoefficientText(FPolar->B));
  EditC->setText(CoefficientText(FPolar->C));
  for (int i = 0; i < 3; ++i) EditW[i]->setText(SinkText(FPolar->GetSink(1, FV[i])));
  LblEmax->setText(tr("max L/D") + QStringLiteral("=") + ToDisplayNumber(FormatGlideRatio(FPolar->GetMaxLD(), -1)));
  LblWmin->setText(tr("Wmin") + QStringLiteral("=") + SinkText(FPolar->GetMinSink()));
  // Edits can change the max L/D column, so every row is refreshed, not just this polar's.
  FFrame->RefreshAll();
  FUpdating = false;
}

void TPolarDialog::CoefficientEdited(QLineEdit* edit, double& value) {
  bool ok = false;
  // Text is read with the locale's separator. Unreadable or infinite input keeps the old value,
  // and FillFields then rewrites the field from the stored value.
  const double v = QLocale().toDouble(edit->text().trimmed(), &ok);
  if (ok && std::isfinite(v)) value = v;
  FillFields();
  FFrame->RefreshPolar(FPolar);
  FPbPolar->SetPolar(FPolar);
}

void TPolarDialog::ButtonCalculateClick() {
  if (!FPolar) return;
  const TUnitSettings& u = UnitSettings();
  double v[3], w[3];
  for (int i = 0; i < 3; ++i) {
    // An unreadable field falls back to its reference speed, or to the polar's own sink at that
    // speed.
    v[i] = StrToSpeedDef(FromDisplayNumber(EditV[i]->text()), u.UnitVal.gsp, FV[i]);
    w[i] = StrToSpeedDef(FromDisplayNumber(EditW[i]->text()), u.UnitVal.w, FPolar->GetSink(1, FV[i]));
  }
  // The coefficients are refitted from the three pairs, then the fields, the L/D and Wmin labels,
  // and the plot are refreshed.
  FPolar->FitPoints(v, w);
  FillFields();
  FPbPolar->SetPolar(FPolar);
}

void TPolarDialog::AddBtnClick() {
  FFrame->ClearSelection();
  // Rebinding below sorts the list by name, so the row 0 selected afterwards is the new polar only
  // when it sorts first.
  FList->Add(std::make_unique<TPolar>());
  FFrame->SetPolarList(FList);
  FFrame->SelectRow(0);
  FillFields();
}

void TPolarDialog::RemoveBtnClick() {
  TPolar* p = FFrame->SelectedPolar();
  if (!p) return;
  // FPolar is cleared before the delete, so no handler reached while rebinding writes into the
  // removed polar.
  FPolar = nullptr;
  FList->Delete(FList->IndexOf(p));
  FFrame->SetPolarList(FList);
  FFrame->SelectRow(0);
  // With rows left, SelectRow(0) loads a polar through PolarSelected. With none, the plot is
  // cleared, and the fields keep their old text but do nothing while FPolar is null.
  if (FList->Count() == 0) FPbPolar->SetPolar(nullptr);
}

bool TPolarDialog::Edit(TPolarList& list, const QString& path, QWidget* parent) {
  try {
    list.SaveToFile(path);
  } catch (const EAppError& e) {
    // Without the saved copy a Cancel could not bring the list back.
    QMessageBox::warning(parent, tr("Polars"), e.Message());
    return false;
  }
  TPolarDialog dialog(&list, parent);
  // OK keeps the in-memory edits. Cancel or closing reloads the saved copy; a failed reload is
  // reported, and either way the result is false.
  if (dialog.exec() == QDialog::Accepted) return true;
  try {
    list.LoadFromFile(path);
  } catch (const EAppError& e) {
    QMessageBox::warning(parent, tr("Polars"), e.Message());
  }
  return false;
}
