/*
 * Tests writing a flight as an IGCX file, which is two zip archives in a row: first the photos
 * archive, then an archive holding the IGC text. FirstArchiveEnd splits the file so that each part
 * can be unzipped on its own. The resize question is replaced by a callback that counts the calls
 * and records the width offered, and its answer decides between cancelling, storing the photo
 * bytes unchanged, or re-encoding them to fit the configured 640×480. Further tests check that
 * opening an IGCX extracts its photos and deletes only those on close, and that a failed write
 * leaves the old file as it was.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "../../support/shared_flights.h"
#include "../../support/write_faults.h"
#include "../core/data_root.h"
#include "core/app_error.h"
#include "core/image_utils.h"
#include "core/prompt.h"
#include "flights/flight_loader.h"
#include "flights/flight_settings.h"
#include "flights/igcx_writer.h"
#include "photo_support.h"

using namespace photo_test;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives empty bytes, so a comparison fails instead of throwing.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The quantisation tables of a JPEG: they tell the quality it was encoded with.
QByteArray QuantTables(const QByteArray& jpeg) {
  QByteArray tables;
  // Scanning starts after the two-byte start marker; each segment is 0xFF, a marker byte and a
  // big-endian length that counts its own two bytes, so the next segment begins at at + 2 + len.
  for (qsizetype at = 2; at + 4 <= jpeg.size();) {
    if (uint8_t(jpeg[at]) != 0xFF) break;
    const uint8_t marker = uint8_t(jpeg[at + 1]);
    const int len = uint8_t(jpeg[at + 2]) << 8 | uint8_t(jpeg[at + 3]);
    // Only DQT (0xDB) payloads are kept; the scan stops at the start of scan (0xDA), where
    // compressed data follows and lengths no longer apply.
    if (marker == 0xDB) tables += jpeg.mid(at + 4, len - 2);
    if (marker == 0xDA) break;
    at += 2 + len;
  }
  return tables;
}

class IgcxWriter : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveExiv2Tool()) GTEST_SKIP() << "the exiv2 tool tags the test photos";
    // These sizes are what the resize question offers and what resized photos must fit.
    FlightSettings().IgcXImageWidth = 640;
    FlightSettings().IgcXImageHeight = 480;
  }
  // The question callback is global, so it is cleared for later tests.
  void TearDown() override { SetIgcxResizeQuestion({}); }
  // Answers the resize question with `answer`, counting the questions.
  void Answer(int answer) {
    SetIgcxResizeQuestion([this, answer](int& w, int& h) {
      ++Asked;
      AskedWidth = w;
      return answer;
    });
  }

  TTestDataRoot Root;
  QString Work = Root.Sibling(QStringLiteral("work"));
  int Asked = 0, AskedWidth = 0;
};

}  // namespace

TEST_F(IgcxWriter, WithoutPhotosTheFirstArchiveIsItsEndRecord) {
  const QStringList shared = SharedGliderFlights();
  std::unique_ptr<TFlight> flight;
  // A shared glider flight is used when one is available, and the built photo flight otherwise.
  if (!shared.isEmpty()) {
    flight = std::make_unique<TFlight>(TFlightSettings(), TFlightServices::None());
    flight->SetPhotos(std::make_unique<TFlightPics>(*flight));
    flight->LoadFromFile(shared.first(), 0, TFlightFlags());
  } else {
    flight = PhotoFlight();
  }
  Answer(mrYes);
  const QString path = Work + "/a.igcx";
  ASSERT_TRUE(SaveFlightAsIgcx(*flight, path));
  EXPECT_EQ(Asked, 0) << "no photos, no question";
  const QByteArray bytes = ReadAll(path);
  // Without photos the first archive is only its 22-byte end record, so the IGC archive begins at
  // byte 22.
  EXPECT_EQ(FirstArchiveEnd(bytes), 22);
  EXPECT_EQ(bytes.left(4), QByteArray("PK\x05\x06", 4));
  const TZipEntryList flightArchive = UnzipStreamToList(bytes.mid(22));
  ASSERT_EQ(flightArchive.size(), 1u);
  EXPECT_EQ(flightArchive[0].Name, "a.igc");

  TFlight back(TFlightSettings(), TFlightServices::None());
  back.LoadFromFile(path, 0, TFlightFlags());
  EXPECT_EQ(back.Count(), flight->Count());
  EXPECT_EQ(back.Fix(back.Count() - 1).tsec, flight->Fix(flight->Count() - 1).tsec);

  ASSERT_TRUE(SaveFlightAsIgcx(*flight, Work + "/B.IGCX"));
  // With an upper-case extension the test expects the entry to carry the file's own name,
  // "B.IGCX".
  EXPECT_EQ(UnzipStreamToList(ReadAll(Work + "/B.IGCX").mid(22)).at(0).Name, "B.IGCX");
}

TEST_F(IgcxWriter, ResizeKeepOrCancel) {
  auto flight = PhotoFlight();
  TFlightPics& pics = Pics(*flight);
  const QString big = Work + "/big.jpg", small = Work + "/small.jpg";
  MakeJpeg(big, 1600, 1000);
  MakeJpeg(small, 320, 200);
  const TFix at = flight->Fix(800);
  Tag(big, QStringList{CameraTime(36600)} + GpsTags(at.la, at.lo));
  Tag(small, {CameraTime(37000)});
  pics.Add(big, false, false);
  pics.Add(small, false, false);

  // Cancel writes nothing and keeps the sizes.
  SetIgcxResizeQuestion([](int& w, int& h) {
    // Changing the width offered does not matter on cancel: the setting keeps 640.
    w = 100;
    return int(mrCancel);
  });
  EXPECT_FALSE(SaveFlightAsIgcx(*flight, Work + "/c.igcx"));
  EXPECT_FALSE(QFileInfo::exists(Work + "/c.igcx"));
  EXPECT_EQ(FlightSettings().IgcXImageWidth, 640);

  // Do not resize: the photos' own bytes.
  Answer(mrNo);
  ASSERT_TRUE(SaveFlightAsIgcx(*flight, Work + "/keep.igcx"));
  EXPECT_EQ(AskedWidth, 640);
  QByteArray bytes = ReadAll(Work + "/keep.igcx");
  TZipEntryList photos = UnzipStreamToList(bytes.left(FirstArchiveEnd(bytes)));
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0].Name, "Pics/big.jpg");
  EXPECT_EQ(photos[0].Data, ReadAll(big));
  EXPECT_EQ(photos[1].Data, ReadAll(small));
  // The records inside name the files only.
  const QByteArray igc = UnzipStreamToList(bytes.mid(FirstArchiveEnd(bytes))).at(0).Data;
  // The photo record holds the bare file name, not a path.
  EXPECT_TRUE(igc.contains("LQZ::P101000big.jpg\r\n")) << igc.right(200).toStdString();

  // Resize: each photo fits, is re-encoded at quality 70, keeps its EXIF.
  Answer(mrYes);
  ASSERT_TRUE(SaveFlightAsIgcx(*flight, Work + "/resized.igcx"));
  bytes = ReadAll(Work + "/resized.igcx");
  photos = UnzipStreamToList(bytes.left(FirstArchiveEnd(bytes)));
  ASSERT_EQ(photos.size(), 2u);
  QByteArray quality70;
  {
    QBuffer b(&quality70);
    b.open(QIODevice::WriteOnly);
    // Quantisation tables depend only on the quality, so an 8×8 image saved at 70 has the same
    // tables as any photo re-encoded at 70.
    QImage(8, 8, QImage::Format_RGB32).save(&b, "JPEG", 70);
  }
  for (const TZipEntry& e : photos) {
    SCOPED_TRACE(e.Name.toStdString());
    QImage image;
    ASSERT_TRUE(image.loadFromData(e.Data));
    EXPECT_LE(image.width(), 640);
    EXPECT_LE(image.height(), 480);
    EXPECT_EQ(QuantTables(e.Data), QuantTables(quality70));
  }
  // 1600×1000 scaled to fit 640×480 is limited by the width (factor 0.4), giving 640×400; the
  // 320×200 photo already fits.
  EXPECT_EQ(QImage::fromData(photos[0].Data).size(), QSize(640, 400));
  const QString stored = Work + "/stored.jpg";
  WriteFileBytes(stored, photos[0].Data);
  TPhotoQuestion q;
  // The stored copy must still carry its camera time and GPS tags, so ReadPictureFix finds the
  // same position and time 36600.
  const TFix fix = ReadPictureFix(*flight, stored, false, q);
  EXPECT_NEAR(fix.la, at.la, 1e-7);
  EXPECT_NEAR(fix.lo, at.lo, 1e-7);
  EXPECT_EQ(fix.tsec, 36600);
}

TEST_F(IgcxWriter, ClosingDeletesOnlyTheExtractedPhotos) {
  auto flight = PhotoFlight();
  const QString photo = Work + "/trip.jpg";
  MakeJpeg(photo);
  Tag(photo, {CameraTime(36600)});
  Pics(*flight).Add(photo, false, false);
  Answer(mrNo);
  ASSERT_TRUE(SaveFlightAsIgcx(*flight, Work + "/trip.igcx"));

  QDir().mkpath(GetPicsDir());
  const QString mine = GetPicsDir() + "/mine.jpg";
  // A file already in the pictures folder that did not come from the archive must survive the
  // close.
  MakeJpeg(mine);
  {
    TFlight opened(TFlightSettings(), TFlightServices::None());
    opened.SetPhotos(std::make_unique<TFlightPics>(opened));
    opened.LoadFromFile(Work + "/trip.igcx", 0, TFlightFlags());
    TFlightPics& pics = Pics(opened);
    ASSERT_EQ(pics.Count(), 1);
    EXPECT_EQ(pics.Items()[0]->FileName, GetPicsDir() + "/trip.jpg");
    EXPECT_EQ(pics.Items()[0]->FixIndex, Pics(*flight).Items()[0]->FixIndex);
    EXPECT_TRUE(QFileInfo::exists(GetPicsDir() + "/trip.jpg"));
  }
  // Destroying the opened flight deletes the photo it extracted.
  EXPECT_FALSE(QFileInfo::exists(GetPicsDir() + "/trip.jpg"));
  EXPECT_TRUE(QFileInfo::exists(mine));
}

TEST_F(IgcxWriter, AFailedWriteLeavesTheOldFile) {
  auto flight = PhotoFlight();
  const QString path = Work + "/full/keep.igcx";
  QDir().mkpath(Work + "/full");
  WriteFileBytes(path, "old");
  {
    // The fault is scoped to the "full" folder and ends with the block, so reading the file
    // afterwards works normally.
    write_faults::TScope full(write_faults::TFault::DiskFull, QString(Work + "/full").toStdString());
    EXPECT_THROW(SaveFlightAsIgcx(*flight, path), EAppError);
  }
  EXPECT_EQ(ReadAll(path), "old");
}
