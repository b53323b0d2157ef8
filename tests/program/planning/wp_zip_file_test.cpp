// The zipped waypoint file (.qzpx): the pictures archive first, then the
// points archive; picture names in the archive; pictures that collide with
// the user's own; entry names that try to leave the pictures folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "core/app_error.h"
#include "core/image_utils.h"
#include "wp_fixtures.h"

using namespace wp_test;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QString PointsText(const QString& header, const QStringList& lines) {
  return header + "\r\n" + lines.join("\r\n") + "\r\n";
}

// Each call adds its result to used, and later names are checked against it regardless of case.
// "myphoto.jpg" meets "Myphoto.JPG" and gets 000, and "my photo.jpg" then gets 001. Spaces,
// hyphens, slashes and dots before the extension are dropped, so "a.b/c" becomes "abc". A doubled
// extension is kept once. Seven calls leave seven names.
TEST(WpZip, PictureNames) {
  QStringList used;
  EXPECT_EQ(S(MakePictureName("My photo.JPG", used)), "Myphoto.JPG");
  EXPECT_EQ(S(MakePictureName("sub/my-photo.jpg", used)), "submyphoto.jpg");
  EXPECT_EQ(S(MakePictureName("myphoto.jpg", used)), "myphoto000.jpg");  // taken without regard to case
  EXPECT_EQ(S(MakePictureName("my photo.jpg", used)), "myphoto001.jpg");
  EXPECT_EQ(S(MakePictureName("x.jpg.jpg", used)), "x.jpg");
  EXPECT_EQ(S(MakePictureName("noext", used)), "noext");
  EXPECT_EQ(S(MakePictureName("a.b/c", used)), "abc");
  EXPECT_EQ(used.size(), 7);
}

