/*
 * Tests the image and archive helpers. It covers format choice by file extension, loading from a
 * slice of a stream, fitting and width scaling, screen capture, raw byte streams, ZIP writing and
 * reading, and adding files to a ZIP entry list. Picture makes solid red images and Encoded turns
 * them into file bytes. The ImageFiles fixture saves those bytes under chosen names in a temporary
 * folder, so the extension can be set apart from the real content.
 */
#include "core/image_utils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "core/app_error.h"

namespace {

QImage Picture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::red);
  return img;
}

// Each save is checked, so that a format the image plugins cannot write fails here rather than
// later as a confusing load result.
QByteArray Encoded(const QImage& img, const char* format) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buf, format)) << format;
  return bytes;
}

class ImageFiles : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  // The name's extension is chosen by the caller and need not match the format, which lets a test
  // save PNG bytes under a .bmp name.
  QString Save(const QString& name, const QImage& img, const char* format) {
    const QString path = Dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Encoded(img, format));
    return path;
  }
};

TEST(ImageUtils, KindsByExtension) {
  const struct {
    const char* ext;
    const char* format;
  } cases[] = {{".bmp", "bmp"}, {".PNG", "png"}, {".jpg", "jpeg"}, {"jpeg", "jpeg"}, {".gif", "gif"},
               {".tif", "tiff"}, {".TIFF", "tiff"}, {".webp", ""},   {".svg", ""},     {"", ""}};
  // Extensions are matched case-insensitively and with or without the dot. Kinds with no entry,
  // and an empty extension, give an empty format.
  for (const auto& c : cases) EXPECT_EQ(GraphicFormatOfExtension(c.ext), QByteArray(c.format)) << c.ext;
}

TEST(ImageUtils, LoadFromStreamPartByExtension) {
  const QByteArray tiff = Encoded(Picture(5, 4), "tiff");
  const QByteArray webp = Encoded(Picture(5, 4), "webp");
  QByteArray all = "prefix" + tiff + webp;
  QBuffer buf(&all);
  buf.open(QIODevice::ReadOnly);
  // Offset 6 skips the six bytes of "prefix", and the length covers exactly the TIFF bytes.
  const QImage img = LoadGraphicFromStream(buf, 6, tiff.size(), ".tiff");
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(5, 4));
  EXPECT_TRUE(LoadGraphicFromStream(buf, 6 + tiff.size(), webp.size(), ".webp").isNull());
  // At offset 0 the slice starts with "prefix", so the decode fails instead of searching for the
  // picture.
  EXPECT_TRUE(LoadGraphicFromStream(buf, 0, tiff.size(), ".tiff").isNull());  // wrong offset
}

TEST_F(ImageFiles, FitKeepsTheAspect) {
  const struct {
    QSize picture, max, result;
  } cases[] = {
      {{400, 300}, {200, 150}, {200, 150}},
      {{300, 400}, {200, 150}, {112, 150}},
      {{100, 50}, {200, 150}, {100, 50}},  // small enough: unchanged
      {{1000, 100}, {200, 150}, {200, 20}},
      {{400, 300}, {0, 150}, {}},  // no room: nothing instead of a division by zero
  };
  // Each picture is scaled by the smaller of the two ratios. For 300×400 in 200×150 the ratios are
  // 0.667 and 0.375, giving 112.5 × 150, and the width comes out as 112. For 1000×100 the ratio
  // 0.2 gives 200×20. A zero bound gives an empty size.
  for (const auto& c : cases) EXPECT_EQ(FitSize(c.picture, c.max.width(), c.max.height()), c.result) << c.picture.width();

  const QString png = Save("p.png", Picture(300, 400), "png");
  EXPECT_EQ(LoadGraphicFit(png, 200, 150).size(), QSize(112, 150));
  // The 32-bit variant fits the same way and converts the result to ARGB32.
  const QImage b32 = LoadBitmap32Fit(png, 200, 150);
  EXPECT_EQ(b32.format(), QImage::Format_ARGB32);
  EXPECT_EQ(b32.size(), QSize(112, 150));
  EXPECT_TRUE(LoadGraphicFit(png, 0, 150).isNull());
  EXPECT_TRUE(LoadGraphicFit(Dir.filePath("none.png"), 200, 150).isNull());
}

TEST_F(ImageFiles, LoadByFileType) {
  EXPECT_EQ(LoadGraphicFromFile(Save("a.bmp", Picture(3, 2), "bmp")).size(), QSize(3, 2));
  EXPECT_EQ(LoadGraphicFromFile(Save("a.JPG", Picture(3, 2), "jpeg")).size(), QSize(3, 2));
  EXPECT_EQ(LoadGraphicFromFile(Save("a.tif", Picture(3, 2), "tiff")).size(), QSize(3, 2));
  // A WebP file is not loaded even with a matching extension.
  EXPECT_TRUE(LoadGraphicFromFile(Save("a.webp", Picture(3, 2), "webp")).isNull());
  // PNG bytes under a .bmp name fail to load, because the decoder is chosen from the extension and
  // not from the content.
  EXPECT_TRUE(LoadGraphicFromFile(Save("png_named.bmp", Picture(3, 2), "png")).isNull());  // kind by extension
  EXPECT_EQ(LoadBitmapFromFile(Save("b.png", Picture(3, 2), "png")).format(), QImage::Format_ARGB32);
}

