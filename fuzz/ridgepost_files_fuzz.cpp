// A flight the scoring service lists for a competition: the first line is
// its name as the service gives it, the rest its content (a ".zip" name is
// unpacked). Every file written must stay inside the competition's
// "Ridgepost Files"; the flight-list cache reads any bytes back.
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

#include "competition/ridgepost_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const QByteArray bytes = fuzz::Bytes(data, size);
  const qsizetype lineEnd = bytes.indexOf('\n');
  const QString name = QString::fromUtf8(bytes.left(std::max<qsizetype>(lineEnd, 0)));
  const QByteArray content = bytes.mid(lineEnd + 1);
  QTemporaryDir root;
  // Deep below the temporary folder: a name climbing out lands where the
  // check below sees it.
  const QString folder = root.filePath(QStringLiteral("a/b/c/Ridgepost Files"));
  QDir().mkpath(folder);
  SaveFetchedFlight(folder, name, content);
  QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    if (QFileInfo(it.next()).absolutePath() != QFileInfo(folder).absoluteFilePath()) __builtin_trap();
  const QString cache = folder + QStringLiteral("/cache");
  fuzz::WriteFile(cache, content);
  (void)ReadFlightListCache(cache);
  return 0;
}
