#include "mapviews/task_set_frame.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/display_numbers.h"
#include "core/unit_settings.h"
#include "core/units.h"
#include "planning/task.h"

TTaskSet::TTaskSet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MiscFrame"));
  FNameEdit = new QLineEdit(this);
  FNameEdit->setObjectName(QStringLiteral("NameEdit"));
  auto* namePanel = new QFormLayout;
  namePanel->addRow(tr("Description:"), FNameEdit);

  FPanelTime = new QWidget(this);

  FPanelTime->setObjectName(QStringLiteral("PanelTime"));
  FCheckOnEntry = new QCheckBox(tr("Start on zone entry"), FPanelTime);
  FCheckOnEntry->setObjectName(QStringLiteral("CheckOnEntry"));
  FCheckShortest = new QCheckBox(tr("Optimized for paragliders"), FPanelTime);
  FCheckShortest->setObjectName(QStringLiteral("CheckShortest"));
  auto* timeLayout = new QHBoxLayout(FPanelTime);
  timeLayout->setContentsMargins(0, 0, 0, 0);
  timeLayout->addWidget(FCheckOnEntry);
  timeLayout->addWidget(FCheckShortest);
  connect(FCheckShortest, &QCheckBox::clicked, this, &TTaskSet::CheckShortestClick);

  FDistanceRadios = new QGroupBox(tr("Task distance calculation"), this);

  FDistanceRadios->setObjectName(QStringLiteral("DistanceRadios"));
  FRadioUseWaypoints = new QRadioButton(tr("use waypoints"), FDistanceRadios);
  FRadioUseWaypoints->setObjectName(QStringLiteral("RadioUseWaypoints"));
  FRadioUseFixes = new QRadioButton(tr("use flight fixes"), FDistanceRadios);
  FRadioUseFixes->setObjectName(QStringLiteral("RadioUseFixes"));
  auto* distanceLayout = new QHBoxLayout(FDistanceRadios);
  distanceLayout->addWidget(FRadioUseWaypoints);
  distanceLayout->addWidget(FRadioUseFixes);
  connect(FRadioUseWaypoints, &QRadioButton::clicked, this, &TTaskSet::DoChange);
  connect(FRadioUseFixes, &QRadioButton::clicked, this, &TTaskSet::DoChange);

  FRandomGB = new QGroupBox(this);

  FRandomGB->setObjectName(QStringLiteral("RandomGB"));
  FIsRandomCheck = new QCheckBox(tr("Random order of waypoints"), FRandomGB);
  FIsRandomCheck->setObjectName(QStringLiteral("IsRandomCheck"));
  connect(FIsRandomCheck, &QCheckBox::clicked, this, &TTaskSet::DoChange);
  auto* randomLayout = new QGridLayout(FRandomGB);
  randomLayout->addWidget(FIsRandomCheck, 0, 0, 1, 4);
  const auto spin = [&](const QString& caption, int row, int col) {
    auto* s = new QSpinBox(FRandomGB);
    s->setRange(0, 100);
    auto* l = new QLabel(caption, FRandomGB);
    l->setBuddy(s);
    randomLayout->addWidget(l, row, col);
    randomLayout->addWidget(s, row, col + 1);
    FSpinsAndLabels << s << l;
    connect(s, &QSpinBox::editingFinished, this, &TTaskSet::DoChange);
    connect(s, &QSpinBox::valueChanged, this, &TTaskSet::DoChange);
    return s;
  };
  FMaxPtsSpin = spin(tr("Maximum:"), 1, 0);
  FBeforePtsSpin = spin(tr("Beginning:"), 1, 2);
  FAfterPtsSpin = spin(tr("End:"), 2, 2);
  FBonusSpin = spin(tr("Bonus:"), 2, 0);
  FMaxPtsSpin->setObjectName(QStringLiteral("MaxPtsSpin"));
  FBeforePtsSpin->setObjectName(QStringLiteral("BeforePtsSpin"));
  FAfterPtsSpin->setObjectName(QStringLiteral("AfterPtsSpin"));
  FBonusSpin->setObjectName(QStringLiteral("BonusSpin"));

  FGroupMissed = new QGroupBox(tr("Missed observation zones"), this);

  FGroupMissed->setObjectName(QStringLiteral("GroupMissed"));
  FNearDisEdit = new QLineEdit(FGroupMissed);
  FNearDisEdit->setObjectName(QStringLiteral("NearDisEdit"));
  FNearAltEdit = new QLineEdit(FGroupMissed);
  FNearAltEdit->setObjectName(QStringLiteral("NearAltEdit"));
  auto* missedLayout = new QFormLayout(FGroupMissed);
  missedLayout->addRow(tr("Distance tolerance:"), FNearDisEdit);
  missedLayout->addRow(tr("Altitude tolerance:"), FNearAltEdit);

  FGroupUncompletedLeg = new QGroupBox(tr("Uncompleted leg"), this);

  FGroupUncompletedLeg->setObjectName(QStringLiteral("GroupUncompletedLeg"));
  FRadioMinNext = new QRadioButton(tr("calculate minimum distance to next observation zone"), FGroupUncompletedLeg);
  FRadioMinNext->setObjectName(QStringLiteral("RadioMinNext"));
  FRadioMinLast = new QRadioButton(tr("calculate maximum distance from last observation zone"), FGroupUncompletedLeg);
  FRadioMinLast->setObjectName(QStringLiteral("RadioMinLast"));
  FMinFinishAltEdit = new QLineEdit(FGroupUncompletedLeg);
  FMinFinishAltEdit->setObjectName(QStringLiteral("MinFinishAltEdit"));
  FMinFinishAltLabel = new QLabel(tr("Minimum altitude:"), FGroupUncompletedLeg);
  FMinFinishAltLabel->setObjectName(QStringLiteral("MinFinishAltLabel"));
  FMinFinishAltLabel->setBuddy(FMinFinishAltEdit);
  auto* legLayout = new QGridLayout(FGroupUncompletedLeg);
  legLayout->addWidget(FRadioMinNext, 0, 0, 1, 2);
  legLayout->addWidget(FRadioMinLast, 1, 0, 1, 2);
  legLayout->addWidget(FMinFinishAltLabel, 2, 0);
  legLayout->addWidget(FMinFinishAltEdit, 2, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(namePanel);
  layout->addWidget(FPanelTime);
  layout->addWidget(FDistanceRadios);
  layout->addWidget(FRandomGB);
  layout->addWidget(FGroupMissed);
  layout->addWidget(FGroupUncompletedLeg);
  layout->addStretch(1);
}

