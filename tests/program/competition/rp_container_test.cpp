// The competition container: what a save writes and in which order, what a
// read takes from which entry, that a failed save keeps the old file, and
// that no name from the database leads out of the competition folder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "competition/change_text.h"
#include "competition/contest.h"
#include "competition/rp_db.h"
#include "competition/rp_diff.h"
#include "competition/contest_day.h"
#include "competition/cd_entry.h"
#include "competition/contestant.h"
#include "competition_fixture.h"
#include "igc_text.h"
#include "core/image_utils.h"
#include "planning/airspace_container.h"
#include "planning/planning_settings.h"
#include "planning/airspace_qzb.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/wp_container.h"

#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

namespace {

const double Day1 = 45474;  // 2024-07-01

// Builds a file record with the given id at revision 1 and a fixed hash; the format goes with the
// entry a save writes, as "waypoint/qzp" for id 17 gives the entry "waypoint/17.qzp".
std::unique_ptr<TRPFile> MasterRecord(int64_t id, const QString& name, const QString& format) {
  auto file = std::make_unique<TRPFile>();
  InitRecordHeader(file->Header, id, 1, Day1, Day1);
  file->Name = name;
  file->Format = format;
  file->Hash = QStringLiteral("00");
  return file;
}

// A competition "Open" with one class "Club" (id 5), saved in a folder of
// its own.
struct TContainer {
  // The class joins the database through its constructor argument: the pointer is dropped here,
  // yet ClassCount() reads 1 and GetClass(0) returns it.
  TContainer() {
    db.FHeader.Id = 7;
    db.FName = QStringLiteral("Open");
    db.FStartDate = Day1;
    db.FEndDate = Day1 + 9;
    db.FTimeZone = QStringLiteral("Europe/Berlin");
    auto aircraft = std::make_unique<TRPAircraft>();
    InitRecordHeader(aircraft->Header, 1, 1, Day1, Day1);
    aircraft->Category = QStringLiteral("glider");
    aircraft->AircraftType = QStringLiteral("Club");
    auto* c = new TContest(&db);
    c->Header.Id = 5;
    c->ClassName = QStringLiteral("Club");
    // get() is taken before the move into FAircraftTypes, which then owns the record; the class
    // keeps a plain pointer to it.
    c->AircraftType = aircraft.get();
    db.FAircraftTypes.emplace(1, std::move(aircraft));
    // The container lives in a "comp" subfolder, so one test can expect the temporary root to hold
    // nothing but "comp".
    QDir(dir.path()).mkpath(QStringLiteral("comp"));
    db.FFileName = dir.filePath(QStringLiteral("comp/open.qzcx"));
  }
  // Saves into memory, not to FFileName; a failed save is reported with its error text, and the
  // bytes written so far are still returned.
  QByteArray Save(bool singleFile = false, const TRPDiff* diff = nullptr) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString errors;
    EXPECT_TRUE(db.SaveToStream(out, errors, singleFile, diff, -16384, true)) << errors.toStdString();
    return out.data();
  }
  // Entry names in stored order, so comparisons check order as well as names.
  static QStringList Names(const TZipEntryList& list) {
    QStringList names;
    for (const auto& e : list) names << e.Name;
    return names;
  }
  // Loads a zip image into a fresh database; fileName sets where the container is taken to live,
  // and extracted master files are written in that folder.
  static std::unique_ptr<TRPDB> Load(const QByteArray& zip, const QString& fileName, bool extract = false) {
    auto in = std::make_unique<TRPDB>();
    in->FFileName = fileName;
    QBuffer buffer;
    buffer.setData(zip);
    buffer.open(QIODevice::ReadOnly);
    QString errors;
    EXPECT_TRUE(in->LoadFromQZCX(buffer, errors, extract)) << errors.toStdString();
    return in;
  }
  // Members are built in this order and destroyed in reverse, so db goes before the temporary
  // folder and the model scope.
  TModelScope scope;
  QTemporaryDir dir;
  TRPDB db;
};

// A text dump of the whole competition at indent 0; two databases with equal dumps count as equal
// in these tests.
QString Dump(TRPDB& db) { return DumpObjectText(QStringLiteral("competition"), db, 0); }

