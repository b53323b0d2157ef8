/*
 * Shows the warning thresholds of flight evaluation from the frame's own TCnWarnings copy and
 * reads them back. Distances and speeds are converted to and from the user's units on the way in
 * and out. LoadWarnings copies a set and calls Show, and the constructor calls Show too, so a
 * default set appears until one is loaded. SaveWarnings parses each control into the same copy,
 * keeping the previous value wherever the text cannot be read.
 */
#include "mapviews/cn_warning_frame.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include "core/display_numbers.h"
#include "core/unit_settings.h"
#include "core/units.h"

namespace {
// Formats a metre value with the given pattern through FormatAltitude and converts it with
// ToDisplayNumber. ReadAlt undoes both steps.
QString Alt(const char* format, double metres) {
  return ToDisplayNumber(FormatAltitude(QString::fromLatin1(format), true, false, static_cast<float>(metres)));
}
// Parses in the user's altitude unit and returns def when the text cannot be read.
double ReadAlt(const QLineEdit* edit, double def) {
  return StrToDistanceDef(FromDisplayNumber(edit->text()), UnitSettings().UnitVal.aa, def);
}
}  // namespace

TFrameCnWarning::TFrameCnWarning(QWidget* parent) : QGroupBox(tr("Show warning when"), parent) {
  setObjectName(QStringLiteral("FrameCnWarning"));
  auto* form = new QFormLayout(this);
  // Creates, names and adds a row in one step; the order of the calls below is the order of the
  // rows.
  const auto edit = [this, form](QLineEdit*& e, const char* name, const QString& caption) {
    e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    form->addRow(caption, e);
  };
  edit(FEditMaxAlt, "EditMaxAlt", tr("ma&ximum altitude exceed:"));
  FSpinHighEnl = new QSpinBox(this);
  FSpinHighEnl->setObjectName(QStringLiteral("SpinHighEnl"));
  FSpinHighEnl->setRange(0, 1000);
  form->addRow(tr("&ENL value is greater than:"), FSpinHighEnl);
  edit(FEditMaxFin, "EditMaxFin", tr("finish &altitude is more than:"));
  edit(FEditMinFin, "EditMinFin", tr("&finish altitude is less than:"));
  edit(FEditStartGsp, "EditStartGsp", tr("max. &start groundspeed:"));
  edit(FEditAltTimeout, "EditAltTimeout", tr("&time required below start altitude before start:"));
  edit(FEditFixRate, "EditFixRate", tr("&max. recording interval:"));
  edit(FEditAltCorr, "EditAltCorr", tr("&flight recorder altitude correction is more than:"));
  edit(FEditStartAlt, "EditStartAlt", tr("&start altitude is more than:"));
  FCheckAs = new QCheckBox(tr("airspace violation is found"), this);
  FCheckAs->setObjectName(QStringLiteral("CheckAs"));
  form->addRow(FCheckAs);
  FCheckVal = new QCheckBox(tr("validation fails"), this);
  FCheckVal->setObjectName(QStringLiteral("CheckVal"));
  form->addRow(FCheckVal);
  Show();
}

void TFrameCnWarning::LoadWarnings(const TCnWarnings& warnings) {
  FWarnings.Assign(warnings);
  Show();
}

void TFrameCnWarning::Show() {
  const TCnWarnings& w = FWarnings;
  FEditMaxAlt->setText(Alt("%.0f", w.MaxAlt));
  FSpinHighEnl->setValue(w.HighEnl);
  FEditMaxFin->setText(Alt("%.0f", w.MaxFinAlt));
  FEditMinFin->setText(Alt("%.0f", w.MinFinAlt));
  FEditStartGsp->setText(ToDisplayNumber(FormatSpeed(QStringLiteral("%.0f"), true, static_cast<float>(w.StartGsp))));
  // Times are shown as whole seconds with an "s" suffix, and StrToTimeSecDef reads them back.
  FEditAltTimeout->setText(QString::number(w.AltTimeout) + QLatin1Char('s'));
  FEditFixRate->setText(QString::number(w.FixRate) + QLatin1Char('s'));
  // Only the altitude correction keeps one decimal; the other altitudes are whole numbers.
  FEditAltCorr->setText(Alt("%.1f", w.MaxAltCorr));
  FEditStartAlt->setText(Alt("%.0f", w.MaxStartAlt));
  FCheckAs->setChecked(w.AsViolate);
  FCheckVal->setChecked(w.ValFailed);
}

// Returns a reference to the member, which the next SaveWarnings or LoadWarnings overwrites.
const TCnWarnings& TFrameCnWarning::SaveWarnings() {
  TCnWarnings& w = FWarnings;
  w.MaxAlt = ReadAlt(FEditMaxAlt, w.MaxAlt);
  w.HighEnl = FSpinHighEnl->value();
  w.MaxFinAlt = ReadAlt(FEditMaxFin, w.MaxFinAlt);
  w.MinFinAlt = ReadAlt(FEditMinFin, w.MinFinAlt);
  w.StartGsp = StrToSpeedDef(FromDisplayNumber(FEditStartGsp->text()), UnitSettings().UnitVal.gsp, w.StartGsp);
  w.AltTimeout = StrToTimeSecDef(FEditAltTimeout->text(), w.AltTimeout);
  w.FixRate = StrToTimeSecDef(FEditFixRate->text(), w.FixRate);
  w.MaxAltCorr = ReadAlt(FEditAltCorr, w.MaxAltCorr);
  w.MaxStartAlt = ReadAlt(FEditStartAlt, w.MaxStartAlt);
  w.AsViolate = FCheckAs->isChecked();
  w.ValFailed = FCheckVal->isChecked();
  return w;
}
