// The binary formats the program reads through its record reader
// (core/binary_record.h), each as one call of its reader over bytes, so that
// the fuzz target and the test that cuts fixtures at every byte go through
// the same calls. Read gives what the reader found (items, lines, pixels) or
// -1 when it refused the bytes with its error.
#pragma once

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "core/app_error.h"
#include "core/binary_record.h"
#include "core/file_opener.h"
#include "flights/conv_lxn.h"
#include "flights/conv_memory_dump.h"
#include "flights/conv_text_tracks.h"
#include "flights/wind.h"
#include "mapdata/raster_formats.h"
#include "mapdata/raster_map.h"
#include "mapdata/vm2_options.h"
#include "mapdata/vm2_world.h"
#include "planning/airspace_container.h"
#include "planning/airspace_qzb.h"
#include "planning/route.h"
#include "planning/wp_container.h"

namespace record_formats {

struct TFormat {
  const char* Name;
  std::function<int(const QByteArray& bytes)> Read;
};

// A private folder for the formats that are read from files.
inline QDir Scratch() {
  static QTemporaryDir dir;
  return QDir(dir.path());
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

inline int Lines(const QStringList& lines) { return static_cast<int>(lines.size()); }

// The three files of a ".ver" airspace of one area: the head (cell size
// and divisor), the index of one cell and the cell's outline and name; the
// formats below cut one of them and take the other two whole.
inline QByteArray VerHead() {
  QByteArray ver(19, '\0');
  TRecordWriter w(ver);
  w.Put<float>(0, 1);
  w.Put<float>(4, 1000);
  w.Put<uint16_t>(8, 1);
  return ver;
}
inline QByteArray VerIndex() {
  QByteArray ind(13, '\0');
  TRecordWriter w(ind);
  w.Put<float>(0, 47);
  w.Put<float>(4, 8);
  w.Put<uint8_t>(8, 10);     // 2000 ft
  w.Put<uint8_t>(9, 50);     // 10000 ft
  w.Put<uint8_t>(10, 0x20);  // restricted, data file 0
  w.PutBE<uint16_t>(11, 0x8000);
  return ind;
}
inline QByteArray VerData() {
  QByteArray d;
  for (const auto& [dlat, dlon] : {std::pair{100, 100}, {100, -100}, {-100, -100}}) {
    QByteArray point(5, '\x01');
    TRecordWriter w(point);
    w.PutBE<int16_t>(1, static_cast<int16_t>(dlat));
    w.PutBE<int16_t>(3, static_cast<int16_t>(dlon));
    d += point;
  }
  return d + "\x04Ver Area\x03";
}

inline int ReadVer(const QByteArray& ver, const QByteArray& ind, const QByteArray& d0) {
  const QDir dir = Scratch();
  WriteFile(dir.filePath(QStringLiteral("x.ver")), ver);
  WriteFile(dir.filePath(QStringLiteral("x.ind")), ind);
  WriteFile(dir.filePath(QStringLiteral("x.d0")), d0);
  TAirspaceContainer c(nullptr);
  c.LoadVer(dir.filePath(QStringLiteral("x.ver")));
  return c.Count();
}

inline int ReadRaster(const QByteArray& bytes, const char* suffix) {
  const QString path = Scratch().filePath(QStringLiteral("map.") + QLatin1String(suffix));
  WriteFile(path, bytes);
  TMapItem map;
  map.FileName = path;
  map.Load();
  int tiles = 0;
  for (const auto& layer : map.Layers) tiles += static_cast<int>(layer->Tiles.size());
  return tiles;
}

inline int ReadLx(const QByteArray& bytes, int code) {
  TWpContainer wps;
  TRteContainer rtes(&wps);
  TDuplicateMode mode = dmAddAll;
  wps.LoadLxData(bytes, code, mode);
  return wps.Count() + rtes.Count();
}

inline int ReadDump(const QByteArray& bytes, TDumpKind kind) {
  int lines = 0;
  for (const TListedFlight& f : ListDumpFlights(kind, bytes)) {
    QStringList flight;
    ConvertDump(kind, bytes, f.Object, flight, LogMetreFactor);
    lines += Lines(flight);
  }
  return lines;
}

inline const std::vector<TFormat>& Formats() {
  static const std::vector<TFormat> formats = {
      {"wind store",
       [](const QByteArray& b) {
         QByteArray copy = b;
         QBuffer stream(&copy);
         stream.open(QIODevice::ReadOnly);
         TWindContainer winds;
         winds.LoadFromStream(stream);
         return winds.Count();
       }},
      {"bmp tile", [](const QByteArray& b) { return static_cast<int>(DecodeBmp(b).sizeInBytes()); }},
      {"cmr map", [](const QByteArray& b) { return ReadRaster(b, "cmr"); }},
      {"qmp map", [](const QByteArray& b) { return ReadRaster(b, "qmp"); }},
      {"map conversion options", [](const QByteArray& b) { return TMapConvOptions().FromRecord(b) ? 1 : -1; }},
      {"vector map options",
       [](const QByteArray& b) {
         TVecMapSettings s;
         return ReadVm2OptionsRecord(b, s) || ReadVm2SchemeRecord(b, s) ? 1 : -1;
       }},
      {"vector map world picture",
       [](const QByteArray& b) {
         int w = 0, h = 0;
         std::vector<uint8_t> pixels;
         return ReadBmp8(b, w, h, pixels) ? static_cast<int>(pixels.size()) : -1;
       }},
      {"qzb airspace",
       [](const QByteArray& b) {
         TAirspaceContainer c(nullptr);
         LoadQzbBytes(c, b);
         return c.Count();
       }},
      {"DA4 waypoints", [](const QByteArray& b) { return ReadLx(b, wfkDa4); }},
      {"ATT 12000 waypoints", [](const QByteArray& b) { return ReadLx(b, wfkAtt12000); }},
      {"ATT 12300 waypoints", [](const QByteArray& b) { return ReadLx(b, wfkAtt12300); }},
      {"ATT 12400 waypoints", [](const QByteArray& b) { return ReadLx(b, wfkAtt12400); }},
      {"LXN log",
       [](const QByteArray& b) {
         QStringList lines;
         ConvertLxnData(b, lines);
         return Lines(lines);
       }},
      {"LO4 memory dump", [](const QByteArray& b) { return ReadDump(b, TDumpKind::Lo4); }},
      {"LOG memory dump", [](const QByteArray& b) { return ReadDump(b, TDumpKind::Log); }},
      {"CouTraCi track",
       [](const QByteArray& b) {
         QStringList lines;
         ConvertCouTraCiData(b, lines);
         return Lines(lines);
       }},
      {"airspace ver head", [](const QByteArray& b) { return ReadVer(b, VerIndex(), VerData()); }},
      {"airspace ver index", [](const QByteArray& b) { return ReadVer(VerHead(), b, VerData()); }},
      {"airspace ver data", [](const QByteArray& b) { return ReadVer(VerHead(), VerIndex(), b); }},
      {"TLB waypoints",
       [](const QByteArray& b) {
         const QString path = Scratch().filePath(QStringLiteral("points.tlb"));
         WriteFile(path, b);
         QFile text(ConvertTlbFile(path));
         return text.open(QIODevice::ReadOnly) ? static_cast<int>(text.readAll().count('\n')) : -1;
       }},
  };
  return formats;
}

// The reader of format `index` over the bytes; its own error counts as a refusal.
inline int Read(size_t index, const QByteArray& bytes) {
  try {
    return Formats().at(index).Read(bytes);
  } catch (const EAppError&) {
    return -1;  // the reader's own refusal of the bytes
  }
}

}  // namespace record_formats
