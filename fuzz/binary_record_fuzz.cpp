// Every binary format read through the record reader, with the record cut:
// the first byte chooses the format, the rest is the record, which is read
// whole and then cut, as a file that ends early or a short network frame
// would be: at every byte of a short record, at 64 places spread over a
// longer one and at each of its last 16 bytes. (The test RecordCuts cuts a
// fixture of every format at every byte.)
#include <algorithm>

#include "fuzz_support.h"
#include "record_formats.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  const size_t format = data[0] % record_formats::Formats().size();
  const QByteArray record(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  record_formats::Read(format, record);
  const qsizetype n = record.size(), step = std::max<qsizetype>(1, n / 64);
  // Each cut is a copy of its own: the reader must not see the bytes after it.
  for (qsizetype cut = 0; cut < n; cut += cut >= n - 16 ? 1 : step) record_formats::Read(format, record.left(cut));
  return 0;
}
