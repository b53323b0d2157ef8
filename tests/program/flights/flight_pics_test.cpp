/*
 * Tests that place photos on a flight's fixes: by camera time plus an offset, by EXIF GPS
 * position, or by a user point. They also cover early photos pinned to the first fixes, LQZ::P
 * records written and read back, photos grouped at one place, a single question for a batch, and
 * input that cannot be read. The fixture skips every test when the exiv2 tool is absent, and it
 * makes each tagged JPEG in a work folder beside the test data root. PhotoFlight's argument picks
 * the placement binding: 1 places by time, and 0 lets a GPS position decide, as the case names
 * say.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "../core/data_root.h"
#include "core/prompt.h"
#include "flights/flight_pics.h"
#include "photo_support.h"

using namespace photo_test;

namespace {

// Marks a photo with no fix, time or position.
constexpr int Unset = TFlightPicData::Unset;

class FlightPhotos : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveExiv2Tool()) GTEST_SKIP() << "the exiv2 tool tags the test photos";
  }
  // A photo in the work folder, tagged.
  QString Photo(const QString& name, const QStringList& tags) {
    const QString path = Work + u'/' + name;
    MakeJpeg(path);
    if (!tags.isEmpty()) Tag(path, tags);
    return path;
  }
  // Returns Unset for a negative or out-of-range fix index, so a photo left unplaced compares as
  // Unset.
  static int FixTime(const TFlight& f, const TFlightPicData& p) {
    return p.FixIndex >= 0 && p.FixIndex < f.Count() ? f.Fix(p.FixIndex).tsec : Unset;
  }

  TTestDataRoot Root;
  // Work is computed from Root, so Root must stay declared before it: members are initialised in
  // declaration order.
  QString Work = Root.Sibling(QStringLiteral("work"));
};

}  // namespace

// With one fix a second from 36000, target is fix 1500, at 37500 s. For example, the first case
// places the photo at 36600 plus the 60 s offset, which is 36660.
TEST_F(FlightPhotos, PlacementByTimePositionAndUserPoint) {
  // The track runs 10:00:00 .. 10:47:00, a fix a second.
  auto byTime = PhotoFlight(1);
  auto byPosition = PhotoFlight(0);
  const TFix target = byTime->Fix(1500);
  struct TCase {
    const char* name;
    TFlight* flight;
    QStringList tags;
    int offset;
    double userLat, userLon;
    int wantTime;  // the placed fix's time
  } cases[] = {
      {"camera clock plus offset", byTime.get(), {CameraTime(36600)}, 60, Unset, Unset, 36660},
      // A clock two hours wrong: the GPS position decides.
      {"EXIF GPS with binding 0", byPosition.get(),
       QStringList{CameraTime(36600 + 7200)} + GpsTags(target.la, target.lo), 0, Unset, Unset, target.tsec},
      {"no GPS with binding 0 falls back to time", byPosition.get(), {CameraTime(36900)}, 0, Unset, Unset, 36900},
      {"user point wins over time", byTime.get(), {CameraTime(36600)}, 0, target.la, target.lo, target.tsec},
      {"user point wins over GPS", byPosition.get(), GpsTags(byTime->Fix(100).la, byTime->Fix(100).lo), 0,
       target.la, target.lo, target.tsec},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing before each case makes Items()[0] the photo just added.
    TFlightPics& pics = Pics(*c.flight);
    pics.Clear();
    pics.SetTimeOffset(c.offset);
    pics.Add(Photo(QStringLiteral("p%1.jpg").arg(n++), c.tags), false, false, c.userLat, c.userLon);
    ASSERT_EQ(pics.Count(), 1);
    EXPECT_EQ(FixTime(*c.flight, *pics.Items()[0]), c.wantTime);
  }
}

TEST_F(FlightPhotos, EarlyPhotosTakeTheFirstFixesAndAnOffsetMovesAll) {
  auto flight = PhotoFlight(1);
  TFlightPics& pics = Pics(*flight);
  // The answer lets photos taken before take-off in, which would otherwise be refused.
  pics.Question = {false, true};  // accepted though taken before take-off
  pics.Add(Photo("late.jpg", {CameraTime(35940)}), true, false);   // 09:59
  pics.Add(Photo("early.jpg", {CameraTime(35880)}), true, false);  // 09:58
  pics.Add(Photo("in.jpg", {CameraTime(37200)}), true, false);
  // The early photos are ordered by time and pinned to the first fixes: 09:58 goes to fix 0 and
  // 09:59 to fix 1. The in-flight photo keeps its time match.
  pics.PlacePictures();
  ASSERT_EQ(pics.Count(), 3);
  EXPECT_TRUE(pics.Items()[0]->FileName.endsWith("early.jpg"));
  EXPECT_EQ(pics.Items()[0]->FixIndex, 0);
  EXPECT_TRUE(pics.Items()[1]->FileName.endsWith("late.jpg"));
  EXPECT_EQ(pics.Items()[1]->FixIndex, 1);
  EXPECT_EQ(FixTime(*flight, *pics.Items()[2]), 37200);

  // The offset of 300 moves the in-flight photo from 37200 to 37500, and the two pinned photos to
  // 36300 and 36301.
  pics.SetTimeOffset(300);
  EXPECT_EQ(FixTime(*flight, *pics.Items()[0]), 36300) << "pinned photos now carry the first fixes' times";
  EXPECT_EQ(FixTime(*flight, *pics.Items()[1]), 36301);
  EXPECT_EQ(FixTime(*flight, *pics.Items()[2]), 37500);
}

TEST_F(FlightPhotos, RecordsWriteAndReadBack) {
  auto flight = PhotoFlight(1);
  TFlightPics& pics = Pics(*flight);
  const QString a = Photo("a.jpg", {CameraTime(36600)});
  const QString b = Photo("b.jpg", {CameraTime(37800)});
  pics.Add(a, false, false);
  pics.Add(b, false, false);
  // An offset of -90 places photo a at 36600 - 90 = 36510.
  pics.SetTimeOffset(-90);
  const int fixA = pics.Items()[0]->FixIndex, fixB = pics.Items()[1]->FixIndex;
  EXPECT_EQ(flight->Fix(fixA).tsec, 36510);

  QStringList lines;
  // With true, the offset record comes first, followed by one record per photo. Each record has
  // its time without the offset as hhmmss (101000 for 36600) and the full path, while false writes
  // only the file name. Writing leaves the placed fixes as they were.
  pics.WriteIgcLines(lines, true);
  // The times of a placement without offset; the live photos stay.
  EXPECT_EQ(lines.value(0), "LQZ::PO-90");
  EXPECT_EQ(lines.value(1), "LQZ::P101000" + a);
  EXPECT_EQ(lines.value(2), "LQZ::P103000" + b);
  EXPECT_EQ(pics.Items()[0]->FixIndex, fixA);
  QStringList plain;
  pics.WriteIgcLines(plain, false);
  EXPECT_EQ(plain.value(1), "LQZ::P101000a.jpg");

  // Read back, with a record naming a file that is gone.
  auto again = PhotoFlight(1, lines + QStringList{"LQZ::P102000" + Work + "/gone.jpg"});
  TFlightPics& read = Pics(*again);
  EXPECT_EQ(read.TimeOffset(), -90);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Items()[0]->FixIndex, fixA);
  EXPECT_EQ(read.Items()[1]->FixIndex, fixB);
}

TEST_F(FlightPhotos, PhotosAtOnePlaceAreNamedTogether) {
  auto flight = PhotoFlight(1);
  TFlightPics& pics = Pics(*flight);
  const QString a = Photo("a.jpg", {CameraTime(36600)});
  const QString b = Photo("b.jpg", {CameraTime(36600)});
  pics.Add(a, false, false);
  pics.Add(b, false, false);
  const TFix& at = flight->Fix(pics.Items()[0]->FixIndex);
  // Photos at the same fix are joined with ";" in the order they were added. A point 0.01 away,
  // well beyond the 1e-7 tolerance, finds none.
  EXPECT_EQ(pics.GetPicturesAt(at.la, at.lo, 1e-7), a + ";" + b);
  EXPECT_EQ(pics.GetPicturesAt(at.la + 0.01, at.lo, 1e-7), "");
}

TEST_F(FlightPhotos, OneQuestionForABatchWhenRepeatIsTicked) {
  auto flight = PhotoFlight(1);
  TFlightPics& pics = Pics(*flight);
  // The scripted prompt answers Yes with the repeat box ticked, so the first of three
  // out-of-flight photos asks and the other two reuse that answer. Each photo keeps its time one
  // day on, 86400 + 36600.
  TScriptedPrompt prompt({mrYes});
  prompt.PushTick(true);
  TPromptScope scope(&prompt);
  pics.Question = {true, false};
  for (int i = 0; i < 3; ++i) pics.Add(Photo(QStringLiteral("next%1.jpg").arg(i), {CameraTime(36600, 1)}), true, false);
  ASSERT_EQ(prompt.Questions.size(), 1u);
  EXPECT_TRUE(prompt.Questions[0].startsWith("Picture \"" + Work + "/next0.jpg\" was not taken during this flight.\n"
                                             "Do you want to add the image anyway?"))
      << prompt.Questions[0].toStdString();
  for (const auto& p : pics.Items()) EXPECT_EQ(p->Time, 86400 + 36600);

  // Unticked No: the photo gets no time.
  TScriptedPrompt no({mrNo});
  TPromptScope noScope(&no);
  pics.Question = {true, false};
  pics.Add(Photo("no.jpg", {CameraTime(36600, 1)}), true, false);
  EXPECT_EQ(pics.Items().back()->Time, Unset);
}

TEST_F(FlightPhotos, UnknownReferencesAndUnreadableFilesGiveNothing) {
  auto flight = PhotoFlight(0);
  // The latitude reference X is neither N nor S, so no position is read even though the degree
  // values are valid.
  const QString odd = Photo("odd.jpg", {"set Exif.GPSInfo.GPSLatitudeRef Ascii X",
                                        "set Exif.GPSInfo.GPSLatitude Rational 46/1 30/1 0/1",
                                        "set Exif.GPSInfo.GPSLongitudeRef Ascii E",
                                        "set Exif.GPSInfo.GPSLongitude Rational 15/1 0/1 0/1"});
  TPhotoQuestion q;
  TFix fix = ReadPictureFix(*flight, odd, false, q);
  EXPECT_EQ(fix.la, Unset);
  EXPECT_EQ(fix.lo, Unset);
  // A file that is not an image yields neither a position nor an altitude.
  const QString text = Work + "/not-a-photo.jpg";
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("plain text");
  f.close();
  fix = ReadPictureFix(*flight, text, false, q);
  EXPECT_EQ(fix.la, Unset);
  EXPECT_EQ(fix.aa, Unset);
}