// The whole file; empty when it cannot be read.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(CompetitionContainer, ASaveWithoutFilesHoldsTheDatabaseAndTheTaskTemplates) {
  TContainer t;
  const QString path = t.db.FFileName;
  ASSERT_TRUE(t.db.SaveToFile(path));
  const QByteArray zip = FileBytes(path);
  // Without master files or a diff, a save writes exactly two entries: the database first, the
  // task templates second.
  EXPECT_EQ(TContainer::Names(UnzipStreamToList(zip)), (QStringList{"contest.db", "tmptasks.meta"}));
  auto back = TContainer::Load(zip, path);
  EXPECT_EQ(Dump(*back), Dump(t.db));
  EXPECT_EQ(back->ClassCount(), 1);
  // Read from the file itself, as the program opens it.
  TRPDB fromFile;
  fromFile.FFileName = path;
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QString errors;
  // Loading from the QFile itself reads the same competition as loading from a buffer.
  ASSERT_TRUE(fromFile.LoadFromQZCX(file, errors, false)) << errors.toStdString();
  EXPECT_EQ(Dump(fromFile), Dump(t.db));
}

TEST(CompetitionContainer, TheDatabaseIsReadFirstAndUnknownEntriesStay) {
  TContainer t;
  t.db.FFiles.emplace(17, MasterRecord(17, QStringLiteral("alps.qzp"), QStringLiteral("waypoint/qzp")));
  t.db.FMasterWaypointData = "master qzp";
  // A master record with data adds a third entry, named by record id and format, after the two
  // standard ones.
  const TZipEntryList saved = UnzipStreamToList(t.Save());
  ASSERT_EQ(TContainer::Names(saved), (QStringList{"contest.db", "tmptasks.meta", "waypoint/17.qzp"}));

  // "uv.meta" first: the database swaps places with it.
  TZipEntryList list{{QStringLiteral("uv.meta"), "#TESTRP5\t1\tClub\r\n"}, saved[0], saved[2],
                     {QStringLiteral("notes/x.bin"), "x"}};
  // The hand-built list lacks tmptasks.meta, puts an unknown meta entry first and an unknown
  // binary last; with extract on, the master data is also written to disk.
  auto back = TContainer::Load(ZipListToStream(list), t.db.FFileName, true);
  // After the load the database entry leads and the entry it displaced takes its old slot; unknown
  // entries stay in FEntries rather than being dropped.
  EXPECT_EQ(TContainer::Names(back->FEntries),
            (QStringList{"contest.db", "uv.meta", "waypoint/17.qzp", "notes/x.bin"}));
  EXPECT_EQ(back->FMasterWaypointData, QByteArray("master qzp"));
  // The extracted file takes the record's Name, alps.qzp, in the folder the entry names, not the
  // id-based entry name.
  QFile extracted(QDir(QFileInfo(t.db.FFileName).absolutePath()).filePath(QStringLiteral("waypoint/alps.qzp")));
  ASSERT_TRUE(extracted.open(QIODevice::ReadOnly));
  EXPECT_EQ(extracted.readAll(), QByteArray("master qzp"));

  // Without a record 17 of the waypoint type the entry is no master file.
  TContainer plain;
  // A container saved without file records supplies a database that has no record 17.
  const TZipEntryList bare = UnzipStreamToList(plain.Save());
  // Its database plus the waypoint entry of the other save: the entry stays listed, but its bytes
  // do not become master data.
  TZipEntryList noRecord{bare[0], saved[2]};
  auto other = TContainer::Load(ZipListToStream(noRecord), plain.db.FFileName);
  EXPECT_TRUE(other->FMasterWaypointData.isEmpty());
  EXPECT_EQ(TContainer::Names(other->FEntries), (QStringList{"contest.db", "waypoint/17.qzp"}));
}

