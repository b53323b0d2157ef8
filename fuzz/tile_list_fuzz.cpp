// The unwanted-tile list as it arrives from its server (or the developer's
// memo): parsed, and when it parses, written and read again.
#include <QByteArray>

#include "fuzz_support.h"
#include "mapdata/tile_container.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  TTileContainer tiles(0);
  int errorLine = 0;
  if (!tiles.LoadUnwantedListFromBytes(fuzz::Bytes(data, size), errorLine)) return 0;
  const QByteArray written = tiles.SaveUnwantedListToBytes();
  TTileContainer again(0);
  if (!again.LoadUnwantedListFromBytes(written, errorLine)) __builtin_trap();  // our own output must read
  for (const TTileRange& r : tiles.UnwantedList()) (void)tiles.IsWanted(TTile(r.Src, r.SX, r.SY, r.SZ), nullptr);
  return 0;
}
