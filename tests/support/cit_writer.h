// Writes vector-map files (*.cit container files, *.ccc cache files) for
// tests, fuzz seeds and benchmarks: a 241-byte header, the cell index
// records and the layer data in five group blocks, each with its own base
// offset. Also synthetic 8-bit bitmaps and SRTM cells.
#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "mapdata/vm2_format.h"

namespace citwriter {

// Converts degrees to radians; every angle in the file is stored in radians.
inline double Rad(double deg) { return deg * std::numbers::pi / 180; }

struct Cell {
  double OriginLon = 0, OriginLat = 0;  // rad
  // One vector per layer; each TIsoData is written as its first 5 bytes, and count is the number
  // of points.
  std::array<std::vector<TIsoData>, kVm2LayerCount> Layers{};
  QByteArray Names;                      // layer 7 block
  std::vector<int16_t> Alt;              // layer 8
  std::array<int16_t, kVm2LayerCount> Versions{};
  // Explicitly absent layers get offset -1 and count 0.
  std::array<bool, kVm2LayerCount> Absent{};  // written with offset -1
};

struct File {
  QByteArray Magic = QByteArray("\x1C" "CIT", 4);
  bool Cache = false;
  // Only the first min((IndexSize - 16) / 8, kVm2LayerCount) layer entries fit. With 88 that is at
  // most 9, leaving (88 - 16 - 72) / 2 = 0 bytes for versions.
  int IndexSize = 176;  // 176 or 88 for container files; cache files: 16 + 10 * CacheLayers
  int CacheLayers = 16;
  int MaxPts = 100;
  int RunsSize = 10;
  double Step = Rad(1.0) / 65536;
  double CellWidth = Rad(1.0), CellHeight = Rad(0.5);
  bool Compressed = false;
  double AltDx = Rad(0.5), AltDy = Rad(0.25);
  int AltWidth = 3, AltSize = 9;
  std::vector<Cell> Cells;

  // The origin of the cell whose floor slot is (row, col): the half spacing
  // of the grid shifts cells, as the index functions do.
  Cell& AddCell(int row, int col) {
    Cell c;
    // Row feeds the longitude and col the latitude in half degrees. Row 2, col 3 gives lon Rad(2)
    // + Rad(0.25) and lat Rad(1.5) - Rad(0.125).
    c.OriginLon = Rad(row) + AltDx / 2;
    c.OriginLat = Rad(col / 2.0) - AltDy / 2;
    Cells.push_back(c);
    return Cells.back();
  }

