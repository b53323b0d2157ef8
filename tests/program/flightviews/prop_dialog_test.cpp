// The flight properties dialog: elevation and QNH, what OK applies and
// what Cancel leaves, the pilot split, the task restored from the log, the
// photo page with photos tagged here with libexiv2, and dropped pictures.
#include "competition/pilot_list.h"
#include "flightviews/prop_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <exiv2/exiv2.hpp>

#include "core/display_numbers.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_pics.h"
#include "flightviews/flight_view_props.h"
#include "flightviews/flight_win.h"
#include "flightviews_fixtures.h"
#include "planning/declared_task.h"
#include "find_child.h"

using namespace flightviews_test;

namespace {

// Collects the main-window messages the dialog posts.
class TMessageSink : public QObject {
 public:
  // Message, WParam and LParam in arrival order; it grows for the whole fixture, so counts include
  // every dialog a test opens.
  std::vector<std::tuple<int, intptr_t, intptr_t>> Seen;
  // Main-window messages are recorded and consumed here; any other event goes on to QObject.
  bool event(QEvent* e) override {
    if (auto* m = dynamic_cast<TMainEvent*>(e)) {
      Seen.emplace_back(m->Message(), m->WParam(), m->LParam());
      return true;
    }
    return QObject::event(e);
  }
  int Count(int message) {
    // Delivers this object's posted events first, so messages the dialog posted are seen before
    // counting.
    QCoreApplication::sendPostedEvents(this);
    return static_cast<int>(std::count_if(Seen.begin(), Seen.end(),
                                          [&](const auto& s) { return std::get<0>(s) == message; }));
  }
};

class TFixedTerrain final : public IElevationSource {
 public:
  // The same 400 m everywhere, so the take-off's terrain yields the "QNH (400m)" item.
  float GetElevation(bool, double, double) const override { return 400.0f; }
};

// A JPEG made here, tagged through libexiv2: camera time (hh:mm:ss on the
// flight's day, 14 May 2026) and a GPS position when given.
void MakePhoto(const QString& path, int w, int h, const QString& time, const QString& lat = {},
               const QString& lon = {}) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  // Written as JPEG data whatever the file's extension, so noexif.png below holds a JPEG.
  ASSERT_TRUE(image.save(path, "JPEG"));
  // Without a camera time no EXIF is written at all: the photo then has neither time nor position.
  if (time.isEmpty()) return;
  auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
  file->readMetadata();
  Exiv2::ExifData& exif = file->exifData();
  exif["Exif.Photo.DateTimeOriginal"] = QString(QStringLiteral("2026:05:14 ") + time).toStdString();
  if (!lat.isEmpty()) {
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    // Degrees, minutes and seconds are given as three rationals: "46/1 30/1 15/2" is 46° 30'
    // 7.5''.
    exif["Exif.GPSInfo.GPSLatitude"] = lat.toStdString();
    exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string("E");
    exif["Exif.GPSInfo.GPSLongitude"] = lon.toStdString();
  }
  // Saves the changed metadata into the JPEG at path.
  file->writeMetadata();
}

std::unique_ptr<TFlight> PropFlight() {
  // The HFDTE header gives the flight's day, the same day MakePhoto writes into camera times, so
  // photo times fall on this flight.
  QStringList lines = {QStringLiteral("AXXX001"), QStringLiteral("HFDTE140526")};
  lines += flight_test::GliderFlight();
  auto f = flight_test::MakeFlight(lines);
  f->SetDeclaredTask(std::make_unique<TDeclaredTask>());
  // PicsOf relies on this: Photos() must be a TFlightPics.
  f->SetPhotos(std::make_unique<TFlightPics>(*f));
  f->ParseIgc(flight_test::AllSteps);
  return f;
}

// dynamic_cast on a reference throws std::bad_cast if Photos() is of another type.
TFlightPics& PicsOf(TFlight& f) { return dynamic_cast<TFlightPics&>(f.Photos()); }

