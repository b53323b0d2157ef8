// The published lists of the data packages as the start-up downloader reads
// them: a plain list, a list of MD5 sums and names, a zipped package, and a
// single file behind its MD5 file. The first byte chooses the kind; the rest
// is the list (or archive) the server sent, every file it names arrives as a
// few bytes. Whatever the list says, files land only in the package folder.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "core/data_packages.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return -1;
  static constexpr TAutomaticDownloadStyle kStyles[] = {adsList, adsHashlist, adsSingleZipped, adsSingleHash,
                                                        adsSingle};
  const QByteArray reply = fuzz::Bytes(data + 1, size - 1);
  QTemporaryDir scratch;
  const QDir root(scratch.path());
  TAutomaticDownloadInfo info;
  info.DownloadType = adModels;
  info.DownloadStyle = kStyles[data[0] % std::size(kStyles)];
  info.URL = QStringLiteral("https://packages.invalid/models/");
  info.RefFile = QStringLiteral("models.lst");
  info.Hash = QStringLiteral("00000000000000000000000000000000");
  info.Folder = root.filePath(QStringLiteral("pkg"));
  int fetched = 0;
  TPackageUpdater updater([&](const QString& url) -> std::optional<QByteArray> {
    if (++fetched > 200) return std::nullopt;  // a long list costs time, not coverage
    if (url.endsWith(QLatin1String("/models.lst"))) return QByteArray(reply);
    if (url.endsWith(QLatin1String(".md5"))) return reply.left(32);
    return QByteArrayLiteral("model bytes");
  });
  updater.Run({info});
  // Nothing but the package folder may appear beside it.
  QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path != info.Folder && QFileInfo(path).absolutePath() != QDir(info.Folder).absolutePath()) std::abort();
  }
  return 0;
}
