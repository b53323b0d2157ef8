/*
 * Keeps the program-wide find cache as a vector of owned entries plus a hash index from (file
 * name, file date, position) to each entry's slot; the index is rebuilt whole after a purge or a
 * load. Lookup copies a hit's header data into the flight and marks the entry used, and Add
 * appends a used entry. Purge then drops the unused entries of a folder, so ResetUsed belongs at
 * the start of a search and Purge after it. Load and Save read and write one comma-separated line
 * per entry. Instance makes and loads the cache on its first call, and SaveInstance writes only a
 * cache that was made.
 */
#include "flights/find_cache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <cmath>

#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/save_file.h"
#include "flights/flight.h"

namespace {

// 180/pi turns radians into degrees and 600000 turns degrees into ten-thousandths of an arc minute
// (60 × 10000); 0.01 rad becomes 343774.68, written as 343775.
constexpr double kRadToUnit = 180.0 / 3.14159265358979323846 * 600000.0;  // ten-thousandths of an arc minute

// Line breaks are dropped because they would split an entry over two lines of the file, and quotes
// are doubled, so a"b is written as "a""b".
QString Quoted(QString text) {
  text.remove(u'\r');
  text.remove(u'\n');
  text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + text + u'"';
}

// Empty or non-numeric text gives 0 instead of failing the whole line.
int32_t ToInt(const QString& text) {
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok);
  return ok ? static_cast<int32_t>(v) : 0;
}

// The size check keeps a lone "/" or "\" intact instead of chopping it to an empty string.
QString WithoutTrailingSeparator(QString folder) {
  while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\'))) folder.chop(1);
  return folder;
}

// A function-local static holds the single cache; it stays null until Instance first runs.
std::unique_ptr<TFindCache>& InstancePtr() {
  static std::unique_ptr<TFindCache> instance;
  return instance;
}

}  // namespace

// Bits 25–31 hold the years since 1980, 21–24 the month, 16–20 the day, 11–15 the hour, 5–10 the
// minute and 0–4 the seconds halved. For example, 10:20:31 on day 4 of month 3 of year 1980+21
// packs as (21<<25)|(3<<21)|(4<<16)|(10<<11)|(20<<5)|15.
int32_t DosFileDate(const QString& path) {
  const QFileInfo fi(path);
  if (!fi.exists()) return 0;
  const QDateTime t = fi.lastModified().toLocalTime();
  const QDate d = t.date();
  const QTime c = t.time();
  // An earlier year would put a negative count into the year bits, so it is reported like a
  // missing file.
  if (d.year() < 1980) return 0;
  const uint32_t v = (static_cast<uint32_t>(d.year() - 1980) << 25) | (static_cast<uint32_t>(d.month()) << 21) |
                     (static_cast<uint32_t>(d.day()) << 16) | (static_cast<uint32_t>(c.hour()) << 11) |
                     (static_cast<uint32_t>(c.minute()) << 5) | static_cast<uint32_t>(c.second() / 2);
  return static_cast<int32_t>(v);
}

size_t TFindCache::TKeyHash::operator()(const TKey& k) const noexcept {
  // The date fills the upper 32 bits and the position the lower 32, so one 64-bit hash covers
  // both. Casting the position to uint32_t stops a negative position from sign-extending over the
  // date bits.
  return qHash(k.FileName) ^ (std::hash<int64_t>()((int64_t(k.FileDate) << 32) ^ uint32_t(k.Position)) * 31);
}

// Creating and loading the cache takes no lock.
TFindCache& TFindCache::Instance() {
  auto& p = InstancePtr();
  if (!p) {
    p = std::make_unique<TFindCache>();
    p->Load(GetFindCachePath());
  }
  return *p;
}

void TFindCache::SaveInstance() {
  auto& p = InstancePtr();
  if (!p) return;
  // The cache mutex keeps the write from overlapping a search that holds it.
  std::lock_guard lock(p->Mutex());
  p->Save(GetFindCachePath());
}

// Keys compare exactly, so another spelling of the path or a changed file date misses. A hit
// returns the entry's slot in FItems.
int TFindCache::Lookup(const QString& fileName, int32_t fileDate, TFlight* flight, int32_t position) {
  const auto it = FIndex.find(TKey{fileName, fileDate, position});
  if (it == FIndex.end()) return -1;
  TFindCacheItem& e = *FItems[it->second];
  if (flight) {
    TFlightHeader& h = flight->Header();
    h.Pilot = e.Pilot;
    h.GliderType = e.GliderType;
    h.CompetitionId = e.CompetitionId;
    h.GliderId = e.Registration;
    h.FlightDate = e.Date;
  }
  // A used entry survives the next Purge.
  e.Used = true;
  return static_cast<int>(it->second);
}

int TFindCache::Add(const QString& fileName, int32_t fileDate, const TFlight& flight, int32_t position) {
  TFindCacheItem e;
  e.FileName = fileName;
  e.FileDate = fileDate;
  e.Position = position;
  const TFlightHeader& h = flight.Header();
  e.Pilot = h.Pilot;
  e.GliderType = h.GliderType;
  e.CompetitionId = h.CompetitionId;
  e.Registration = h.GliderId;
  e.Date = h.FlightDate;
  // A flight without fixes keeps take-off and landing times and position at 0.
  if (flight.Count() > 0) {
    e.TakeOffTime = flight.TakeOff().tsec;
    e.LandingTime = flight.Landing().tsec;
    e.TakeOffLatitude = flight.TakeOff().la;
    e.TakeOffLongitude = flight.TakeOff().lo;
  }
  return Add(std::move(e));
}

