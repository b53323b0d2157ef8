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
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  auto* namePanel = new QFormLayout;
  namePanel->addRow(tr("Description:"), NameEdit);

  PanelTime = new QWidget(this);
  CheckOnEntry = new QCheckBox(tr("Start on zone entry"), PanelTime);
  CheckShortest = new QCheckBox(tr("Optimized for paragliders"), PanelTime);
  auto* timeLayout = new QHBoxLayout(PanelTime);
  timeLayout->setContentsMargins(0, 0, 0, 0);
  timeLayout->addWidget(CheckOnEntry);
  timeLayout->addWidget(CheckShortest);
  connect(CheckShortest, &QCheckBox::clicked, this, &TTaskSet::CheckShortestClick);

  DistanceRadios = new QGroupBox(tr("Task distance calculation"), this);
  RadioUseWaypoints = new QRadioButton(tr("use waypoints"), DistanceRadios);
  RadioUseFixes = new QRadioButton(tr("use flight fixes"), DistanceRadios);
  auto* distanceLayout = new QHBoxLayout(DistanceRadios);
  distanceLayout->addWidget(RadioUseWaypoints);
  distanceLayout->addWidget(RadioUseFixes);
  connect(RadioUseWaypoints, &QRadioButton::clicked, this, &TTaskSet::DoChange);
  connect(RadioUseFixes, &QRadioButton::clicked, this, &TTaskSet::DoChange);

  RandomGB = new QGroupBox(this);
  IsRandomCheck = new QCheckBox(tr("Random order of waypoints"), RandomGB);
  connect(IsRandomCheck, &QCheckBox::clicked, this, &TTaskSet::DoChange);
  auto* randomLayout = new QGridLayout(RandomGB);
  randomLayout->addWidget(IsRandomCheck, 0, 0, 1, 4);
  const auto spin = [&](const QString& caption, int row, int col) {
    auto* s = new QSpinBox(RandomGB);
    s->setRange(0, 100);
    auto* l = new QLabel(caption, RandomGB);
    l->setBuddy(s);
    randomLayout->addWidget(l, row, col);
    randomLayout->addWidget(s, row, col + 1);
    FSpinsAndLabels << s << l;
    connect(s, &QSpinBox::editingFinished, this, &TTaskSet::DoChange);
    connect(s, &QSpinBox::valueChanged, this, &TTaskSet::DoChange);
    return s;
  };
  MaxPtsSpin = spin(tr("Maximum:"), 1, 0);
  BeforePtsSpin = spin(tr("Beginning:"), 1, 2);
  AfterPtsSpin = spin(tr("End:"), 2, 2);
  BonusSpin = spin(tr("Bonus:"), 2, 0);

  GroupMissed = new QGroupBox(tr("Missed observation zones"), this);
  NearDisEdit = new QLineEdit(GroupMissed);
  NearAltEdit = new QLineEdit(GroupMissed);
  auto* missedLayout = new QFormLayout(GroupMissed);
  missedLayout->addRow(tr("Distance tolerance:"), NearDisEdit);
  missedLayout->addRow(tr("Altitude tolerance:"), NearAltEdit);

  GroupUncompletedLeg = new QGroupBox(tr("Uncompleted leg"), this);
  RadioMinNext = new QRadioButton(tr("calculate minimum distance to next observation zone"), GroupUncompletedLeg);
  RadioMinLast = new QRadioButton(tr("calculate maximum distance from last observation zone"), GroupUncompletedLeg);
  MinFinishAltEdit = new QLineEdit(GroupUncompletedLeg);
  MinFinishAltLabel = new QLabel(tr("Minimum altitude:"), GroupUncompletedLeg);
  MinFinishAltLabel->setBuddy(MinFinishAltEdit);
  auto* legLayout = new QGridLayout(GroupUncompletedLeg);
  legLayout->addWidget(RadioMinNext, 0, 0, 1, 2);
  legLayout->addWidget(RadioMinLast, 1, 0, 1, 2);
  legLayout->addWidget(MinFinishAltLabel, 2, 0);
  legLayout->addWidget(MinFinishAltEdit, 2, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(namePanel);
  layout->addWidget(PanelTime);
  layout->addWidget(DistanceRadios);
  layout->addWidget(RandomGB);
  layout->addWidget(GroupMissed);
  layout->addWidget(GroupUncompletedLeg);
  layout->addStretch(1);
}

