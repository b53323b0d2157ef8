// The tiled raster map files: CMR (ours, read and written) and QMP (read
// only). Readers fill a map's layers and tiles with positions and bounds;
// pictures are decoded later, per tile. Every count, position and length a
// file gives is checked against the file's size.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>

class TMapItem;

inline constexpr int kCmrHeaderSize = 169;
inline constexpr int kCmrLayerRecordSize = 12;
inline constexpr int kCmrTileRecordSize = 25;

// Fills the map from its CMR file (Kind 4); a file that does not match
// leaves it without layers.
void ReadCmrFile(TMapItem& map);
// Fills the map from its QMP file (Kind 3) likewise.
void ReadQmpFile(TMapItem& map);

// A BMP file image: 24- and 32-bit BI_RGB and 32-bit BI_BITFIELDS by our own
// reader, other depths by Qt's. Null when it cannot be read.
QImage DecodeBmp(const QByteArray& data);
// A 32-bit BI_RGB BMP file image of the picture.
QByteArray EncodeBmp32(const QImage& picture);

// The conversion options (stored as the 28-byte record MapConvOptions).
struct TMapConvOptions {
  int32_t MaxTileWidth = 512;   // pixels
  int32_t MaxTileHeight = 512;  // pixels
  int32_t MaxLayers = 100;
  uint8_t Format = 3;     // 0 as original, 1 JPG, 2 BMP, 3 BMP then JPG
  int32_t Quality = 30;   // JPEG quality
  bool DeleteSource = false;
  int32_t Factor = 2;     // reduction between layers

  QByteArray ToRecord() const;
  // False (options unchanged) for a record of another size.
  bool FromRecord(const QByteArray& record);
};
TMapConvOptions InitMapConvOptions() noexcept;

// Writes the CMR pyramid of a calibrated single picture to target, then
// points the map at it and reloads it. Throws EAppError with the user's
// message; a failed write leaves no target file. With DeleteSource the
// source picture is deleted right away unless deleteLater collects it.
void ConvertToCmr(TMapItem& map, const QString& target, const TMapConvOptions& options,
                  const std::function<void(int percent)>& onProgress, QStringList* deleteLater = nullptr);
