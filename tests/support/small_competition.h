// A small competition container for the window and shell tests: "Open" with
// one class "Club" (id 5; gliders, or hang gliders when asked), three
// contestants (or fewer) and two days with a three-point task, written to a .qzcx.
#pragma once

#include <QString>
#include <memory>

#include "competition/contest.h"
#include "competition/rp_db.h"
#include "planning/task.h"

inline constexpr double kSmallCompetitionDay1 = 45474;  // 2024-07-01

// The competition in memory (the class is FDatabase's first).
inline std::unique_ptr<TRPDB> MakeSmallCompetition(bool hangGliders = false, int64_t classId = 5,
                                                   int pilotCount = 3) {
  auto db = std::make_unique<TRPDB>();
  const double day1 = kSmallCompetitionDay1;
  db->FHeader.Id = 7;
  db->FName = QStringLiteral("Open");
  db->FStartDate = day1;
  db->FEndDate = day1 + 9;
  db->FTimeZone = QStringLiteral("Europe/Berlin");
  db->FCategory = hangGliders ? 2 : 1;
  auto aircraft = std::make_unique<TRPAircraft>();
  InitRecordHeader(aircraft->Header, 1, 1, day1, day1);
  aircraft->Category = hangGliders ? QStringLiteral("hangglider") : QStringLiteral("glider");
  aircraft->AircraftType = QStringLiteral("Club");
  auto* c = new TContest(db.get());
  c->Header.Id = classId;
  c->ClassName = QStringLiteral("Club");
  c->AircraftType = aircraft.get();
  db->FAircraftTypes.emplace(1, std::move(aircraft));
  const struct {
    const char* Given;
    const char* Last;
    const char* Cn;
  } pilots[] = {{"Anna", "Berg", "AB"}, {"Carl", "Dorn", "CD"}, {"Eva", "Fink", "EF"}};
  for (int k = 0; k < pilotCount && k < 3; ++k) {
    const auto& p = pilots[k];
    auto contestant = std::make_unique<TContestant>();
    contestant->FirstPilot()->GivenName = QString::fromLatin1(p.Given);
    contestant->FirstPilot()->LastName = QString::fromLatin1(p.Last);
    contestant->Glider->CompId = QString::fromLatin1(p.Cn);
    contestant->Glider->ModelType = QStringLiteral("LS4");
    contestant->Glider->Handicap = 100;
    c->Contestants().Append(std::move(contestant));
  }
  const double lat = 0.8377, lon = 0.2007;  // about 48.0° N, 11.5° E
  for (int d = 0; d < 2; ++d) {
    auto day = std::make_unique<TContestDay>(c);
    day->AssignStored(TContestDay::dsPreliminary, day1 + d, -16384, -16384, -1);
    day->task_number = d + 1;
    TTask& task = day->StoredTask();
    task.AddNewPoint(QStringLiteral("Home"), lat, lon);
    task.AddNewPoint(QStringLiteral("North"), lat + 0.005, lon + 0.002);
    task.AddNewPoint(QStringLiteral("East"), lat + 0.001, lon + 0.009);
    task.AddNewPoint(QStringLiteral("Home"), lat, lon);
    task.Recalc(TTaskContext::Current());
    for (int i = 0; i < c->Contestants().Count(); ++i) {
      auto entry = std::make_unique<TcdEntry>(c->Contestants().GetContestant(i));
      entry->rank = i + 1;
      entry->points = 1000 - 100 * i;
      day->AddEntry(std::move(entry));
    }
    c->AddDay(std::move(day));
  }
  return db;
}

// The competition written to path; false when it could not be.
inline bool WriteSmallCompetition(const QString& path, bool hangGliders = false, int64_t classId = 5) {
  std::unique_ptr<TRPDB> db = MakeSmallCompetition(hangGliders, classId);
  db->FFileName = path;
  return db->SaveToFile(path);
}
