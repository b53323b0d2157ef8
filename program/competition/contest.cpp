#include "competition/contest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>

#include "competition/change_text.h"
#include "competition/competition_hooks.h"
#include "competition/data_utils.h"
#include "core/log_writer.h"
#include "core/prompt.h"
#include "core/rounding.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Contest", text); }

// The text with its "%s" replaced by the value.
QString FormatS(const QString& text, const QString& value) {
  QString result = text;
  const qsizetype at = result.indexOf(QLatin1String("%s"));
  if (at >= 0) result.replace(at, 2, value);
  return result;
}

// Day order: practice days first, then date, task number (when both have
// one) and creation time; negative when a goes first.
int64_t CompareDays(const TContestDay& a, const TContestDay& b) {
  const bool pa = a.GetStatus() == TContestDay::dsPractice, pb = b.GetStatus() == TContestDay::dsPractice;
  if (pa != pb) return pa ? -1 : 1;
  if (const int64_t d = RoundToInt64(a.GetDate() - b.GetDate())) return d;
  if (a.task_number != 0 && b.task_number != 0 && a.task_number != b.task_number)
    return static_cast<int64_t>(a.task_number) - b.task_number;
  return RoundToInt64((a.Header.Created - b.Header.Created) * 86400);
}

}  // namespace

TContest::TContest()
    : LastLegacySave(ContestNow()),
      FWarnings(std::make_unique<TCnWarnings>()),
      FFixesCache(std::make_unique<TCompCache>()) {
  // The computer's own zone; a load replaces it by the competition site's.
  UtcOffsetSec = QDateTime::currentDateTime().offsetFromUtc();
  UtcOffset = OffsetHours(UtcOffsetSec);
}

TContest::TContest(TRPDB* database) : TContest() {
  FDatabase = database;
  if (database) database->AddClass(this);
}

TContest::~TContest() { Clear(); }

// --- Days

TContestDay* TContest::GetDay(int index) const noexcept {
  return index >= 0 && index < Count() ? FDays[static_cast<size_t>(index)].get() : nullptr;
}

int TContest::IndexOfDay(const TContestDay* day) const noexcept {
  for (int i = 0; i < Count(); ++i)
    if (FDays[static_cast<size_t>(i)].get() == day) return i;
  return -1;
}

int TContest::AddDay(std::unique_ptr<TContestDay> day) {
  if (!day) return -1;
  day->FClass = this;
  FDays.push_back(std::move(day));
  return Count() - 1;
}

void TContest::RemoveDay(int index) {
  if (index < 0 || index >= Count()) return;
  FDays.erase(FDays.begin() + index);
  // The active day stays the same day; a removed one hands over to its neighbour.
  if (index < FActiveDay) --FActiveDay;
  FActiveDay = std::min(FActiveDay, Count() - 1);
}

void TContest::Clear() {
  while (!FDays.empty()) RemoveDay(Count() - 1);
  FActiveDay = -1;
}

TContestDay* TContest::NewDay() {
  try {
    auto day = std::make_unique<TContestDay>(this);
    for (int i = 0; i < FContestants.Count(); ++i)
      day->AddEntry(std::make_unique<TcdEntry>(FContestants.GetContestant(i)));
    const TDateTime now = ContestNow();
    InitRecordHeader(day->Header, 0, -1, now, now);
    if (!FDays.empty()) day->FScriptIndex = FDays.back()->FScriptIndex;
    TContestDay* made = day.get();
    AddDay(std::move(day));
    SortDays();
    return made;
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("rp2.log"), QStringLiteral("NewDay failed: ") + QString::fromUtf8(e.what()));
    return nullptr;
  }
}

void TContest::SetActiveDay(int index) {
  if (index == FActiveDay || index < -1 || index >= Count()) return;
  FActiveDay = index;
  ComputeTotals();
}

void TContest::SortDays() {
  const TContestDay* active = GetDay(FActiveDay);
  std::stable_sort(FDays.begin(), FDays.end(),
                   [](const auto& a, const auto& b) { return CompareDays(*a, *b) < 0; });
  if (active) FActiveDay = IndexOfDay(active);
}

int TContest::CountValidDays() const {
  if (ValidDayCount > 0) return ValidDayCount;
  int valid = 0;
  for (int i = 0; i < Count(); ++i) {
    const uint8_t status = FDays[static_cast<size_t>(i)]->GetStatus();
    if (status >= TContestDay::dsPreliminary && status <= TContestDay::dsFinal) ++valid;
    if (i == FActiveDay) break;
  }
  return valid;
}

void TContest::ComputeTotals() {
  if (!TotalsSuspended) ContestScoring().ComputeTotals(*this);
}

