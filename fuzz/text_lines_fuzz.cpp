// The cloud library's line reader over 8-bit, UTF-8 and UTF-16 text with its
// detection of byte-order marks and line ends. The first byte chooses the
// flags (0: detect them, as a reader of a user's file does).
#include "core/cstring.h"
#include "core/streams.h"
#include "core/text_lines.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return -1;
  static const uint32_t Flags[] = {0, kText8Bit, kTextUtf16, kTextUtf16 | kTextBigEndian, kText8Bit | kTextLineLF,
                                   kText8Bit | kTextLineCR | kTextLineLF};
  auto* stream = new CStreamMemory();
  stream->Write(data + 1, static_cast<int32_t>(size - 1), nullptr);
  stream->Seek(0, 0, nullptr);
  {
    CTextStream reader(stream, Flags[data[0] % (sizeof Flags / sizeof Flags[0])]);
    reader.SetSkipControlChars(data[0] & 0x80);
    reader.DetectLineEnd();
    CString line;
    // Every line consumes at least one byte, so the input bounds the loop;
    // the guard only stops a reader that would not end.
    for (size_t guard = 0; guard <= size + 1 && reader.ReadLine(line); ++guard) {
      if (guard == size + 1) __builtin_trap();
    }
  }
  stream->Release();
  return 0;
}
