// Cell updates: a layer's new data, fetched from the content service, written
// into the cell's cache file in place or at its end, and the cell's index
// record and in-memory entry pointed at it.
#include <QFile>
#include <algorithm>

#include "core/app_error.h"
#include "core/binary_record.h"
#include "core/image_utils.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_download.h"
#include "mapdata/vm2_item.h"

namespace {

constexpr int kUpdateHeaderSize = 18;

// A cache file's index record: q entries (offsets relative to their group
// base) and q versions after them.
struct TCacheRecord {
  QByteArray Raw;
  int Layers = 0;

  TLayerEntry Entry(int l) const {
    const TRecordReader r(Raw);
    return {r.Get<int32_t>(16 + 8 * l), r.Get<int32_t>(20 + 8 * l)};
  }
  void Set(int l, TLayerEntry e, int16_t version) {
    TRecordWriter w(Raw);
    w.Put<int32_t>(16 + 8 * l, e.Offset);
    w.Put<int32_t>(20 + 8 * l, e.Count);
    w.Put<int16_t>(16 + 8 * Layers + 2 * l, version);
  }
};

}  // namespace

bool TVM2Container::ApplyLayerUpdate(int row, int col, const QByteArray& update, int layer) {
  if (!InGrid(row, col) || layer < 0 || layer >= kVm2LayerCount || layer == kVm2NamesLayer) return false;
  const std::shared_ptr<TVM2Item> cell = FGrid[SlotOf(row, col)];
  // Only a cell that came with a cache file has a record to point at new data.
  if (!cell || cell->CacheIndex < 0 || cell->CacheIndex >= FCacheFiles.size() ||
      cell->CacheIndex >= static_cast<int>(FCacheHeaders.size()))
    return false;
  if (update.size() < kUpdateHeaderSize) return false;
  const TRecordReader bytes(update);
  const int16_t version = bytes.Get<int16_t>(0);
  const TVM2Header& header = FCacheHeaders[static_cast<size_t>(cell->CacheIndex)];

  TCacheRecord record;
  record.Layers = std::clamp((header.IndexSize - 16) / 10, 0, kVm2LayerCount);
  if (layer >= record.Layers || (layer == kVm2TownLayer && kVm2NamesLayer >= record.Layers)) return false;

  // The payload; the town layer's carries its length and the names block after it.
  QByteArray payload, names;
  if (layer == kVm2TownLayer) {
    if (update.size() < kUpdateHeaderSize + 4) return false;
    const int32_t length = bytes.Get<int32_t>(kUpdateHeaderSize);
    if (length < 0 || length > update.size() - kUpdateHeaderSize - 4) return false;
    payload = update.mid(kUpdateHeaderSize + 4, length);
    names = update.mid(kUpdateHeaderSize + 4 + length);
  } else {
    payload = update.mid(kUpdateHeaderSize);
  }
  const int element = layer == kVm2AltLayer ? 1 : std::max(cell->PointSize, 1);
  const int32_t count = static_cast<int32_t>(payload.size() / element);

  FDataChanged = true;
  QFile file(FCacheFiles[cell->CacheIndex]);
  if (!file.open(QIODevice::ReadWrite) || !file.seek(cell->IndexPos)) return false;
  record.Raw = file.read(header.IndexSize);
  if (record.Raw.size() != header.IndexSize) return false;

  // The layer's data goes over its old slot when it fits there, else to the
  // end. A slot is where the record points (the group's first slot lies at
  // relative offset 0); one that reaches into the header and index or past
  // the file's end is damaged and never written over.
  const int64_t dataStart = int64_t{kVm2HeaderSize} + int64_t{std::max(header.CellCount, 0)} * header.IndexSize;
  auto place = [&](int l, const char* data, int32_t n, int size) {
    const int32_t base = LayerBase(header, l);
    const TLayerEntry old = record.Entry(l);
    const int64_t length = int64_t{n} * size;
    const int64_t slot = int64_t{old.Offset} + base;
    const bool fits = old.Offset >= 0 && old.Count >= n && slot >= dataStart && slot + length <= file.size();
    const int64_t at = fits ? slot : file.size();
    if (at > INT32_MAX || !file.seek(at) || file.write(data, length) != length) return false;
    record.Set(l, {static_cast<int32_t>(at - base), n}, version);
    cell->Entries[static_cast<size_t>(l)] = {static_cast<int32_t>(at), n};
    cell->Versions[static_cast<size_t>(l)] = version;
    cell->LayerState[static_cast<size_t>(l)].store(kLayerNotLoaded, std::memory_order_release);
    return true;
  };
  bool placed = false;
  if (count > 0) {
    if (!place(layer, payload.constData(), count, element)) return false;
    placed = true;
    if (layer == kVm2AltLayer) {
      // Slopes near the cell's edges read the neighbours' grids too.
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int r = std::clamp(row + dr, kRowFirst, kRowLast), c = std::clamp(col + dc, kColFirst, kColLast);
          if (const auto& near = FGrid[SlotOf(r, c)])
            near->LayerState[kGradState].store(kLayerNotLoaded, std::memory_order_release);
        }
    }
  }
  if (layer == kVm2TownLayer && !names.isEmpty()) {
    if (!place(kVm2NamesLayer, names.constData(), static_cast<int32_t>(names.size()), 1)) return false;
    if (count <= 0) {
      const TLayerEntry e = record.Entry(kVm2TownLayer);
      record.Set(kVm2TownLayer, e, version);
      cell->Versions[kVm2TownLayer] = version;
      cell->LayerState[kVm2TownLayer].store(kLayerNotLoaded, std::memory_order_release);
    }
    placed = true;
  }
  if (!placed) return false;
  // The data first, then the record that points at it.
  if (!file.flush() || !file.seek(cell->IndexPos) || file.write(record.Raw) != record.Raw.size()) return false;
  return file.flush();
}

int TVM2Container::ApplyCombinedUpdate(int row, int col, const QByteArray& zip) {
  TZipEntryList entries;
  try {
    entries = UnzipStreamToList(zip);
  } catch (const EAppError&) {
    return 0;
  }
  int applied = 0;
  for (const TZipEntry& entry : entries) {
    // "WT1_N093E010.ccit": code, "_", N/S and three digits of the column, E/W and three of the row.
    const QString& name = entry.Name;
    if (name.size() != 17) continue;
    int layer = -1;
    for (int l = 0; l < 18 && layer < 0; ++l) {
      const QString code = TVM2DownloadManager::GetLayerCode(l);
      if (!code.isEmpty() && name.left(3).compare(code, Qt::CaseInsensitive) == 0) layer = l;
    }
    if (layer < 0) continue;
    bool okCol = false, okRow = false;
    const QChar ns = name.at(4).toUpper(), ew = name.at(8).toUpper();
    int c = name.mid(5, 3).toInt(&okCol), r = name.mid(9, 3).toInt(&okRow);
    if (!okCol || !okRow || (ns != u'N' && ns != u'S') || (ew != u'E' && ew != u'W')) continue;
    if (ns == u'S') c = -c;
    if (ew == u'W') r = -r;
    // An archive for one cell writes into that cell only.
    if (r != row || c != col) continue;
    if (ApplyLayerUpdate(row, col, entry.Data, layer)) ++applied;
  }
  return applied;
}
