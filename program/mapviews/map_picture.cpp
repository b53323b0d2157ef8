#include "mapviews/map_picture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <cmath>

#include "core/save_file.h"
#include "core/app_error.h"
#include "core/distance.h"

std::optional<TRenderBox> ComputeRenderBox(QSize size, int border, double cosine, double lat1, double lon1,
                                           double lat2, double lon2, int ppi) {
  const double k = cosine == 0 ? std::cos((lat1 + lat2) / 2) : cosine;
  const double w = std::abs(lon1 - lon2) * k;  // rad
  const double h = std::abs(lat1 - lat2);      // rad
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  int width = size.width(), height = size.height();
  if (width <= 0 && height <= 0) return std::nullopt;
  if (width <= 0) width = static_cast<int>(std::lround(height * w / h));
  if (height <= 0) height = static_cast<int>(std::lround(width * h / w));
  if (width - 2 * border <= 0 || height - 2 * border <= 0) return std::nullopt;
  const double s = std::max(w / (width - 2 * border), h / (height - 2 * border));  // rad per pixel
  TRenderBox box;
  box.Size = QSize(width, height);
  box.Scale = static_cast<int>(std::lround(s * EarthRadiusM / 0.0254 * ppi));
  box.Numbers.Ky = -1 / s;
  box.Numbers.Kx = k / s;
  box.Numbers.Nx = width / 2.0 - (lon1 + lon2) * box.Numbers.Kx / 2;
  box.Numbers.Ny = height / 2.0 - (lat1 + lat2) * box.Numbers.Ky / 2;
  return box;
}

QString JpegFileName(const QString& fileName) {
  const QFileInfo info(fileName);
  const QString suffix = info.suffix();
  // A dot inside a folder name is no extension.
  if (suffix.isEmpty() || (info.fileName().startsWith(QLatin1Char('.')) && info.completeBaseName().isEmpty()))
    return fileName + QStringLiteral(".jpg");
  return fileName.left(fileName.size() - suffix.size()) + QStringLiteral("jpg");
}

void SaveMapPicture(const QImage& picture, const QString& fileName, const char* format, int quality) {
  QSaveFile file(fileName);
  QImageWriter writer;
  bool ok = file.open(QIODevice::WriteOnly);
  if (ok) {
    writer.setDevice(&file);
    writer.setFormat(format);
    if (quality >= 0) writer.setQuality(quality);
    ok = writer.write(picture) && CommitWhole(file);
  }
  if (!ok)
    throw EAppError(QCoreApplication::translate("TMapForm", "Cannot write \"%1\": %2")
                        .arg(fileName, writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                                    : file.errorString()));
}
