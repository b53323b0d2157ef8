// The text waypoint files of flight computers (Cambridge, WinPilot with its
// task file, Zander, VolksLogger, ILEC, Cenfis, Westerboer, Print Technik).
// The first byte chooses the format; for WinPilot the text after the first
// NUL byte is the task file.
#include "core/ansi_text.h"
#include "core/app_error.h"
#include "fuzz_support.h"
#include "planning/route.h"
#include "planning/wp_container.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  const int code = 6 + data[0] % 8;  // 6..13
  const QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
  const qsizetype nul = bytes.indexOf('\0');
  const QStringList lines = SplitTextLines(DecodeWindows1252(nul < 0 ? bytes : bytes.left(nul)));
  const QStringList tasks = nul < 0 ? QStringList() : SplitTextLines(DecodeWindows1252(bytes.mid(nul + 1)));
  TWpContainer wps;
  TRteContainer rtes(&wps);
  TDuplicateMode mode = dmAddAll;
  try {
    wps.LoadDeviceText(lines, code, mode, code == 13 ? &tasks : nullptr);
    // What was read must write again.
    for (int c = 6; c <= 13; ++c) (void)wps.DeviceTextLines(c);
  } catch (const EAppError&) {
  }
  return 0;
}
