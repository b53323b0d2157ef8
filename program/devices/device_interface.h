// One loaded flight-recorder driver module and the operations on it: the
// exchange buffer with its one "buffer too small" retry, the capability set,
// the texts of flight lists, declarations and waypoints, and the per-call
// log files. Modules are loaded only from the program's driver folder and
// the user's own driver folder; a module another user could have written is
// refused.
//
// Device operations run on the connection wizard's worker thread, one at a
// time; the status, information and capability calls may come from the main
// thread meanwhile (drivers accept that).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "devices/recorder_driver.h"

class TWpContainer;
class TRteContainer;

// One flight listed by the recorder.
struct TFlItem {
  QString FileName;
  QString FlightId;
  QString Pilot;
  int32_t TakeOff = -1;  // s of the day, -1 missing
  int32_t Landing = -1;
  QDateTime Start;       // the date plus the take-off; invalid without a date
};
using TFlightList = std::vector<TFlItem>;

// The value of a key in "key=value" lines (key in any case, value trimmed); empty when missing.
QString DriverTextValue(const QString& text, const QString& key);

// The flight list text: a header naming the columns ("file", "flid",
// "date", "tkf", "lnd", "plt", any case), then one line per flight.
TFlightList ParseFlightList(const QString& text);

// Capability bits; each is also the connection wizard's action id.
enum TDeviceCap : int {
  dcReadFlight = 1,
  dcDeleteAll = 2,
  dcReadWaypoints = 3,
  dcWriteWaypoints = 4,
  dcReadWpTasks = 5,
  dcWriteWpTasks = 6,
  dcReadRoutes = 7,
  dcWriteRoutes = 8,
  dcReadDecl = 9,
  dcWriteDecl = 10,
  dcReplaceWaypoints = 11,
  dcSecure = 12,
  dcReset = 13,
  dcShutDown = 14,
};

class TDeviceInterface {
 public:
  TDeviceInterface();
  ~TDeviceInterface();
  TDeviceInterface(const TDeviceInterface&) = delete;
  TDeviceInterface& operator=(const TDeviceInterface&) = delete;

  // The folders modules load from: the program's "drivers" folder and the user's driver folder.
  static QStringList DriverFolders();
  // Tests add a folder of their own.
  static void SetExtraDriverFolder(const QString& folder);
  // Why a path may not be loaded; empty when it may.
  static QString RefusalOf(const QString& path);

  // Loads and binds a module (the same path again does nothing); true when
  // it gave a description and interfaces.
  bool LoadDriver(const QString& path);
  void UnloadDriver();
  bool Loaded() const noexcept { return FModule != nullptr; }

  QString GetDescription();
  int32_t Open(const QString& connection);
  int32_t Close();
  int32_t Status();
  int32_t Reset();
  int32_t ShutDown();
  int32_t GetCaps(int32_t id);
  QString GetStringCaps();
  int32_t SetProgress(TDevProgressProc progress);
  // "dev=…" and "sn=…" lines; the "Unknown" text without the entry, empty on failure.
  QByteArray GetInfo();
  void ApplyCaps();
  int32_t ReadFlightList();
  int32_t ReadFlight(const QString& request);
  int32_t ReadDecl(QString& text);
  int32_t WriteDecl(const QString& text);
  int32_t ReadWaypoints();
  int32_t ReadRoutes();
  // The waypoint-and-task text of the device's containers (it sorts them:
  // the window's thread makes it, the worker sends it).
  QString WaypointText();
  int32_t WriteWaypoints(const QString& text);
  int32_t WriteRoutes(const QString& text);

  // The connection text for an interface and parameter, with every cached
  // serial port as "autointf".
  static QString ConnectionText(const QString& intf, const QString& param, const QStringList& ports);
  // The flight request ("flid=…;file=…[;secure=1]").
  static QString FlightRequest(const QString& flightId, const QString& file, bool secure);

  bool Has(TDeviceCap cap) const noexcept { return FCaps & (1u << cap); }
  uint16_t Caps() const noexcept { return FCaps; }
  const QString& Description() const noexcept { return FDescription; }
  const QString& Interfaces() const noexcept { return FInterfaces; }
  const QString& Parameters() const noexcept { return FParameters; }
  const QString& DefaultParameter() const noexcept { return FDefParam; }
  const QString& DefaultInterface() const noexcept { return FDefIntf; }
  const TFlightList& Flights() const noexcept { return FFlights; }
  TWpContainer& Waypoints() noexcept { return *FWps; }
  TRteContainer& Tasks() noexcept { return *FRtes; }
  // The exchange buffer's size; the wizard sets it from its setting.
  int BufferSize() const noexcept { return int(FBuffer.size()); }
  void SetBufferSize(int bytes);
  // How many times the module was loaded (tests).
  int LoadCount() const noexcept { return FLoads; }

 private:
  struct TEntries;
  int32_t ReadText(TDevTextProc proc, bool clear, QByteArray& out);
  int32_t WriteText(TDevWriteProc proc, const QByteArray& text, const char* logName);
  int32_t ReadIntoContainer(TDevTextProc proc, const char* logName);
  void LogBuffer(const char* name) const;
  QByteArray BufferText() const;
  void ResizeBuffer(int32_t needed);

  void* FModule = nullptr;
  QString FFileName;
  std::unique_ptr<TEntries> FEntries;
  TFlightList FFlights;
  std::unique_ptr<TWpContainer> FWps;
  std::unique_ptr<TRteContainer> FRtes;
  std::vector<char> FBuffer;
  uint16_t FCaps = 0;
  QString FDescription, FInterfaces, FParameters, FDefParam, FDefIntf;
  int FLoads = 0;
};

// One usable driver found in the driver folders.
struct TDlItem {
  QString Description;
  QString Interfaces;
  QString Parameters;
  QString File;
  uint16_t Caps = 0;
};

// The drivers of the driver folders, each opened, asked and closed once.
std::vector<TDlItem> ScanDrivers(const QStringList& folders = TDeviceInterface::DriverFolders());
