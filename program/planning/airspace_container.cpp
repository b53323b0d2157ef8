/*
 * Holds the loaded airspace items, which the container owns, together with the file lists that
 * choose them, kept in settings groups and read in the numeric order of their key suffixes. Reload
 * clears everything, rebuilds the known and checked lists and loads each checked file through
 * LoadChecked, whose fresh file id AddItem stamps on every item read. LoadFromFile picks a reader
 * by extension, then marks glider sectors, sorts by area and writes the load log. Selection,
 * exclusions and highlight hold raw pointers into the items, so removals go through Forget first.
 * Every item change bumps the generation count.
 */
#include "planning/airspace_container.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

#include "core/app_paths.h"
#include "core/ansi_text.h"
#include "core/distance.h"
#include "core/save_file.h"
#include "core/units.h"
#include "planning/airspace_qzb.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Airspace", text); }

// Values of a settings group in the numeric order of their names ("CAS_2" before "CAS_10").
QStringList NumberedValues(QSettings& store, const QString& group, QStringList* names = nullptr) {
  store.beginGroup(group);
  QStringList keys = store.childKeys();
  const auto number = [](const QString& k) {
    const qsizetype u = k.lastIndexOf(QLatin1Char('_'));
    return u < 0 ? -1 : k.mid(u + 1).toInt();
  };
  std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) { return number(a) < number(b); });
  QStringList values;
  for (const QString& k : keys) values << store.value(k).toString();
  store.endGroup();
  if (names) *names = keys;
  return values;
}

const QString kEmptyListMarker = QStringLiteral("None");

// Looks only at the store's current level, so callers ask while no group is open.
bool GroupExists(QSettings& store, const QString& group) {
  return store.childGroups().contains(group);
}

// Written lists need a member so that an empty group still exists.
void WriteList(QSettings& store, const QString& group, const QString& prefix, const std::vector<TAirspaceFile>& files) {
  // Dropping the group first keeps entries beyond a shorter new list from remaining.
  store.remove(group);
  store.beginGroup(group);
  for (size_t n = 0; n < files.size(); ++n) store.setValue(prefix + QString::number(n + 1), files[n].Path);
  // An empty list stays a list: a missing one means "everything known".
  if (files.empty()) store.setValue(kEmptyListMarker, QString());
  store.endGroup();
}

}  // namespace

namespace {
// A function-local static, made on first use whatever the start-up order.
TAirspaceSource& Source() {
  static TAirspaceSource source;
  return source;
}
}  // namespace

void SetActiveAirspaceSource(TAirspaceSource source) { Source() = std::move(source); }
// With no source installed this gives null instead of calling an empty function.
TAirspaceContainer* ActiveAirspaceContainer() { return Source() ? Source()() : nullptr; }

QString AirspaceErrorLine(const QString& name, int lineIndex, const QString& message) {
  return Tr("Error reading %1 at line %2, code: %3").arg(name).arg(lineIndex).arg(message);
}

QString DecodeAirspaceText(const QByteArray& bytes) {
  // A byte-order mark fixes the encoding; the decoded text can still begin with U+FEFF, which is
  // removed.
  if (auto bom = QStringConverter::encodingForData(bytes)) {
    QStringDecoder decoder(*bom);
    QString text = decoder.decode(bytes);
    if (!text.isEmpty() && text.front() == QChar(0xFEFF)) text.remove(0, 1);
    return text;
  }
  // One decode call covers all the bytes, so any invalid UTF-8 sequence leaves hasError set and
  // sends them to the Windows-1252 decoder.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return DecodeWindows1252(bytes);
}

