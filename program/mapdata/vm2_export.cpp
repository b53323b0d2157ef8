// The vector-map export: the marked cells of the loaded map cut out as one
// compact container file (88-byte index records with the entries of layers
// 0-8 and only the layers asked for), for the handheld edition. The layer
// groups are gathered in temporary files of a private folder and joined
// behind the index at the end; the output replaces its target only when whole.
#include <zlib.h>

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstring>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/binary_record.h"
#include "core/save_file.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_item.h"

namespace {

constexpr int kExportIndexSize = 88;
constexpr int kExportLayers = 9;  // layers 0-8
constexpr int kEstimateIndexSize = 176;
constexpr int32_t kAltBit = 0x100;
constexpr int32_t kCompressBit = 0x10000;
constexpr int32_t kTownBit = 0x40;

// The five group files: layer 0, layer 1, layer 2, layers 3-7, layer 8.
enum TGroup { kG300, kG100, kG50, kGWrcr, kGAlt, kGroups };
const char* const kGroupFile[kGroups] = {"f300.tmp", "f100.tmp", "f50.tmp", "fWrcr.tmp", "fAlt.tmp"};
TGroup GroupOf(int layer) {
  return layer == 0 ? kG300 : layer == 1 ? kG100 : layer == 2 ? kG50 : layer == kVm2AltLayer ? kGAlt : kGWrcr;
}

[[noreturn]] void Fail(const QFileDevice& file) {
  throw EAppError(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
}

void WriteAll(QFileDevice& file, const char* data, qint64 size) {
  if (size > 0 && file.write(data, size) != size) Fail(file);
}
void WriteAll(QFileDevice& file, const QByteArray& data) { WriteAll(file, data.constData(), data.size()); }

// Position of the next byte as an int32 offset; files past 2 GB cannot be addressed.
int32_t Offset(qint64 pos, const QFileDevice& file) {
  if (pos > INT32_MAX) throw EAppError(QStringLiteral("%1 is too large").arg(file.fileName()));
  return static_cast<int32_t>(pos);
}

// Appends a group file to the output.
void Append(QFileDevice& out, QFile& group) {
  if (!group.flush() || !group.seek(0)) Fail(group);
  QByteArray chunk;
  for (;;) {
    chunk = group.read(1 << 20);
    if (chunk.isEmpty()) break;
    WriteAll(out, chunk);
  }
}

}  // namespace

int64_t TVM2Container::SelectExportArea(const TLoLaRect& rect, int32_t flags) {
  FExportFlags = flags;
  if (flags == 0) return 0;
  TLoLaRect wide = rect;
  wide.l = static_cast<float>(wide.l - FCellWidth);
  wide.b = static_cast<float>(wide.b - FCellHeight);
  int row1 = 0, col1 = 0, row2 = -1, col2 = -1;
  GetCellRange(wide, row1, col1, row2, col2);

  std::shared_lock lock(FLock);
  for (const auto& cell : FGrid)
    if (cell) cell->Selected = false;
  int64_t size = kVm2HeaderSize;
  for (int row = row1; row <= row2; ++row)
    for (int col = col1; col <= col2; ++col) {
      const std::shared_ptr<TVM2Item>& cell = FGrid[SlotOf(row, col)];
      if (!cell) continue;
      cell->Selected = true;
      size += kEstimateIndexSize;
      for (int layer = 0; layer <= kVm2TownLayer; ++layer)
        if (flags & (1 << layer))
          size += int64_t{std::max(cell->Entries[static_cast<size_t>(layer)].Count, 0)} * cell->PointSize;
      if (flags & kTownBit) size += std::max(cell->Entries[kVm2NamesLayer].Count, 0);
      if (flags & kAltBit)
        size += (flags & kCompressBit) ? int64_t{std::max(cell->Entries[kVm2AltLayer].Count, 0)}
                                       : int64_t{std::max(cell->AltSize, 0)} * 2;
    }
  return size;
}

void TVM2Container::ExportToFile(const QString& path) {
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) Fail(out);
  WriteExport(out);
  if (!CommitWhole(out)) Fail(out);
}

