// The weather account's texts as the account service and the weather server
// deliver them: the regions list, the archive passwords and the region keys
// of an access record, and the weather server's status reply. Whatever comes, every reading ends and a joined list
// reads back as it was.
#include <cstdlib>

#include "fuzz_support.h"
#include "services/wx_codes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const QString text = QString::fromUtf8(fuzz::Bytes(data, size));
  (void)ParseRegions(text);
  (void)PasswordsFromText(text);
  TTopMeteoQuery query;
  query.Status = 0;
  query.UserRegions = text;
  (void)UserAreaFlags(0, query, text);
  (void)WeatherServerServes(fuzz::Bytes(data, size), QStringLiteral("10.76"));
  // One empty item and no item share the form "\"\"" (as in the library's lists).
  const QStringList items = SplitList(text);
  if (items.size() > 1 || (items.size() == 1 && !items[0].isEmpty()))
    if (SplitList(JoinList(items)) != items) std::abort();
  return 0;
}
