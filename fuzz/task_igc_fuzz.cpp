// Task declarations in IGC C lines (and the L lines of our own task setting),
// each line of the input read as a flight file's lines reach the task, then
// the task recalculated.
#include "core/app_error.h"
#include "flights/igc_string_list.h"
#include "fuzz_support.h"
#include "planning/task.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  TIgcStringList lines;
  lines.SetIgcText(fuzz::Bytes(data, size));
  TTask task;
  TTaskContext ctx;
  ctx.DistFormula = (size & 1) ? dfWgs84 : dfSphere;
  try {
    for (const QString& l : lines) task.ReadIGCLine(l, QStringLiteral("fuzz.igc"));
    task.Recalc(ctx);
    task.GetQRJson();
  } catch (const EAppError&) {
  }
  return 0;
}