TEST(CompetitionContainer, TaskTemplatesAfterTheMasterFileAreNotApplied) {
  TContainer t;
  t.db.FFiles.emplace(17, MasterRecord(17, QStringLiteral("alps.qzp"), QStringLiteral("waypoint/qzp")));
  t.db.FMasterWaypointData = "master qzp";
  t.db.FTempTasksVersion = 9;
  const TZipEntryList saved = UnzipStreamToList(t.Save());
  ASSERT_EQ(saved.size(), 3u);
  auto before = TContainer::Load(ZipListToStream(saved), t.db.FFileName);
  EXPECT_EQ(before->FTempTasksVersion, 9);
  // Swapping the last two entries puts the task templates after the master file; their version
  // then reads as 0 instead of 9, so they were skipped.
  auto after = TContainer::Load(ZipListToStream({saved[0], saved[2], saved[1]}), t.db.FFileName);
  EXPECT_EQ(after->FTempTasksVersion, 0);
}

TEST(CompetitionContainer, AFailedSaveKeepsTheOldFile) {
  // Each fault runs on a fresh fixture whose container was first saved whole.
  for (const auto fault : {write_faults::TFault::DiskFull, write_faults::TFault::ReadOnlyFolder,
                           write_faults::TFault::VanishBeforeRename}) {
    TContainer t;
    const QString path = t.db.FFileName;
    ASSERT_TRUE(t.db.SaveToFile(path));
    const QByteArray old = FileBytes(path);
    ASSERT_FALSE(old.isEmpty());
    // The new name makes the second save's bytes differ, so a partly written file would show in
    // the comparison below.
    t.db.FName = QStringLiteral("Renamed");
    {
      // The fault applies to paths under the container's folder only while this scope lives.
      write_faults::TScope scope(fault, QFileInfo(path).absolutePath().toStdString());
      EXPECT_FALSE(t.db.SaveToFile(path)) << static_cast<int>(fault);
    }
    // The old bytes survive each fault, and no temporary or partial file is left beside the
    // container.
    EXPECT_EQ(FileBytes(path), old) << static_cast<int>(fault);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"open.qzcx"});
  }
}

TEST(CompetitionContainer, LoadsOnTwoThreadsReadTheirOwnDatabase) {
  TContainer a, b;
  b.db.FName = QStringLiteral("Second");
  const QByteArray za = a.Save(), zb = b.Save();
  std::unique_ptr<TRPDB> ra, rb;
  // Each thread loads its own zip into its own database; the different names show neither load
  // read the other's data.
  std::thread first([&] { ra = TContainer::Load(za, a.db.FFileName); });
  std::thread second([&] { rb = TContainer::Load(zb, b.db.FFileName); });
  // Both joins finish before ra and rb are read, so both are set by then.
  first.join();
  second.join();
  EXPECT_EQ(ra->FName, QStringLiteral("Open"));
  EXPECT_EQ(rb->FName, QStringLiteral("Second"));
}

TEST(CompetitionContainer, RecordNamesNeverLeadOutOfTheCompetitionFolder) {
  // A Windows-style parent step, a POSIX parent step and an absolute path are tried as the
  // record's Name.
  for (const QString& name : {QStringLiteral("..\\..\\evil.qzp"), QStringLiteral("../../evil.qzp"),
                              QStringLiteral("/tmp/evil.qzp")}) {
    TContainer t;
    t.db.FFiles.emplace(17, MasterRecord(17, name, QStringLiteral("waypoint/qzp")));
    t.db.FMasterWaypointData = "master qzp";
    const QByteArray zip = t.Save();
    // With extract on, the name is refused: no master data is taken and nothing lands in the
    // temporary root besides "comp".
    auto back = TContainer::Load(zip, t.db.FFileName, true);
    EXPECT_TRUE(back->FMasterWaypointData.isEmpty()) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(t.dir.filePath(QStringLiteral("evil.qzp"))));
    EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"comp"});

    // A changed record under that name adds no outside file to an upload.
    QFile outside(t.dir.filePath(QStringLiteral("evil.qzp")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("secret");
    outside.close();
    // A file with known content now sits where the name would lead, and the record is marked
    // changed; no entry of the next save may hold that content.
    t.db.FFiles.at(17)->Changed = true;
    for (const auto& e : UnzipStreamToList(t.Save())) EXPECT_NE(e.Data, QByteArray("secret")) << e.Name.toStdString();
  }
}

