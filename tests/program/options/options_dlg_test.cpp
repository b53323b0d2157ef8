// The options dialog over a settings store of its own: what OK, Cancel and the
// pages write, and which refresh events OK posts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QGroupBox>
#include <QSpinBox>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtMath>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/cthread.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flights/flight_settings.h"
#include "flights/flight_ui.h"
#include "igc_text.h"
#include "loopback_http_server.h"
#include "loopback_proxies.h"
#include "mapviews/vm2_options_frame.h"
#include "options/option_frames.h"
#include "options/options_dlg.h"
#include "pump_until.h"
#include "write_faults.h"

namespace {

// Records the message and the last argument of each Post call; the middle argument is dropped.
struct TPosted {
  TMainMessage message;
  intptr_t lParam;
};

// Each test gets its own INI store; Post calls are recorded and TellFailure collects failure texts
// instead of showing them.
class OptionsDlgTest : public ::testing::Test {
 protected:
  OptionsDlgTest() : FStore(FDir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat), FSettings(FStore) {}

  TOptionsHost Host() {
    TOptionsHost host;
    host.Store = &FStore;
    host.Post = [this](TMainMessage m, intptr_t, intptr_t l) { FPosted.push_back({m, l}); };
    return host;
  }
  std::unique_ptr<TOptionsDlg> Open(int page = opGeneral) {
    auto dialog = std::make_unique<TOptionsDlg>(FSettings, Host(), 0, page);
    dialog->TellFailure = [this](const QString& text) { FFailures.append(text); };
    return dialog;
  }
  bool Posted(TMainMessage m) const {
    for (const TPosted& p : FPosted)
      if (p.message == m) return true;
    return false;
  }
  // Returns the bits of the first flight refresh, or 0 if none was posted, so 0 cannot tell "not
  // posted" apart from "posted with no bits".
  intptr_t RefreshFlights() const {
    for (const TPosted& p : FPosted)
      if (p.message == UM_REFRESHFLIGHTS) return p.lParam;
    return 0;
  }
  // Reads the four bytes at offset 8 of the DrawRouteV3 blob; memcpy avoids an unaligned read.
  int32_t RouteColor() const {
    int32_t v;
    std::memcpy(&v, FSettings.DrawRouteV3.data() + 8, 4);
    return v;
  }

