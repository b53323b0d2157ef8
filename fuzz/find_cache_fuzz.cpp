// "index.dat" of the find cache: every line read, the cache written and read
// again gives the same lines.
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "core/app_error.h"
#include "flights/find_cache.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  static QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in.dat")), out = dir.filePath(QStringLiteral("out.dat"));
  {
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(fuzz::Bytes(data, size));
  }
  TFindCache cache;
  cache.Load(in);
  try {
    cache.Save(out);
  } catch (const EAppError&) {
    return 0;
  }
  TFindCache again;
  again.Load(out);
  if (again.Count() != cache.Count()) std::abort();
  for (int i = 0; i < cache.Count(); ++i)
    if (FindCacheLine(again.Item(i)) != FindCacheLine(cache.Item(i))) std::abort();
  return 0;
}
