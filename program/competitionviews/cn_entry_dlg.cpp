#include "competitionviews/cn_entry_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "competition/cd_entry.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/contestant.h"
#include "competition/pilot.h"
#include "competition/service_words.h"
#include "competitionviews/contest_win.h"
#include "core/app_paths.h"
#include "core/coordinates.h"
#include "core/date_utils.h"
#include "core/display_numbers.h"
#include "core/input_mask.h"
#include "core/json_utils.h"
#include "core/log_writer.h"
#include "core/main_messages.h"
#include "core/process_utils.h"
#include "core/prompt.h"
#include "core/units.h"
#include "flightviews/open_flight_dialog.h"
#include "planning/task.h"
#include "widgets/control_helpers.h"
#include "widgets/main_window.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TCnEntryDlg", text); }

const QString kTimePicture = QStringLiteral("hh:nn:ss");

// Seconds of a complete "hh:mm:ss" text; -1 for anything else.
int ReadTime(const QLineEdit* edit) {
  static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2}):(\\d{1,2})\\s*$"));
  const QRegularExpressionMatch m = pattern.match(edit->text());
  if (!m.hasMatch()) return -1;
  const int h = m.captured(1).toInt(), n = m.captured(2).toInt(), s = m.captured(3).toInt();
  if (h > 23 || n > 59 || s > 59) return -1;
  return h * 3600 + n * 60 + s;
}

QString TimeText(double seconds) { return SecToTimeStr(static_cast<int>(std::lround(seconds)), kTimePicture); }

// "0.##" in the user's number format.
QString ShortNumber(double value) {
  QString text = QString::number(value, 'f', 2);
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return ToDisplayNumber(text);
}

bool ReadNumber(const QLineEdit* edit, double& value) {
  return TryTextToFloat(FromDisplayNumber(edit->text().trimmed()), value);
}

QLineEdit* TimeEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setInputMask(ToInputMask(GetTimeEditMask()));
  return e;
}

}  // namespace

QByteArray EntryRawJson(const TcdEntry& e, double pointsTotal, int rankTotal) {
  TJSONWriter w;
  const auto number = [&w](const char* key, double value) {
    w.Key(QLatin1StringView(key));
    w.Double(value);
  };
  const auto flag = [&w](const char* key, bool on) {
    w.Key(QLatin1StringView(key));
    w.Integer(on ? 1 : 0);
  };
  const auto text = [&w](const char* key, const QString& value) {
    w.Key(QLatin1StringView(key));
    w.String(value);
  };
  w.BeginObject();
  w.Key(QLatin1StringView("id_result"));
  w.Integer64(e.Header.Id);
  number("created_at", e.Header.Created);
  number("updated_at", e.Header.Modified);
  text("igc_file", e.GetFlightFile());
  text("igc_hash", e.igc_hash);
  flag("igc_public_show", e.igc_public_show);
  number("points", e.points);
  number("points_discarded", e.DayPtsDiscarded);
  number("points_total", pointsTotal);
  number("rank", e.rank);
  number("rank_total", rankTotal);
  number("takeoff", e.takeoff);
  number("soaring_begin", e.soaring_begin);
  number("soaring_end", e.soaring_end);
  number("landing", e.landing);
  number("penalty", e.penalty);
  number("calculated_finish", e.calculated_finish);
  number("calculated_distance", e.calculated_distance);
  number("calculated_speed", e.calculated_speed);
  number("calculated_start", e.calculated_start);
  number("timeout_finish", e.timeout_finish);
  number("timeout_distance", e.timeout_distance);
  number("timeout_speed", e.timeout_speed);
  number("timeout_start", e.timeout_start);
  number("scored_finish", e.scored_finish);
  number("scored_distance", e.scored_distance);
  number("scored_speed", e.scored_speed);
  number("scored_start", e.scored_start);
  number("calculated_speed_section_start", e.SpeedStart);
  number("calculated_speed_section_finish", e.SpeedFinish);
  number("calculated_speed_distance", e.SpeedDis);
  number("timeout_speed_section_start", e.tSpeedStart);
  number("timeout_speed_section_finish", e.tSpeedFinish);
  number("timeout_speed_distance", e.tSpeedDis);
  number("scored_speed_section_start", e.sSpeedStart);
  number("scored_speed_section_finish", e.sSpeedFinish);
  number("scored_speed_distance", e.sSpeedDis);
  number("leading_coefficient", e.lc);
  number("lead_points", e.LeadPoints);
  number("stop_altitude", e.StopAlt);
  flag("status_evaluated", e.status & TcdEntry::stEvaluated);
  flag("status_airspace_violation", e.status & TcdEntry::stAirspaceViolation);
  flag("status_high_enl", e.status & TcdEntry::stHighEnl);
  flag("status_manual", e.status & TcdEntry::stManual);
  flag("status_turnpoint_missed", e.status & TcdEntry::stTurnpointMissed);
  flag("status_fixed_points", e.status & TcdEntry::stFixedPoints);
  text("w_integrity", QString::fromLatin1(IntegrityToText(e.integrity)));
  flag("w_high_enl", e.w_high_enl);
  flag("w_no_enl", e.w_no_enl);
  flag("w_gps_fix_rate", e.w_gps_fix_rate);
  flag("w_max_altitude", e.w_max_altitude);
  flag("w_finish_altitude", e.w_finish_altitude);
  flag("w_start_altitude", e.w_start_altitude);
  flag("w_max_ground_speed", e.w_max_ground_speed);
  flag("w_altitude_timeout", e.w_altitude_timeout);
  flag("w_takeoff_altitude", e.w_takeoff_altitude);
  number("w_finish_altitude_value", e.w_finish_altitude_value);
  number("w_start_altitude_value", e.w_start_altitude_value);
  number("w_max_ground_speed_value", e.w_max_ground_speed_value);
  number("w_altitude_correction", e.w_altitude_correction);
  text("w_waypoint", e.w_waypoint);
  text("w_airspace", e.w_airspace);
  text("w_user", e.w_user);
  text("comment", e.GetComment());
  w.EndObject();
  return w.Bytes();
}

