// The recorder driver interface over the scripted fake driver modules:
// where modules load from, interfaces and capabilities, the one "buffer too
// small" retry, texts a driver leaves without NUL, the flight list, and the
// serial port list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <dlfcn.h>
#include <sys/stat.h>

#include "core/removable_drives.h"
#include "devices/device_interface.h"
#include "devices/serial_ports.h"
#include "fake_recorder_script.h"
#include "planning/wp_container.h"

namespace {

// A drive provider that returns exactly what the test puts in Drives, as a copy on each call.
// SetUp installs it so the interface sees only those drives.
class TDrives final : public IDriveProvider {
 public:
  std::vector<TDrive> Drives;
  std::vector<TDrive> RemovableDrives() const override { return Drives; }
};

// Driver modules copied into a driver folder of the test's own.
class DeviceDriver : public ::testing::Test {
 protected:
  // Each test gets its own driver folder holding both fake modules. The serial port source is
  // replaced with one that reports COM7 and COM3, and the cache is filled from it. The test drive
  // provider is installed. The old port source and drive provider are kept so TearDown can put
  // them back.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Folder = Dir.filePath("drivers");
    QDir().mkpath(Folder);
    for (const char* kind : {"full", "bare"}) {
      const QString from = QStringLiteral(FAKE_DRIVER_DIR "/fake_recorder_%1.so").arg(kind);
      // A fatal failure here ends SetUp, and gtest then skips the test body.
      ASSERT_TRUE(QFile::copy(from, Path(kind))) << from.toStdString();
    }
    TDeviceInterface::SetExtraDriverFolder(Folder);
    OldPorts = SetSerialPortSource([](bool) { return std::optional<QStringList>({"COM7", "COM3"}); });
    // Passing true makes the list be read again, so later GetSerialPorts(false) calls return these
    // two ports from the cache, sorted as COM3,COM7.
    GetSerialPorts(true);
    OldDrives = SetDriveProvider(&Drives);
  }
  // The cache is refilled after the old source is restored, so the next test does not see
  // COM3/COM7. The settings {true, 9} ask for the fixed list, COM1 to COM9, the same way the
  // SerialPorts test gets COM1 to COM4 from {true, 4}.
  void TearDown() override {
    TDeviceInterface::SetExtraDriverFolder(QString());
    SetSerialPortSource(OldPorts);
    GetSerialPorts(true, {true, 9});
    SetDriveProvider(OldDrives);
  }
  QString Path(const char* kind) const { return Folder + QStringLiteral("/fake_recorder_%1.so").arg(kind); }

  // The loaded module's script and what it saw.
  void Script(const QString& path, const char* key, const char* value) {
    // RTLD_NOLOAD only returns a handle to a module that is already loaded and never loads one. So
    // Script and Query work only while LoadDriver or a test's own dlopen holds the module, and
    // dlclose then drops just this extra reference.
    void* h = ::dlopen(QFile::encodeName(QFileInfo(path).canonicalFilePath()).constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    FakeDriverSet(h, key, value);
    ::dlclose(h);
  }
  std::string Query(const QString& path, const char* key) {
    void* h = ::dlopen(QFile::encodeName(QFileInfo(path).canonicalFilePath()).constData(), RTLD_NOW | RTLD_NOLOAD);
    // Returns a text instead of asserting, so a failed EXPECT_EQ shows that the module was not
    // loaded.
    if (!h) return "(not loaded)";
    const std::string value = FakeDriverGet(h, key);
    ::dlclose(h);
    return value;
  }

  QTemporaryDir Dir;
  QString Folder;
  TDrives Drives;
  IDriveProvider* OldDrives = nullptr;
  TSerialPortSource OldPorts;
};

}  // namespace

TEST_F(DeviceDriver, ListsOnlyModulesWithInterfacesFromTheDriverFolders) {
  // A module planted elsewhere (the working folder, a download) is refused.
  const QString planted = Dir.filePath("fake_recorder_full.so");
  ASSERT_TRUE(QFile::copy(Path("full"), planted));
  TDeviceInterface device;
  // A path outside the driver folders is neither loaded nor marked Loaded, and RefusalOf explains
  // why.
  EXPECT_FALSE(device.LoadDriver(planted));
  EXPECT_FALSE(device.Loaded());
  EXPECT_FALSE(TDeviceInterface::RefusalOf(planted).isEmpty());
  // A module anyone may write is refused too.
  const QString open = Folder + "/open.so";
  ASSERT_TRUE(QFile::copy(Path("full"), open));
  ::chmod(QFile::encodeName(open).constData(), 0666);
  EXPECT_EQ(TDeviceInterface::RefusalOf(open), "writable by anyone");
  // Removed so the scan below finds only the two copied modules.
  QFile::remove(open);

  // The full module's "intf=COMX,USB" is expanded. USB comes first, then COMX becomes the cached
  // ports in sorted order. Parameters stay as written in the module's text.
  const std::vector<TDlItem> drivers = ScanDrivers({Folder});
  ASSERT_EQ(drivers.size(), 1u);  // the bare one has no interfaces
  EXPECT_EQ(drivers[0].Description, "Fake Logger");
  EXPECT_EQ(drivers[0].Interfaces, "USB,COM3,COM7");
  EXPECT_EQ(drivers[0].Parameters, "9600,19200");
  EXPECT_EQ(drivers[0].File, Path("full"));
}

