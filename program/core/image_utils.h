// Pictures by file type and their scaling, screen capture, byte moves between
// streams and 8-bit strings, and zip archives as lists of named byte blocks.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;

// --- Pictures (a null image stands for "not loaded")

// Qt image format of a file extension (".bmp" ".png" ".jpg" ".jpeg" ".gif"
// ".tif" ".tiff", any case, dot optional); empty for any other.
QByteArray GraphicFormatOfExtension(const QString& extension);
// count bytes from offset of the stream, decoded as the extension's kind.
QImage LoadGraphicFromStream(QIODevice& stream, qint64 offset, qint64 count, const QString& extension);
// The whole file, by its extension.
QImage LoadGraphicFromFile(const QString& fileName);
// Shrunk (smoothly, keeping the aspect) when wider or taller than the maximum.
QImage LoadGraphicFit(const QString& fileName, int maxWidth, int maxHeight);
// LoadGraphicFit as a 32-bit ARGB picture.
QImage LoadBitmap32Fit(const QString& fileName, int maxWidth, int maxHeight);
// LoadGraphicFromFile as a 32-bit ARGB picture.
QImage LoadBitmapFromFile(const QString& fileName);
// .bmp .png .jpg/.jpeg .gif only, scaled smoothly to the width when it differs.
QImage LoadGraphicWidth(const QString& fileName, int width);
QImage LoadBitmap32Width(const QString& fileName, int width);
// The size LoadGraphicFit gives a picture of the given size.
QSize FitSize(QSize picture, int maxWidth, int maxHeight) noexcept;

// Copies a screen rectangle (global coordinates) into the picture, sized to the
// rectangle; withCursor draws a pointer mark where the mouse is. Parts outside
// every screen stay black.
void CaptureScreenRect(QImage& bitmap, const QRect& rect, bool withCursor);

// --- Streams and 8-bit strings

// A new open read/write memory stream holding the bytes, positioned at 0.
std::unique_ptr<QBuffer> RawToMemStream(const QByteArray& raw);
// The whole stream from position 0.
void StreamToRawStr(QIODevice& stream, QByteArray& raw);

// --- Zip archives

struct TZipEntry {
  QString Name;     // as stored, "/" separated; folders end with "/"
  QByteArray Data;  // uncompressed bytes
};
using TZipEntryList = std::vector<TZipEntry>;

// One entry per archive entry, in archive order. A damaged archive raises EAppError.
TZipEntryList UnzipStreamToList(QIODevice& zipStream);
TZipEntryList UnzipStreamToList(const QByteArray& zipBytes);
// The same from a whole seekable device (a file), read where it lies
// instead of copied into memory first.
TZipEntryList UnzipDeviceToList(QIODevice& device);
// A zip archive (deflated, UTF-8 names) with one entry per item; level is
// zlib's (1 fastest ... 9 smallest, -1 its default).
QByteArray ZipListToStream(const TZipEntryList& list, int level = -1);
// Adds the file under entryName (its file name when empty); false when the
// list is null or the file cannot be read.
bool AddFileToZipList(const QString& fileName, TZipEntryList* list, const QString& entryName = QString());
// Where the first of two zip archives written one after the other ends
// (.igcx, .qzpx): after the first end record whose central directory lies
// right before it. -1 when the bytes hold no such record.
qsizetype FirstArchiveEnd(const QByteArray& bytes) noexcept;
