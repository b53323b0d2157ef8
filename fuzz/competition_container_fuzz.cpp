// A competition container (.qzcx) from the scoring service or another user:
// any bytes are read as the zip of the database, the task templates and the
// master files. A read never crashes, never writes outside the competition
// folder, and what it reads saves again.
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

#include "binding/json_records.h"
#include "competition/contest.h"
#include "competition/rp_db.h"
#include "competition/rp_service.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  static QTemporaryDir dir;
  static const bool made = QDir(dir.path()).mkpath(QStringLiteral("comp"));
  if (!made) return 0;
  {
    // The class list with upload versions ("uv.meta") of the same bytes.
    TClassInfoList classes;
    int64_t open = 0;
    bool test = false;
    TRPService::ReadUploadVersions(classes, QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                                     static_cast<qsizetype>(size)),
                                   open, test);
  }
  TRPDB db;
  db.ReadStepLimit = 20'000;
  db.FFileName = dir.filePath(QStringLiteral("comp/open.qzcx"));
  QBuffer in;
  in.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  in.open(QIODevice::ReadOnly);
  QString errors;
  bool loaded = false;
  try {
    loaded = db.LoadFromQZCX(in, errors, true);
  } catch (const std::exception&) {
    return 0;  // a database the model refuses as a whole
  }
  // Only the competition folder may have been written to.
  if (QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) != QStringList{QStringLiteral("comp")})
    std::abort();
  if (!loaded) return 0;
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  db.SaveToStream(out, errors, false, nullptr, -16384, true);
  return 0;
}