TEST_F(DeviceDriver, CapabilitiesMissingEntriesAndOneLoadPerPath) {
  {
    TDeviceInterface bare;
    // The bare module loads, since Loaded is true, but LoadDriver still returns false. Entries it
    // does not export answer DEV_NOT_AVAILABLE, and GetInfo falls back to "Unknown" fields joined
    // by "\r".
    EXPECT_FALSE(bare.LoadDriver(Path("bare")));
    ASSERT_TRUE(bare.Loaded());
    EXPECT_EQ(bare.Reset(), DEV_NOT_AVAILABLE);
    EXPECT_EQ(bare.Status(), DEV_NOT_AVAILABLE);
    EXPECT_EQ(bare.ReadFlightList(), DEV_NOT_AVAILABLE);
    EXPECT_EQ(bare.GetInfo(), "dev=Unknown\rsn=Unknown");
  }
  TDeviceInterface device;
  ASSERT_TRUE(device.LoadDriver(Path("full")));
  // Loading the same path again returns true without reloading, so LoadCount stays at 1.
  EXPECT_TRUE(device.LoadDriver(Path("full")));
  EXPECT_EQ(device.LoadCount(), 1);
  // With nothing scripted, the fake's DevGetCaps answers 0 for every id, yet these bits are set.
  for (int bit : {dcReadFlight, dcReadWaypoints, dcWriteWaypoints, dcReadRoutes, dcWriteRoutes, dcReadDecl, dcWriteDecl,
                  dcReset, dcShutDown})
    EXPECT_TRUE(device.Has(TDeviceCap(bit))) << bit;
  EXPECT_FALSE(device.Has(dcReadWpTasks));
  EXPECT_FALSE(device.Has(dcSecure));
  // Another path unloads first; coming back loads again.
  EXPECT_FALSE(device.LoadDriver(Path("bare")));
  EXPECT_TRUE(device.LoadDriver(Path("full")));
  EXPECT_EQ(device.LoadCount(), 3);
}

TEST_F(DeviceDriver, TogetherCapsAndLimits) {
  // The script lives in the module: keep one loaded while a second interface reads it.
  void* keep = ::dlopen(QFile::encodeName(Path("full")).constData(), RTLD_NOW);
  ASSERT_NE(keep, nullptr);
  Script(Path("full"), "caps.3001", "1");
  Script(Path("full"), "caps.2001", "1");
  Script(Path("full"), "caps.3002", "100");
  // A negative answer here ends up as 2147483647, the largest 32-bit int, in the limit checked
  // below.
  Script(Path("full"), "caps.3004", "-1");
  TDeviceInterface device;
  ASSERT_TRUE(device.LoadDriver(Path("full")));
  EXPECT_TRUE(device.Has(dcReadWpTasks));
  EXPECT_TRUE(device.Has(dcWriteWpTasks));
  EXPECT_TRUE(device.Has(dcSecure));
  // The scripted answers switch these bits off even though the module exports the entries.
  for (int bit : {dcReadWaypoints, dcWriteWaypoints, dcReadRoutes, dcWriteRoutes}) EXPECT_FALSE(device.Has(TDeviceCap(bit)));
  EXPECT_EQ(device.Waypoints().FileFormat.MaxWaypoints, 100);
  EXPECT_EQ(device.Waypoints().FileFormat.MaxTasks, 2147483647);
  // AllowedChars comes from the allch= line of DevGetStringCaps.
  EXPECT_TRUE(device.Waypoints().FileFormat.AllowedChars.startsWith("ABC"));
  ::dlclose(keep);
}

