/*
 * Works out which published package files differ from the ones on disk and replaces them whole.
 * Run walks the plan in order and passes each entry to RunOne. RunOne fetches the entry's
 * reference file through the supplied fetch function. Depending on the entry's style, it then
 * writes that file, unpacks it, or hands it to RunList, which handles one file per list line.
 * Every write goes through WriteWhole, so a failed fetch or write leaves the old file in place.
 * Updated packages collect in one set passed down the calls, and the optional state byte records
 * progress for other threads.
 */
#include "core/data_packages.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "core/save_file.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/image_utils.h"
#include "core/text_utils.h"

bool IsPackageFileName(const QString& name) {
  // Names of up to three characters are refused, and so are the two list names in any letter case.
  if (name.size() <= 3) return false;
  if (name.compare(QLatin1String("list.txt"), Qt::CaseInsensitive) == 0 ||
      name.compare(QLatin1String("hashlist.txt"), Qt::CaseInsensitive) == 0)
    return false;
  const qsizetype bat = name.indexOf(QLatin1String(".bat"));
  if (bat >= 0 && bat + 4 == name.size()) return false;  // scripts are never fetched
  // The name is joined to a folder of ours: it must not leave it.
  if (name.contains(u'/') || name.contains(u'\\') || name.contains(u':') || name == u"." || name == u"..")
    return false;
  return !name.contains(QChar(0));
}

QString PackageDisplayName(TAutomaticDownload package) {
  static const char* const kNames[] = {"validation dlls",       "3d models", "communication and conversion dlls",
                                       "waypoints",             "polars",    "gliders",
                                       "contest schemes",       "labels",    "3rd party components"};
  // The enum value indexes the table directly, so the table's order must follow TAutomaticDownload
  // from adVali to ad3rdParty.
  return QCoreApplication::translate("DataPackages", kNames[package]);
}

QString UpdateNoticeText(const std::set<TAutomaticDownload>& updated) {
  if (updated.empty()) return {};
  QStringList names;
  for (TAutomaticDownload p : updated) names << PackageDisplayName(p);
  return QCoreApplication::translate("DataPackages", "%1 have been updated").arg(JoinListWithAnd(names));
}

QString FileMd5(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Md5);
  // addData reads the whole open file. A read error gives the empty string, the same result as a
  // file that cannot be opened.
  if (!h.addData(&f)) return {};
  return QString::fromLatin1(h.result().toHex());
}

namespace {

// Replaces the file in one step; false leaves the old one.
bool WriteWhole(const QString& path, const QByteArray& data) {
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(data);
  return CommitWhole(out);
}

}  // namespace

bool TPackageUpdater::FetchInto(const QString& url, const QString& path) {
  const std::optional<QByteArray> data = FFetch(url);
  return data && WriteWhole(path, *data);  // a failed fetch keeps the old file
}

void TPackageUpdater::RunList(const TAutomaticDownloadInfo& info, const QByteArray& list,
                              std::set<TAutomaticDownload>& updated) {
  const QDir folder(info.Folder);
  // Lines are split on line feeds and trimmed, so carriage returns and padding are dropped before
  // the name is taken.
  for (QByteArray line : list.split('\n')) {
    line = line.trimmed();
    QString name, digest;
    if (info.DownloadStyle == adsList) {
      name = QString::fromUtf8(line);
    } else {
      // A hash list line is the digest, a blank, one more character, then the name, cut to 255
      // characters. Example: "<digest>  a.dll" gives the name "a.dll". Lines without a blank are
      // skipped.
      const qsizetype blank = line.indexOf(' ');
      if (blank < 0) continue;
      digest = QString::fromLatin1(line.left(blank));
      name = QString::fromUtf8(line.mid(blank + 2, 255));
    }
    if (!IsPackageFileName(name)) continue;
    const QString target = folder.filePath(name);
    // A plain list fetches only files that are missing. A hash list refetches whenever the local
    // MD5 differs in any case, and a missing file yields an empty local digest.
    if (info.DownloadStyle == adsList && QFile::exists(target)) continue;
    if (info.DownloadStyle == adsHashlist && FileMd5(target).compare(digest, Qt::CaseInsensitive) == 0) continue;
    if (FetchInto(info.URL + name, target)) updated.insert(info.DownloadType);
  }
}

void TPackageUpdater::RunOne(const TAutomaticDownloadInfo& info, std::set<TAutomaticDownload>& updated) {
  QDir().mkpath(info.Folder);
  const QDir folder(info.Folder);
  // For adsSingleHash, the small ".md5" file is fetched first and only its first 32 characters are
  // compared. If it cannot be fetched, or it equals the local hash, the package is left alone and
  // the state byte is not touched.
  if (info.DownloadStyle == adsSingleHash) {
    const std::optional<QByteArray> md5 = FFetch(info.URL + info.RefFile + QLatin1String(".md5"));
    const QString remote = md5 ? QString::fromLatin1(md5->left(32)) : QString();
    if (remote.isEmpty() || remote.compare(info.Hash, Qt::CaseInsensitive) == 0) return;
  }
  const std::optional<QByteArray> ref = FFetch(info.URL + info.RefFile);
  // The state moves to 2 as soon as the reference fetch returns, before its result is checked.
  if (FState) FState->store(2);
  if (!ref) return;
  switch (info.DownloadStyle) {
    case adsSingle:
    case adsSingleHash:
      if (IsPackageFileName(info.RefFile) && WriteWhole(folder.filePath(info.RefFile), *ref))
        updated.insert(info.DownloadType);
      return;
    case adsSingleZipped: {
      TZipEntryList entries;
      try {
        entries = UnzipStreamToList(*ref);
      } catch (const EAppError&) {
        return;  // a damaged archive changes nothing
      }
      for (const TZipEntry& e : entries)
        if (IsPlainFileName(e.Name) && WriteWhole(folder.filePath(e.Name), e.Data)) updated.insert(info.DownloadType);
      return;
    }
    case adsList:
    case adsHashlist:
      RunList(info, *ref, updated);
      return;
  }
}

std::set<TAutomaticDownload> TPackageUpdater::Run(const std::vector<TAutomaticDownloadInfo>& plan) {
  std::set<TAutomaticDownload> updated;
  for (const TAutomaticDownloadInfo& info : plan) {
    try {
      RunOne(info, updated);
    } catch (const std::exception&) {
      break;  // the packages after a failure wait for the next start
    }
    // After each package, the state moves from 0 to 1 only if it is still 0, so a 2 set by RunOne
    // is kept. A package that ends in an exception never reaches this step.
    uint8_t none = 0;
    if (FState) FState->compare_exchange_strong(none, 1);
  }
  return updated;
}
