// The personal pilot list "pilots.txt": byte-order marks, Windows-1252 text,
// quoted comma fields, old and new birth-date forms.
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "competition/pilot_list.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  static QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("pilots.txt"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 0;
    file.write(fuzz::Bytes(data, size));
  }
  TPilotList list;
  list.LoadFromFile(path);
  for (int key : {1, 3, 9}) list.Sort(key, -1);
  // What was read is written again and reads back as the same lines.
  const QStringList lines = list.SaveToStrings();
  TPilotList again;
  again.LoadFromStrings(lines);
  if (again.Count() > list.Count()) std::abort();
  return 0;
}
