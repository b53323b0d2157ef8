// A zip of flights fetched for a contest day, with the stored flight names
// of its entries (from a downloaded database): the first line holds up to
// three names separated by "|", the rest is the archive. Every file written
// must stay inside the competition folder; the service's copies are then
// stripped of the program's own L records.
#include <QBuffer>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

#include "competition/contest.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const QByteArray bytes = fuzz::Bytes(data, size);
  const qsizetype lineEnd = bytes.indexOf('\n');
  const QStringList names = QString::fromUtf8(bytes.left(std::max<qsizetype>(lineEnd, 0))).split(QLatin1Char('|'));
  QByteArray zip = bytes.mid(lineEnd + 1);

  QTemporaryDir root;
  // Deep below the temporary folder, so that a name climbing out of the
  // competition folder lands where the check below sees it.
  const QString folder = root.filePath(QStringLiteral("x/y/z/comp"));
  TRPDB db;
  db.FFileName = folder + QStringLiteral("/c.qzcx");
  auto* contest = new TContest(&db);
  TContestDay* day = contest->NewDay();
  for (int i = 0; i < 3; ++i) {
    auto entry = std::make_unique<TcdEntry>();
    entry->Header.Id = i + 1;
    entry->SetFlightFile(names.value(i));
    day->AddEntry(std::move(entry));
  }
  for (bool fromService : {false, true}) {
    QBuffer stream(&zip);
    stream.open(QIODevice::ReadOnly);
    day->ImportFlightArchive(stream, fromService);
  }
  for (QString inner = folder; inner != root.path();) {
    const QString outer = QFileInfo(inner).path();
    QDirIterator it(outer, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext())
      if (it.next() != inner) std::abort();
    inner = outer;
  }
  return 0;
}