TEST(CompetitionContainer, AMissingChangedMasterFileIsSkipped) {
  TContainer t;
  // Record -1 names gone.qzp, which does not exist in the folder: it adds no entry, and the save
  // still succeeds with the two standard entries.
  t.db.FFiles.emplace(-1, MasterRecord(-1, QStringLiteral("gone.qzp"), QStringLiteral("waypoint/qzp")));
  EXPECT_EQ(TContainer::Names(UnzipStreamToList(t.Save())), (QStringList{"contest.db", "tmptasks.meta"}));
}

TEST(CompetitionContainer, ADamagedContainerLoadsNothing) {
  // An empty stream, a bare zip signature, a zip without contest.db and a contest.db that is not a
  // database all fail, and no class is left loaded.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("PK\x03\x04 broken"),
                                  ZipListToStream({{QStringLiteral("uv.meta"), "x"}}),
                                  ZipListToStream({{QStringLiteral("contest.db"), "not a database"}})}) {
    TRPDB db;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QString errors;
    EXPECT_FALSE(db.LoadFromQZCX(buffer, errors, false));
    EXPECT_EQ(db.ClassCount(), 0);
  }
}

TEST(CompetitionContainer, FlightsOfAnUpload) {
  TContainer t;
  TContest* c = t.db.GetClass(0);
  // Contestants are added before the day, so the day gets one entry for each of the four.
  for (const char* name : {"Ann", "Ben", "Cid", "Dan"}) c->Contestants().Append(MakeContestant(QString::fromLatin1(name), QStringLiteral("X")));
  TContestDay* day = AddTaskDay(*c, Day1 + 1);
  ASSERT_EQ(day->Count(), 4);
  const QString folder = QFileInfo(t.db.FFileName).absolutePath();
  QDir(folder).mkpath(QStringLiteral("igc"));
  WriteIgcFile(QDir(folder).filePath(QStringLiteral("igc/a.igc")));
  WriteIgcFile(QDir(folder).filePath(QStringLiteral("igc/b.igc")));
  // This flight lies in the temporary root, outside the competition folder.
  const QString outside = WriteIgcFile(t.dir.filePath(QStringLiteral("outside.igc")));
  // d.igc lies inside the folder, but its content is not an IGC flight.
  QFile notIgc(QDir(folder).filePath(QStringLiteral("igc/d.igc")));
  ASSERT_TRUE(notIgc.open(QIODevice::WriteOnly));
  notIgc.write("secret");
  notIgc.close();
  // Entry i gets id 101 + i and file i: a backslash path, a slash path, the outside flight and the
  // non-IGC file.
  const QString files[] = {QStringLiteral("igc\\a.igc"), QStringLiteral("igc/b.igc"), outside, QStringLiteral("igc/d.igc")};
  TRPDiff diff;
  for (int i = 0; i < 4; ++i) {
    day->GetEntry(i)->Header.Id = 101 + i;
    day->GetEntry(i)->SetFlightFile(files[i]);
    diff.Add(101 + i, 1);
  }
  // One at a time without local changes: only the first flight.
  EXPECT_EQ(TContainer::Names(UnzipStreamToList(t.Save(true, &diff))), QStringList{"flights/5/101.igc"});
  // All at once: the flights inside the folder that read as IGC.
  const QStringList all = TContainer::Names(UnzipStreamToList(t.Save(false, &diff)));
  // Upload names are flights/<class id>/<entry id>.igc, class 5 here; 102 goes out, while 103 lies
  // outside the folder and 104 does not read as IGC.
  EXPECT_TRUE(all.contains(QStringLiteral("flights/5/102.igc"))) << all.join(' ').toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("flights/5/103.igc")));
  EXPECT_FALSE(all.contains(QStringLiteral("flights/5/104.igc")));
  // A file the user chose in this program goes out wherever it lies.
  t.db.FChosenFiles.insert(QDir::cleanPath(outside));
  EXPECT_TRUE(TContainer::Names(UnzipStreamToList(t.Save(false, &diff))).contains(QStringLiteral("flights/5/103.igc")));
}