class PropDialogTest : public ::testing::Test {
 protected:
  // Every dialog works on the fixture's flight and settings and posts its messages to the sink;
  // page picks the dialog's starting page.
  std::unique_ptr<TPropDialog> Open(int page = TPropDialog::pgFlight) {
    return std::make_unique<TPropDialog>(*flight, settings, nullptr, page, &sink);
  }
  TSettingValues settings;
  TScriptedPrompt prompt{{}, mrYes};
  // Holds the address of prompt, declared above it, so it is destroyed before prompt.
  TPromptScope scope{&prompt};
  TMessageSink sink;
  // Declared last, so the flight is destroyed before the sink, the prompt and the settings.
  std::unique_ptr<TFlight> flight = PropFlight();
};

}  // namespace

TEST_F(PropDialogTest, ElevationAndQnhFollowEachOther) {
  // No altitude offset has been applied yet.
  ASSERT_EQ(flight->AppliedAltitudeOffset(), 0.0f);
  auto d = Open();
  // With the user's decimal separator.
  const QString standard = QStringLiteral("1013") + DisplayDecimalPoint() + QStringLiteral("25");
  EXPECT_EQ(Child<QLineEdit>(*d, "EditQnh")->text(), standard);
  // Without terrain at the take-off only the two pressure references.
  ASSERT_EQ(Child<QComboBox>(*d, "ComboAlt")->count(), 2);
  EXPECT_TRUE(Child<QComboBox>(*d, "ComboAlt")->itemText(0).startsWith("QFE ("));
  EXPECT_TRUE(Child<QComboBox>(*d, "ComboAlt")->itemText(1).startsWith("QNE ("));
  // Leaving the combo and then the QNH field comes back to the elevation.
  Child<QComboBox>(*d, "ComboAlt")->setEditText(QStringLiteral("850"));
  // Leaving the combo recomputes QNH from the typed elevation while the two are linked.
  d->ComboAltExit();
  EXPECT_NE(Child<QLineEdit>(*d, "EditQnh")->text(), standard);
  // Leaving the QNH field recomputes the elevation from it, which returns 850 within a metre of
  // rounding.
  d->EditQnhExit();
  EXPECT_NEAR(d->GetChosenElevation(), 850, 1.0);
  // With the link button down the two stay apart.
  Child<QToolButton>(*d, "btnlink")->setChecked(true);
  const QString qnh = Child<QLineEdit>(*d, "EditQnh")->text();
  Child<QComboBox>(*d, "ComboAlt")->setEditText(QStringLiteral("300"));
  d->ComboAltExit();
  // While linked is off, a new elevation leaves QNH alone, and a new QNH below leaves the typed
  // 300.
  EXPECT_EQ(Child<QLineEdit>(*d, "EditQnh")->text(), qnh);
  Child<QLineEdit>(*d, "EditQnh")->setText(QStringLiteral("1000"));
  d->EditQnhExit();
  EXPECT_EQ(Child<QComboBox>(*d, "ComboAlt")->currentText(), "300");
  // An unreadable elevation is replaced by the take-off's.
  Child<QToolButton>(*d, "btnlink")->setChecked(false);
  Child<QComboBox>(*d, "ComboAlt")->setEditText(QStringLiteral("high"));
  d->ComboAltExit();
  // The take-off's altitude stands in for the unreadable text.
  EXPECT_NEAR(d->GetChosenElevation(), flight->TakeOff().aa, 0.5);
}

TEST_F(PropDialogTest, TerrainItemAndTypedItemValue) {
  TFixedTerrain terrain;
  TFlightServices services = TFlightServices::None();
  services.Terrain = &terrain;
  flight->SetServices(services);
  auto d = Open();
  ASSERT_EQ(Child<QComboBox>(*d, "ComboAlt")->count(), 3);
  EXPECT_EQ(Child<QComboBox>(*d, "ComboAlt")->itemText(0), "QNH (400m)");
  // The rounded value of an item selects it; OK takes the item's value.
  const double qne = Child<QComboBox>(*d, "ComboAlt")->itemData(2).toLongLong() / 1000.0;
  // Typing only the rounded value is enough to select the item.
  Child<QComboBox>(*d, "ComboAlt")->setEditText(QString::number(std::lround(qne)));
  d->ComboAltExit();
  EXPECT_EQ(d->SelectedAltItem(), 2);
  d->accept();
  // OK stores the item's exact value, not the rounded text.
  EXPECT_DOUBLE_EQ(flight->Header().FieldElevation, qne);
}

