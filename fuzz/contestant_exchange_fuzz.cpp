// Contestant lists from other programs: a pilot CSV file and an FS
// competition XML file, imported into a class of their own.
#include <QBuffer>
#include <QFile>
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

  {
    TContest contest;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QString error;
    TContestantList::ImportCsv(buffer, contest, error);
    // Whatever was taken can be written out again.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (!contest.Contestants().ExportCsv(out) || !contest.Contestants().ExportFsXml(out, &contest)) std::abort();
  }
  {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("input.fsdb"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 0;
    file.close();
    TContest contest;
    QString error;
    TContestantList::ImportFsXml(path, contest, error);
    for (int i = 0; i < contest.Contestants().Count(); ++i)
      if (contest.Contestants().GetContestant(i)->FirstPilot()->LastName.isEmpty()) std::abort();
  }
  return 0;
}
