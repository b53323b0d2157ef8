// Shared start-up of the fuzz programs: a headless Qt application whose data
// folders live in a private temporary folder (readers that unpack pictures
// write there), and the C numeric locale the program itself sets. Targets
// that paint (text needs the font database) start a GUI application on the
// offscreen platform instead.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <cstddef>
#include <cstdint>

namespace fuzz {

inline void StartQt(bool gui = false) {
  static QTemporaryDir* home = nullptr;
  if (home != nullptr) return;
  home = new QTemporaryDir();
  qputenv("HOME", home->path().toUtf8());
  qputenv("XDG_DATA_HOME", (home->path() + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_CACHE_HOME", (home->path() + QStringLiteral("/cache")).toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "volantis-fuzz";
  static char* argv[] = {name, nullptr};
  if (gui) new QGuiApplication(argc, argv);
  else new QCoreApplication(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Pelmora"));
  QCoreApplication::setApplicationName(QStringLiteral("Volantis"));
  std::setlocale(LC_NUMERIC, "C");
}

// For targets that paint: a QGuiApplication on the offscreen platform.
inline void StartGui() { StartQt(true); }

// The input as a byte array that does not copy it.
inline QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Writes the bytes as the file a reader is given (nothing when it cannot).
inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// Inputs larger than this take the fuzzer's time without finding more.
constexpr size_t MaxInput = 1 << 20;

}  // namespace fuzz
