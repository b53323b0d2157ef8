// The geometry of rendering a geographic box into a picture, and the file
// names and writes of saved map pictures.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

#include "mapviews/map_layers.h"

struct TRenderBox {
  QSize Size;                    // pixels, with a 0 side filled in from the box
  TMapTransformNumbers Numbers;  // the box centred in the picture
  int Scale = 0;                 // map scale denominator
};

// The picture of the box (lat1, lon1)-(lat2, lon2) (rad) at size (one side
// may be 0: it follows the box's aspect) with border pixels on each side;
// cosine 0 takes the cosine of the mean latitude. None when the box has no
// width or no height or the picture has no room inside its border.
std::optional<TRenderBox> ComputeRenderBox(QSize size, int border, double cosine, double lat1, double lon1,
                                           double lat2, double lon2, int ppi);

// The name with its extension replaced by ".jpg" (appended when it has none).
QString JpegFileName(const QString& fileName);

// Writes the picture through a temporary file; format "JPG" with a quality
// 0-100, or "BMP". Raises EAppError when it cannot be written.
void SaveMapPicture(const QImage& picture, const QString& fileName, const char* format, int quality = -1);