TAirspaceContainer::TAirspaceContainer(QSettings* store) : FStore(store) {
  // Without a given store the container makes and owns its own, and FStore points at it for all
  // later use.
  if (!FStore) {
    FOwnedStore = std::make_unique<QSettings>(QStringLiteral("Pelmora"), QStringLiteral("Volantis"));
    FStore = FOwnedStore.get();
  }
  LoadLog << QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

TAirspaceContainer::~TAirspaceContainer() {
  // The callback is dropped first; then the whole load log is written again to airspace.log,
  // replacing the copy each LoadFromFile saved.
  OnLoadProgress = nullptr;
  SaveLog(QStringLiteral("airspace.log"), LoadLog);
}

void TAirspaceContainer::SaveLog(const QString& name, const QStringList& lines) const {
  const QString dir = GetLogsDir();
  // No logs directory, or a file that cannot be opened, means no log and no error.
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return;
  QSaveFile file(QDir(dir).filePath(name));
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
  CommitWhole(file);
}

void TAirspaceContainer::Progress(int percent) const {
  if (OnLoadProgress) OnLoadProgress(percent, Tr("Loading airspace data"));
}

void TAirspaceContainer::Forget(const TAirspaceItem* item) noexcept {
  // Drops every pointer to the item from the selection and exclusion lists and clears the
  // highlight, so none dangles; it must run before the item's owner is erased.
  std::erase(Selected, item);
  std::erase(Excluded, item);
  if (Highlighted == item) Highlighted = nullptr;
}

void TAirspaceContainer::Clear() {
  // The pointer lists are emptied before the items they point to are destroyed.
  Selected.clear();
  Excluded.clear();
  Highlighted = nullptr;
  while (!FItems.empty()) FItems.pop_back();
  Changed();
}

void TAirspaceContainer::Delete(int index) {
  // Out-of-range indexes are ignored.
  if (index < 0 || index >= Count()) return;
  Forget(FItems[static_cast<size_t>(index)].get());
  FItems.erase(FItems.begin() + index);
  Changed();
}

int TAirspaceContainer::ActiveCount() const noexcept {
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& i) { return i->Active; }));
}

int TAirspaceContainer::AddItem(std::unique_ptr<TAirspaceItem> item) {
  if (!item || item->Points.empty()) return -1;
  // Items take the id of the file being loaded, which LoadChecked sets just before the read.
  item->FileId = NextFileId;
  double area = 0;
  auto& pts = item->Points;
  // The box must be current first, as the area uses its top and bottom.
  item->UpdateBox();
  // Shoelace sum over consecutive points; its sign tells the outline's direction, and a negative
  // one is reversed below.
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    area += (static_cast<double>(pts[i + 1].lo) + pts[i].lo) * (static_cast<double>(pts[i + 1].la) - pts[i].la) * 100;
  // One orientation for every outline.
  if (area < 0) std::reverse(pts.begin(), pts.end());
  // Planar area scaled by the cosine of the box's mid-latitude and R²: a square 0.001 rad a side
  // on the equator gives a sum of 0.0002 and Area = 1e-8 R², which Reload's / 10000 turns into
  // about 40.6 km² for R of 6 371 000 m.
  item->Area = std::cos((static_cast<double>(item->Box.t) + item->Box.b) / 2) * std::abs(area) * EarthRadiusM *
               EarthRadiusM / 20000;
  FItems.push_back(std::move(item));
  Changed();
  return Count() - 1;
}

void TAirspaceContainer::Sort() {
  // Areas differing by less than 0.5 compare equal, so such items keep their load order under the
  // stable sort.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& a, const auto& b) { return std::round(a->Area - b->Area) < 0; });
  Changed();
}

