#include "competition/rp_diff.h"

#include <algorithm>

#include "binding/json_arrays.h"
#include "competition/contest.h"
#include "competition/file_kinds.h"
#include "core/log_writer.h"

void TRPDiff::LoadFromJson(const TCJsonArray* array) {
  if (!array) return;
  FItems.clear();
  const int32_t size = array->GetSize();
  LogValues(QStringLiteral("rp2.log"), QStringLiteral("Need files"), {QString::number(size)});
  for (int32_t i = 0; i < size; ++i) {
    const std::unique_ptr<TCJCompFileDiff> record = array->GetCompFileDiff(i);
    if (!record) continue;
    FItems.push_back({record->GetID(), record->Get_Type()});
    LogValues(QStringLiteral("rp2.log"), QStringLiteral("File ID"), {QString::number(record->GetID())});
  }
}

bool TRPDiff::Contains(int32_t kind, int64_t id) const noexcept {
  return std::any_of(FItems.begin(), FItems.end(), [&](const TItem& i) { return i.Kind == kind && i.Id == id; });
}

bool TRPDiff::HasWaypointFiles() const noexcept {
  return std::any_of(FItems.begin(), FItems.end(), [](const TItem& i) { return IsWaypointFileKind(i.Kind); });
}

bool TRPDiff::HasAirspaceFiles() const noexcept {
  return std::any_of(FItems.begin(), FItems.end(), [](const TItem& i) { return IsAirspaceFileKind(i.Kind); });
}

void TRPDiff::Describe(const TContest& contest, QString& text) const {
  text.clear();
  for (int d = 0; d < contest.Count(); ++d) {
    const TContestDay& day = *contest.GetDay(d);
    const QString dayNumber = QString::number(day.GetDayNumber());
    const QString dayId = QString::number(day.Header.Id);
    if (Contains(0, day.Header.Id))
      text += QStringLiteral("image name \"%1\" from day %2 (ID %3)\r\n").arg(day.GetTaskImageName(), dayNumber, dayId);
    for (int e = 0; e < day.Count(); ++e) {
      const TcdEntry& entry = *day.GetEntry(e);
      if (!Contains(1, entry.Header.Id)) continue;
      text += QStringLiteral("flight name \"%1\" from day %2 (ID %3) contestant %4 (entry ID %5)\r\n")
                  .arg(entry.GetFlightFile(), dayNumber, dayId,
                       entry.contestant ? entry.contestant->GetName() : QString(), QString::number(entry.Header.Id));
    }
  }
}
