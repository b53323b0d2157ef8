// A tile file as a tile server sent it and the cache gives it back: the
// picture sniffed and decoded, then blended and stretched like a tile.
#include <QByteArray>
#include <QImage>

#include "fuzz_support.h"
#include "mapdata/tile_container.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const QImage picture = DecodeTileGraphic(fuzz::Bytes(data, size));
  if (picture.isNull()) return 0;
  TBitmapTile tile(tsVectorMap, 270, 180, 9);
  tile.Bitmap = picture;
  TTileContainer::ShadeTile(tile, picture);
  for (int k = 1; k <= 3; ++k) (void)TTileContainer::StretchSquare(picture, k, 5, 6, k == 2);
  return 0;
}
