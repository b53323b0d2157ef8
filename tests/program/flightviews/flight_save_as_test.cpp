// Save As on a flight window: the proposed name, each of the eight formats
// with its extension, the ".mul" list and a failed write of it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include "../../support/write_faults.h"
#include "../core/data_root.h"
#include "modal_answer.h"
#include "core/app_error.h"
#include "core/date_utils.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/flight_save_as.h"
#include "flightviews/flight_win.h"
#include "flightviews_fixtures.h"
#include "planning/flight_export.h"
#include "planning/airspace_container.h"

using namespace flightviews_test;

namespace {

// Returns the whole file, or an empty array when it cannot be opened. A missing output therefore
// shows up as an empty result in the checks.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SaveAsTest : public testing::Test {
 protected:
  // OpenPage is set before any window is built. The current save-dialog hook is kept in Saved and
  // put back in TearDown, so the replacement that Answer installs never outlives the test.
  void SetUp() override {
    settings.OpenPage = 0;
    Dir = Root.Sibling("out");
    Saved = FlightSaveDialog();
  }
  void TearDown() override { FlightSaveDialog() = Saved; }
  // The next save dialog answers with the name and entry.
  void Answer(const QString& name, int format) {
    // The hook stores the title, filter, folder and proposed name in that order, so Asked[0] is
    // the title and Asked[2] the folder. It reports the given format as the chosen filter entry.
    // Only the last call's arguments remain.
    FlightSaveDialog() = [this, name, format](QWidget*, const QString& title, const QString& filter,
                                             const QString& folder, const QString& proposed, int& chosen) {
      Asked = {title, filter, folder, proposed};
      chosen = format;
      return name;
    };
  }
  TTestDataRoot Root;
  QString Dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  // The scope is declared after prompt, so it is built after the prompt and destroyed before it.
  // While it lives, the window's questions and messages go to prompt.
  TPromptScope scope{&prompt};
  TFlightSaveDialog Saved;
  QStringList Asked;
};

}  // namespace

// With the pilot "Unknown" and no competition id, the proposal ends in the fallback part. A
// competition id replaces that part, with its slash turned into an underscore. A real pilot name
// wins over the id, with its spaces dropped.
TEST(SaveAsName, ProposalsAndExtensions) {
  auto flight = GliderFlight();
  TFlightHeader& h = flight->Header();
  h.Pilot = "Unknown";
  h.CompetitionId.clear();
  h.Serial = 1295;
  h.FlightDate = DateTimeToSerial(QDateTime(QDate(2019, 7, 31), QTime(0, 0)));
  EXPECT_EQ(ProposeFlightFileName(*flight), "97V_0ZZ1");
  h.CompetitionId = "X/1";
  EXPECT_EQ(ProposeFlightFileName(*flight), "97V_X_1");
  h.Pilot = "Hans Peter Muster";
  EXPECT_EQ(ProposeFlightFileName(*flight), "97V_HansPeterMuster");

  const struct {
    const char* in;
    const char* ext;
    const char* out;
  } cases[] = {{"/a/x.txt", ".igc", "/a/x.igc"}, {"/a/x", ".mul", "/a/x.mul"},
               {"/a.b/x", ".csv", "/a.b/x.csv"}, {"/a/x.tar.gz", ".jpg", "/a/x.tar.jpg"}};
  // Only the last extension is replaced or added. The dot in the folder "/a.b" is not an
  // extension, and "x.tar.gz" loses only ".gz".
  for (const auto& c : cases) EXPECT_EQ(ForceFileExtension(c.in, c.ext), c.out) << c.in;

  // The filter has eight entries. Each entry's text maps back to its 1-based position, which is
  // the number the dialog reports as chosen.
  EXPECT_EQ(SaveFlightFilter().split(";;").size(), 8);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(SaveFlightFilterIndex(SaveFlightFilter().split(";;")[i - 1]), i);
}

TEST_F(SaveAsTest, EachEntryWritesItsFormat) {
  auto flight = GliderFlight();
  flight->SetFilePath(Dir + "/a.igc");
  TFlightWin w(nullptr, settings);
  w.resize(400, 300);
  w.AddFlight(flight.get());
  w.UpdateFlights();
  // Whatever the user typed, the written name gets the format's own extension: "p" becomes "p.jpg"
  // and "x.zip" becomes "x.igcx". The start text must appear in the first 300 bytes of the output.
  const struct {
    int format;
    const char* chosen;
    const char* written;
    const char* start;
  } cases[] = {
      {sfIgc, "x.txt", "x.igc", "B"},          {sfBmp, "p.png", "p.bmp", "BM"},
      {sfJpeg, "p", "p.jpg", "\xFF\xD8"},       {sfKml, "track.kml", "track.kml", "<kml"},
      {sfKmz, "track.kmz", "track.kmz", "PK"}, {sfCsv, "fix.txt", "fix.csv", "idx,time"},
      {sfIgcx, "x.zip", "x.igcx", "PK"},
  };
  for (const auto& c : cases) {
    Answer(Dir + u'/' + c.chosen, c.format);
    std::optional<TModalAnswer> picture;
    // The two picture formats open a modal dialog before writing. The answer accepts it so SaveAs
    // can return, and the optional drops the answer at the end of the iteration.
    if (c.format == sfBmp || c.format == sfJpeg) picture.emplace([](QWidget* d) { static_cast<QDialog*>(d)->accept(); });
    w.SaveAs();
    const QByteArray bytes = Read(Dir + u'/' + c.written);
    EXPECT_FALSE(bytes.isEmpty()) << c.written;
    // For IGC the test only checks that something was written.
    if (c.format != sfIgc) EXPECT_TRUE(bytes.left(300).contains(c.start)) << c.written;
  }
  // Asked holds the arguments of the last dialog call only, so these checks concern the seventh
  // save.
  EXPECT_EQ(Asked.value(0), "Save Flight As");
  EXPECT_EQ(Asked.value(2), Dir);  // LastUsedFolder followed the last choice
  EXPECT_TRUE(prompt.Messages.empty());
}