TEST_F(PropDialogTest, UnreadableQnhAtOkIsReplacedAndTheRestApplies) {
  auto d = Open();
  Child<QLineEdit>(*d, "EditPilot")->setText(QStringLiteral("Anna Berg"));
  Child<QLineEdit>(*d, "EditQnh")->setText(QStringLiteral("abc"));
  d->accept();
  EXPECT_EQ(flight->Header().Pilot, "Anna Berg");
  double q = 0;
  // OK replaced the unreadable QNH with text that parses as a number once converted from the
  // display form.
  EXPECT_TRUE(TryTextToFloat(FromDisplayNumber(Child<QLineEdit>(*d, "EditQnh")->text()), q)) << Child<QLineEdit>(*d, "EditQnh")->text().toStdString();
}

// The personal pilot list: "Pilots ..." fills the fields from the picked
// pilot, "Add pilot" is enabled only for a pilot the list lacks.
TEST_F(PropDialogTest, PilotsButtonFillsTheFieldsAndAddPilotAddsOnlyNewOnes) {
  {
    auto d = Open();
    // Without a PilotList hook both pilot buttons stay hidden.
    EXPECT_TRUE(Child<QPushButton>(*d, "BtnPilots")->isHidden()) << "no list, no button";
    EXPECT_TRUE(Child<QPushButton>(*d, "BtnAddPilot")->isHidden());
  }
  TPilotList list;
  TPilotGlider picked;
  picked.GivenName = QStringLiteral("Ann");
  picked.LastName = QStringLiteral("Berg");
  picked.Glider->ModelType = QStringLiteral("LS8");
  picked.Glider->CompClass = QStringLiteral("Standard");
  picked.Glider->PureGlider = false;
  const TPilotGlider* answer = nullptr;
  QWidget* at = nullptr;
  // These hooks are static and shared by every dialog; they are cleared at the end so later tests
  // see none.
  TPropDialog::Hooks().SelectPilot = [&](QWidget* button) {
    at = button;
    // nullptr stands for a cancelled choice; the button passed in is recorded to check where the
    // picker opens.
    return answer;
  };
  TPropDialog::Hooks().PilotList = [&list] { return &list; };
  auto d = Open();
  auto* pilots = Child<QPushButton>(*d, "BtnPilots");
  auto* add = Child<QPushButton>(*d, "BtnAddPilot");
  EXPECT_FALSE(pilots->isHidden());
  Child<QLineEdit>(*d, "EditReg")->setText(QStringLiteral("D-1234"));
  pilots->click();  // cancelled: nothing changes
  EXPECT_EQ(at, pilots);
  EXPECT_EQ(Child<QLineEdit>(*d, "EditReg")->text(), QStringLiteral("D-1234"));

  answer = &picked;
  pilots->click();
  EXPECT_EQ(Child<QLineEdit>(*d, "EditPilot")->text(), QStringLiteral("Ann Berg"));
  EXPECT_EQ(Child<QLineEdit>(*d, "EditGlider")->text(), QStringLiteral("LS8"));
  // Fields the picked pilot leaves empty keep what the dialog shows.
  EXPECT_EQ(Child<QLineEdit>(*d, "EditReg")->text(), QStringLiteral("D-1234")) << "empty in the pilot: kept";
  EXPECT_EQ(Child<QComboBox>(*d, "ComboClass")->currentText(), QStringLiteral("Standard"));
  EXPECT_FALSE(Child<QCheckBox>(*d, "CheckPureGlider")->isChecked());
  ASSERT_TRUE(add->isEnabled());
  // The new list entry takes the names of the picked pilot and the registration typed in the
  // dialog.
  add->click();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetPilot(0)->GivenName, QStringLiteral("Ann"));
  EXPECT_EQ(list.GetPilot(0)->LastName, QStringLiteral("Berg"));
  EXPECT_EQ(list.GetPilot(0)->Glider->Registration, QStringLiteral("D-1234"));
  // The button is disabled once the pilot shown is in the list.
  EXPECT_FALSE(add->isEnabled()) << "now in the list";
  TPropDialog::Hooks().SelectPilot = nullptr;
  TPropDialog::Hooks().PilotList = nullptr;
}

