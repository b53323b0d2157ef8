// Airspace files: OpenAir, TNP, ".car", ".hns" and ".qzb" into a container,
// then the .qzb writer and the GeoJSON export over what was read. The first
// byte chooses the reader.
#include <QBuffer>

#include "fuzz_support.h"
#include "planning/airspace_container.h"
#include "planning/airspace_geojson.h"
#include "planning/airspace_qzb.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  const QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
  TAirspaceContainer c(nullptr);
  try {
    switch (data[0] % 5) {
      case 0: c.LoadOpenAir(bytes, QStringLiteral("fuzz.txt")); break;
      case 1: c.LoadTnp(bytes, QStringLiteral("fuzz.sua")); break;
      case 2: c.LoadCar(bytes, QStringLiteral("fuzz.car")); break;
      case 3: c.LoadHns(bytes, QStringLiteral("fuzz.hns")); break;
      default: LoadQzbBytes(c, bytes); break;
    }
  } catch (const std::exception&) {
    // Readers end a file by an error; what they appended stays.
  }
  QByteArray out;
  SaveToQzbBytes(c, out);
  TAirspaceContainer back(nullptr);
  LoadQzbBytes(back, out);
  QBuffer json;
  json.open(QIODevice::WriteOnly);
  SavetoGeoJsonStream(c, json);
  return 0;
}