TEST_F(DeviceDriver, BufferTooSmallRetriesOnceAndTextsStayInTheBuffer) {
  void* keep = ::dlopen(QFile::encodeName(Path("full")).constData(), RTLD_NOW);
  ASSERT_NE(keep, nullptr);
  TDeviceInterface device;
  ASSERT_TRUE(device.LoadDriver(Path("full")));
  // The header names seven columns and the row carries eight values. Fields are matched to the
  // header, so the extra value is ignored.
  Script(Path("full"), "DevReadFlightList", "file,flid,date,tkf,lnd,plt,extra\r\na.igc,17,12.06.21,36000,43200,Jan,x,y\r\n");
  // Any call with a buffer under 5000 gets -6 and needed=5000, so the interface grows its buffer
  // and calls once more.
  Script(Path("full"), "DevReadFlightList.needed", "5000");
  EXPECT_EQ(device.ReadFlightList(), DEV_OK);
  // There are two calls, the refused one and the retry. The recorded size 5000 is the retry's
  // buffer.
  EXPECT_EQ(Query(Path("full"), "count.DevReadFlightList"), "2");
  EXPECT_EQ(Query(Path("full"), "size.DevReadFlightList"), "5000");
  EXPECT_EQ(device.BufferSize(), 5000);
  ASSERT_EQ(device.Flights().size(), 1u);
  const TFlItem& f = device.Flights()[0];
  EXPECT_EQ(f.FileName, "a.igc");
  EXPECT_EQ(f.FlightId, "17");
  EXPECT_EQ(f.TakeOff, 36000);
  EXPECT_EQ(f.Landing, 43200);
  EXPECT_EQ(f.Pilot, "Jan");
  // Take-off is 36000 seconds, which is 10 hours, so the start is 10:00 UTC on the flight's day.
  // Landing at 43200 seconds is 12:00.
  EXPECT_EQ(f.Start, QDateTime(QDate(2021, 6, 12), QTime(10, 0), QTimeZone::utc()));
  // The buffer keeps its size; a second -6 in a row is the caller's error.
  Script(Path("full"), "DevReadFlightList.again", "1");
  EXPECT_EQ(device.ReadFlightList(), DEV_BUFFER_TOO_SMALL);
  EXPECT_TRUE(device.Flights().empty());
  EXPECT_EQ(device.BufferSize(), 5000);

  // A driver that writes no NUL and claims more than it was given.
  Script(Path("full"), "DevInfo.nonul", "1");
  // GetInfo's text is cut at 1024 characters, and ReadDecl's at the 5000 buffer.
  EXPECT_EQ(device.GetInfo().size(), 1024);
  Script(Path("full"), "DevReadDecl.nonul", "1");
  QString decl;
  EXPECT_EQ(device.ReadDecl(decl), DEV_OK);
  EXPECT_EQ(decl.size(), 5000);

  // Requests and written texts reach the driver whole.
  EXPECT_EQ(device.Open(TDeviceInterface::ConnectionText("USB", "19200", GetSerialPorts(false))), DEV_OK);
  EXPECT_EQ(Query(Path("full"), "got.DevOpen"), "intf=USB;param=19200;autointf=COM3,COM7");
  EXPECT_EQ(device.ReadFlight(TDeviceInterface::FlightRequest("17", "/tmp/a.igc", true)), DEV_OK);
  // The fake ends each request it records with "\n".
  EXPECT_EQ(Query(Path("full"), "got.DevReadFlight"), "flid=17;file=/tmp/a.igc;secure=1\n");
  EXPECT_EQ(device.WriteDecl("HFPLTPILOT:Jan.Novák\r\n"), DEV_OK);
  // The accented character reaches the driver as the single Latin-1 byte 0xE1. The write uses the
  // grown 5000 buffer.
  EXPECT_EQ(Query(Path("full"), "got.DevWriteDecl"), "HFPLTPILOT:Jan.Nov\xe1k\r\n");
  EXPECT_EQ(Query(Path("full"), "size.DevWriteDecl"), "5000");
  // The interface unloads while keep still holds the module, so it is released only by the dlclose
  // below.
  device.UnloadDriver();
  ::dlclose(keep);
}

TEST_F(DeviceDriver, RemovableDrivesExpandFileX) {
  void* keep = ::dlopen(QFile::encodeName(Path("full")).constData(), RTLD_NOW);
  ASSERT_NE(keep, nullptr);
  // With only FILEX as interface, the removable drives become the interfaces.
  Script(Path("full"), "Version", "desc=Card\r\nintf=FILEX\r\n");
  Drives.Drives = {{"/media/a", "A"}, {"/media/b/", "B"}};
  TDeviceInterface device;
  ASSERT_TRUE(device.LoadDriver(Path("full")));
  // Each drive path gets one trailing slash ("/media/b/" is not doubled), and the list begins with
  // an empty entry.
  EXPECT_EQ(device.Interfaces(), ",/media/a/,/media/b/");
  ::dlclose(keep);
}

// COM ports sort by number (COM2 before COM10) and come before other names. A duplicate number
// (COM01) is dropped. A fixed-list setting ignores the found ports. No answer from the source
// (nullopt) gives COM1 up to the count, here 9.
TEST(SerialPorts, OrderFallbackAndFixedList) {
  struct TCase {
    std::optional<QStringList> found;
    TSerialPortSettings settings;
    QStringList expected;
  };
  const TCase cases[] = {
      {QStringList{"COM10", "COM2", "COM1"}, {false, 9}, {"COM1", "COM2", "COM10"}},
      {QStringList{"ttyUSB1", "COM2", "ttyS0"}, {false, 9}, {"COM2", "ttyS0", "ttyUSB1"}},
      {QStringList{"COM1", "COM01"}, {false, 9}, {"COM1"}},
      {QStringList{"COM5"}, {true, 4}, {"COM1", "COM2", "COM3", "COM4"}},
      {std::nullopt, {false, 9}, {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}},
  };
  for (const TCase& c : cases) {
    // The lambda holds c by reference, and the old source is restored before c changes.
    const auto old = SetSerialPortSource([&](bool) { return c.found; });
    EXPECT_EQ(GetSerialPorts(true, c.settings), c.expected);
    EXPECT_EQ(GetSerialPorts(false), c.expected);  // cached
    SetSerialPortSource(old);
  }
}
