#include "competition/comp_cache.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

#include <msgpack.hpp>

#include "core/ansi_text.h"
#include "core/log_writer.h"
#include "core/save_file.h"
#include "flights/flight.h"

const QString TCompCache::MarkerKey = QStringLiteral("CompetitionCache1");
const QString TCompCache::MarkerHash = QStringLiteral("1234567890abcdef");

namespace {

const QString LogFile = QStringLiteral("rp2.log");

// The values of an extension code at every fix, upper-case code first.
const TExtValues* Extension(const TFlight& flight, const char* upper, const char* lower) {
  if (const TExtValues* v = flight.ExtValues().Find(QLatin1String(upper))) return v;
  return flight.ExtValues().Find(QLatin1String(lower));
}

float ExtensionAt(const TExtValues* ext, int index) {
  if (!ext || index < 0 || static_cast<size_t>(index) >= ext->Values.size()) return -16384.0f;
  return ext->Values[static_cast<size_t>(index)];
}

QByteArray FloatBytes(const std::vector<float>& values) {
  QByteArray bytes(static_cast<qsizetype>(values.size() * 4), Qt::Uninitialized);
  for (size_t k = 0; k < values.size(); ++k) qToLittleEndian(values[k], bytes.data() + k * 4);
  return bytes;
}

std::vector<float> FloatsOf(const char* data, size_t size) {
  std::vector<float> values(size / 4);
  for (size_t k = 0; k < values.size(); ++k) values[k] = qFromLittleEndian<float>(data + k * 4);
  return values;
}

// The bytes of a str or bin object; false for any other kind.
bool BytesOf(const msgpack::object& o, const char*& data, size_t& size) {
  if (o.type == msgpack::type::STR) {
    data = o.via.str.ptr;
    size = o.via.str.size;
    return true;
  }
  if (o.type == msgpack::type::BIN) {
    data = o.via.bin.ptr;
    size = o.via.bin.size;
    return true;
  }
  return false;
}

QString TextOf(const msgpack::object& o) {
  const char* data = nullptr;
  size_t size = 0;
  return BytesOf(o, data, size) ? QString::fromUtf8(data, static_cast<qsizetype>(size)) : QString();
}

// The value of a map under a text key; nullptr when there is none.
const msgpack::object* Lookup(const msgpack::object& map, const char* key) {
  if (map.type != msgpack::type::MAP) return nullptr;
  const size_t keyLen = std::strlen(key);
  for (uint32_t i = 0; i < map.via.map.size; ++i) {
    const msgpack::object_kv& kv = map.via.map.ptr[i];
    if (kv.key.type == msgpack::type::STR && kv.key.via.str.size == keyLen &&
        std::memcmp(kv.key.via.str.ptr, key, keyLen) == 0)
      return &kv.val;
  }
  return nullptr;
}

}  // namespace

// --- Items

QString TCompCacheItem::PositionHash(const TFlight& flight) {
  QString text;
  text.reserve(flight.Count() * 20);
  for (const TFix& f : flight.Fixes()) text += QString::asprintf("%.6f:%.6f", f.lo, f.la);
  return QString::fromLatin1(
      QCryptographicHash::hash(EncodeWindows1252(text), QCryptographicHash::Md5).toHex().toUpper());
}

std::unique_ptr<TCompCacheItem> TCompCacheItem::FromFlight(const TFlight& flight) {
  if (flight.Count() == 0) return nullptr;
  auto item = std::make_unique<TCompCacheItem>();
  const TExtValues* cur = Extension(flight, "CUR", "cur");
  const TExtValues* vol = Extension(flight, "VOL", "vol");
  item->Fixes.resize(static_cast<size_t>(flight.Count()) * FloatsPerFix);
  item->Meta.assign(MetaFloats, 0.0f);
  bool anyEnl = false, anyMop = false;
  for (int i = 0; i < flight.Count(); ++i) {
    const TFix& f = flight.Fix(i);
    float* v = item->Fixes.data() + static_cast<size_t>(i) * FloatsPerFix;
    v[fTime] = static_cast<float>(f.tsec);
    v[fAltQnh] = f.aa;
    v[fAltRecorded] = static_cast<float>(flight.GetRecordedAltitude(f));
    v[fGsp] = f.gsp;
    v[fDot] = f.dot;
    v[fCur] = ExtensionAt(cur, i);
    v[fVol] = ExtensionAt(vol, i);
    v[fEnl] = static_cast<float>(f.enl);
    v[fMop] = static_cast<float>(f.mop);
    v[fEngineOn] = f.status.Contains(fsEngineOn) ? 1.0f : 0.0f;
    anyEnl = anyEnl || f.enl > 0;
    anyMop = anyMop || f.mop > 0;
  }
  item->Meta[mHasCur] = cur ? 1.0f : 0.0f;
  item->Meta[mHasVol] = vol ? 1.0f : 0.0f;
  item->Meta[mHasEnl] = anyEnl ? 1.0f : 0.0f;
  item->Meta[mHasMop] = anyMop ? 1.0f : 0.0f;
  item->Hash = PositionHash(flight);
  return item;
}

