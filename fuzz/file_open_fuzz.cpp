// A file as File → Open (or a drop) reaches it: written under a name of one
// of the airspace, waypoint and list kinds, then the opener's detection by
// name, size and content, and the reader of the kind it chose. What a
// waypoint reader took is written again in the same kind, what an airspace
// reader took as .qzb. The first byte chooses the name; a ".ver" takes the
// next byte as its number of index records, a ".dat" the text after a NUL as
// the WinPilot task file beside it, and the fixed-size binary kinds the next
// byte as the size to pad or cut to.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <iterator>

#include "core/app_error.h"
#include "core/file_opener.h"
#include "fuzz_support.h"
#include "planning/airspace_container.h"
#include "planning/airspace_qzb.h"
#include "planning/route.h"
#include "planning/wp_container.h"

namespace {

constexpr const char* kNames[] = {"a.txt", "a.air", "a.sua", "a.car", "a.hns", "a.qzb", "a.ver", "w.qzp",
                                  "w.qzpx", "w.json", "w.da4", "w.att", "w.wpz", "w.dat", "w.dbt", "w.ndb",
                                  "w.cdb", "w.wht", "w.grw", "rte.gpx", "wpt.gpx", "l.mul", "r.tlb"};

class TTargets : public IOpenTargets {
 public:
  explicit TTargets(const QDir& dir) : FDir(dir) {}

  TOpenResult OpenWaypointFile(const QString& path, int wpKind) override {
    TWpContainer wps;
    TRteContainer rtes(&wps);
    try {
      if (!wps.LoadFromFile(path, dmAddAll)) return TOpenResult::Failed;
      wps.SaveToFile(FDir.filePath(QStringLiteral("out")), wpKind == wfkQzpx ? wfkQzp : wpKind, true, false);
    } catch (const EAppError&) {
      return TOpenResult::Failed;  // the reader's or writer's own refusal
    }
    return TOpenResult::Opened;
  }
  TOpenResult AddAirspaceFile(const QString& path) override {
    TAirspaceContainer airspace(nullptr);
    airspace.LoadFromFile(path);
    QByteArray qzb;
    SaveToQzbBytes(airspace, qzb);
    return airspace.Count() > 0 ? TOpenResult::Opened : TOpenResult::Failed;
  }
  // Flights have targets of their own; here they only count as found.
  TOpenResult OpenFlight(const QString&) override { return TOpenResult::Failed; }

 private:
  QDir FDir;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > fuzz::MaxInput) return -1;
  const QString name = QLatin1String(kNames[data[0] % std::size(kNames)]);
  const uint8_t second = data[1];
  QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
  QTemporaryDir scratch;
  const QDir dir(scratch.path());
  const QString path = dir.filePath(name);
  if (name.endsWith(QLatin1String(".ver"))) {
    bytes = bytes.mid(1);
    const qsizetype index = 13 * static_cast<qsizetype>(second);
    fuzz::WriteFile(dir.filePath(QStringLiteral("a.ind")), bytes.mid(19, index));
    fuzz::WriteFile(dir.filePath(QStringLiteral("a.d0")), bytes.mid(19 + index));
    bytes = bytes.left(19);
  } else if (name.endsWith(QLatin1String(".dat"))) {
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
      fuzz::WriteFile(dir.filePath(QStringLiteral("WINPILOT.TSK")), bytes.mid(nul + 1));
      bytes = bytes.left(nul);
    }
  } else if (name.endsWith(QLatin1String(".att")) || name.endsWith(QLatin1String(".da4"))) {
    static constexpr int kSizes[] = {0, 12000, 12300, 12400, 25500};
    bytes = bytes.mid(1);
    if (const int want = kSizes[second % std::size(kSizes)]; want > 0) {
      bytes = bytes.left(want);
      bytes.append(QByteArray(want - bytes.size(), '\0'));
    }
  }
  fuzz::WriteFile(path, bytes);
  TTargets targets(dir);
  TFileOpener opener(targets);
  try {
    opener.OpenFiles(JoinOpenList({path}), false);
  } catch (const EAppError&) {
    return 0;  // a refusal the user is told of
  }
  return 0;
}
