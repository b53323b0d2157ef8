// The real competition day of the shared data (2018-05-30, open class) as a
// competition of this program: one class "Open", one contestant per flight
// file (competition id from the file name, pilot and glider from the IGC
// headers), the day with its racing task and scoring script, and every
// flight evaluated and scored. The tests, the benchmark and the tool that
// writes the seeded container for the hand-run fake scoring service share
// it.
#pragma once

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "competition/cd_entry.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/contestant.h"
#include "competition/rp_db.h"
#include "competition/script_scoring.h"
#include "competition/scoring_scripts.h"
#include "planning/task.h"

namespace seeded {

// The pilot and glider an IGC file's header names; empty where it names none.
struct TIgcHeader {
  QString pilot, gliderType, gliderId;
};

// The H records before the first fix: "HFPLTPILOT:Name", also with the
// long-form labels ("HFPLT Pilot   :Name") and other sources (HO, HP).
inline TIgcHeader ReadIgcHeader(const QString& path) {
  TIgcHeader h;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return h;
  for (int n = 0; n < 200 && !file.atEnd(); ++n) {
    const QString line = QString::fromLatin1(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('B'))) break;
    if (line.size() < 5 || !line.startsWith(QLatin1Char('H'))) continue;
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    const QString code = line.mid(2, 3).toUpper();
    const QString value = line.mid(colon + 1).trimmed();
    if (code == QLatin1String("PLT") && h.pilot.isEmpty()) h.pilot = value;
    if (code == QLatin1String("GTY") && h.gliderType.isEmpty()) h.gliderType = value;
    if (code == QLatin1String("GID") && h.gliderId.isEmpty()) h.gliderId = value;
  }
  return h;
}

// The day's racing task: start line of 20 km, keyholes (500 m and a 90°
// sector of 10 km) at both turn points, finish cylinder of 4 km measured
// from its edge; 312.28 km on the sphere, 313.07 km on the ellipsoid.
inline void DayTask(TTask& task) {
  const struct {
    const char* name;
    double latDeg, lonDeg;
  } points[] = {{"061ECK", 49.9358333, 11.5061167},
                {"039BME", 49.5075, 9.7852833},
                {"145SAU", 49.9708333, 9.7897167},
                {"001BTH", 49.98445, 11.6386167}};
  const double deg = 3.14159265358979323846 / 180;
  for (const auto& p : points) task.AddNewPoint(QString::fromLatin1(p.name), p.latDeg * deg, p.lonDeg * deg);
  const auto reset = [](TObsZone& z) {
    const TObsZoneSpeedStyle speed = z.SpeedStyle;
    z.Reset();
    z.SpeedStyle = speed;
  };
  const double pi = 180 * deg;
  TObsZone& start = task.Point(0)->Zone;
  reset(start);
  start.Style = ozNext;
  start.LineOnly = true;
  start.r1 = 10000;
  start.a1 = pi / 2;
  for (int i : {1, 2}) {
    TObsZone& z = task.Point(i)->Zone;
    reset(z);
    z.Style = ozSymmetric;
    z.r1 = 10000;
    z.a1 = pi / 4;
    z.r2 = 500;
    z.a2 = pi;
  }
  TObsZone& finish = task.Point(3)->Zone;
  reset(finish);
  finish.Style = ozPrev;
  finish.r1 = 4000;
  finish.a1 = pi;
  finish.ReduceDist = true;
  task.Recalc(TTaskContext::Current());
}

// A 1000-point day: speed points are two thirds of it, scaled by the share
// of finishers among the pilots who took off, against the winner's speed;
// the rest are distance points, all of them for a finisher, in proportion
// to the distance flown for an outlander.
inline const QStringList& RacingScript() {
  static const QStringList lines{
      QStringLiteral("Program Racing_Task;"),
      QStringLiteral("var i, launched, finishers: Integer; vmax, pv, pd, p: Double;"),
      QStringLiteral("begin"),
      QStringLiteral("  launched := 0; finishers := 0; vmax := 0;"),
      QStringLiteral("  for i := 0 to GetArrayLength(Pilots) - 1 do begin"),
      QStringLiteral("    if Pilots[i].Takeoff >= 0 then launched := launched + 1;"),
      QStringLiteral("    if Pilots[i].sFinish > 0 then begin"),
      QStringLiteral("      finishers := finishers + 1;"),
      QStringLiteral("      if Pilots[i].sSpeed > vmax then vmax := Pilots[i].sSpeed;"),
      QStringLiteral("    end;"),
      QStringLiteral("  end;"),
      QStringLiteral("  pv := 0;"),
      QStringLiteral("  if launched > 0 then pv := 1000 * 2 / 3 * finishers / launched;"),
      QStringLiteral("  pd := 1000 - pv;"),
      QStringLiteral("  for i := 0 to GetArrayLength(Pilots) - 1 do begin"),
      QStringLiteral("    if (Pilots[i].sFinish > 0) and (vmax > 0) then p := pd + pv * Pilots[i].sSpeed / vmax"),
      QStringLiteral("    else p := pd * Pilots[i].sDis / Task.TotalDis;"),
      QStringLiteral("    Pilots[i].Points := Round(p);"),
      QStringLiteral("  end;"),
      QStringLiteral("  info1 := IntToStr(finishers) + ' finishers of ' + IntToStr(launched);"),
      QStringLiteral("end."),
  };
  return lines;
}

