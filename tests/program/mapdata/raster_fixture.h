// Pictures, CMR and QMP files made by the tests for the raster map tests.
#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtEndian>
#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "mapdata/raster_formats.h"
#include "mapdata/raster_map.h"

namespace rasterfix {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Every write of more than a few bytes fails, as on a full disk (the
// binary's other tests take the place of the C library's calls for folder
// faults, which can be linked only once).
class TDiskFull {
 public:
  TDiskFull() {
    FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit small = FOld;
    small.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~TDiskFull() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldSignal);
  }

 private:
  rlimit FOld{};
  void (*FOldSignal)(int) = nullptr;
};

// Qt converts large pictures on its thread pool; its idle threads are ended
// before the process exits, where the leak checker stops every thread.
inline void EndImageThreads() { QThreadPool::globalInstance()->waitForDone(); }

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A picture with a gradient, so that tiles differ.
inline QImage Picture(int w, int h, QColor base = Qt::darkGreen) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(base);
  for (int y = 0; y < h; y += 37)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 128));
  return image;
}

inline QByteArray Jpeg(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 80);
  return bytes;
}

inline QString SavePicture(const QString& path, const QImage& image) {
  if (path.endsWith(QLatin1String(".bmp")))
    WriteBytes(path, EncodeBmp32(image));
  else
    WriteBytes(path, Jpeg(image));
  return path;
}

// A loaded single-picture map calibrated to the box (degrees).
inline std::unique_ptr<TMapItem> PictureMap(const QString& path, double l, double t, double r, double b) {
  auto map = std::make_unique<TMapItem>();
  map->FileName = path;
  map->Bounds = {float(l * kDeg), float(t * kDeg), float(r * kDeg), float(b * kDeg)};
  map->Load();
  return map;
}

template <typename T>
void Put(QByteArray& data, qsizetype pos, T v) {
  if (data.size() < pos + qsizetype(sizeof v)) data.resize(pos + sizeof v, '\0');
  v = qToLittleEndian(v);
  std::memcpy(data.data() + pos, &v, sizeof v);
}
template <typename T>
T Get(const QByteArray& data, qsizetype pos) {
  T v;
  std::memcpy(&v, data.constData() + pos, sizeof v);
  return qFromLittleEndian(v);
}

// A QMP file: top-left corner and pixel size in arc seconds, one layer per
// divisor, each cut into tiles of tileW x tileH; the index block sits at 2501.
inline QByteArray Qmp(const QString& caption, double topSec, double leftSec, int w, int h, double pixSec,
                      const std::vector<int>& divisors, int tileW, int tileH) {
  QByteArray f(2501, '\0');
  std::memcpy(f.data(), "QTMAP", 5);
  Put<int32_t>(f, 5, 2);
  Put<int32_t>(f, 9, 2501 + 1);
  const QByteArray cap = caption.toLatin1();
  std::memcpy(f.data() + 113, cap.constData(), size_t(cap.size()));
  Put<double>(f, 253, topSec);
  Put<double>(f, 261, leftSec);
  Put<int32_t>(f, 269, w);
  Put<int32_t>(f, 273, h);
  Put<double>(f, 277, pixSec);
  Put<double>(f, 285, pixSec);
  QByteArray index(1076, '\0');
  Put<int32_t>(index, 12, int32_t(divisors.size()) - 1);
  f += index;
  // Tables first, then the pictures.
  struct TPending {
    qsizetype recordPos;
    QByteArray bytes;
  };
  std::vector<TPending> pending;
  for (int d : divisors) {
    const int lw = w / d, lh = h / d;
    const int cols = (lw + tileW - 1) / tileW, rows = (lh + tileH - 1) / tileH;
    QByteArray head(140, '\0');
    Put<int32_t>(head, 16, d);
    Put<int32_t>(head, 20, cols * rows);
    Put<int32_t>(head, 24, lw);
    Put<int32_t>(head, 28, lh);
    Put<int32_t>(head, 32, tileW);
    Put<int32_t>(head, 36, tileH);
    f += head;
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) {
        QByteArray rec(36, '\0');
        Put<int32_t>(rec, 4, r);
        Put<int32_t>(rec, 8, c);
        pending.push_back({f.size(), Jpeg(Picture(tileW, tileH))});
        f += rec;
      }
  }
  for (auto& p : pending) {
    Put<int32_t>(f, p.recordPos + 12, int32_t(f.size() + 1));
    Put<int32_t>(f, p.recordPos + 16, int32_t(p.bytes.size()));
    f += p.bytes;
  }
  return f;
}

}  // namespace rasterfix