TAirspaceItem* TAirspaceContainer::FindByName(const QString& name, bool caseSensitive) const {
  // First match in item order, after Sort the smallest such airspace; an empty name matches
  // nothing.
  if (name.isEmpty()) return nullptr;
  for (const auto& i : FItems)
    if (i->Name.compare(name, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0) return i.get();
  return nullptr;
}

TAirspaceItem* TAirspaceContainer::FindByFileId(int32_t id) const {
  // All items of one file share the id, so this is the first of them; negative ids find nothing.
  if (id < 0) return nullptr;
  for (const auto& i : FItems)
    if (i->FileId == id) return i.get();
  return nullptr;
}

bool TAirspaceContainer::SetHighlighted(TAirspaceItem* item) noexcept {
  const bool changed = item != Highlighted;
  Highlighted = item;
  return changed;
}

bool TAirspaceContainer::SelectById(int32_t id) {
  std::vector<TAirspaceItem*> list;
  // An unknown id leaves an empty selection.
  if (TAirspaceItem* item = FindByFileId(id)) list.push_back(item);
  return SetSelection(list);
}

bool TAirspaceContainer::SetSelection(const std::vector<TAirspaceItem*>& items) {
  // Changed when the size differs or any new item was not selected before; the same items in
  // another order count as unchanged.
  bool changed = items.size() != Selected.size();
  for (TAirspaceItem* i : items)
    if (std::find(Selected.begin(), Selected.end(), i) == Selected.end()) changed = true;
  Selected = items;
  return changed;
}

void TAirspaceContainer::SetExcludedNames(const QStringList& names) {
  Excluded.clear();
  // Only the first item with each exact name is excluded; names not found are dropped.
  for (const QString& n : names)
    if (TAirspaceItem* item = FindByName(n, true)) Excluded.push_back(item);
}

void TAirspaceContainer::RemoveUncheckedFiles() {
  // Walks from the end so that Delete's shifting does not skip items; an item goes when no checked
  // file carries its id.
  for (int i = Count() - 1; i >= 0; --i) {
    const int32_t id = FItems[static_cast<size_t>(i)]->FileId;
    if (std::none_of(CheckedFiles.begin(), CheckedFiles.end(), [id](const TAirspaceFile& f) { return f.Id == id; }))
      Delete(i);
  }
}

void TAirspaceContainer::MarkGliderSectors() noexcept {
  for (auto& i : FItems) i->GliderSector = i->AsType == atGliderSector;
}

void TAirspaceContainer::ActivateInRect(const TLoLaRect& rect) noexcept {
  // Every item is set, so those outside rect become inactive.
  for (auto& i : FItems) i->Active = i->IntersectsRect(rect);
  Changed();
}

void TAirspaceContainer::SkipLine(const QString& name, int lineIndex, const QString& message) {
  LoadLog << AirspaceErrorLine(name, lineIndex, message);
  ++FSkippedLines;
}

void TAirspaceContainer::LoadFromFile(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  const int skippedBefore = FSkippedLines;
  try {
    // A file that cannot be opened yields empty bytes, so its reader sees an empty file.
    const auto bytes = [&path] {
      QFile f(path);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // An unknown extension reads nothing, yet marking, sorting and the log still follow.
    if (ext == u"car") LoadCar(bytes(), path);
    else if (ext == u"qzb") LoadQzbBytes(*this, bytes());
    else if (ext == u"ver") LoadVer(path);
    else if (ext == u"txt") LoadOpenAir(bytes(), path);
    else if (ext == u"air" || ext == u"sua") LoadTnp(bytes(), path);
    else if (ext == u"hns") LoadHns(bytes(), path);
    // Runs after each file, re-marking and re-sorting all items, old and new.
    MarkGliderSectors();
    Sort();
    SaveLog(QStringLiteral("airspace.log"), LoadLog);
  } catch (const std::exception&) {
    // A reader's error ends that file; its items read so far stay.
  }
  // Skipped lines of this file alone, also when its reader threw.
  FLastLoadSkipped = FSkippedLines - skippedBefore;
  // Progress 0 with an empty text ends the loading report.
  if (OnLoadProgress) OnLoadProgress(0, QString());
}

void TAirspaceContainer::LoadChecked(TAirspaceFile& file) {
  // Pre-increment gives the file a fresh id, and NextFileId keeps it through the load so AddItem
  // stamps it on the file's items.
  file.Id = ++NextFileId;
  LoadFromFile(file.Path);
}

void TAirspaceContainer::Reload() {
  // NextFileId is not reset, so ids keep growing across reloads.
  Clear();
  KnownFiles.clear();
  CheckedFiles.clear();
  {
    // Lock is held while the store is read and the checked files load.
    const std::lock_guard guard(Lock);
    const int32_t s = NextFileId;
    QSettings& store = *FStore;
    const QString known = QStringLiteral("Airspace"), checked = QStringLiteral("AirspaceChecked");
    // The counter advances for every stored entry, kept or not, so a kept file's id follows its
    // stored position; only absolute paths that exist are kept.
    for (const QString& path : NumberedValues(store, known)) {
      if (QDir::isAbsolutePath(path) && QFileInfo::exists(path)) KnownFiles.push_back({path, NextFileId});
      ++NextFileId;
    }
    // With a maintained list, known files whose file names it holds (ignoring case) come first,
    // each part ordered by file name ignoring case.
    if (GroupExists(store, QStringLiteral("AirspaceMaintained"))) {
      QStringList maintained = NumberedValues(store, QStringLiteral("AirspaceMaintained"));
      const auto isMaintained = [&maintained](const QString& path) {
        return maintained.contains(QFileInfo(path).fileName(), Qt::CaseInsensitive);
      };
      std::stable_sort(KnownFiles.begin(), KnownFiles.end(), [&](const TAirspaceFile& a, const TAirspaceFile& b) {
        const bool ma = isMaintained(a.Path), mb = isMaintained(b.Path);
        if (ma != mb) return ma;
        return QFileInfo(a.Path).fileName().compare(QFileInfo(b.Path).fileName(), Qt::CaseInsensitive) < 0;
      });
    }
    // Back to the value before numbering, so LoadChecked gives checked files s + 1, s + 2 and so
    // on.
    NextFileId = s;
    if (GroupExists(store, checked)) {
      QStringList names;
      const QStringList paths = NumberedValues(store, checked, &names);
      for (qsizetype n = 0; n < paths.size(); ++n) {
        const QString& path = paths[n];
        // The empty-list marker is not a file.
        if (path.isEmpty() && names[n] == kEmptyListMarker) continue;
        const bool isKnown = std::any_of(KnownFiles.begin(), KnownFiles.end(),
                                         [&path](const TAirspaceFile& f) { return f.Path == path; });
        // An entry loads only if the identical path is in the known list and still exists;
        // otherwise its key is removed from the store.
        if (isKnown && QDir::isAbsolutePath(path) && QFileInfo::exists(path)) {
          CheckedFiles.push_back({path, 0});
          LoadChecked(CheckedFiles.back());
        } else {
          store.remove(checked + QLatin1Char('/') + names[n]);
        }
      }
    } else {
      // No checked list stored: every known file counts as checked, the list is written (the
      // marker when empty) and each file loads.
      CheckedFiles = KnownFiles;
      store.beginGroup(checked);
      if (CheckedFiles.empty()) store.setValue(kEmptyListMarker, QString());
      for (size_t i = 0; i < CheckedFiles.size(); ++i) {
        if (!QDir::isAbsolutePath(CheckedFiles[i].Path)) continue;
        store.setValue(QStringLiteral("CAS_") + QString::number(i + 1), CheckedFiles[i].Path);
        LoadChecked(CheckedFiles[i]);
      }
      store.endGroup();
    }
    store.sync();
  }
  // One tab-separated line per item, Area / 10000 in square kilometres to six decimals.
  QStringList area{QStringLiteral("Name\tarea[sq.km]")};
  for (const auto& i : FItems)
    area << i->Name + QLatin1Char('\t') + QString::number(i->Area / 10000, 'f', 6);
  SaveLog(QStringLiteral("airspace.area"), area);
  if (OnLoadProgress) OnLoadProgress(0, QString());
}

void TAirspaceContainer::SaveFileLists() {
  // Both lists are rewritten whole under Lock, numbered from 1 in list order, the order Reload
  // reads them back in.
  const std::lock_guard guard(Lock);
  WriteList(*FStore, QStringLiteral("Airspace"), QStringLiteral("Car_"), KnownFiles);
  WriteList(*FStore, QStringLiteral("AirspaceChecked"), QStringLiteral("CAS_"), CheckedFiles);
  FStore->sync();
}

int TAirspaceContainer::FindAtPoint(int start, float lon, float lat) const {
  // Nothing is found while the layer is off or for a negative start.
  if (!DisplayOn || start < 0) return -1;
  const uint32_t kinds = Styles.ShownKinds();
  const double hideAbove = Styles.HideAbove();
  for (int i = start; i < Count(); ++i) {
    const TAirspaceItem& item = *FItems[static_cast<size_t>(i)];
    // A hit is of a shown kind, active, with its lower limit below the hide-above level and the
    // position not outside; passing a previous result plus one walks on to the next hit.
    if (item.IsInFilter(kinds) && item.Active && item.Lower < hideAbove &&
        item.ContainsPoint(NoValue, NoValue, kAirspaceNoAltitude, lon, lat) != ahOutside)
      return i;
  }
  return -1;
}