TEST(CompetitionContainer, MasterWaypointsConvertedTwiceKeepOneRecord) {
  TContainer t;
  t.db.FFiles.emplace(17, MasterRecord(17, QStringLiteral("alps.qzp"), QStringLiteral("waypoint/qzp")));
  t.db.FMasterWaypointData =
      "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc\r\n"
      "\"Alpha\",A1,SI,4613.456N,01412.345E,504m,4,090,800m,30m,123.500,\"desc\"\r\n";
  // A save and load gives a database whose record 17 holds the comma-separated waypoint text.
  auto back = TContainer::Load(t.Save(), t.db.FFileName);
  TRPDiff diff;
  diff.Add(17, 5);
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  QString errors;
  // With record 17 in the diff, the save converts the master waypoints: a record -1 at revision 1
  // points back to 17, alps_lxnavigation.da4 is written beside the master, and the upload carries
  // waypoint/-1.da4.
  ASSERT_TRUE(back->SaveToStream(out, errors, false, &diff, -16384, true)) << errors.toStdString();
  ASSERT_TRUE(back->FFiles.count(-1));
  EXPECT_EQ(back->FFiles.at(-1)->Header.Revision, 1);
  EXPECT_EQ(back->FFiles.at(-1)->SourceFileId, 17);
  EXPECT_TRUE(QFileInfo::exists(QDir(QFileInfo(t.db.FFileName).absolutePath()).filePath(QStringLiteral("waypoint/alps_lxnavigation.da4"))));
  EXPECT_TRUE(TContainer::Names(UnzipStreamToList(out.data())).contains(QStringLiteral("waypoint/-1.da4")));
  // Clearing the buffer and seeking to 0 makes the second save start on an empty stream instead of
  // appending.
  out.buffer().clear();
  out.seek(0);
  // A second conversion reuses record -1: still two records, and its revision rises to 2.
  ASSERT_TRUE(back->SaveToStream(out, errors, false, &diff, -16384, true)) << errors.toStdString();
  EXPECT_EQ(back->FFiles.size(), 2u);
  EXPECT_EQ(back->FFiles.at(-1)->Header.Revision, 2);
}

TEST(CompetitionContainer, MasterFilesAreReadAsData) {
  TContainer t;
  t.db.FFiles.emplace(17, MasterRecord(17, QStringLiteral("alps.qzp"), QStringLiteral("waypoint/qzp")));
  // Record 24 names an OpenAir airspace file; its entry is added by hand below.
  t.db.FFiles.emplace(24, MasterRecord(24, QStringLiteral("alps.txt"), QStringLiteral("airspace/txt_openair")));
  t.db.FMasterWaypointData =
      "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc\r\n"
      "\"Alpha\",A1,SI,4613.456N,01412.345E,504m,4,090,800m,30m,123.500,\"\"\r\n"
      "\"Beta\",B1,SI,4623.456N,01422.345E,604m,1,,,,,\"\"\r\n";
  // The template uses the master waypoint names Alpha and Beta.
  t.db.FMasterTasksText =
      "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc\r\n-----Related Tasks-----\r\n"
      "\"Out and back\",\"Alpha\",\"Beta\",\"Alpha\"\r\n";
  // One class D zone named TESTZONE with three points.
  const QByteArray openAir =
      "AC D\r\nAN TESTZONE\r\nAL GND\r\nAH 3000ft\r\n"
      "DP 46:00:00 N 014:00:00 E\r\nDP 46:10:00 N 014:00:00 E\r\nDP 46:10:00 N 014:10:00 E\r\n";
  TZipEntryList list = UnzipStreamToList(t.Save());
  ASSERT_EQ(TContainer::Names(list), (QStringList{"contest.db", "tmptasks.meta", "waypoint/17.qzp"}));
  // Appended after the waypoint entry, so the airspace is read last.
  list.push_back({QStringLiteral("airspace/24.txt"), openAir});

  // The master airspace is drawn in the program's airspace styles.
  const TAirspaceStyleRecord savedStyles = PlanningSettings().AirspaceStyles;
  // XOR with 0x5A changes element 5 of the program's styles, so the check below cannot pass on
  // default values; the old styles are put back right after the load.
  PlanningSettings().AirspaceStyles[5] ^= 0x5A;
  const TAirspaceStyleRecord programStyles = PlanningSettings().AirspaceStyles;
  auto back = TContainer::Load(ZipListToStream(list), t.db.FFileName, true);
  PlanningSettings().AirspaceStyles = savedStyles;
  // The master airspace took the styles in force during the load, not those restored afterwards.
  EXPECT_EQ(back->MasterAirspace().Styles.Record(), programStyles);
  EXPECT_EQ(back->MasterWaypoints().Count(), 2);
  EXPECT_EQ(back->MasterTasks().Count(), 1) << "the task templates stored before the master file";
  ASSERT_EQ(back->MasterAirspace().Count(), 1);
  EXPECT_EQ(back->MasterAirspace().Item(0)->Name, QStringLiteral("TESTZONE"));
  // The OpenAir master goes on as .qzb data; the folder keeps the OpenAir text.
  TAirspaceContainer again;
  // The stored airspace data is in .qzb form and parses back to the same single zone.
  LoadQzbBytes(again, back->FMasterAirspaceData);
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again.Item(0)->Name, QStringLiteral("TESTZONE"));
  // Extraction wrote the OpenAir text unchanged under the record's Name.
  EXPECT_EQ(FileBytes(QDir(QFileInfo(t.db.FFileName).absolutePath()).filePath(QStringLiteral("airspace/alps.txt"))),
            openAir);

  // A new master waypoint file keeps the task templates already read.
  TZipEntryList second{UnzipStreamToList(t.Save())[0],
                       {QStringLiteral("waypoint/17.qzp"), t.db.FMasterWaypointData}};
  // This container holds the database and the waypoint entry but no tmptasks.meta; loading into
  // the same object keeps the template it already read.
  QBuffer in;
  in.setData(ZipListToStream(second));
  in.open(QIODevice::ReadOnly);
  QString errors;
  ASSERT_TRUE(back->LoadFromQZCX(in, errors, false)) << errors.toStdString();
  EXPECT_EQ(back->MasterWaypoints().Count(), 2);
  EXPECT_EQ(back->MasterTasks().Count(), 1);
}