  QTemporaryDir FDir;
  QSettings FStore;
  TSetting FSettings;
  std::vector<TPosted> FPosted;
  QStringList FFailures;
};

// Saving first makes every key exist; showing each page runs its loading, and OK without any edit
// must then post nothing, report no failure and leave each stored value identical.
TEST_F(OptionsDlgTest, OkOnEveryPageWithoutAChangePostsNothingAndKeepsTheRecords) {
  FSettings.Save();
  const QStringList keys = {"Settings/GridInc",  "Settings/UnitVal",       "Settings/MinVal",
                            "Settings/MaxVal",   "Settings/DrawRouteV3",   "Settings/Draw3dV3",
                            "Settings/DrawGraph", "Settings/AsOptionsExt2", "ObsZones/DefScheme"};
  std::vector<QVariant> before;
  for (const QString& key : keys) before.push_back(FStore.value(key));
  auto dialog = Open();
  for (int page = 0; page < opPageCount; ++page) dialog->ShowPage(page);
  dialog->OkBtnClick();
  EXPECT_TRUE(FPosted.empty());
  EXPECT_TRUE(FFailures.isEmpty()) << FFailures.join(QStringLiteral("; ")).toStdString();
  FStore.sync();
  for (size_t i = 0; i < size_t(keys.size()); ++i) {
    EXPECT_TRUE(FStore.contains(keys[int(i)])) << keys[int(i)].toStdString();
    EXPECT_EQ(FStore.value(keys[int(i)]), before[i]) << keys[int(i)].toStdString();
  }
}

// During OK the temporary folder is read-only, so the single failing Save is reported once and
// listed under "Save", while the map refresh is still posted and the in-memory unit still becomes
// mi.
TEST_F(OptionsDlgTest, AFailingSaveOnOkIsToldAndTheRestOfOkStillRuns) {
  FSettings.Save();
  FStore.sync();
  auto dialog = Open();
  dialog->ComboDis->setCurrentIndex(2);  // mi
  {
    write_faults::TScope readOnly(write_faults::TFault::ReadOnlyFolder, FDir.path().toStdString());
    dialog->OkBtnClick();
  }
  ASSERT_EQ(FFailures.size(), 1);
  EXPECT_TRUE(dialog->StoreFailures.contains(QStringLiteral("Save")));
  EXPECT_TRUE(Posted(UM_REFRESHMAPS));
  EXPECT_EQ(FSettings.UnitStrDis, QStringLiteral("mi"));
}

// A distance unit change alone posts map and graph refreshes and marks statistics changed, but
// leaves all three histogram widths as they were.
TEST_F(OptionsDlgTest, DistanceUnitChangeRaisesMapsGraphsAndStatisticsButSnapsNothing) {
  const double width = FSettings.HisVarWdt, alt = FSettings.HisAltWdt;
  const float speed = FSettings.HisSpeWdt;
  auto dialog = Open();
  dialog->ComboDis->setCurrentIndex(1);  // nm
  dialog->OkBtnClick();
  EXPECT_TRUE(Posted(UM_REFRESHMAPS));
  EXPECT_TRUE(Posted(UM_REFRESHGRAPHS));
  EXPECT_TRUE(dialog->StatisticsChanged);
  EXPECT_EQ(FSettings.UnitStrDis, QStringLiteral("nm"));
  EXPECT_FLOAT_EQ(FSettings.UnitVal.d, 0.0005399568f);
  EXPECT_EQ(FSettings.HisVarWdt, width);
  EXPECT_EQ(FSettings.HisAltWdt, alt);
  EXPECT_EQ(FSettings.HisSpeWdt, speed);
}

// In knots, 0.5 m/s is 0.971 kts, which snaps to 1 kt, that is 1 / 1.942606 = 0.514773 m/s.
TEST_F(OptionsDlgTest, KnotsSnapTheVerticalSpeedHistogramToWholeKnots) {
  FSettings.HisVarWdt = 0.5;
  auto dialog = Open();
  dialog->ComboVar->setCurrentIndex(1);  // kts
  dialog->OkBtnClick();
  EXPECT_NEAR(FSettings.HisVarWdt, 1 / 1.942606, 1e-9);
  EXPECT_NEAR(FSettings.HisVarWdt, 0.514773, 1e-6);
  EXPECT_NEAR(SnapToUnitStep(0.5, 1.942606), 0.514773, 1e-6);
}

// Each unit item carries its factor from metres or m/s as item data.
TEST_F(OptionsDlgTest, UnitCombosCarryTheirFactors) {
  auto dialog = Open();
  const std::vector<std::pair<QComboBox*, std::vector<std::pair<const char*, double>>>> table = {
      {dialog->ComboDis, {{"km", 0.001}, {"nm", 0.0005399568}, {"mi", 0.0006213712}}},
      {dialog->ComboAlt, {{"m", 1.0}, {"ft", 3.2808399}}},
      {dialog->ComboVar, {{"m/s", 1.0}, {"kts", 1.942606}, {"fpm", 196.850394}}},
      {dialog->ComboSpeed, {{"km/h", 3.6}, {"kts", 1.942606}, {"mph", 2.236937682}, {"m/s", 1.0}}},
  };
  for (const auto& [combo, items] : table) {
    ASSERT_EQ(combo->count(), int(items.size()));
    for (int i = 0; i < combo->count(); ++i) {
      EXPECT_EQ(combo->itemText(i), QLatin1String(items[size_t(i)].first));
      EXPECT_EQ(combo->itemData(i).toDouble(), items[size_t(i)].second);
    }
  }
}

// Two changes that set the same refresh bit give 0x1, not 0x2, so the bits are ORed; only the
// vector map change also posts the reload.
TEST_F(OptionsDlgTest, RefreshBitsAreOredNotAdded) {
  auto dialog = Open(opView3D);
  dialog->Check(QStringLiteral("Check3dVecMap"))->toggle();
  dialog->ShowPage(opVecMap);
  dialog->VecMapFrame->SelectLayer(0);
  dialog->VecMapFrame->SetLayerColor(0x123456);
  ASSERT_TRUE(dialog->VecMapFrame->IsModified());
  dialog->OkBtnClick();
  EXPECT_EQ(RefreshFlights(), 0x1);
  // The vector maps load again and their old tiles go.
  EXPECT_TRUE(Posted(UM_VM2RELOAD));

  FPosted.clear();
  // The terrain choice at index 4 gives its own refresh bits and CLODPrecision 5, and posts no
  // vector map reload.
  auto terrain = Open(opView3D);
  terrain->ComboTerrain->setCurrentIndex(4);
  terrain->OkBtnClick();
  EXPECT_EQ(RefreshFlights(), 0x8400);
  EXPECT_FALSE(Posted(UM_VM2RELOAD));
  EXPECT_EQ(FSettings.V3D_CLODPrecision, 5);
}

// "Adaptive colors" reaches every flight window at once, not only the
// active one the refresh message reaches.
TEST_F(OptionsDlgTest, AdaptiveColoursRecolourEveryFlightWindowOnlyWhenChanged) {
  // Runs once unchanged and once toggled; the recolour callback and the graph refresh happen only
  // in the toggled run.
  for (bool toggle : {false, true}) {
    int recoloured = 0;
    TOptionsHost host = Host();
    host.RecolourFlightWindows = [&recoloured] { ++recoloured; };
    TOptionsDlg dialog(FSettings, host, 0, opGraph);
    if (toggle) dialog.Check(QStringLiteral("CheckGraphAdaptive"))->toggle();
    dialog.OkBtnClick();
    EXPECT_EQ(recoloured, toggle ? 1 : 0);
    EXPECT_EQ(Posted(UM_REFRESHGRAPHS), toggle);
    FPosted.clear();
  }
}

// The route colour is applied to FSettings as soon as Changed is emitted; both Cancel and closing
// from the title bar put the stored value back.
TEST_F(OptionsDlgTest, CancelAndTitleBarCloseRestoreALiveRouteColour) {
  FSettings.Save();
  const int32_t stored = RouteColor();
  for (bool titleBar : {false, true}) {
    auto dialog = Open(opFlight);
    dialog->RteItemCombo->setCurrentIndex(0);
    dialog->RteColorBtn->SetColor(0x00ABCDEF);
    Q_EMIT dialog->RteColorBtn->Changed();
    ASSERT_EQ(RouteColor(), 0x00ABCDEF);  // live
    if (titleBar) {
      dialog->show();
      dialog->close();
    } else {
      dialog->CancelBtnClick();
    }
    EXPECT_EQ(RouteColor(), stored) << titleBar;
  }
}

// Unknown page 99 falls back to the flight page with no tree node selected, while a valid page
// selects its node and sets the group title.
TEST_F(OptionsDlgTest, UnknownPageShowsTheFlightPageWithNoNode) {
  auto dialog = Open(99);
  EXPECT_EQ(dialog->ActivePage(), int(opFlight));
  EXPECT_EQ(dialog->OptTree->currentItem(), nullptr);
  auto stat = Open(opStat);
  EXPECT_EQ(stat->ActivePage(), int(opStat));
  ASSERT_NE(stat->OptTree->currentItem(), nullptr);
  EXPECT_EQ(stat->GroupBox->title(), QStringLiteral("Statistics"));
  EXPECT_EQ(stat->OptTree->topLevelItemCount(), 8);
}

// The cases run in order: a length is stored as negative metres (5 km gives -5000), an angle in
// radians (30' = 0.5 deg = 0.0087266), and junk keeps the previous angle; la and lo stay equal
// throughout.
TEST_F(OptionsDlgTest, GridIncrementTakesLengthsOrAnglesAndKeepsItOnJunk) {
  struct {
    const char* text;
    double expected;
  } cases[] = {{"5 km", -5000}, {"0°30'", 0.0087266}, {"junk", 0.0087266}};
  auto dialog = Open(opMap);
  for (const auto& c : cases) {
    dialog->RteGridCombo->setEditText(QString::fromUtf8(c.text));
    Q_EMIT dialog->RteGridCombo->lineEdit()->editingFinished();
    EXPECT_NEAR(FSettings.GridInc.la, c.expected, 1e-7) << c.text;
    EXPECT_EQ(FSettings.GridInc.lo, FSettings.GridInc.la);
  }
  EXPECT_TRUE(dialog->MapsChanged);
}

// 1234.5 m shows as "1.2km" and terrain size 1024 as "Medium"; OK without edits must not write the
// rounded shown values back, so nothing is refreshed and nothing changes.
TEST_F(OptionsDlgTest, UnchangedRoundedValuesWriteNothing) {
  FSettings.View3dDis = 1234.5;
  FSettings.V3D_TerrainSize = 1024;
  FSettings.V3D_CLODPrecision = 30;
  FSettings.V3D_QualityDistance = 1.5;
  auto dialog = Open(opView3D);
  EXPECT_EQ(dialog->EditCamDis->text(), QStringLiteral("1.2km"));
  EXPECT_EQ(dialog->ComboTerrain->currentText(), QStringLiteral("Medium"));
  dialog->OkBtnClick();
  EXPECT_EQ(RefreshFlights() & 0x10000, 0);
  EXPECT_EQ(FSettings.View3dDis, 1234.5);
  EXPECT_EQ(FSettings.V3D_CLODPrecision, 30);
  EXPECT_EQ(FSettings.V3D_QualityDistance, 1.5);
  EXPECT_FALSE(Posted(UM_REFRESHFLIGHTS));
}

// The box is shown ticked when SingleNmea is false; unticking it stores true.
TEST_F(OptionsDlgTest, UntickingNmeaOnAllFlightsStoresSingleNmea) {
  FSettings.SingleNmea = false;
  auto dialog = Open(opAnimation);
  QCheckBox* all = dialog->Check(QStringLiteral("CheckSingleNmea"));
  EXPECT_TRUE(all->isChecked());
  all->setChecked(false);
  dialog->OkBtnClick();
  EXPECT_TRUE(FSettings.SingleNmea);
}

// Default resets only the shown statistics page, with minimum circling time 45 and the 3D height
// factor untouched, and the button is hidden on the General page.
TEST_F(OptionsDlgTest, DefaultButtonResetsTheShownPageOnly) {
  FSettings.StatMinCirc = 99;
  FSettings.V3D_HgtFactor = 4.0;
  auto dialog = Open(opStat);
  EXPECT_TRUE(dialog->DefaultBtn->isVisibleTo(dialog.get()));
  dialog->DefaultBtnClick();
  EXPECT_EQ(dialog->SpinMinCircTime->value(), 45);
  EXPECT_EQ(FSettings.V3D_HgtFactor, 4.0);
  dialog->ShowPage(opGeneral);
  EXPECT_FALSE(dialog->DefaultBtn->isVisibleTo(dialog.get()));
}

// --- Open flights -------------------------------------------------------------------

// A window of a flight that records the change codes it receives.
class TOwnerWindow final : public QObject {
 public:
  // Takes each TFlightChangeEvent, records its code and reports it handled; other events go to
  // QObject.
  bool event(QEvent* e) override {
    if (auto* change = dynamic_cast<TFlightChangeEvent*>(e)) {
      Codes.push_back(change->Code());
      return true;
    }
    return QObject::event(e);
  }
  std::vector<int> Codes;
};

// Straight north, 40 s of circles of 150 m radius, straight north again.
QStringList CirclingRecords() {
  QStringList lines;
  double lat = 47.0, lon = 11.0;
  int t = 43200, alt = 1500;
  const auto add = [&] {
    const double latMin = lat * 60, lonMin = lon * 60;
    // Each B record holds HHMMSS, latitude as degrees plus minutes x1000 with N, longitude
    // likewise with E, the letter A, and the altitude twice.
    lines << QString::asprintf("B%02d%02d%02d%02d%05dN%03d%05dEA%05d%05d", t / 3600, t / 60 % 60, t % 60,
                               int(latMin / 60), int(std::lround(std::fmod(latMin, 60) * 1000)), int(lonMin / 60),
                               int(std::lround(std::fmod(lonMin, 60) * 1000)), alt, alt);
    ++t;
  };
  for (int i = 0; i < 120; ++i, lat += 30.0 / 111000) add();
  const double cLat = lat, cLon = lon + 150.0 / 76000;
  for (int i = 0; i < 40; ++i) {
    const double a = M_PI + i * 2 * M_PI / 20;  // one circle in 20 s
    lat = cLat + 150 * std::sin(a) / 111000;
    lon = cLon + 150 * std::cos(a) / 76000;
    alt += 2;
    add();
  }
  for (int i = 0; i < 120; ++i, lat += 30.0 / 111000) add();
  return lines;
}

// Counts the fixes whose status contains fsCircling.
int CirclingFixes(const TFlight& flight) {
  int n = 0;
  for (int i = 0; i < flight.Count(); ++i) n += flight.Fix(i).status.Contains(fsCircling);
  return n;
}

// 40 s of circling is below the 60 s minimum; lowering it to 20 s and reapplying the settings
// through the hook must mark more fixes, send both change codes to the owner and leave the
// statistics stale.
TEST_F(OptionsDlgTest, MinimumCirclingTimeRecomputesOpenFlightsAndHistogramsPostStatistics) {
  FSettings.StatMinCirc = 60;
  TFlightContainer flights;
  flights.SetOptions({false, false});
  flights.ApplySettings(TFlightSettings::From(FSettings));
  TIgcText igc;
  igc.Records = CirclingRecords();
  TFlight* flight = flights.Open(WriteIgcFile(FDir.filePath(QStringLiteral("c.igc")), igc), 0);
  ASSERT_NE(flight, nullptr);
  TOwnerWindow window;
  flights.AddOwner(&window, flight);
  const int before = CirclingFixes(*flight);

  TOptionsHost host = Host();
  host.Flights = &flights;
  host.ApplySettingsToModules = [&] { flights.ApplySettings(TFlightSettings::From(FSettings)); };
  TOptionsDlg dialog(FSettings, host, 0, opStat);
  dialog.SpinMinCircTime->setValue(20);
  dialog.EditHisVarWdt->setText(QStringLiteral("1.0m/s"));
  dialog.OkBtnClick();
  // Delivers the posted change events to the owner window before the checks.
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(dialog.FlightSettingsChanged);
  EXPECT_EQ(FSettings.HisVarWdt, 1.0);
  EXPECT_GT(CirclingFixes(*flight), before);
  EXPECT_NE(std::find(window.Codes.begin(), window.Codes.end(), int(UM_FLIGHTSETTINGSCHANGED)), window.Codes.end());
  EXPECT_NE(std::find(window.Codes.begin(), window.Codes.end(), int(UM_STATISTICSCHANGED)), window.Codes.end());
  EXPECT_TRUE(flight->StatsStale);
  flights.RemoveOwner(&window, flight);
}

// --- Proxy test ---------------------------------------------------------------------

bool WaitVerdict(TOptionsDlg& dialog) {
  // The check button is enabled again once the probe ends; the wait lasts up to 20000 ms.
  return PumpUntil([&] { return dialog.ButtonCheckConnection->isEnabled(); }, 20000);
}

TEST_F(OptionsDlgTest, ProxyTestWithoutProxyReachesThePage) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(200, "home"); });
  auto dialog = Open(opProxy);
  // Points the probe at the loopback server instead of its default address.
  dialog->ProbeUrl = QString::fromStdString(server.Url("/"));
  dialog->RadioNoProxy->setChecked(true);
  dialog->ButtonCheckConnectionClick();
  ASSERT_TRUE(WaitVerdict(*dialog));
  EXPECT_EQ(dialog->LabelConStatus->text(), QStringLiteral("Your connection is working properly."));
  EXPECT_TRUE(dialog->ConStatusImage->property("verdict").toBool());
}

