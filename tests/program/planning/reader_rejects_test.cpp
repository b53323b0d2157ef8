// Every reader of a user's file refuses empty, truncated and random input
// with a message of its own that names the file; none crashes or hangs.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <random>

#include "core/app_error.h"
#include "core/image_utils.h"
#include "flights/flight.h"
#include "flights/flight_hooks.h"
#include "planning/wp_container.h"
#include "../core/data_root.h"

namespace {

// Reads the file as File → Open does; the message the user sees, or "".
using TReader = std::function<QString(const QString& path)>;

QString Caught(const std::function<void()>& read) {
  try {
    read();
  } catch (const EAppError& e) {
    return e.Message().isEmpty() ? QStringLiteral("<exception without message>") : e.Message();
  }
  return QString();
}

QString OpenFlight(const QString& path) {
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  return Caught([&] { flight.LoadFromFile(path, 0, ffNoRecalc); });
}

QString OpenWaypoints(const QString& path) {
  TWpContainer wps;
  TDuplicateMode mode = dmAddAll;
  return Caught([&] {
    if (path.endsWith(QStringLiteral(".qzpx")))
      wps.LoadQzpx(path, mode);
    else
      wps.LoadQzp(path, mode);
  });
}

QByteArray Random(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  QByteArray b(static_cast<qsizetype>(n), '\0');
  for (char& c : b) c = static_cast<char>(gen());
  return b;
}

TEST(ReadersReject, EmptyTruncatedAndRandomInput) {
  TTestDataRoot root;
  const QByteArray igc = "AXXXABC recorder\r\nHFDTE150719\r\nB1200004612345N01412345EA0050000520\r\n";
  const QByteArray zippedIgc = ZipListToStream({}) + ZipListToStream({{"f.igc", igc}});
  const QByteArray qzpx = ZipListToStream({{"points.qzp", "name,code,country,lat,lon\r\nA,,,4612.000N,01412.000E\r\n"}});
  const struct {
    const char* file;
    QByteArray whole;  // a file the reader takes; cut in half for the truncated case
    size_t size;       // of the random input (the kind of some logs goes by size)
    TReader read;
  } readers[] = {
      // IGC is text: a shorter file is still one, so only empty and random input.
      {"f.igc", QByteArray(), 4096, OpenFlight},
      {"f.igcx", zippedIgc, 4096, OpenFlight},
      {"f.fil", QByteArray(), 4096, OpenFlight},
      {"f.lo4", QByteArray(), 98304, OpenFlight},
      {"f.log", QByteArray(), 73836, OpenFlight},
      {"f.ctc", QByteArray(), 4096, OpenFlight},
      {"f.trk", "H  COORDINATE SYSTEM\r\nU  LAT LON DEG\r\nT  46.2 14.2 15-JUL-19 12:00:00 500\r\n", 4096,
       OpenFlight},
      {"p.qzpx", qzpx, 4096, OpenWaypoints},
  };
  QTemporaryDir dir;
  for (const auto& r : readers) {
    const struct {
      const char* name;
      QByteArray bytes;
    } inputs[] = {
        {"empty", QByteArray()},
        {"truncated", r.whole.left(r.whole.size() / 2)},
        {"random", Random(r.size, 7)},
    };
    for (const auto& in : inputs) {
      if (QByteArray(in.name) == "truncated" && r.whole.isEmpty()) continue;
      SCOPED_TRACE(std::string(r.file) + ", " + in.name);
      const QString path = dir.filePath(QLatin1String(r.file));
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(in.bytes);
      f.close();
      const QString message = r.read(path);
      EXPECT_TRUE(message.contains(QLatin1String(r.file))) << "message: " << message.toStdString();
    }
  }
}

}  // namespace