TCnEntryDlg::TCnEntryDlg(TcdEntry& entry, TContestDay& day, TContestWin& window, QWidget* parent)
    : QDialog(parent ? parent : &window), FEntry(entry), FDay(day), FWindow(window),
      FCopy(std::make_unique<TcdEntry>()) {
  setObjectName(QStringLiteral("TCnEntryDlg"));
  setWindowTitle(Tr("Day performance"));
  LockContest = [this] { return FWindow.LockContest(); };
  PickFlightFile = [this](const QString& folder) -> QString {
    QSettings* store = MainWindow().SettingsStore();
    if (!store) return {};
    TOpenFlightDialog dialog(FWindow.Settings(), *store, this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    return dialog.Execute() && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
  };
  OpenRawFile = [](const QString& path) {
    QString folder, program;
    FindTextEditor(folder, program);
    const QString editor = folder.isEmpty() ? program : QDir(folder).filePath(program);
    if (!QProcess::startDetached(editor, {path}))
      WriteLogValues(QStringLiteral("rp2.log"), QStringLiteral("View raw: editor not started"), {editor});
  };
  FHangOrPara = day.GetClass() && day.GetClass()->IsHangOrParaglider();
  FCopy->Assign(entry);
  BuildControls();
  LoadFromEntry();
  ArrangeLayout();
}

TCnEntryDlg::~TCnEntryDlg() = default;

void TCnEntryDlg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* pilot = new QGroupBox(Tr("Pilot"), this);
  auto* pilotLayout = new QGridLayout(pilot);
  FLabelPilot = new QLabel(pilot);
  FLabelPilot->setObjectName(QStringLiteral("LabelPilot"));
  FComboFileName = new QComboBox(pilot);
  FComboFileName->setObjectName(QStringLiteral("ComboFileName"));
  FComboFileName->setEditable(true);
  FComboFileName->setInsertPolicy(QComboBox::NoInsert);
  FComboFileName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FBtnFileName = new QPushButton(Tr("Browse"), pilot);
  FBtnFileName->setObjectName(QStringLiteral("BtnFileName"));
  connect(FBtnFileName, &QPushButton::clicked, this, [this] { BtnFileNameClick(); });
  pilotLayout->addWidget(FLabelPilot, 0, 0, 1, 2);
  pilotLayout->addWidget(FComboFileName, 1, 0);
  pilotLayout->addWidget(FBtnFileName, 1, 1);
  pilotLayout->setColumnStretch(0, 1);
  layout->addWidget(pilot);

  auto* middle = new QHBoxLayout;
  FGroupMultiStarts = new QGroupBox(Tr("Start points"), this);
  FGroupMultiStarts->setObjectName(QStringLiteral("GroupMultiStarts"));
  auto* startsLayout = new QVBoxLayout(FGroupMultiStarts);
  FListStarts = new QListWidget(FGroupMultiStarts);
  FListStarts->setObjectName(QStringLiteral("ListStarts"));
  startsLayout->addWidget(FListStarts);
  FGroupMultiStarts->setMaximumWidth(200);
  middle->addWidget(FGroupMultiStarts);

  FPerformance = new QGroupBox(Tr("Performance"), this);
  FPerformance->setObjectName(QStringLiteral("Performance"));
  auto* grid = new QGridLayout(FPerformance);
  const auto check = [this](const char* name, const char* caption) {
    auto* c = new QCheckBox(Tr(caption), FPerformance);
    c->setObjectName(QLatin1String(name));
    return c;
  };
  const auto edit = [this](const char* name) {
    auto* e = new QLineEdit(FPerformance);
    e->setObjectName(QLatin1String(name));
    return e;
  };
  const auto label = [this](const char* name, const char* caption) {
    auto* l = new QLabel(Tr(caption), FPerformance);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  FCheckTakeoff = check("CheckTakeoff", "&Take off");
  FEditTakeoff = TimeEdit(FPerformance, "EditTakeoff");
  FCheckStart = check("CheckStart", "&Start");
  FEditStart = TimeEdit(FPerformance, "EditStart");
  FCheckFinish = check("CheckFinish", "&Finish");
  FEditFinish = TimeEdit(FPerformance, "EditFinish");
  FCheckSpdStart = check("CheckSpdStart", "Spd. start");
  FEditSectionStart = TimeEdit(FPerformance, "EditSectionStart");
  FCheckSpdFinish = check("CheckSpdFinish", "Spd. finish");
  FEditSectionFinish = TimeEdit(FPerformance, "EditSectionFinish");
  FLabelSoarBegin = label("LabelSoarBegin", "Soaring begin");
  FEditSoarBegin = TimeEdit(FPerformance, "EditSoarBegin");
  FLabelSoarEnd = label("LabelSoarEnd", "Soaring end");
  FEditSoarEnd = TimeEdit(FPerformance, "EditSoarEnd");
  FLabel1 = label("Label1", "Speed");
  FEditSpeed = edit("EditSpeed");
  FEditDistance = edit("EditDistance");
  FEditPenalty = edit("EditPenalty");
  FCheckPoints = check("CheckPoints", "&Points");
  FEditPoints = edit("EditPoints");
  FEditComments = edit("EditComments");
  FLabelLC = label("LabelLC", "Lead. Coefficient");
  FEditLC = edit("EditLC");
  FCheckBox1 = check("CheckBox1", "Tag");
  FEditTag = edit("EditTag");
  FCheckManual = check("CheckManual", "Flight evaluated manual");
  FCheckShow = check("CheckShow", "Show online");
  FBtnCalc = new QPushButton(Tr("Recalculate"), FPerformance);
  FBtnCalc->setObjectName(QStringLiteral("BtnCalc"));
  FBtnReset = new QPushButton(Tr("Reset"), FPerformance);
  FBtnReset->setObjectName(QStringLiteral("BtnReset"));

  int row = 0;
  const auto put = [grid, &row](QWidget* a, QWidget* b) {
    grid->addWidget(a, row, 0);
    grid->addWidget(b, row, 1);
    ++row;
  };
  put(FCheckTakeoff, FEditTakeoff);
  put(FCheckStart, FEditStart);
  put(FCheckSpdStart, FEditSectionStart);
  put(FCheckSpdFinish, FEditSectionFinish);
  put(FCheckFinish, FEditFinish);
  put(FLabelSoarBegin, FEditSoarBegin);
  put(FLabelSoarEnd, FEditSoarEnd);
  put(FLabel1, FEditSpeed);
  put(label("LabelDistance", "Distance"), FEditDistance);
  put(label("LabelPenalty", "Penalty"), FEditPenalty);
  put(FCheckPoints, FEditPoints);
  put(label("LabelComments", "Comments"), FEditComments);
  put(FLabelLC, FEditLC);
  put(FCheckBox1, FEditTag);
  grid->addWidget(FCheckManual, row++, 0, 1, 2);
  grid->addWidget(FCheckShow, row++, 0, 1, 2);
  auto* calcRow = new QHBoxLayout;
  calcRow->addWidget(FBtnCalc);
  calcRow->addWidget(FBtnReset);
  grid->addLayout(calcRow, row++, 0, 1, 2);
  middle->addWidget(FPerformance, 1);
  layout->addLayout(middle, 1);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OkBtn"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  QPushButton* flight = buttons->addButton(Tr("View &Flight"), QDialogButtonBox::ActionRole);
  flight->setObjectName(QStringLiteral("BtnFlight"));
  QPushButton* raw = buttons->addButton(Tr("View Raw"), QDialogButtonBox::ActionRole);
  raw->setObjectName(QStringLiteral("BtnRaw"));
  layout->addWidget(buttons);

  connect(ok, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(flight, &QPushButton::clicked, this, [this] { BtnFlightClick(); });
  connect(raw, &QPushButton::clicked, this, [this] { BtnRawClick(); });
  connect(FBtnCalc, &QPushButton::clicked, this, [this] { BtnCalcClick(); });
  connect(FBtnReset, &QPushButton::clicked, this, [this] { BtnResetClick(); });
  for (QCheckBox* c : {FCheckTakeoff, FCheckStart, FCheckFinish, FCheckSpdStart, FCheckSpdFinish, FCheckPoints,
                       FCheckManual, FCheckBox1})
    connect(c, &QCheckBox::clicked, this, [this] { TickHandlers(); });
  for (QLineEdit* e : {FEditSpeed, FEditSoarBegin, FEditSoarEnd, FEditTakeoff})
    connect(e, &QLineEdit::textEdited, this, [this] {
      if (!FLoading) FTimesChanged = true;
    });
  for (QLineEdit* e : {FEditStart, FEditFinish, FEditDistance, FEditSectionStart, FEditSectionFinish})
    connect(e, &QLineEdit::textEdited, this, [this] { EditStartChange(); });
  connect(FEditPenalty, &QLineEdit::textEdited, this, [this] { EditPenaltyChange(); });
  resize(640, 560);
}

void TCnEntryDlg::ArrangeLayout() {
  if (FHangOrPara) {
    FGroupMultiStarts->hide();
    FLabel1->setText(Tr("SS.Speed"));
    FLabelSoarEnd->setText(Tr("Landing"));
    FLabelSoarBegin->hide();
    FEditSoarBegin->hide();
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{FCheckSpdStart, FCheckSpdFinish, FEditSectionStart,
                                                       FEditSectionFinish, FLabelLC, FEditLC})
      w->hide();
  }
}

void TCnEntryDlg::TickHandlers() {
  // Each tick enables its edit; an enabled edit without a valid time reads "00:00:00".
  const auto follow = [](QCheckBox* check, QLineEdit* edit) {
    edit->setEnabled(check->isChecked() && check->isEnabled());
    if (edit->isEnabled() && ReadTime(edit) < 0) edit->setText(QStringLiteral("00:00:00"));
  };
  const bool takeoff = FCheckTakeoff->isChecked();
  follow(FCheckTakeoff, FEditTakeoff);
  FCheckStart->setEnabled(takeoff);
  FCheckFinish->setEnabled(takeoff);
  follow(FCheckStart, FEditStart);
  FCheckFinish->setEnabled(takeoff && FCheckStart->isChecked());
  follow(FCheckSpdStart, FEditSectionStart);
  follow(FCheckSpdFinish, FEditSectionFinish);
  follow(FCheckFinish, FEditFinish);
  FEditPoints->setEnabled(FCheckPoints->isChecked());
}

void TCnEntryDlg::LoadFromEntry() {
  FLoading = true;
  const TContestant* contestant = FEntry.contestant;
  const QDate date = SerialToDateTime(FDay.GetDate()).date();
  FLabelPilot->setText((contestant ? contestant->GetName() : QString()) + QStringLiteral(" - ") +
                       QLocale().toString(date, QLocale::ShortFormat) + QStringLiteral("  (") +
                       (contestant ? contestant->GetRecorders() : QString()) + QLatin1Char(')'));

  const TTask& task = FDay.GetTask();
  FListStarts->clear();
  for (int i = 0; i < task.Starts.Count(); ++i) {
    auto* item = new QListWidgetItem(task.Starts.GetStart(i)->Name, FListStarts);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  for (int32_t index : FEntry.chosen_starts)
    if (QListWidgetItem* item = FListStarts->item(index)) item->setCheckState(Qt::Checked);
  FListStarts->setEnabled(task.Setting.MultiStart);

  for (QLineEdit* e : {FEditSoarBegin, FEditSoarEnd, FEditTakeoff, FEditStart, FEditFinish}) e->clear();
  const auto show = [](QLineEdit* edit, double seconds) {
    if (seconds >= 0) edit->setText(TimeText(seconds));
  };
  show(FEditSoarBegin, FEntry.soaring_begin);
  show(FEditSoarEnd, FEntry.soaring_end);
  show(FEditTakeoff, FEntry.takeoff);
  show(FEditStart, FEntry.scored_start);
  show(FEditFinish, FEntry.scored_finish);
  show(FEditSectionStart, FEntry.SpeedStart);
  show(FEditSectionFinish, FEntry.SpeedFinish);

  FEditDistance->setText(ToDisplayNumber(FormatDistance(QStringLiteral("%.2f"), true, FEntry.scored_distance)));
  FEditSpeed->setText(ToDisplayNumber(FormatSpeed(QStringLiteral("%.2f"), true, FEntry.scored_speed)));
  if (!FKeepPenaltyText) FEditPenalty->setText(ShortNumber(FEntry.penalty));
  FEditPoints->setText(ShortNumber(FEntry.points));
  FEditTag->setText(FEntry.tag);
  FEditComments->setText(FEntry.GetComment());
  FEditLC->setText(QString::number(FEntry.lc, 'g', 15));

  FCheckTakeoff->setChecked(FEntry.takeoff >= 0);
  FCheckStart->setChecked(FEntry.scored_start >= 0);
  FCheckFinish->setChecked(FEntry.scored_finish >= 0);
  FCheckSpdStart->setChecked(FEntry.sSpeedStart >= 0);
  FCheckSpdFinish->setChecked(FEntry.sSpeedFinish >= 0);
  FCheckPoints->setChecked(FEntry.status & TcdEntry::stFixedPoints);
  FCheckManual->setChecked(FEntry.status & TcdEntry::stManual);
  FCheckShow->setChecked(FEntry.igc_public_show);
  TickHandlers();

  FComboFileName->clear();
  if (TContest* contest = FDay.GetClass(); contest && contestant) {
    QStringList masks;
    const TPilot* first = contestant->FirstPilot();
    contest->GetFlightSearchPaths(masks, contestant->Recorders, first ? first->CivlId : 0, FDay.GetDate());
    for (const QString& mask : masks) {
      QString name;
      if (FindLargestFile(mask, QDir::Files, name) == 0) {
        const QString path = QDir(QFileInfo(mask).path()).filePath(name);
        if (FComboFileName->findText(path) < 0) FComboFileName->addItem(path);
      }
    }
  }
  FComboFileName->setEditText(FEntry.GetFlightFile());

  FTimesChanged = false;
  const bool open = !FDay.IsFinal();
  EnableControls(FPerformance, open);
  EnableControls(FGroupMultiStarts, open);
  if (open) {
    FListStarts->setEnabled(task.Setting.MultiStart);
    TickHandlers();
  }
  FWindow.ApplyAccessMode(this);  // the enabling above reached the storing buttons too
  FLoading = false;
}

void TCnEntryDlg::EditStartChange() {
  if (FLoading) return;
  FTimesChanged = true;
  const bool section = FCheckSpdStart->isVisibleTo(this) && FCheckSpdStart->isEnabled() &&
                       FCheckSpdFinish->isVisibleTo(this) && FCheckSpdFinish->isEnabled();
  const int a = ReadTime(section ? FEditSectionStart : FEditStart);
  const int b = ReadTime(section ? FEditSectionFinish : FEditFinish);
  const double d = StrToDistanceDef(FromDisplayNumber(FEditDistance->text()), UnitSettings().UnitVal.d, 0);
  const int duration = SecDiff24h(a, b);
  if (a >= 0 && b >= 0 && duration > 0 && d != 0)
    FEditSpeed->setText(ToDisplayNumber(FormatSpeed(QStringLiteral("%.2f"), true, std::fabs(d / duration))));
}

void TCnEntryDlg::SaveToEntry() {
  TcdEntry& e = FEntry;
  e.chosen_starts.clear();
  for (int i = 0; i < FListStarts->count(); ++i)
    if (FListStarts->item(i)->checkState() == Qt::Checked) e.chosen_starts.push_back(i);
  e.SetComment(FEditComments->text());
  e.SetFlightFile(FComboFileName->currentText());
  if (e.GetFlightFile().isEmpty()) e.status &= ~TcdEntry::stEvaluated;
  const auto bit = [&e](uint8_t mask, bool on) { e.status = on ? (e.status | mask) : (e.status & ~mask); };
  bit(TcdEntry::stFixedPoints, FCheckPoints->isChecked());
  bit(TcdEntry::stManual, FCheckManual->isChecked());
  e.igc_public_show = FCheckShow->isChecked();
  double value = 0;
  if (ReadNumber(FEditPoints, value)) e.points = value;
  e.tag = FEditTag->text();
  if (FEditPenalty->text().trimmed().isEmpty())
    e.penalty = 0;
  else if (ReadNumber(FEditPenalty, value))
    e.penalty = value;

  if (FTimesChanged) {
    const auto time = [](const QLineEdit* edit, double old) {
      const int t = ReadTime(edit);
      return t >= 0 ? static_cast<double>(t) : old;
    };
    e.soaring_begin = ReadTime(FEditSoarBegin);
    e.soaring_end = ReadTime(FEditSoarEnd);
    e.takeoff = time(FEditTakeoff, std::round(e.takeoff));
    e.calculated_finish = time(FEditFinish, e.calculated_finish);
    e.calculated_start = time(FEditStart, e.calculated_start);
    e.calculated_distance =
        StrToDistanceDef(FromDisplayNumber(FEditDistance->text()), UnitSettings().UnitVal.d, e.calculated_distance);
    e.calculated_speed =
        StrToSpeedDef(FromDisplayNumber(FEditSpeed->text()), UnitSettings().UnitVal.gsp, e.calculated_speed);
    e.timeout_start = e.calculated_start;
    e.timeout_finish = e.timeout_start + FDay.GetTask().Setting.TaskTime;
    e.timeout_distance = e.calculated_distance;
    e.timeout_speed = e.calculated_speed;
    e.scored_finish = e.calculated_finish;
    e.scored_start = e.calculated_start;
    e.scored_distance = e.calculated_distance;
    e.scored_speed = e.calculated_speed;
    e.SpeedStart = ReadTime(FEditSectionStart);
    e.SpeedFinish = ReadTime(FEditSectionFinish);
  }
  if (TryTextToFloat(FEditLC->text().trimmed(), value)) e.lc = value;
  if (!FCheckTakeoff->isChecked()) e.takeoff = -1;
  if (!FCheckStart->isChecked() || !FCheckTakeoff->isChecked()) {
    e.calculated_start = e.scored_start = e.timeout_start = -1;
    e.calculated_distance = e.scored_distance = e.timeout_distance = 0;
    e.SpeedDis = e.sSpeedDis = e.tSpeedDis = 0;
    e.timeout_speed = 0;
  }
  if (FHangOrPara) {
    if (!FCheckSpdStart->isChecked()) {
      e.SpeedStart = e.sSpeedStart = e.tSpeedStart = -1;
      e.SpeedDis = e.sSpeedDis = e.tSpeedDis = 0;
    }
    if (!FCheckSpdFinish->isChecked()) {
      e.SpeedFinish = e.sSpeedFinish = e.tSpeedFinish = -1;
      e.calculated_speed = e.scored_speed = 0;
    }
  }
  if (!(FCheckFinish->isChecked() && FCheckStart->isChecked() && FCheckTakeoff->isChecked())) {
    e.calculated_finish = e.scored_finish = e.timeout_finish = -1;
    e.calculated_speed = e.scored_speed = 0;
  }
}

bool TCnEntryDlg::Locked(const std::function<void()>& change) {
  if (!LockContest()) return false;
  try {
    change();
  } catch (const std::exception& ex) {
    // The task engine refused the flight: the user hears why.
    PromptTell(TPromptKind::Error, QString::fromUtf8(ex.what()));
  }
  FWindow.UnlockContest();
  return true;
}

bool TCnEntryDlg::OkBtnClick() {
  const bool stored = Locked([this] {
    SaveToEntry();
    FDay.RunScript();
  });
  MainWindow().Post(UM_UPDATEACTIONS);
  if (stored) accept();  // without the lock the dialog stays open, unsaved
  return stored;
}

bool TCnEntryDlg::CancelBtnClick() {
  const bool restored = Locked([this] {
    FEntry.Assign(*FCopy);
    FDay.RunScript();
  });
  if (restored) reject();
  return restored;
}

bool TCnEntryDlg::BtnCalcClick() {
  if (FLoading || !FBtnCalc->isEnabled()) return false;
  const QString name = FComboFileName->currentText();
  return Locked([this, name] {
    if (name != FEntry.GetFlightFile()) {
      // Another flight: nothing of the old one's results may stay.
      FEntry.ClearResults();
      FEntry.soaring_begin = FEntry.soaring_end = -1;
      FEntry.SetFlightFile(name);
      LoadFromEntry();
    } else {
      SaveToEntry();
    }
    FDay.EvaluateEntry(FEntry, name);
    LoadFromEntry();
    FWindow.RefreshView();
  });
}

bool TCnEntryDlg::BtnResetClick() {
  return Locked([this] {
    FEntry.ClearResults();
    FEntry.soaring_begin = FEntry.soaring_end = -1;
    LoadFromEntry();
  });
}

void TCnEntryDlg::BtnFileNameClick() {
  const QString current = FDay.ExpandFlightFile(FComboFileName->currentText());
  const QString chosen = PickFlightFile(current.isEmpty() ? QString() : QFileInfo(current).absolutePath());
  if (chosen.isEmpty()) return;
  FComboFileName->setEditText(chosen);
  BtnCalcClick();
}

void TCnEntryDlg::EditPenaltyChange() {
  if (FLoading) return;
  // The user's text stays as typed ("1." must not become "1").
  FKeepPenaltyText = true;
  Locked([this] {
    SaveToEntry();
    FDay.RunScript();
    LoadFromEntry();
  });
  FKeepPenaltyText = false;
}

QString TCnEntryDlg::BtnRawClick() {
  const TContestant* c = FEntry.contestant;
  const QByteArray json = EntryRawJson(FEntry, c ? c->points_total : 0, c ? c->rank_total : 0);
  const QString path = QDir(GetPrivateTempDir()).filePath(QStringLiteral("result.json"));
  QSaveFile file(path);
  const bool written = file.open(QIODevice::WriteOnly) && file.write(json) == json.size() && file.commit();
  if (written)
    OpenRawFile(path);
  else
    PromptTell(TPromptKind::Error, Tr("%1 could not be written: %2").arg(path, file.errorString()));
  reject();
  return written ? path : QString();
}

void TCnEntryDlg::BtnFlightClick() {
  hide();
  const QString path = FDay.WriteEntryFlight(FEntry);
  if (!path.isEmpty()) {
    MainWindow().OpenFileList({path}, false);
    QFile::remove(path);
  }
  reject();
}

bool RunCnEntryDlg(TContestWin& window, TContestDay& day, TcdEntry& entry) {
  TCnEntryDlg dialog(entry, day, window);
  return dialog.exec() == QDialog::Accepted;
}