// --- The cache

bool TCompCache::Put(const QString& key, const TFlight* flight) {
  std::unique_ptr<TCompCacheItem> item = flight ? TCompCacheItem::FromFlight(*flight) : nullptr;
  if (!item) return false;
  FItems[key] = std::move(item);
  return true;
}

bool TCompCache::TryGet(const QString& key, const TCompCacheItem*& item) const {
  const auto it = FItems.find(key);
  item = it == FItems.end() ? nullptr : it->second.get();
  return item != nullptr;
}

void TCompCache::PutMarker() {
  auto marker = std::make_unique<TCompCacheItem>();
  marker->Hash = MarkerHash;
  marker->Fixes = {0.0f, 1.0f, 2.0f, 3.0f};
  marker->Meta = {4.0f, 5.0f, 6.0f, 7.0f};
  FItems[MarkerKey] = std::move(marker);
}

QByteArray TCompCache::Encode() const {
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> pk(&buffer);
  const auto packText = [&pk](const QByteArray& text) {
    pk.pack_str(static_cast<uint32_t>(text.size()));
    pk.pack_str_body(text.constData(), static_cast<uint32_t>(text.size()));
  };
  const auto packBin = [&pk](const QByteArray& bytes) {
    pk.pack_bin(static_cast<uint32_t>(bytes.size()));
    pk.pack_bin_body(bytes.constData(), static_cast<uint32_t>(bytes.size()));
  };
  pk.pack_map(static_cast<uint32_t>(FItems.size()));
  for (const auto& [key, item] : FItems) {
    packText(key.toUtf8());
    pk.pack_map(3);
    packText(QByteArrayLiteral("hash"));
    packText(item->Hash.toUtf8());
    packText(QByteArrayLiteral("fixes"));
    packBin(FloatBytes(item->Fixes));
    packText(QByteArrayLiteral("meta"));
    packBin(FloatBytes(item->Meta));
  }
  return QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

bool TCompCache::Decode(const QByteArray& bytes) {
  FItems.clear();
  if (bytes.isEmpty()) return false;
  // No container may declare more elements than there are bytes left to
  // hold them, so a few bytes cannot ask for gigabytes; our documents are
  // three levels deep.
  const size_t n = static_cast<size_t>(bytes.size());
  const msgpack::unpack_limit limit(n, n / 2, n, n, n, 8);
  msgpack::object_handle handle;
  try {
    // Texts and bytes stay in the buffer: no copy of large fix arrays.
    handle = msgpack::unpack(
        bytes.constData(), n, [](msgpack::type::object_type, std::size_t, void*) { return true; }, nullptr, limit);
  } catch (const std::exception& e) {
    WriteLog(LogFile, QStringLiteral("fixes cache: not MessagePack (%1)").arg(QString::fromUtf8(e.what())));
    return false;
  }
  const msgpack::object& root = handle.get();
  const msgpack::object* marker = Lookup(root, "CompetitionCache1");
  const msgpack::object* markerHash = marker ? Lookup(*marker, "hash") : nullptr;
  if (!markerHash || TextOf(*markerHash) != MarkerHash) return false;
  for (uint32_t i = 0; i < root.via.map.size; ++i) {
    const msgpack::object_kv& kv = root.via.map.ptr[i];
    if (kv.key.type != msgpack::type::STR || kv.val.type != msgpack::type::MAP) continue;  // no entry
    const msgpack::object* hash = Lookup(kv.val, "hash");
    const msgpack::object* fixes = Lookup(kv.val, "fixes");
    const msgpack::object* meta = Lookup(kv.val, "meta");
    const char* fixData = nullptr;
    const char* metaData = nullptr;
    size_t fixSize = 0, metaSize = 0;
    const QString hashText = hash ? TextOf(*hash) : QString();
    if (hashText.isEmpty() || !fixes || !meta || !BytesOf(*fixes, fixData, fixSize) ||
        !BytesOf(*meta, metaData, metaSize) || fixSize < sizeof(float) || metaSize < sizeof(float))
      return false;  // less than one number is no entry: it would be written back empty
    auto item = std::make_unique<TCompCacheItem>();
    item->Hash = hashText;
    item->Fixes = FloatsOf(fixData, fixSize);
    item->Meta = FloatsOf(metaData, metaSize);
    FItems[TextOf(kv.key)] = std::move(item);
  }
  return true;
}

bool TCompCache::LoadFromFile(const QString& fileName) {
  FItems.clear();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    WriteLog(LogFile, QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    return false;
  }
  const QByteArray bytes = file.readAll();
  FFileName = fileName;
  return Decode(bytes);
}

bool TCompCache::Save() {
  if (FFileName.isEmpty()) return false;
  const QByteArray bytes = Encode();
  QSaveFile file(FFileName);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && CommitWhole(file)) return true;
  WriteLog(LogFile, QStringLiteral("Cannot write %1: %2").arg(FFileName, file.errorString()));
  return false;
}

bool TCompCache::CreateFile(const QString& fileName) {
  FItems.clear();
  PutMarker();
  FFileName = fileName;
  return Save();
}
