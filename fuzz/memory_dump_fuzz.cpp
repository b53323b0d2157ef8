// LO4 and LOG memory dumps: list the flights, find one, convert each listed
// flight. The first byte chooses the kind; the rest is the dump.
#include "core/app_error.h"
#include "flights/conv_memory_dump.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  const TDumpKind kind = data[0] & 1 ? TDumpKind::Log : TDumpKind::Lo4;
  const double altFactor = data[0] & 2 ? LogFeetFactor : LogMetreFactor;
  const QByteArrayView dump(data + 1, static_cast<qsizetype>(size - 1));
  try {
    const std::vector<TListedFlight> flights = ListDumpFlights(kind, dump);
    FindDumpFlight(kind, dump, 0);
    FindDumpFlight(kind, dump, static_cast<int>(flights.size()));
    int converted = 0;
    for (const TListedFlight& f : flights) {
      if (++converted > 4) break;  // each conversion walks the ring once
      QStringList lines;
      ConvertDump(kind, dump, f.Object, lines, altFactor);
    }
    QStringList lines;
    ConvertDump(kind, dump, static_cast<int>(size % 7000), lines, altFactor);
  } catch (const EAppError&) {
  }
  return 0;
}