  QByteArray Build() const {
    const int records = static_cast<int>(Cells.size());
    // Cache index records hold 16 origin bytes and 10 bytes per layer (8 for offset and count, 2
    // for the version): 176 for 16 layers.
    const int indexSize = Cache ? 16 + 10 * CacheLayers : IndexSize;
    const int entries = Cache ? CacheLayers : std::min((IndexSize - 16) / 8, kVm2LayerCount);
    // Group blocks: 0, 1, 2, the others (3-7, 9-15), 8.
    std::array<QByteArray, 5> block;
    std::vector<std::array<TLayerEntry, kVm2LayerCount>> table(Cells.size());
    // Layers 0, 1 and 2 get their own blocks, the altitude layer block 4, and the rest share block
    // 3.
    auto group = [](int l) { return l <= 2 ? l : l == kVm2AltLayer ? 4 : 3; };
    for (size_t k = 0; k < Cells.size(); ++k) {
      const Cell& c = Cells[k];
      for (int l = 0; l < kVm2LayerCount; ++l) {
        QByteArray data;
        int32_t count = 0;
        if (l == kVm2NamesLayer) {
          data = c.Names;
          // For the names layer the count is a byte count, not a point count.
          count = static_cast<int32_t>(data.size());
        } else if (l == kVm2AltLayer) {
          QByteArray raw(reinterpret_cast<const char*>(c.Alt.data()), static_cast<qsizetype>(c.Alt.size() * 2));
          if (Compressed && !raw.isEmpty()) {
            // compressBound gives the largest possible output; compress2 at level 6 then sets len
            // to the real size, and the buffer is shrunk to it.
            uLongf len = compressBound(static_cast<uLong>(raw.size()));
            data.resize(static_cast<qsizetype>(len));
            compress2(reinterpret_cast<Bytef*>(data.data()), &len, reinterpret_cast<const Bytef*>(raw.constData()),
                      static_cast<uLong>(raw.size()), 6);
            data.resize(static_cast<qsizetype>(len));
          } else {
            data = raw;
          }
          count = static_cast<int32_t>(data.size());
        } else {
          for (const TIsoData& p : c.Layers[static_cast<size_t>(l)])
            data.append(reinterpret_cast<const char*>(&p), 5);
          count = static_cast<int32_t>(c.Layers[static_cast<size_t>(l)].size());
        }
        QByteArray& b = block[static_cast<size_t>(group(l))];
        // An empty layer counts as absent, except the names layer, whose empty block still gets a
        // real offset.
        const bool absent = c.Absent[static_cast<size_t>(l)] || (count == 0 && l != kVm2NamesLayer);
        // Offsets are relative to the start of their group block, which is why each block needs
        // its own base in the header.
        table[k][static_cast<size_t>(l)] = {absent ? -1 : static_cast<int32_t>(b.size()), absent ? 0 : count};
        b.append(data);
      }
    }
    // Header fields sit at fixed byte offsets; unset bytes stay zero.
    QByteArray out(kVm2HeaderSize, '\0');
    auto put = [&out](int at, auto v) { std::memcpy(out.data() + at, &v, sizeof v); };
    std::memcpy(out.data(), Magic.constData(), 4);
    const char banner[] = "Volantis VectorMap2 test";
    std::memcpy(out.data() + 4, banner, sizeof banner - 1);
    put(132, int32_t{records});
    put(136, int32_t{MaxPts});
    put(140, int32_t{RunsSize});
    put(164, int32_t{5});
    put(168, int32_t{indexSize});
    put(192, Step);
    put(200, CellWidth);
    put(208, CellHeight);
    out[216] = Compressed ? 1 : 0;
    put(217, AltDx);
    put(225, AltDy);
    put(233, int32_t{AltWidth});
    put(237, int32_t{AltSize});
    // The blocks follow the header and all index records. Two cells of 176 bytes put the first
    // base at 241 + 352 = 593; each later base adds the previous block's size.
    int32_t at = kVm2HeaderSize + records * indexSize;
    const int baseField[5] = {172, 176, 180, 184, 188};
    for (int g = 0; g < 5; ++g) {
      put(baseField[g], at);
      at += static_cast<int32_t>(block[static_cast<size_t>(g)].size());
    }
    for (size_t k = 0; k < Cells.size(); ++k) {
      QByteArray rec(indexSize, '\0');
      // Each record: the origin longitude and latitude doubles, then offset/count pairs, then
      // 2-byte versions.
      std::memcpy(rec.data(), &Cells[k].OriginLon, 8);
      std::memcpy(rec.data() + 8, &Cells[k].OriginLat, 8);
      for (int l = 0; l < entries; ++l) {
        std::memcpy(rec.data() + 16 + 8 * l, &table[k][static_cast<size_t>(l)].Offset, 4);
        std::memcpy(rec.data() + 20 + 8 * l, &table[k][static_cast<size_t>(l)].Count, 4);
      }
      // Container files fit as many versions as the remaining record bytes allow, at most 16.
      const int versions = Cache ? CacheLayers : std::max(0, std::min((indexSize - 16 - entries * 8) / 2, 16));
      for (int l = 0; l < versions; ++l)
        std::memcpy(rec.data() + 16 + 8 * entries + 2 * l, &Cells[k].Versions[static_cast<size_t>(l)], 2);
      out.append(rec);
    }
    for (const QByteArray& b : block) out.append(b);
    return out;
  }

  bool Write(const QString& path) const {
    QFile f(path);
    // True only if the file opened and at least a full header's worth of bytes was written.
    return f.open(QIODevice::WriteOnly) && f.write(Build()) >= kVm2HeaderSize;
  }
};

// An uncompressed 8-bit bitmap (bottom-up rows) whose pixel (x, y) is value(x, y).
inline QByteArray Bmp8(int w, int h, const std::function<uint8_t(int, int)>& value) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives a stride of 8.
  const int stride = (w + 3) / 4 * 4;
  // The pixels follow the 14-byte file header, the 40-byte info header and 256 palette entries of
  // 4 bytes: 1078.
  const int offset = 14 + 40 + 256 * 4;
  QByteArray b(offset + stride * h, '\0');
  auto put32 = [&b](int at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, static_cast<uint32_t>(offset));
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  // One plane, 8 bits per pixel.
  b[26] = 1;
  b[28] = 8;
  // A grey palette: entry i has blue, green and red all equal to i.
  for (int i = 0; i < 256; ++i) put32(54 + 4 * i, static_cast<uint32_t>(i * 0x010101));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b[offset + (h - 1 - y) * stride + x] = static_cast<char>(value(x, y));
  return b;
}

// The big-endian samples of an SRTM cell of n x n samples; sample(row, col), row 0 north.
inline QByteArray HgtSamples(int n, const std::function<int16_t(int, int)>& sample) {
  QByteArray b(n * n * 2, '\0');
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const uint16_t v = static_cast<uint16_t>(sample(r, c));
      // Big-endian, high byte first; negative samples keep their two's-complement bits, so -1
      // becomes 0xFF 0xFF.
      b[2 * (r * n + c)] = static_cast<char>(v >> 8);
      b[2 * (r * n + c) + 1] = static_cast<char>(v & 0xFF);
    }
  return b;
}

}  // namespace citwriter