// The flight files of the day in the folder, by name.
inline QStringList DayFlightFiles(const QDir& folder) {
  return folder.entryList({QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files, QDir::Name);
}

inline constexpr int64_t kCompetitionId = 530;
inline constexpr int64_t kClassId = 1;

// The day's date as a day serial (days since 1899-12-30).
inline double DayDate() { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(2018, 5, 30))); }

// Fills db (its FFileName set: the competition folder receives the kept
// flights) with the competition of the flights in igcFolder, evaluates and
// scores each flight; the number of flights evaluated. The script scoring
// holds while it runs; distances follow the program's distance formula.
inline int BuildDay(TRPDB& db, const QDir& igcFolder) {
  const QStringList files = DayFlightFiles(igcFolder);
  TScriptScoring scoring;
  TScriptScoringScope scope(scoring);

  const double date = DayDate();
  // The ids the scoring service would have given the competition and its class.
  db.FHeader.Id = kCompetitionId;
  db.FName = QStringLiteral("Open class 2018-05-30");
  db.FStartDate = date;
  db.FEndDate = date;
  db.FTimeZone = QStringLiteral("Europe/Berlin");
  db.FCountry = QStringLiteral("DE");
  // The site (the finish airfield): its time zone gives the class's local time.
  InitRecordHeader(db.FLocation.Header, 1, 1, date, date);
  db.FLocation.Name = QStringLiteral("Bayreuth");
  db.FLocation.Country = QStringLiteral("DE");
  db.FLocation.TimeZone = db.FTimeZone;
  db.FLocation.Latitude = 49.98445 * 3.14159265358979323846 / 180;
  db.FLocation.Longitude = 11.6386167 * 3.14159265358979323846 / 180;
  db.FLocation.Altitude = 488;
  db.FCategory = 1;
  auto aircraft = std::make_unique<TRPAircraft>();
  InitRecordHeader(aircraft->Header, 1, 1, date, date);
  aircraft->Category = QStringLiteral("glider");
  aircraft->AircraftType = QStringLiteral("Open");
  auto* c = new TContest(&db);
  c->Header.Id = kClassId;
  c->ClassName = QStringLiteral("Open");
  c->AircraftType = aircraft.get();
  db.FAircraftTypes.emplace(1, std::move(aircraft));
  c->SetUtcOffsetFromZone(db.FTimeZone, date + 0.5);
  for (const QString& name : files) {
    const TIgcHeader h = ReadIgcHeader(igcFolder.filePath(name));
    auto contestant = std::make_unique<TContestant>();
    TPilot* pilot = contestant->FirstPilot();
    const QString full = QString(h.pilot).replace(QLatin1Char('.'), QLatin1Char(' ')).simplified();
    const int blank = full.indexOf(QLatin1Char(' '));
    pilot->GivenName = blank < 0 ? QString() : full.left(blank);
    pilot->LastName = blank < 0 ? full : full.mid(blank + 1);
    pilot->Country = QStringLiteral("xx");  // not known from the flight
    contestant->Glider->CompId = name.section(QLatin1Char('_'), 0, 0);
    if (pilot->LastName.isEmpty()) pilot->LastName = contestant->Glider->CompId;
    contestant->Glider->ModelType = h.gliderType;
    contestant->Glider->Registration = h.gliderId;
    // Which gliders have an engine is not known: the engine detection runs for all.
    contestant->Glider->PureGlider = false;
    c->Contestants().Append(std::move(contestant));
  }
  auto script = std::make_unique<TScoringScript>();
  script->Lines = RacingScript();
  const int scriptIndex = c->Scripts.Add(std::move(script));
  TContestDay* day = c->NewDay();
  day->AssignStored(TContestDay::dsPreliminary, date, -16384, -16384, scriptIndex);
  TTask task;
  DayTask(task);
  day->SetTask(task, true);
  // Scoring sorts the class's lists: each contestant is paired with its file first.
  std::vector<std::pair<TContestant*, QString>> flights;
  for (int i = 0; i < c->Contestants().Count() && i < files.size(); ++i)
    flights.emplace_back(c->Contestants().GetContestant(i), igcFolder.absoluteFilePath(files[i]));
  for (const auto& [contestant, file] : flights)
    if (TcdEntry* entry = day->FindEntry(contestant)) day->EvaluateEntry(*entry, file);
  int evaluated = 0;
  for (int i = 0; i < day->Count(); ++i) evaluated += (day->GetEntry(i)->status & TcdEntry::stEvaluated) ? 1 : 0;
  return evaluated;
}

// Evaluates every entry of the day again from its stored flight file and
// scores the day, as the program does on a loaded competition.
inline void ReevaluateDay(TContestDay& day) {
  TScriptScoring scoring;
  TScriptScoringScope scope(scoring);
  std::vector<TcdEntry*> entries;  // scoring sorts the day's list
  for (int i = 0; i < day.Count(); ++i) entries.push_back(day.GetEntry(i));
  for (TcdEntry* entry : entries) day.EvaluateEntry(*entry, entry->GetFlightFile());
}

}  // namespace seeded