void TTaskSet::LoadTask(TTask* task) {
  if (!task) return;
  FTask = task;
  const TTaskSetting& s = task->Setting;
  const bool isShort = s.Short;
  for (QWidget* w : std::initializer_list<QWidget*>{CheckOnEntry, DistanceRadios, RandomGB, MinFinishAltEdit,
                                                     MinFinishAltLabel, GroupMissed})
    w->setVisible(!isShort);
  const QSignalBlocker b1(MaxPtsSpin), b2(BeforePtsSpin), b3(AfterPtsSpin), b4(BonusSpin);
  NameEdit->setText(task->Name);
  RadioMinNext->setChecked(s.MinDis);
  RadioMinLast->setChecked(!s.MinDis);
  // The limits follow the values once they are all in.
  for (QSpinBox* spin : {MaxPtsSpin, BeforePtsSpin, AfterPtsSpin}) spin->setMaximum(100);
  MaxPtsSpin->setValue(s.MaxPts);
  BeforePtsSpin->setValue(s.BeforePts);
  AfterPtsSpin->setValue(s.AfterPts);
  BonusSpin->setValue(static_cast<int>(std::lround(s.Bonus * 100)));
  CheckOnEntry->setChecked(s.StartOnEntry);
  {
    const QSignalBlocker block(CheckShortest);
    CheckShortest->setChecked(s.Short);
  }
  IsRandomCheck->setChecked(s.RandomOrder);
  NearDisEdit->setText(ToDisplayNumber(FormatDistance(QStringLiteral("%.1f"), true, s.NearDis)));
  NearAltEdit->setText(ToDisplayNumber(FormatAltitude(QStringLiteral("%.0f"), true, false, s.NearAlt)));
  MinFinishAltEdit->setText(ToDisplayNumber(FormatAltitude(QStringLiteral("%.0f"), true, false, s.MinFinAlt)));
  (s.WpDis ? RadioUseWaypoints : RadioUseFixes)->setChecked(true);
  DoChange();
}

void TTaskSet::DoChange() {
  const bool random = IsRandomCheck->isChecked();
  for (QWidget* w : FSpinsAndLabels) w->setEnabled(random);
  {
    const QSignalBlocker b1(BeforePtsSpin), b2(AfterPtsSpin);
    BeforePtsSpin->setMaximum(std::max(0, MaxPtsSpin->value() - AfterPtsSpin->value() - 1));
    AfterPtsSpin->setMaximum(std::max(0, MaxPtsSpin->value() - BeforePtsSpin->value() - 1));
  }
  if (random) {
    RadioUseWaypoints->setChecked(true);
    RadioMinLast->setChecked(true);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{DistanceRadios, RadioMinNext, RadioMinLast, MinFinishAltLabel,
                                                     MinFinishAltEdit})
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
  FTask->Name = NameEdit->text();
  s.StartOnEntry = CheckOnEntry->isChecked();
  s.Short = CheckShortest->isChecked();
  s.RandomOrder = IsRandomCheck->isChecked();
  s.WpDis = RadioUseWaypoints->isChecked();
  s.MinDis = RadioMinNext->isChecked();
  s.Bonus = static_cast<float>(BonusSpin->value() / 100.0);
  s.MaxPts = MaxPtsSpin->value();
  s.BeforePts = BeforePtsSpin->value();
  s.AfterPts = AfterPtsSpin->value();
  s.NearDis = static_cast<float>(StrToDistanceDef(FromDisplayNumber(NearDisEdit->text()), u.UnitVal.d, s.NearDis));
  s.NearAlt = static_cast<float>(StrToDistanceDef(FromDisplayNumber(NearAltEdit->text()), u.UnitVal.aa, s.NearAlt));
  s.MinFinAlt =
      static_cast<float>(StrToDistanceDef(FromDisplayNumber(MinFinishAltEdit->text()), u.UnitVal.aa, s.MinFinAlt));
}