TEST_F(PropDialogTest, EditedSourceAloneIsApplied) {
  const QString pilot = flight->Header().Pilot;
  auto d = Open();
  Child<QLineEdit>(*d, "EditPilot")->setText(QStringLiteral("Dropped Pilot"));
  Child<QDoubleSpinBox>(*d, "SpinTimeOffset")->setValue(5);
  Child<QPlainTextEdit>(*d, "Source")->setPlainText(Child<QPlainTextEdit>(*d, "Source")->toPlainText() + QStringLiteral("\nLXXXEDITED"));
  // Marking the document modified is what makes the dialog treat the source as edited.
  Child<QPlainTextEdit>(*d, "Source")->document()->setModified(true);
  // With the source edited, only the source is applied: the pilot name and time offset typed
  // alongside are dropped.
  d->accept();
  EXPECT_TRUE(flight->Lines().contains(QStringLiteral("LXXXEDITED")));
  EXPECT_EQ(flight->Header().Pilot, pilot);
  EXPECT_EQ(flight->TimeZone(), 0);
}

TEST_F(PropDialogTest, SymbolAndUtcOffsetPostTheirMessages) {
  {
    auto d = Open();
    Child<QComboBox>(*d, "ComboGlider")->setCurrentIndex(3);
    Child<QLineEdit>(*d, "EditNmeaPort")->setText(QStringLiteral("/dev/ttyUSB7"));
    d->accept();
  }
  // The symbol and port change post one refresh and no flight change.
  EXPECT_EQ(sink.Count(UM_REFRESHFLIGHTS), 1);
  const auto refresh = std::find_if(sink.Seen.begin(), sink.Seen.end(),
                                    [](const auto& s) { return std::get<0>(s) == UM_REFRESHFLIGHTS; });
  // The refresh carries 64 as its LParam.
  EXPECT_EQ(std::get<2>(*refresh), 64);
  EXPECT_EQ(sink.Count(UM_FLIGHTCHANGED), 0) << "a symbol alone changes nothing to recalculate";
  // The flight keeps both: the replay reads its port, the next opening shows them.
  EXPECT_EQ(FlightViewProps(*flight).Symbol3D, 3);
  EXPECT_EQ(FlightNmeaPort(*flight), QStringLiteral("/dev/ttyUSB7"));
  {
    auto d = Open();
    // A new dialog reads the stored symbol and port back; rejecting it changes nothing.
    EXPECT_EQ(Child<QComboBox>(*d, "ComboGlider")->currentIndex(), 3);
    EXPECT_EQ(Child<QLineEdit>(*d, "EditNmeaPort")->text(), QStringLiteral("/dev/ttyUSB7"));
    d->reject();
  }
  {
    auto d = Open();
    Child<QDoubleSpinBox>(*d, "SpinTimeOffset")->setValue(2);
    d->accept();
  }
  // An offset of 2 hours is stored as 2 * 3600 = 7200 seconds.
  EXPECT_EQ(flight->TimeZone(), 7200);
  EXPECT_EQ(sink.Count(UM_FLIGHTCHANGED), 1);
  // Counts are cumulative: one change message from this dialog, and still only the refresh from
  // the first.
  EXPECT_EQ(sink.Count(UM_REFRESHFLIGHTS), 1);
}

