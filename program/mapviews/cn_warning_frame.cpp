#include "mapviews/cn_warning_frame.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include "core/display_numbers.h"
#include "core/unit_settings.h"
#include "core/units.h"

namespace {
QString Alt(const char* format, double metres) {
  return ToDisplayNumber(FormatAltitude(QString::fromLatin1(format), true, false, static_cast<float>(metres)));
}
double ReadAlt(const QLineEdit* edit, double def) {
  return StrToDistanceDef(FromDisplayNumber(edit->text()), UnitSettings().UnitVal.aa, def);
}
}  // namespace

TFrameCnWarning::TFrameCnWarning(QWidget* parent) : QGroupBox(tr("Show warning when"), parent) {
  setObjectName(QStringLiteral("FrameCnWarning"));
  auto* form = new QFormLayout(this);
  const auto edit = [this, form](QLineEdit*& e, const char* name, const QString& caption) {
    e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    form->addRow(caption, e);
  };
  edit(EditMaxAlt, "EditMaxAlt", tr("ma&ximum altitude exceed:"));
  SpinHighEnl = new QSpinBox(this);
  SpinHighEnl->setObjectName(QStringLiteral("SpinHighEnl"));
  SpinHighEnl->setRange(0, 1000);
  form->addRow(tr("&ENL value is greater than:"), SpinHighEnl);
  edit(EditMaxFin, "EditMaxFin", tr("finish &altitude is more than:"));
  edit(EditMinFin, "EditMinFin", tr("&finish altitude is less than:"));
  edit(EditStartGsp, "EditStartGsp", tr("max. &start groundspeed:"));
  edit(EditAltTimeout, "EditAltTimeout", tr("&time required below start altitude before start:"));
  edit(EditFixRate, "EditFixRate", tr("&max. recording interval:"));
  edit(EditAltCorr, "EditAltCorr", tr("&flight recorder altitude correction is more than:"));
  edit(EditStartAlt, "EditStartAlt", tr("&start altitude is more than:"));
  CheckAs = new QCheckBox(tr("airspace violation is found"), this);
  CheckAs->setObjectName(QStringLiteral("CheckAs"));
  form->addRow(CheckAs);
  CheckVal = new QCheckBox(tr("validation fails"), this);
  CheckVal->setObjectName(QStringLiteral("CheckVal"));
  form->addRow(CheckVal);
  Show();
}

void TFrameCnWarning::LoadWarnings(const TCnWarnings& warnings) {
  FWarnings.Assign(warnings);
  Show();
}

void TFrameCnWarning::Show() {
  const TCnWarnings& w = FWarnings;
  EditMaxAlt->setText(Alt("%.0f", w.MaxAlt));
  SpinHighEnl->setValue(w.HighEnl);
  EditMaxFin->setText(Alt("%.0f", w.MaxFinAlt));
  EditMinFin->setText(Alt("%.0f", w.MinFinAlt));
  EditStartGsp->setText(ToDisplayNumber(FormatSpeed(QStringLiteral("%.0f"), true, static_cast<float>(w.StartGsp))));
  EditAltTimeout->setText(QString::number(w.AltTimeout) + QLatin1Char('s'));
  EditFixRate->setText(QString::number(w.FixRate) + QLatin1Char('s'));
  EditAltCorr->setText(Alt("%.1f", w.MaxAltCorr));
  EditStartAlt->setText(Alt("%.0f", w.MaxStartAlt));
  CheckAs->setChecked(w.AsViolate);
  CheckVal->setChecked(w.ValFailed);
}

const TCnWarnings& TFrameCnWarning::SaveWarnings() {
  TCnWarnings& w = FWarnings;
  w.MaxAlt = ReadAlt(EditMaxAlt, w.MaxAlt);
  w.HighEnl = SpinHighEnl->value();
  w.MaxFinAlt = ReadAlt(EditMaxFin, w.MaxFinAlt);
  w.MinFinAlt = ReadAlt(EditMinFin, w.MinFinAlt);
  w.StartGsp = StrToSpeedDef(FromDisplayNumber(EditStartGsp->text()), UnitSettings().UnitVal.gsp, w.StartGsp);
  w.AltTimeout = StrToTimeSecDef(EditAltTimeout->text(), w.AltTimeout);
  w.FixRate = StrToTimeSecDef(EditFixRate->text(), w.FixRate);
  w.MaxAltCorr = ReadAlt(EditAltCorr, w.MaxAltCorr);
  w.MaxStartAlt = ReadAlt(EditStartAlt, w.MaxStartAlt);
  w.AsViolate = CheckAs->isChecked();
  w.ValFailed = CheckVal->isChecked();
  return w;
}