TEST_F(SaveAsTest, KmlHoldsTheAirspaceAroundTheFlightAndTheWindowsTimeBands) {
  auto flight = GliderFlight();
  flight->SetFilePath(Dir + "/a.igc");
  TAirspaceContainer airspace(nullptr);
  auto item = std::make_unique<TAirspaceItem>();
  item->Name = "Around the field";
  item->AsClass = 4;  // class D: shown by the default filter
  // h is 0.05 degrees in radians, so the square is 0.1 degree wide and centred on the MinFix
  // coordinates. The flight therefore lies around or inside it.
  const float la = static_cast<float>(flight->MinFix().la), lo = static_cast<float>(flight->MinFix().lo);
  const float h = 0.05f * 3.14159265f / 180;
  item->Points = {{lo - h, la - h}, {lo + h, la - h}, {lo + h, la + h}, {lo - h, la + h}};
  item->Lower = 300;
  item->Upper = 2000;
  airspace.AddItem(std::move(item));
  // The source is cleared right after saving, because the lambda refers to the local container.
  SetActiveAirspaceSource([&airspace] { return &airspace; });
  settings.TimeInc = 60;
  TFlightWin w(nullptr, settings);
  w.AddFlight(flight.get());
  w.UpdateFlights();
  Answer(Dir + "/t.kml", sfKml);
  w.SaveAs();
  SetActiveAirspaceSource(nullptr);
  const QString kml = QString::fromUtf8(Read(Dir + "/t.kml"));
  EXPECT_TRUE(kml.contains("<name>Around the field</name>"));
  // One track piece per band of a minute in the "Time" folder.
  const qsizetype from = kml.indexOf("<Folder id=\"Time\">");
  ASSERT_GE(from, 0);
  // The slice runs from the Time folder's opening tag to the first closing folder tag after it.
  const QString time = kml.mid(from, kml.indexOf("</Folder>", from) - from);
  // The count starts at one band and adds one each time a fix's colour differs from the previous
  // fix's colour. It uses the same 60 s increment that the window was given through TimeInc.
  int bands = 1;
  for (int i = 1; i < flight->Count(); ++i)
    bands += KmlFixColor(*flight, 13, flight->Fix(i), 60) != KmlFixColor(*flight, 13, flight->Fix(i - 1), 60);
  EXPECT_GT(bands, 40);
  EXPECT_EQ(time.count("<Placemark>"), bands);
  EXPECT_TRUE(prompt.Messages.empty());
}

TEST_F(SaveAsTest, MulListsBareNamesAndFullPathsOutsideItsFolder) {
  QTemporaryDir elsewhere;
  auto a = GliderFlight(), b = GliderFlight(40000), c = GliderFlight(44000);
  a->SetFilePath(Dir + "/a.igc");
  b->SetFilePath(Dir + "/sub/b.igc");
  c->SetFilePath(elsewhere.filePath("c.igc"));
  TFlightWin w(nullptr, settings);
  for (TFlight* f : {a.get(), b.get(), c.get()}) w.AddFlight(f);
  w.UpdateFlights();
  Answer(Dir + "/list.txt", sfMul);
  w.SaveAs();
  // Flights inside the list's folder, including its subfolder, are written relative with forward
  // slashes. The flight elsewhere keeps its full path. Each line ends with CR LF, and the typed
  // ".txt" became ".mul".
  EXPECT_EQ(Read(Dir + "/list.mul"), "a.igc\r\nsub/b.igc\r\n" + elsewhere.filePath("c.igc").toUtf8() + "\r\n");

  // A failed write is told with its path and the old list stays.
  for (const auto fault : {write_faults::TFault::DiskFull, write_faults::TFault::ReadOnlyFolder}) {
    // The messages are cleared so that each fault is counted on its own.
    prompt.Messages.clear();
    {
      // The fault is armed for Dir only while this block runs, so the read that follows sees the
      // files as they are.
      write_faults::TScope armed(fault, Dir.toStdString());
      w.SaveAs();
    }
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_TRUE(prompt.Messages[0].contains(Dir + "/list.mul"));
    EXPECT_TRUE(Read(Dir + "/list.mul").startsWith("a.igc\r\n"));
  }
}
