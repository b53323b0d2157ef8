// "contest.db" of a downloaded competition: any bytes are read as the
// competition database; a load never crashes, and what it reads saves.
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "binding/sqlite_database.h"
#include "competition/contest.h"
#include "competition/rp_db.h"
#include "core/app_error.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("contest.db"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  TCSQLiteDatabase in(15);
  if (!in.LoadToMemoryFromFile(path)) return 0;
  TRPDB db;
  db.ReadStepLimit = 20'000;
  QString errors;
  bool loaded = false;
  try {
    loaded = db.LoadFromDB(in, errors);
  } catch (const std::exception&) {
    return 0;  // a missing aircraft type or a repeated class option: refused
  }
  if (!loaded) return 0;
  TCSQLiteDatabase out(15);
  if (!out.LoadFromFile(QStringLiteral(":memory:"))) std::abort();
  db.SaveToDB(out, errors);
  return 0;
}
