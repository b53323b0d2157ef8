// The URL table as it arrives from the maker's site or the data folder: a
// password-protected zip of one JSON entry. The first byte chooses whether
// the rest is the container itself or the JSON of its entry (packed here,
// so that the fuzzer reaches the table rather than the zip). Whatever was
// taken, no credential key may point anywhere but https, and the table
// written and read again stays the same.
#include <cstdlib>

#include "core/protected_zip.h"
#include "core/url_container.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  const QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
  TUrlContainer table;
  table.LoadFromBytes(data[0] % 2 == 0 ? bytes
                                       : WriteSingleZipEntry(QStringLiteral("url.json"), bytes,
                                                             TUrlContainer::DefaultContainerPassword()));
  for (const QString& key : table.Keys())
    if (TUrlContainer::IsCredentialKey(key) && !table.GetValue(key).isEmpty() &&
        !table.GetValue(key).startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
      std::abort();  // a credential would go out in the clear
  TUrlContainer again;
  if (!again.LoadFromBytes(table.SaveToBytes())) std::abort();
  // A lone surrogate escaped in the JSON ("\ud800") has no UTF-8 form: the
  // file keeps the replacement character, as any UTF-8 text would.
  const auto stored = [](const QString& v) { return QString::fromUtf8(v.toUtf8()); };
  for (const QString& key : table.Keys())
    if (again.GetValue(key) != stored(table.GetValue(key))) std::abort();
  return 0;
}