TEST_F(OptionsDlgTest, ProxyTestThroughACustomProxy) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(200, "home"); });
  loopback::LoopbackHttpProxy proxy;
  auto dialog = Open(opProxy);
  dialog->ProbeUrl = QString::fromStdString(server.Url("/"));
  dialog->RadioCustomProxy->setChecked(true);
  dialog->TextBoxProxyAddress->setText(QStringLiteral("127.0.0.1"));
  dialog->TextBoxProxyPort->setText(QString::number(proxy.Port()));
  dialog->ButtonCheckConnectionClick();
  ASSERT_TRUE(WaitVerdict(*dialog));
  EXPECT_TRUE(dialog->ConStatusImage->property("verdict").toBool());
  EXPECT_FALSE(proxy.RequestLines().empty());
}

// A listening socket on 127.0.0.1 that is never read: connections complete
// in the kernel and never get an answer.
class TSilentListener {
 public:
  // Binding with the address zeroed, so port 0, lets the kernel pick a free port, which
  // getsockname reads back; any failing step leaves FPort at 0, which the test asserts against.
  TSilentListener() {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(FSocket, 8) == 0 &&
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      FPort = ntohs(addr.sin_port);
  }
  ~TSilentListener() { ::close(FSocket); }
  int Port() const { return FPort; }