void TTaskSet::LoadTask(TTask* task) {
  if (!task) return;
  FTask = task;
  const TTaskSetting& s = task->Setting;
  const bool isShort = s.Short;
  for (QWidget* w : std::initializer_list<QWidget*>{FCheckOnEntry, FDistanceRadios, FRandomGB, FMinFinishAltEdit,
                                                     FMinFinishAltLabel, FGroupMissed})
    w->setVisible(!isShort);
  const QSignalBlocker b1(FMaxPtsSpin), b2(FBeforePtsSpin), b3(FAfterPtsSpin), b4(FBonusSpin);
  FNameEdit->setText(task->Name);
  FRadioMinNext->setChecked(s.MinDis);
  FRadioMinLast->setChecked(!s.MinDis);
  // The limits follow the values once they are all in.
  for (QSpinBox* spin : {FMaxPtsSpin, FBeforePtsSpin, FAfterPtsSpin}) spin->setMaximum(100);
  FMaxPtsSpin->setValue(s.MaxPts);
  FBeforePtsSpin->setValue(s.BeforePts);
  FAfterPtsSpin->setValue(s.AfterPts);
  FBonusSpin->setValue(static_cast<int>(std::lround(s.Bonus * 100)));
  FCheckOnEntry->setChecked(s.StartOnEntry);
  {
    const QSignalBlocker block(FCheckShortest);
    FCheckShortest->setChecked(s.Short);
  }
  FIsRandomCheck->setChecked(s.RandomOrder);
  FNearDisEdit->setText(ToDisplayNumber(FormatDistance(QStringLiteral("%.1f"), true, s.NearDis)));
  FNearAltEdit->setText(ToDisplayNumber(FormatAltitude(QStringLiteral("%.0f"), true, false, s.NearAlt)));
  FMinFinishAltEdit->setText(ToDisplayNumber(FormatAltitude(QStringLiteral("%.0f"), true, false, s.MinFinAlt)));
  (s.WpDis ? FRadioUseWaypoints : FRadioUseFixes)->setChecked(true);
  DoChange();
}

void TTaskSet::DoChange() {
  const bool random = FIsRandomCheck->isChecked();
  for (QWidget* w : FSpinsAndLabels) w->setEnabled(random);
  {
    const QSignalBlocker b1(FBeforePtsSpin), b2(FAfterPtsSpin);
    FBeforePtsSpin->setMaximum(std::max(0, FMaxPtsSpin->value() - FAfterPtsSpin->value() - 1));
    FAfterPtsSpin->setMaximum(std::max(0, FMaxPtsSpin->value() - FBeforePtsSpin->value() - 1));
  }
  if (random) {
    FRadioUseWaypoints->setChecked(true);
    FRadioMinLast->setChecked(true);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{FDistanceRadios, FRadioMinNext, FRadioMinLast, FMinFinishAltLabel,
                                                     FMinFinishAltEdit})
    w->setEnabled(!random);
}

void TTaskSet::CheckShortestClick() {
  if (!FTask) return;
  // The layout follows at once, before the dialog's OK.
  FTask->Setting.Short = !FTask->Setting.Short;
  LoadTask(FTask);
}

void TTaskSet::SaveTask() {
  if (!FTask) return;
  TTaskSetting& s = FTask->Setting;
  const TUnitSettings& u = UnitSettings();
  FTask->Name = FNameEdit->text();
  s.StartOnEntry = FCheckOnEntry->isChecked();
  s.Short = FCheckShortest->isChecked();
  s.RandomOrder = FIsRandomCheck->isChecked();
  s.WpDis = FRadioUseWaypoints->isChecked();
  s.MinDis = FRadioMinNext->isChecked();
  s.Bonus = static_cast<float>(FBonusSpin->value() / 100.0);
  s.MaxPts = FMaxPtsSpin->value();
  s.BeforePts = FBeforePtsSpin->value();
  s.AfterPts = FAfterPtsSpin->value();
  s.NearDis = static_cast<float>(StrToDistanceDef(FromDisplayNumber(FNearDisEdit->text()), u.UnitVal.d, s.NearDis));
  s.NearAlt = static_cast<float>(StrToDistanceDef(FromDisplayNumber(FNearAltEdit->text()), u.UnitVal.aa, s.NearAlt));
  s.MinFinAlt =
      static_cast<float>(StrToDistanceDef(FromDisplayNumber(FMinFinishAltEdit->text()), u.UnitVal.aa, s.MinFinAlt));
}
