// The stored page settings: any text in the settings file, read into the
// settings, written back and read again.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "options/page_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  fuzz::StartQt();
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("v.ini"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  TPageSettings page;
  {
    QSettings store(path, QSettings::IniFormat);
    page.Load(store);
    page.SafeRouteStep();
    page.SafeGraphRows();
    EncodeColumns(page.ContestDaySet);
    page.Save(store);
  }
  QSettings again(path, QSettings::IniFormat);
  TPageSettings read;
  read.Load(again);
  DecodeColumns(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  return 0;
}