TEST(CompetitionContainer, TaskImagesOfAnUpload) {
  TContainer t;
  TContest* c = t.db.GetClass(0);
  c->Contestants().Append(MakeContestant(QStringLiteral("Ann"), QStringLiteral("X")));
  TContestDay* day = AddTaskDay(*c, Day1 + 1);
  const QString folder = QFileInfo(t.db.FFileName).absolutePath();
  QFile picture(QDir(folder).filePath(QStringLiteral("day1_tsk.jpg")));
  ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
  picture.write("picture");
  picture.close();
  QFile outside(t.dir.filePath(QStringLiteral("outside.jpg")));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("secret");
  outside.close();
  // One picture inside the folder, one behind a parent step, one that does not exist; each gets a
  // hash, which a stored image needs.
  for (const char* name : {"day1_tsk.jpg", "../outside.jpg", "missing.jpg"}) {
    TTaskImage image;
    image.FileName = QString::fromLatin1(name);
    image.Hash = QStringLiteral("00");
    day->StoredTask().Images.push_back(image);
  }
  t.Save();  // gives the pictures their ids
  // The task read back holds all three images with their new ids, whether or not the file exists.
  const auto& images = day->GetTask().Images;
  ASSERT_EQ(images.size(), 3u);
  TRPDiff diff;
  for (const TTaskImage& image : images) diff.Add(image.Header.Id, 0);
  diff.Add(999, 0);  // no such picture
  // Every image id is in the diff, yet only the picture inside the folder goes out, as
  // task_images/<id>.jpg with its bytes; id 999 adds nothing and does not fail the save.
  const TZipEntryList list = UnzipStreamToList(t.Save(false, &diff));
  QStringList pictures;
  for (const auto& e : list) {
    if (!e.Name.startsWith(QStringLiteral("task_images/"))) continue;
    pictures << e.Name;
    EXPECT_EQ(e.Data, QByteArray("picture"));
  }
  EXPECT_EQ(pictures, QStringList{QStringLiteral("task_images/%1.jpg").arg(images[0].Header.Id)});
}