TEST_F(PropDialogTest, CancelKeepsEveryPhotoOfTheFlight) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.jpg"), b = dir.filePath("b.jpg");
  MakePhoto(a, 60, 40, QStringLiteral("10:05:00"));
  MakePhoto(b, 60, 40, QStringLiteral("10:10:00"));
  PicsOf(*flight).Add(a, false, false);
  PicsOf(*flight).Add(b, false, false);
  // Weak pointers watch the photo objects' lifetime without keeping them alive.
  std::vector<std::weak_ptr<TFlightPic>> watched;
  for (const TFlightPicPtr& p : PicsOf(*flight).Snapshot()) watched.push_back(p);
  {
    auto d = Open(TPropDialog::pgPhotos);
    ASSERT_EQ(Child<QListWidget>(*d, "FilesList")->count(), 2);
    Child<QListWidget>(*d, "FilesList")->selectAll();
    // Removing only moves photos from the dialog's working set to its removed set; the flight's
    // own list is untouched until OK.
    d->ButtonRemoveClick();
    EXPECT_EQ(d->WorkingPhotos().Count(), 0);
    EXPECT_EQ(d->RemovedPhotos().Count(), 2);
    d->reject();
  }
  ASSERT_EQ(PicsOf(*flight).Count(), 2);
  // Every photo is still alive after the reject.
  for (const auto& w : watched) EXPECT_FALSE(w.expired());
  // OK hands the removal on; the photos go with their last holder.
  {
    auto d = Open(TPropDialog::pgPhotos);
    Child<QListWidget>(*d, "FilesList")->item(0)->setSelected(true);
    d->ButtonRemoveClick();
    d->accept();
  }
  EXPECT_EQ(PicsOf(*flight).Count(), 1);
  // After OK the removed photo had no holder left and was freed, while the other stays.
  EXPECT_TRUE(watched[0].expired());
  EXPECT_FALSE(watched[1].expired());
}

TEST(PropDialogRules, PilotNameSplit) {
  const struct {
    const char* text;
    const char* first;
    const char* last;
  } cases[] = {{"hans peter müller", "Hans Peter", "Müller"}, {"jo_smith", "Jo", "Smith"}, {"plain", "", "Plain"}};
  for (const auto& c : cases) {
    QString first, last;
    SplitPilotName(QString::fromUtf8(c.text), first, last);
    EXPECT_EQ(first, QString::fromUtf8(c.first)) << c.text;
    EXPECT_EQ(last, QString::fromUtf8(c.last)) << c.text;
  }
}

TEST(PropDialogRules, CameraOffsetTexts) {
  const struct {
    const char* offset;
    const char* text;
  } cases[] = {{"3725", "In-flight photos will be shifted forward for: 1h 2min 5s."},
               {"-59", "In-flight photos will be shifted backward for: 59s."},
               {"600", "In-flight photos will be shifted forward for: 10min 0s."},
               {"0", "In-flight photos will not be shifted."},
               {"abc", "In-flight photos will not be shifted."}};
  for (const auto& c : cases) EXPECT_EQ(CameraOffsetText(QString::fromLatin1(c.offset)), c.text) << c.offset;
}

TEST(PropDialogRules, RestoreRebuildsTheTaskTheLoaderRead) {
  // C records give the declared points, and the LVOLANTIS lines carry the program's own settings
  // with them.
  QStringList lines = {QStringLiteral("AXXX001"), QStringLiteral("HFDTE140526"),
                       QStringLiteral("C1405261020300206240001"), QStringLiteral("C4630000N01500000ETakeoff"),
                       QStringLiteral("C4631000N01501000EAlpha"), QStringLiteral("C4632000N01500000EBravo"),
                       QStringLiteral("C4630000N01500000ELanding"), QStringLiteral("LVOLANTIS PureGlider=True"),
                       QStringLiteral("LVOLANTIS OZ=0,R1=700m"), QStringLiteral("LVOLANTIS OZ=1,A1=30"),
                       QStringLiteral("LVOLANTIS SoaringBegin=10")};
  lines += flight_test::GliderFlight();
  auto f = flight_test::MakeFlight(lines);
  f->SetDeclaredTask(std::make_unique<TDeclaredTask>());
  f->ParseIgc(flight_test::AllSteps);
  const TTask& loaded = dynamic_cast<TDeclaredTask&>(f->DeclaredTask()).Task();
  // The loader builds a task of 2 points from these lines.
  ASSERT_EQ(loaded.Count(), 2);
  // The saved log carries the C records and the program's own lines.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // Round trip: the saved log holds the C records and the program's lines, read back below as IGC
  // text.
  f->SaveToStream(buffer, QStringLiteral("saved.igc"), false);
  TIgcStringList saved;
  saved.SetIgcText(buffer.data());
  TTask restored;
  RestoreTaskFromLines(restored, saved);
  EXPECT_TRUE(restored.IsEqual(&loaded, true, true));
  // From the lines as loaded too.
  TTask again;
  // Restoring from the lines as loaded, before any save, gives the same task.
  RestoreTaskFromLines(again, lines);
  EXPECT_TRUE(again.IsEqual(&loaded, true, true));
}