bool TContest::AnyDayFinal() const noexcept {
  return std::any_of(FDays.begin(), FDays.end(), [](const auto& d) { return d->IsFinal(); });
}

// --- Contestants

int TContest::AddContestant(std::unique_ptr<TContestant> contestant) {
  if (!contestant) return -1;
  if (AnyDayFinal()) {
    PromptTell(TPromptKind::Warning, Tr("Can not add a pilot,\rbecause some results are already final."));
    return -1;
  }
  bool duplicate = false;
  const int index = FContestants.Add(std::move(contestant), &duplicate);
  if (duplicate) {
    PromptTell(TPromptKind::Warning,
               FormatS(Tr("Pilot %s already exists!"), FContestants.GetContestant(index)->GetName()));
    return -1;
  }
  TContestant* added = FContestants.GetContestant(index);
  for (const auto& day : FDays) {
    day->AddEntry(std::make_unique<TcdEntry>(added));
    day->RunScript();
  }
  return index;
}

bool TContest::DeleteContestant(TContestant* contestant) {
  const int index = FContestants.IndexOf(contestant);
  if (index < 0) return false;
  if (AnyDayFinal()) {
    PromptTell(TPromptKind::Warning, Tr("Can not delete selected pilot,\rbecause some results are already final."));
    return false;
  }
  if (PromptAsk(TPromptKind::Warning, Tr("Do you really want to delete\rselected pilot?"), pbOk | pbCancel) != mrOk)
    return false;
  for (const auto& day : FDays) {
    for (int i = day->Count() - 1; i >= 0; --i)
      if (day->GetEntry(i)->contestant == contestant) day->DeleteEntry(i);
    day->RunScript();
  }
  FContestants.Delete(FContestants.IndexOf(contestant));
  return true;
}

bool TContest::DeleteDay(TContestDay* day) {
  const int index = IndexOfDay(day);
  if (index < 0) return false;
  if (day->IsFinal()) {
    PromptTell(TPromptKind::Warning, Tr("Can not delete selected contest day,\rbecause results are already final."));
    return false;
  }
  bool flagged = false;
  for (int i = 0; i < day->Count() && !flagged; ++i) flagged = day->GetEntry(i)->status != 0;
  if (flagged &&
      PromptAsk(TPromptKind::Warning, Tr("Do you really want to delete\rselected contest day?"), pbOk | pbCancel) !=
          mrOk)
    return false;
  RemoveDay(index);
  ComputeTotals();
  return true;
}

// --- Values of the competition

QString TContest::GetName() const { return FDatabase ? FDatabase->FName : QString(); }
QString TContest::GetLocationName() const { return FDatabase ? FDatabase->FLocation.Name : QString(); }
uint8_t TContest::GetCategory() const { return FDatabase ? FDatabase->FCategory : 0; }
TDateTime TContest::GetStartDate() const { return FDatabase ? FDatabase->FStartDate : 0; }
TDateTime TContest::GetEndDate() const { return FDatabase ? FDatabase->FEndDate : 0; }
QString TContest::GetFileName() const { return FDatabase ? FDatabase->FFileName : QString(); }
int64_t TContest::GetCompetitionId() const { return FDatabase ? FDatabase->FHeader.Id : -1; }

void TContest::SetStartDate(TDateTime date) {
  if (FDatabase) FDatabase->FStartDate = date;
}
void TContest::SetEndDate(TDateTime date) {
  if (FDatabase) FDatabase->FEndDate = date;
}
void TContest::SetFileName(const QString& path) {
  if (FDatabase) FDatabase->FFileName = path;
}

bool TContest::IsHangOrParaglider() const {
  const uint8_t category = GetCategory();
  return category == 2 || category == 3;
}

void TContest::SetWarnings(std::unique_ptr<TCnWarnings> warnings) {
  if (warnings) FWarnings = std::move(warnings);
}

void TContest::SetUtcOffsetFromZone(const QString& zoneName, TDateTime date) {
  UtcOffsetSec = GetTimeZoneOffsetSec(zoneName, date);
  UtcOffset = OffsetHours(UtcOffsetSec);
}

// --- Change checks

bool TContest::CompetitionChanged() {
  if (!FDatabase) return false;
  FDatabase->FChangeText = DumpObjectText(QStringLiteral("competition"), *FDatabase, 0);
  return FDatabase->FChangeText != FDatabase->FSavedChangeText;
}

bool TContest::ClassChanged() {
  ChangeText = DumpObjectText(ClassChangeKey(*this), *this, 2);
  return ChangeText != SavedChangeText;
}
