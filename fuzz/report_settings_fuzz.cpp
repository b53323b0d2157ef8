// The replies the program reads from the maker's services: the update list
// and the scrambled mail settings of problem reports.
#include "core/report_sender.h"
#include "core/scrambler.h"
#include "core/update_check.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  EvaluateUpdateList(bytes);
  UpdateVersionNumber(QString::fromUtf8(bytes));
  ParseReportMailSettings(bytes, {});
  ParseReportMailSettings(DecryptStr(bytes, TScramblerKeyUse::ReportSettings), {});
  return 0;
}