// A key already in the index is pointed at the new slot, while the earlier item stays in FItems.
int TFindCache::Add(TFindCacheItem item) {
  item.Used = true;
  const TKey key{item.FileName, item.FileDate, item.Position};
  FItems.push_back(std::make_unique<TFindCacheItem>(std::move(item)));
  FIndex[key] = FItems.size() - 1;
  return static_cast<int>(FItems.size() - 1);
}

// With "C:/igc/" as the folder, the prefix becomes "C:/igc/". Without subfolders, "C:/igc/a.igc"
// matches, because its folder part trimmed of the slash equals the trimmed prefix, but
// "C:/igc/sub/a.igc" does not. With subfolders, both match by prefix.
void TFindCache::Purge(const QString& folder, bool withSubfolders) {
  const QString base = WithoutTrailingSeparator(folder);
  // base ends in '/' only when it is "/" itself; appending would then make "//".
  const QString prefix = base.endsWith(u'/') ? base : base + u'/';
  std::erase_if(FItems, [&](const std::unique_ptr<TFindCacheItem>& e) {
    if (e->Used) return false;
    QString name = e->FileName;
    name.replace(u'\\', u'/');
    if (withSubfolders) return name.startsWith(prefix);
    const qsizetype slash = name.lastIndexOf(u'/');
    return slash >= 0 && WithoutTrailingSeparator(name.left(slash + 1)) == WithoutTrailingSeparator(prefix);
  });
  // Erasing shifts the slots that follow, so every index value must be rebuilt.
  Reindex();
}

void TFindCache::ResetUsed() noexcept {
  for (auto& e : FItems) e->Used = false;
}

void TFindCache::Clear() {
  FItems.clear();
  FIndex.clear();
}

void TFindCache::Reindex() {
  FIndex.clear();
  for (size_t i = 0; i < FItems.size(); ++i)
    FIndex[TKey{FItems[i]->FileName, FItems[i]->FileDate, FItems[i]->Position}] = i;
}

QString FindCacheLine(const TFindCacheItem& e) {
  // num rounds to the nearest integer, so the fraction of Date's day count is not written.
  const auto num = [](double v) { return QString::number(static_cast<qlonglong>(std::llround(v))); };
  return QStringList{Quoted(e.FileName),
                     QString::number(e.Position),
                     QString::number(e.FileDate),
                     Quoted(e.Pilot),
                     Quoted(e.GliderType),
                     Quoted(e.CompetitionId),
                     Quoted(e.Registration),
                     num(e.Date),
                     QString::number(e.TakeOffTime),
                     QString::number(e.LandingTime),
                     num(e.TakeOffLatitude * kRadToUnit),
                     num(e.TakeOffLongitude * kRadToUnit)}
      .join(u',');
}

bool ParseFindCacheLine(const QString& line, TFindCacheItem& e) {
  const QStringList f = SplitDelimited(line, u',', true);
  // Lines of exactly 11 fields carry no longitude; it is then read as 0.
  if (f.size() < 11) return false;
  e = TFindCacheItem{};
  e.FileName = f[0];
  e.Position = ToInt(f[1]);
  e.FileDate = ToInt(f[2]);
  e.Pilot = f[3];
  e.GliderType = f[4];
  e.CompetitionId = f[5];
  e.Registration = f[6];
  e.Date = ToInt(f[7]);
  e.TakeOffTime = ToInt(f[8]);
  e.LandingTime = ToInt(f[9]);
  // This is the inverse of kRadToUnit: 343775 gives about 0.0100000 rad.
  e.TakeOffLatitude = ToInt(f[10]) / kRadToUnit;
  e.TakeOffLongitude = f.size() > 11 ? ToInt(f[11]) / kRadToUnit : 0;
  return true;
}

// Clearing comes first, so a file that cannot be opened leaves an empty cache. Every loaded entry
// starts as not used.
void TFindCache::Load(const QString& path) {
  Clear();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return;
  while (!f.atEnd()) {
    // readLine keeps the line end; removing '\r' and trimming lets the CRLF lines written by Save
    // parse.
    QString line = QString::fromUtf8(f.readLine());
    line.remove(u'\r');
    line = line.trimmed();
    TFindCacheItem e;
    if (line.isEmpty() || !ParseFindCacheLine(line, e)) continue;
    e.Used = false;
    FItems.push_back(std::make_unique<TFindCacheItem>(std::move(e)));
  }
  Reindex();
}

void TFindCache::Save(const QString& path) const {
  // The folder is created first. QSaveFile writes to a temporary file and replaces the target only
  // when committed.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  QByteArray text;
  // Each entry line ends in CRLF.
  for (const auto& e : FItems) text += FindCacheLine(*e).toUtf8() + "\r\n";
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !CommitWhole(f))
    throw EAppError(QCoreApplication::translate("FindCache", "Cannot write file \"%1\". %2").arg(path, f.errorString()));
}