TEST_F(ImageFiles, LoadToWidth) {
  const QString png = Save("w.png", Picture(200, 100), "png");
  const QImage same = LoadGraphicWidth(png, 200);
  EXPECT_EQ(same.size(), QSize(200, 100));
  // At its own width the picture comes back unscaled, in the same format as a plain load.
  EXPECT_EQ(same.format(), LoadGraphicFromFile(png).format());  // unscaled, as loaded
  // The height follows the width's ratio: 200×100 at width 50 is 50×25. The 32-bit loader also
  // enlarges, giving 400×200 at width 400.
  EXPECT_EQ(LoadGraphicWidth(png, 50).size(), QSize(50, 25));
  EXPECT_EQ(LoadBitmap32Width(png, 400).size(), QSize(400, 200));
  // The width loader refuses TIFF, even though LoadGraphicFromFile takes it.
  EXPECT_TRUE(LoadGraphicWidth(Save("w.tif", Picture(200, 100), "tiff"), 50).isNull());  // not a kind it takes
  EXPECT_TRUE(LoadGraphicWidth(png, 0).isNull());
}

TEST(ImageUtils, ScreenCaptureHasTheRectangleSize) {
  QImage shot;
  // The capture has the rectangle's size, and an empty rectangle leaves a null image.
  CaptureScreenRect(shot, QRect(10, 10, 64, 48), true);
  EXPECT_EQ(shot.size(), QSize(64, 48));
  CaptureScreenRect(shot, QRect(0, 0, 0, 0), false);
  EXPECT_TRUE(shot.isNull());
}

TEST(ImageUtils, StreamsAndRawStrings) {
  // The length of 7 keeps the embedded NUL and the bytes after it.
  auto mem = RawToMemStream(QByteArray("abc\0def", 7));
  EXPECT_EQ(mem->pos(), 0);
  EXPECT_EQ(mem->size(), 7);
  // The position is moved on purpose: StreamToRawStr still returns all 7 bytes, read from position
  // 0.
  mem->seek(5);
  QByteArray raw;
  StreamToRawStr(*mem, raw);
  EXPECT_EQ(raw, QByteArray("abc\0def", 7));  // from position 0
}

TEST(ImageUtils, ZipRoundTrip) {
  QByteArray big(300000, '\0');
  // Each byte is i * 7 % 251, a pattern long enough to force real compression and able to show a
  // misplaced block.
  for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 251);
  // A folder entry with no data, a name with a non-ASCII letter and an empty file come back in the
  // same order, with the same names and bytes.
  const TZipEntryList list = {{"16/", {}},
                              {"16/at_16.png", "png bytes"},
                              {QString::fromUtf8("Zürich/log.txt"), big},
                              {"empty.txt", {}}};
  const QByteArray zip = ZipListToStream(list);
  // Output starts with the ZIP local file header signature.
  EXPECT_TRUE(zip.startsWith("PK\x03\x04"));
  const TZipEntryList back = UnzipStreamToList(zip);
  ASSERT_EQ(back.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(back[i].Name, list[i].Name);
    EXPECT_EQ(back[i].Data, list[i].Data) << i;
  }
  QBuffer stream;
  stream.setData(zip);
  stream.open(QIODevice::ReadOnly);
  // The stream is positioned at byte 10, yet the whole archive is still read.
  stream.seek(10);
  EXPECT_EQ(UnzipStreamToList(stream).size(), list.size());
  // An archive with no entries reads back as an empty list and does not throw.
  EXPECT_TRUE(UnzipStreamToList(ZipListToStream({})).empty());

  // The fastest level and a file read where it lies give the same entries.
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("fast.zip")));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Level 1 is the fastest compression. After the write the file's position is at its end, and
  // UnzipDeviceToList still reads every entry.
  file.write(ZipListToStream(list, 1));
  const TZipEntryList fromFile = UnzipDeviceToList(file);
  ASSERT_EQ(fromFile.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(fromFile[i].Data, list[i].Data) << i;
  QBuffer empty;
  empty.setData(ZipListToStream({}));
  empty.open(QIODevice::ReadOnly);
  EXPECT_TRUE(UnzipDeviceToList(empty).empty());
}

TEST(ImageUtils, DamagedArchivesRaise) {
  // Text that is not an archive, and empty input, both raise EAppError.
  EXPECT_THROW(UnzipStreamToList(QByteArray("not a zip at all")), EAppError);
  EXPECT_THROW(UnzipStreamToList(QByteArray()), EAppError);
  QByteArray zip = ZipListToStream({{"a.txt", QByteArray(1000, 'a')}});
  // Corrupt the compressed bytes: the CRC check must catch it.
  const int at = zip.indexOf("a.txt") + 5;
  // Six bytes just after the first occurrence of the entry name are changed, which damages the
  // stored data while keeping the headers readable.
  for (int i = at; i < at + 6; ++i) zip[i] = char(zip[i] ^ 0x5A);
  EXPECT_THROW(UnzipStreamToList(zip), EAppError);
  // The device reader must raise on the same three inputs as the byte-array reader.
  for (const QByteArray& bytes : {QByteArray("not a zip at all"), QByteArray(), zip}) {
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    EXPECT_THROW(UnzipDeviceToList(device), EAppError);
  }
}

TEST(ImageUtils, AddFileToZipList) {
  QTemporaryDir dir;
  const QString path = dir.filePath("report.log");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("log line");
  f.close();

  TZipEntryList list;
  EXPECT_TRUE(AddFileToZipList(path, &list));
  // Without a third argument the entry takes the file's own name; with one, it takes the given
  // path inside the archive.
  EXPECT_TRUE(AddFileToZipList(path, &list, "logs/renamed.log"));
  // A missing file and a null list both return false and add nothing, so the list ends with
  // exactly two entries.
  EXPECT_FALSE(AddFileToZipList(dir.filePath("missing"), &list));
  EXPECT_FALSE(AddFileToZipList(path, nullptr));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "report.log");
  EXPECT_EQ(list[1].Name, "logs/renamed.log");
  EXPECT_EQ(list[1].Data, "log line");
}

}  // namespace
