// The class's flight files beside the competition: the fixes cache, and the
// automatic search for the flights of a day's entries in the search folders.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "competition/contest.h"
#include "competition/flight_masks.h"
#include "core/log_writer.h"
#include "core/units.h"

namespace {

const QString LogFile = QStringLiteral("rp2.log");

// A folder with a trailing "/"; Windows-made lists may use "\".
QString WithDelimiter(QString folder) {
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString ContainerFolder(const TContest& contest) {
  const QString file = contest.GetFileName();
  return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

// The CIVL id of a contestant's first pilot; -16384 when there is none.
int64_t CivlIdOf(const TContestant* c) {
  const TPilot* p = c ? c->FirstPilot() : nullptr;
  return p && p->CivlId > 0 ? p->CivlId : -16384;
}

}  // namespace

// --- Fixes cache

void TContest::LoadFixesCache() {
  if (!UseCache) return;
  const QString folder = ContainerFolder(*this);
  if (folder.isEmpty()) return;
  const QString cacheFolder = folder + QStringLiteral("/Ridgepost Files");
  if (!QDir().mkpath(cacheFolder)) {
    WriteLog(LogFile, QStringLiteral("Cannot make ") + cacheFolder);
    return;
  }
  const QString path = cacheFolder + QStringLiteral("/fixes.cache");
  if (FFixesCache->LoadFromFile(path)) return;
  // A corrupt or foreign file gives way to a new one; the flights are cached
  // again as they are evaluated.
  if (QFileInfo::exists(path) && !QFile::remove(path)) WriteLog(LogFile, QStringLiteral("Cannot delete ") + path);
  if (FFixesCache->CreateFile(path)) FFixesCache->LoadFromFile(path);
}

void TContest::SaveFixesCache() {
  if (UseCache) FFixesCache->Save();
}

// --- Automatic flight search

void TContest::GetFlightSearchPaths(QStringList& masks, const QStringList& recorders, int64_t civlId,
                                    TDateTime date) const {
  masks.clear();
  QStringList folders;
  for (const QString& path : SearchPaths)
    if (!path.trimmed().isEmpty()) folders << WithDelimiter(path);
  if (const QString folder = ContainerFolder(*this); !folder.isEmpty()) {
    folders << folder + QStringLiteral("/Ridgepost Files/");
    folders << folder + QStringLiteral("/Original IGC Files from Ridgepost/");
  }
  const QString d3 = IgcDateCode(date), iso = FormatIsoDate(date), d8 = FormatDateCompact(date);
  struct TPass {
    QString Short, Long;
  };
  std::vector<TPass> passes;
  for (const QString& recorder : recorders) {
    const QString r = LiteralMaskText(recorder);
    passes.push_back({d3 + r + (StrictName ? QString() : QStringLiteral("*")) +
                          (UseBinFiles ? QStringLiteral(".*") : QStringLiteral(".igc")),
                      iso + QLatin1Char('-') + r + QStringLiteral("-*.igc")});
  }
  if (IsHangOrParaglider() && civlId != -16384)
    passes.push_back({QStringLiteral("*.") + d8 + QStringLiteral("-*.") + QString::number(civlId) +
                          QStringLiteral(".*.igc"),
                      passes.empty() ? QString() : passes.back().Long});
  const auto zip = [](QString mask) { return mask.replace(QLatin1String(".igc"), QLatin1String(".zip")); };
  for (const TPass& pass : passes)
    for (const QString& folder : folders) {
      masks << folder + pass.Short;
      if (!pass.Long.isEmpty()) masks << folder + pass.Long;
      if (UseBinFiles) continue;
      masks << folder + zip(pass.Short);
      if (!pass.Long.isEmpty()) masks << folder + zip(pass.Long);
    }
}

namespace {

// One search: the largest file of each mask, in order, evaluated until more
// than two flights were evaluated in the whole call.
bool SearchEntry(TContest& contest, TcdEntry& entry, TContestDay& day, int& count, TFolderListings& listings) {
  if (day.GetStatus() == TContestDay::dsUnofficial || day.IsFinal()) return false;
  if (!entry.GetFlightFile().isEmpty()) {
    // A named file is evaluated again while it exists; it is not looked for.
    if (!QFileInfo::exists(day.ExpandFlightFile(entry.GetFlightFile()))) return false;
    day.EvaluateEntry(entry, entry.GetFlightFile());
    ++count;
    return true;
  }
  QStringList masks;
  const TContestant* c = entry.contestant;
  contest.GetFlightSearchPaths(masks, c ? c->Recorders : QStringList(), CivlIdOf(c), day.GetDate());
  bool found = false;
  for (const QString& mask : masks) {
    const QString file = listings.LargestMatch(mask);
    if (file.isEmpty()) continue;
    day.EvaluateEntry(entry, file);
    ++count;
    found = true;
    if (count > 2) break;
  }
  return found;
}

}  // namespace

bool TContest::SearchEntryFlight(TcdEntry& entry, TContestDay* day, int& count) {
  if (!day) return false;
  TFolderListings listings;
  return SearchEntry(*this, entry, *day, count, listings);
}

bool TContest::SearchDayFlights(TContestDay* day) {
  if (!day || day->GetStatus() == TContestDay::dsUnofficial || day->IsFinal()) return false;
  // A publish holds the lock: this second is skipped, never waited for.
  if (!Lock.tryLock()) return false;
  struct TUnlock {
    QRecursiveMutex& lock;
    ~TUnlock() { lock.unlock(); }
  } unlock{Lock};
  // Nobody watches the search: a failing script opens no dialog then.
  struct TQuiet {
    bool& flag;
    bool saved;
    ~TQuiet() { flag = saved; }
  } quiet{ShowScriptErrors, ShowScriptErrors};
  ShowScriptErrors = false;
  // Every folder is listed once per call, however many masks look into it.
  TFolderListings listings;
  // Each evaluation ranks the day and may reorder its entries: the order
  // of the call's start is walked.
  std::vector<TcdEntry*> entries;
  for (int i = 0; i < day->Count(); ++i) entries.push_back(day->GetEntry(i));
  int count = 0;
  bool any = false;
  for (TcdEntry* entry : entries) {
    if (count > 2) break;
    if (entry->status & (TcdEntry::stEvaluated | TcdEntry::stFixedPoints | TcdEntry::stManual)) continue;
    any = SearchEntry(*this, *entry, *day, count, listings) || any;
  }
  return any;
}