 private:
  int FSocket = -1;
  int FPort = 0;
};

// Port 9 is never reached because the proxy never answers; the button stays disabled during the
// probe, and the 2 s timeout ends well within WaitVerdict's 20 s.
TEST_F(OptionsDlgTest, ProxyThatNeverAnswersTimesOut) {
  TSilentListener silent;
  ASSERT_NE(silent.Port(), 0);
  auto dialog = Open(opProxy);
  dialog->ProbeUrl = QStringLiteral("http://127.0.0.1:9/");
  dialog->RadioCustomProxy->setChecked(true);
  dialog->TextBoxProxyAddress->setText(QStringLiteral("127.0.0.1"));
  dialog->TextBoxProxyPort->setText(QString::number(silent.Port()));
  dialog->ButtonCheckConnectionClick();
  EXPECT_FALSE(dialog->ButtonCheckConnection->isEnabled());
  ASSERT_TRUE(WaitVerdict(*dialog));
  EXPECT_EQ(dialog->LabelConStatus->text(), QStringLiteral("Connection timed out."));
  EXPECT_FALSE(dialog->ConStatusImage->property("verdict").toBool());
  EXPECT_EQ(kProxyTestTimeoutSec, 2);
}

TEST_F(OptionsDlgTest, NonNumericPortTestsAsZeroAndCancelKeepsTheStoredProxy) {
  FSettings.ProxyOption = 0;
  FSettings.Save();
  auto dialog = Open(opProxy);
  std::atomic<int> port{-1};
  // The stub runs on the probe thread, hence the atomic; "eighty" reaches it as port 0.
  dialog->ProxyProbe = [&](const QString&, const QString&, int p, const QString&, const QString&) {
    port = p;
    return true;
  };
  dialog->RadioCustomProxy->setChecked(true);
  dialog->TextBoxProxyAddress->setText(QStringLiteral("proxy.invalid"));
  dialog->TextBoxProxyPort->setText(QStringLiteral("eighty"));
  dialog->ButtonCheckConnectionClick();
  ASSERT_TRUE(WaitVerdict(*dialog));
  EXPECT_EQ(port.load(), 0);
  // Cancel keeps the stored proxy choice and the empty address, even though a test ran with the
  // custom proxy.
  dialog->CancelBtnClick();
  EXPECT_EQ(FSettings.ProxyOption, 0);
  EXPECT_TRUE(FSettings.ProxyAddress.isEmpty());
}

// Destroys the dialog while its probe is running, waits for the probe's thread to end, then runs
// events for 50 ms so a late answer would arrive after the dialog is gone.
TEST_F(OptionsDlgTest, AnswerAfterTheDialogIsGoneIsDropped) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(200, "home"); });
  auto dialog = Open(opProxy);
  dialog->ProbeUrl = QString::fromStdString(server.Url("/"));
  dialog->ButtonCheckConnectionClick();
  dialog.reset();
  EXPECT_TRUE(PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; }, 20000));
  RunEventsFor(50);
}

}  // namespace
