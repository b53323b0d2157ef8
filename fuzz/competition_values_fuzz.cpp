// Texts of a downloaded competition as the model reads them: an entry's
// ext_params JSON, the service's words, date columns, time-zone names, and
// competition names that become folders (which must stay one plain folder
// below "My Competitions").
#include <cstdlib>

#include "competition/cd_entry.h"
#include "competition/data_utils.h"
#include "competition/rp_db_util.h"
#include "competition/service_words.h"
#include "core/app_paths.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const QByteArray bytes = fuzz::Bytes(data, size);
  const QString text = QString::fromUtf8(bytes);

  TcdEntry entry;
  if (entry.SetExtParams(text)) {
    // What was read writes and reads back to the same.
    const QString written = entry.GetExtParams();
    TcdEntry again;
    if (!again.SetExtParams(written) || again.GetExtParams() != written) std::abort();
  }

  TextToDayStatus(bytes);
  TextToTaskType(bytes);
  TextToIntegrity(bytes);
  TDateTime date = 0;
  ParseServiceDateTime(text, date);
  GetTimeZoneOffsetSec(text.left(64), 44401);

  const QByteArray escaped = EscapeJsonText(text);
  for (char c : escaped)
    if (static_cast<unsigned char>(c) >= 128) std::abort();

  for (bool test : {false, true}) {
    const QString folder = ContestFolderName(text, test);
    if (!IsPlainFileName(folder) || folder.startsWith(QLatin1Char('.')) ||
        (folder + QStringLiteral(".qzcx")).toUtf8().size() > 255)
      std::abort();
  }
  return 0;
}