void TVM2Container::WriteExport(QFileDevice& out) {
  const int32_t flags = FExportFlags;
  std::vector<std::shared_ptr<TVM2Item>> selected;
  std::shared_ptr<TVM2Item> first;
  {
    std::shared_lock lock(FLock);
    for (const auto& cell : FGrid) {
      if (!cell) continue;
      if (!first) first = cell;
      if (cell->Selected) selected.push_back(cell);
    }
  }
  if (flags == 0 || !first) return;
  const auto report = [this](int percent) {
    if (OnProgress) OnProgress(percent, QStringLiteral("Saving vector maps"));
  };

  QTemporaryDir scratch(GetTempDir() + QStringLiteral("vm2export-XXXXXX"));
  if (!scratch.isValid()) throw EAppError(QStringLiteral("Cannot create a temporary folder: %1").arg(scratch.errorString()));
  std::array<std::unique_ptr<QFile>, kGroups> group;
  for (int g = 0; g < kGroups; ++g) {
    group[static_cast<size_t>(g)] = std::make_unique<QFile>(scratch.filePath(QString::fromLatin1(kGroupFile[g])));
    if (!group[static_cast<size_t>(g)]->open(QIODevice::ReadWrite | QIODevice::Truncate))
      Fail(*group[static_cast<size_t>(g)]);
  }
  QFile& wrcr = *group[kGWrcr];
  QFile& altFile = *group[kGAlt];

  QByteArray header(kVm2HeaderSize, '\0');
  TRecordWriter(header).PutBytes(0, "\x1C" "CIT");
  TRecordWriter(header).PutBytes(
      4, QByteArrayLiteral("Volantis VectorMap2 extract of the vector map for handheld devices").left(128));
  int32_t records = 0;
  int32_t longestRun = static_cast<int32_t>(std::min<size_t>(PointsLength(), INT32_MAX));
  int32_t largestCount = 0;
  float west = 1000, north = -1000, east = -1000, south = 1000;
  const auto fillHeader = [&] {
    TRecordWriter w(header);
    w.Put(132, records);
    w.Put(136, longestRun);
    w.Put(140, static_cast<int32_t>(std::min<size_t>(RunsLength(), INT32_MAX)));
    w.Put(144, largestCount);
    w.Put(148, west);
    w.Put(152, north);
    w.Put(156, east);
    w.Put(160, south);
    w.Put(164, first->PointSize);
    w.Put(168, int32_t{kExportIndexSize});
    w.Put(192, first->Step);
    w.Put(200, FCellWidth);
    w.Put(208, FCellHeight);
    w.Put<uint8_t>(216, (flags & kCompressBit) ? 1 : 0);
    w.Put(217, first->AltDx);
    w.Put(225, first->AltDy);
    w.Put(233, first->AltWidth);
    w.Put(237, first->AltSize);
  };
  fillHeader();
  WriteAll(out, header);

  const int k = static_cast<int>(selected.size());
  int done = 0;
  for (const std::shared_ptr<TVM2Item>& cell : selected) {
    report(done * 70 / k);
    ++done;
    QByteArray record(kExportIndexSize, '\0');
    TRecordWriter(record).Put(0, cell->OriginLon);
    TRecordWriter(record).Put(8, cell->OriginLat);
    std::array<TLayerEntry, kExportLayers> entries{};
    bool written = false;

    cell->EnsureLayer(2);  // with layers 0 and 1
    for (int layer = 0; layer <= kVm2TownLayer; ++layer) {
      if (layer >= 3) cell->EnsureLayer(layer);
      if (!(flags & (1 << layer)) || cell->Entries[static_cast<size_t>(layer)].Count <= 0) continue;
      const std::shared_ptr<const TIsoArray> points = cell->Layer(layer);
      if (!points || points->empty()) continue;
      QFile& target = *group[GroupOf(layer)];
      const int32_t count = static_cast<int32_t>(points->size());
      entries[static_cast<size_t>(layer)] = {Offset(target.pos(), target), count};
      largestCount = std::max(largestCount, count);
      // Records keep the source's record size; bytes past the five known ones are 0.
      const int size = std::max(cell->PointSize, 5);
      QByteArray bytes(static_cast<qsizetype>(points->size()) * size, '\0');
      TRecordWriter out(bytes);
      for (size_t i = 0; i < points->size(); ++i) {
        const qsizetype at = static_cast<qsizetype>(i) * size;
        out.Put<uint8_t>(at, (*points)[i].Flags);
        out.Put<uint16_t>(at + 1, (*points)[i].X);
        out.Put<uint16_t>(at + 3, (*points)[i].Y);
      }
      WriteAll(target, bytes);
      written = true;
    }

    // Names: only those of plain towns (flags 0) and of those with bit 0x10 go along.
    const TLayerEntry names = cell->Entries[kVm2NamesLayer];
    if ((flags & kTownBit) && names.Offset > 0 && names.Count > 0) {
      QString file;
      {
        std::shared_lock lock(FLock);
        const bool cache = cell->Versions[kVm2TownLayer] >= 1;
        file = LayerFilePath(cache, cache ? cell->CacheIndex : cell->ContainerIndex);
      }
      QFile in(file);
      QByteArray block;
      // A count past the file's end is a damaged entry: its cell goes without names.
      if (!file.isEmpty() && in.open(QIODevice::ReadOnly) && names.Count <= in.size() - names.Offset &&
          in.seek(names.Offset))
        block = in.read(names.Count);
      QByteArray kept;
      const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
      const auto* end = p + block.size();
      while (end - p >= 6 && end - p >= 6 + p[5]) {
        const int length = 6 + p[5];
        if (p[0] == 0 || (p[0] & 0x10)) kept.append(reinterpret_cast<const char*>(p), length);
        p += length;
      }
      entries[kVm2NamesLayer] = {Offset(wrcr.pos(), wrcr), static_cast<int32_t>(kept.size())};
      WriteAll(wrcr, kept);
      written = true;
    }

    cell->EnsureLayer(kVm2AltLayer);
    const std::shared_ptr<const TAltArray> alt = cell->Alt();
    if ((flags & kAltBit) && cell->Entries[kVm2AltLayer].Count > 0 && alt && !alt->empty()) {
      QByteArray raw(static_cast<qsizetype>(alt->size()) * 2, Qt::Uninitialized);
      TRecordWriter out(raw);
      for (size_t i = 0; i < alt->size(); ++i) out.Put(static_cast<qsizetype>(2 * i), (*alt)[i]);
      QByteArray data;
      if (flags & kCompressBit) {
        uLongf length = compressBound(static_cast<uLong>(raw.size()));
        data.resize(static_cast<qsizetype>(length));
        if (compress2(reinterpret_cast<Bytef*>(data.data()), &length, reinterpret_cast<const Bytef*>(raw.constData()),
                      static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
          throw EAppError(QStringLiteral("Cannot compress an altitude grid"));
        data.resize(static_cast<qsizetype>(length));
      } else {
        data = raw;
      }
      entries[kVm2AltLayer] = {Offset(altFile.pos(), altFile), static_cast<int32_t>(data.size())};
      WriteAll(altFile, data);
      written = true;
    }

    longestRun = cell->CountLongestRun(longestRun);
    if (!written) continue;
    west = std::min(west, static_cast<float>(cell->OriginLon));
    north = std::max(north, static_cast<float>(cell->OriginLat + FCellHeight));
    east = std::max(east, static_cast<float>(cell->OriginLon + FCellWidth));
    south = std::min(south, static_cast<float>(cell->OriginLat));
    for (int layer = 0; layer < kExportLayers; ++layer) {
      TRecordWriter(record).Put(16 + 8 * layer, entries[static_cast<size_t>(layer)].Offset);
      TRecordWriter(record).Put(20 + 8 * layer, entries[static_cast<size_t>(layer)].Count);
    }
    WriteAll(out, record);
    ++records;
  }

  // The groups behind the index, each base noted in the header.
  const auto join = [&](TGroup g, int field, int percent) {
    TRecordWriter(header).Put(field, Offset(out.pos(), out));
    Append(out, *group[g]);
    report(percent);
  };
  join(kG300, 172, 75);
  join(kGWrcr, 184, 80);
  join(kG100, 176, 85);
  join(kG50, 180, 90);
  if (altFile.size() > 0) {
    TRecordWriter(header).Put(188, Offset(out.pos(), out));
    Append(out, altFile);
  } else {
    TRecordWriter(header).Put(188, int32_t{0});
  }
  report(95);
  fillHeader();
  if (!out.seek(0)) Fail(out);
  WriteAll(out, header);
  report(100);
}
