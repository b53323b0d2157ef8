// Replies of the routing server: one leg's path as the map windows read it.
#include <QByteArray>

#include "mapviews/opt_route.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const TOptPoint& p : TOptRoute::ParsePath(reply)) TOptRoute::HitsColor(p.Hits);
  return 0;
}