TEST(PropDialogRules, ExifLinesOfThePhotoList) {
  QTemporaryDir dir;
  const QString tagged = dir.filePath("tagged.jpg"), bare = dir.filePath("bare.jpg");
  MakePhoto(tagged, 60, 40, QStringLiteral("10:05:00"), QStringLiteral("46/1 30/1 15/2"),
            QStringLiteral("15/1 0/1 0/1"));
  MakePhoto(bare, 40, 60, QString());
  const QString text = PhotoExifText(tagged);
  // Lines are CRLF-separated and start with the file name and path.
  EXPECT_TRUE(text.startsWith("File name: tagged.jpg\r\nPath: ")) << text.toStdString();
  EXPECT_TRUE(text.contains("\r\nDate Taken: 2026:05:14 10:05:00\r\n")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("\r\nLocation: N 46° 30' 7.5'', E 15° 0' 0''\r\n"))) << text.toStdString();
  // The last line gives width x height.
  EXPECT_TRUE(text.endsWith("Resolution: 60 x 40\r\n"));
  const QString none = PhotoExifText(bare);
  // A photo without EXIF reports Unknown for both time and place.
  EXPECT_TRUE(none.contains("\r\nDate Taken: Unknown\r\nLocation: Unknown\r\n")) << none.toStdString();
}

TEST_F(PropDialogTest, AddedFilesArePlacedAndAFolderDropsTheUnplaced) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("trip");
  const QString trip = dir.filePath("trip");
  MakePhoto(trip + "/in.jpg", 60, 40, QStringLiteral("10:05:00"));
  MakePhoto(trip + "/portrait.jpg", 40, 60, QStringLiteral("10:06:00"));
  MakePhoto(trip + "/evening.jpg", 60, 40, QStringLiteral("20:00:00"));  // after the flight
  // No camera time, so no EXIF to place it by.
  MakePhoto(trip + "/noexif.png", 60, 40, QString());
  QFile cut(trip + "/cut.jpg");
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  // cut.jpg holds only these few bytes, not a whole picture.
  cut.write(QByteArray::fromHex("ffd8ffe000104a464946"));
  cut.close();
  {
    auto d = Open(TPropDialog::pgPhotos);
    d->AddPhotoFiles({trip + "/in.jpg", trip + "/evening.jpg"});
    ASSERT_EQ(d->WorkingPhotos().Count(), 2) << "added files stay, outside the flight pinned to its end";
    // Every added photo lands on a fix index inside the flight, from 0 to Count - 1.
    for (const TFlightPicPtr& p : d->WorkingPhotos().Snapshot()) {
      EXPECT_GE(p->FixIndex, 0);
      EXPECT_LT(p->FixIndex, flight->Count());
    }
  }
  auto d = Open(TPropDialog::pgPhotos);
  // Adding a folder keeps only files it could place; in.jpg and portrait.jpg are among them.
  d->AddPhotoFolder(trip);
  QStringList names;
  for (const TFlightPicPtr& p : d->WorkingPhotos().Snapshot()) names << QFileInfo(p->FileName).fileName();
  EXPECT_TRUE(names.contains("in.jpg"));
  EXPECT_TRUE(names.contains("portrait.jpg"));
  // The list shows exactly the photos kept.
  EXPECT_EQ(Child<QListWidget>(*d, "FilesList")->count(), names.size());
  d->accept();
  // OK hands the working set over to the flight.
  EXPECT_EQ(PicsOf(*flight).Count(), names.size());
}

TEST_F(PropDialogTest, PicturesDroppedOnAFlightWindowAttachToItsActiveFlight) {
  QTemporaryDir dir;
  const QString photo = dir.filePath("drop.jpg");
  MakePhoto(photo, 60, 40, QStringLiteral("10:05:00"));
  TFlightWin window(nullptr, settings);
  window.resize(640, 480);
  window.AddFlight(flight.get());
  window.UpdateFlights();
  // The dropped picture goes to the photo list of the window's active flight and is placed on one
  // of its fixes.
  window.OpenDroppedFiles({photo});
  ASSERT_EQ(PicsOf(*flight).Count(), 1);
  EXPECT_GE(PicsOf(*flight).At(0)->FixIndex, 0);
}
