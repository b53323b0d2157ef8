// The hand-over frames a second instance of the program sends to the first
// over the local socket (kind, byte count, UTF-16 text of the parameters):
// every frame taken off the buffer as it arrives, its lines, and the lines
// framed again and read back alike.
#include <cstdlib>

#include "fuzz_support.h"
#include "shell/single_instance.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  uint32_t kind = 0;
  QStringList lines;
  while (TSingleInstance::DecodeFrame(buffer, kind, lines)) {
    if (kind != 1) continue;
    QByteArray again = TSingleInstance::EncodeFrame(lines);
    uint32_t kindAgain = 0;
    QStringList back;
    if (!TSingleInstance::DecodeFrame(again, kindAgain, back) || kindAgain != 1 || back != lines || !again.isEmpty())
      std::abort();  // what the first instance takes differs from what was sent
  }
  return 0;
}