// The pictures folder holds two names that clean to the same "myphoto.jpg", a picture in a
// subfolder, and a file outside the folder. One waypoint names a missing picture, and the other
// names a parent path and an absolute path.
TEST(WpZip, SaveAndLoad) {
  TPicsScope pics;
  WriteAll(pics.Pics() + "/My photo.jpg", "first picture");
  WriteAll(pics.Pics() + "/my-photo.jpg", "second picture");
  WriteAll(pics.Pics() + "/sub/map.png", "a map");
  WriteAll(pics.Dir.path() + "/secret.txt", "outside the pictures folder");
  TWpFile a;
  TWp* w1 = Add(a.wps, "One", 46, 14);
  w1->Pics = "My photo.jpg;missing.jpg;sub/map.png";
  TWp* w2 = Add(a.wps, "Two", 46.2, 14);
  w2->Pics = "my-photo.jpg;../secret.txt;/etc/hostname";
  AddRoute(a, "Task", {"", "One", "Two", "One", ""});
  const QString file = pics.Dir.filePath("out.qzpx");
  // The missing picture is left out of the saved column. The two paths outside the folder are not
  // packed; the check on the outside file's bytes below shows this.
  a.wps.SaveQzpx(file);
  // The archive names were used for the archive only.
  EXPECT_TRUE(w1->ExportedPics.isEmpty());

  const QByteArray bytes = ReadAll(file);
  // A zip tool reading from the end sees only the points archive.
  const TZipEntryList fromEnd = UnzipStreamToList(bytes);
  ASSERT_EQ(fromEnd.size(), 1u);
  EXPECT_EQ(S(fromEnd[0].Name), "points.qzp");
  const QString text = QString::fromUtf8(fromEnd[0].Data);
  EXPECT_FALSE(fromEnd[0].Data.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(text.contains("\"Myphoto.jpg;submap.png\"")) << S(text);
  EXPECT_TRUE(text.contains("\"myphoto000.jpg\"")) << S(text);
  EXPECT_FALSE(bytes.contains("outside the pictures folder"));
  // This check is skipped where no unzip tool is installed. Otherwise the listing must show the
  // points entry and no "Pics/" entries.
  const QString unzip = QStandardPaths::findExecutable("unzip");
  if (!unzip.isEmpty()) {
    QProcess p;
    p.start(unzip, {"-l", file});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString listing = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_TRUE(listing.contains("points.qzp"));
    EXPECT_FALSE(listing.contains("Pics/"));
  }

  // Loaded elsewhere: the pictures land in that user's folder.
  TPicsScope other;
  TWpFile b;
  TDuplicateMode mode = dmAsk;
  b.wps.LoadQzpx(file, mode);
  ASSERT_EQ(b.wps.Count(), 2);
  EXPECT_EQ(b.rtes.Count(), 1);
  EXPECT_EQ(S(b.wps.FindByName("Two")->Pics), "myphoto000.jpg");
  EXPECT_EQ(ReadAll(other.Pics() + "/myphoto000.jpg"), "second picture");
  EXPECT_EQ(ReadAll(other.Pics() + "/Myphoto.jpg"), "first picture");

  // Loaded again: same pictures stay, a different one of the same name
  // comes in as "Copy of ..." and only the pictures column follows it.
  WriteAll(other.Pics() + "/myphoto000.jpg", "someone else's picture");
  TWpFile c;
  c.wps.LoadQzpx(file, mode);
  const TWp* two = c.wps.FindByName("Two");
  EXPECT_EQ(S(two->Pics), "Copy of myphoto000.jpg");
  EXPECT_EQ(ReadAll(other.Pics() + "/Copy of myphoto000.jpg"), "second picture");
  EXPECT_EQ(ReadAll(other.Pics() + "/myphoto000.jpg"), "someone else's picture");
  EXPECT_FALSE(QFile::exists(other.Pics() + "/Copy of Myphoto.jpg"));
}

TEST(WpZip, EmptyPicturesArchive) {
  TPicsScope pics;
  TWpFile a;
  Add(a.wps, "Plain", 46, 14);
  const QString file = pics.Dir.filePath("plain.qzpx");
  a.wps.SaveQzpx(file);
  const QByteArray bytes = ReadAll(file);
  // With no pictures, the file begins with a zip end-of-central-directory record, 22 bytes long,
  // and the points archive's local header follows right after it.
  EXPECT_TRUE(bytes.startsWith("PK\x05\x06"));
  EXPECT_EQ(bytes.indexOf("PK\x03\x04"), 22);  // the points archive follows the 22-byte end record
  TWpFile b;
  TDuplicateMode mode = dmAsk;
  b.wps.LoadQzpx(file, mode);
  EXPECT_EQ(b.wps.Count(), 1);

  // Made by hand: exactly the 22 bytes of an empty archive, then the points.
  const QByteArray empty = ZipListToStream({});
  ASSERT_EQ(empty.size(), 22);
  // The points entry here has another name, and the loader still reads it as the points archive.
  const QByteArray points =
      ZipListToStream({{"whatever.txt", PointsText(DefaultWpHeader(), {R"("Hand",,,4600.000N,01400.000E)"}).toUtf8()}});
  WriteAll(pics.Dir.filePath("hand.qzpx"), empty + points);
  TWpFile c;
  c.wps.LoadQzpx(pics.Dir.filePath("hand.qzpx"), mode);
  ASSERT_EQ(c.wps.Count(), 1);
  EXPECT_EQ(S(c.wps.GetWp(0)->Name), "Hand");
}

TEST(WpZip, EntryNamesStayInsideThePicturesFolder) {
  TPicsScope pics;
  // Each unsafe name should be reduced to its last part inside the pictures folder. "Pics/..", the
  // folder entry and the name without an extension should write nothing. The temporary folder
  // above must end up holding only the .qzpx itself.
  const QByteArray pictures = ZipListToStream({
      {"../../escape.jpg", "x"},
      {"Pics\\..\\..\\win.jpg", "y"},
      {"/abs/olute.jpg", "z"},
      {"Pics/..", "dots"},
      {"Pics/noextension", "n"},
      {"Pics/", ""},
  });
  const QByteArray points =
      ZipListToStream({{"points.qzp", PointsText(DefaultWpHeader(), {R"("P",,,4600.000N,01400.000E)"}).toUtf8()}});
  const QString file = pics.Dir.filePath("evil.qzpx");
  WriteAll(file, pictures + points);
  TWpFile f;
  TDuplicateMode mode = dmAsk;
  f.wps.LoadQzpx(file, mode);
  EXPECT_EQ(f.wps.Count(), 1);
  QStringList written = QDir(pics.Pics()).entryList(QDir::Files);
  written.sort();
  EXPECT_EQ(S(written.join(',')), "escape.jpg,olute.jpg,win.jpg");
  EXPECT_FALSE(QFile::exists(pics.Dir.filePath("escape.jpg")));
  EXPECT_EQ(QDir(pics.Dir.path()).entryList(QDir::Files), QStringList{"evil.qzpx"});
}

TEST(WpZip, DamagedFiles) {
  TPicsScope pics;
  TWpFile f;
  TDuplicateMode mode = dmAsk;
  const QString file = pics.Dir.filePath("bad.qzpx");
  // The bad inputs are plain text, an empty file, and a bare 4-byte end-record signature. Each
  // must raise EAppError, as must a missing file and a save into a folder that does not exist.
  // None of the failed loads may add waypoints.
  for (const QByteArray& bytes : {QByteArray("not a zip at all"), QByteArray(), QByteArray("PK\x05\x06", 4)}) {
    WriteAll(file, bytes);
    EXPECT_THROW(f.wps.LoadQzpx(file, mode), EAppError);
  }
  EXPECT_THROW(f.wps.LoadQzpx(pics.Dir.filePath("missing.qzpx"), mode), EAppError);
  EXPECT_THROW(f.wps.SaveQzpx(pics.Dir.filePath("no/such/folder.qzpx")), EAppError);
  EXPECT_EQ(f.wps.Count(), 0);
}

}  // namespace
