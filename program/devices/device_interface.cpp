/*
 * Loads device drivers as shared libraries and calls their exported entry points. LoadDriver
 * checks where the file lies and its permissions, opens it, binds each entry by name (a missing
 * one stays null), then reads the driver's description text to fill the description, interfaces,
 * parameters and capability bits. Text crosses to the driver in Windows-1252 through one exchange
 * buffer, which grows on request up to 64 MiB; read calls retry once when the driver reports too
 * small a buffer. Calls returning int32_t give DEV_NOT_AVAILABLE when no driver is loaded or the
 * entry is absent. Flight lists and waypoint text are parsed into the object's own containers.
 */
#include "devices/device_interface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ansi_text.h"
#include "core/app_paths.h"
#include "core/log_writer.h"
#include "core/removable_drives.h"
#include "core/units.h"
#include "devices/serial_ports.h"
#include "planning/route.h"
#include "planning/wp_container.h"

namespace {

const QString kLog = QStringLiteral("devices.log");
// No driver's answer makes the buffer larger than this.
constexpr int32_t kMaxBuffer = 64 * 1024 * 1024;

// A function-local static, so the folder set by SetExtraDriverFolder is shared by every instance
// and by ScanDrivers; an empty string means no extra folder.
QString& ExtraFolder() {
  static QString folder;
  return folder;
}


QString CommaText(const QStringList& items) { return items.join(u','); }

// "12.06.21" or "12.06.2021": day, month, year.
QDate FlightDate(const QString& text) {
  const QStringList parts = text.trimmed().split(u'.');
  // Anything but three dot-separated parts, or any part that is not a number, gives an invalid
  // date.
  if (parts.size() != 3) return {};
  bool okD = false, okM = false, okY = false;
  const int d = parts[0].toInt(&okD), m = parts[1].toInt(&okM);
  int y = parts[2].toInt(&okY);
  if (!okD || !okM || !okY) return {};
  // Years of two digits or fewer pivot at 80: "12.06.21" gives 2021 and "12.06.95" gives 1995. An
  // impossible day or month yields an invalid QDate, which leaves the item's Start unset.
  if (parts[2].size() <= 2) y += y < 80 ? 2000 : 1900;
  return QDate(y, m, d);
}

}  // namespace

// Scans CR/LF-separated "key=value" lines and returns the trimmed value of the first line whose
// trimmed key matches case-insensitively. For example, "desc = Logger\rintf=USB" with key "DESC"
// gives "Logger". A line starting with "=" is skipped because eq must be above 0, and no match
// gives an empty string.
QString DriverTextValue(const QString& text, const QString& key) {
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return line.mid(eq + 1).trimmed();
  }
  return {};
}

// Entry points of the loaded driver, each null when the library does not export that name;
// UnloadDriver resets them all to null.
struct TDeviceInterface::TEntries {
  TDevTextProc Version = nullptr;
  TDevOpenProc DevOpen = nullptr;
  TDevPlainProc DevClose = nullptr;
  TDevPlainProc DevShutDown = nullptr;
  TDevPlainProc DevReset = nullptr;
  TDevPlainProc DevStatus = nullptr;
  TDevCapsProc DevGetCaps = nullptr;
  TDevTextProc DevGetStringCaps = nullptr;
  TDevTextProc DevInfo = nullptr;
  TDevTextProc DevReadFlightList = nullptr;
  TDevTextProc DevReadFlight = nullptr;
  TDevTextProc DevReadDecl = nullptr;
  TDevWriteProc DevWriteDecl = nullptr;
  TDevTextProc DevReadWaypoints = nullptr;
  TDevWriteProc DevWriteWaypoints = nullptr;
  TDevTextProc DevReadRoutes = nullptr;
  TDevWriteProc DevWriteRoutes = nullptr;
  TDevSetProgressProc SetProgress = nullptr;
};

// The first line names the columns, and each later line becomes one item with its fields mapped by
// position. Unknown columns and extra fields are ignored, and a missing field leaves the item's
// default.
TFlightList ParseFlightList(const QString& text) {
  TFlightList flights;
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
  if (lines.isEmpty()) return flights;
  enum { kOther, kFile, kId, kDate, kTakeOff, kLanding, kPilot };
  std::vector<int> kinds;
  for (const QString& column : SplitDelimited(lines[0], u',', true)) {
    const QString c = column.toLower();
    kinds.push_back(c == QLatin1String("file")   ? kFile
                    : c == QLatin1String("flid") ? kId
                    : c == QLatin1String("date") ? kDate
                    : c == QLatin1String("tkf")  ? kTakeOff
                    : c == QLatin1String("lnd")  ? kLanding
                    : c == QLatin1String("plt")  ? kPilot
                                                 : kOther);
  }
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList fields = SplitDelimited(lines[i], u',', true);
    TFlItem item;
    QDate date;
    for (qsizetype f = 0; f < fields.size() && f < qsizetype(kinds.size()); ++f) {
      switch (kinds[size_t(f)]) {
        case kFile: item.FileName = fields[f]; break;
        case kId: item.FlightId = fields[f]; break;
        case kDate: date = FlightDate(fields[f]); break;
        // A time that cannot be read becomes -1.
        case kTakeOff: item.TakeOff = StrToTimeSecDef(fields[f], -1); break;
        case kLanding: item.Landing = StrToTimeSecDef(fields[f], -1); break;
        case kPilot: item.Pilot = fields[f]; break;
        default: break;
      }
    }
    // Start is midnight UTC of the date plus the take-off seconds, with -1 counted as 0. For
    // example, "12.06.21" with a take-off of 3600 gives 01:00 UTC that day. Lines without a valid
    // date are still added, with Start unset.
    if (date.isValid()) item.Start = QDateTime(date, QTime(0, 0), QTimeZone::utc()).addSecs(std::max(0, item.TakeOff));
    flights.push_back(std::move(item));
  }
  return flights;
}

// --- TDeviceInterface ---------------------------------------------------------

TDeviceInterface::TDeviceInterface()
    : FEntries(std::make_unique<TEntries>()),
      FWps(std::make_unique<TWpContainer>()),
      FRtes(std::make_unique<TRteContainer>(FWps.get())),
      FBuffer(1024, '\0') {}

// Unloading first lets the driver's DevClose run; the route container is then dropped before the
// waypoint container it was built over.
TDeviceInterface::~TDeviceInterface() {
  UnloadDriver();
  FRtes.reset();
  FWps.reset();
}

QStringList TDeviceInterface::DriverFolders() {
  // The install tree's folder and the user's own one in the data folder.
  QStringList folders{GetProgramDir() + QStringLiteral("drivers"), GetConDllDir()};
  if (!ExtraFolder().isEmpty()) folders << ExtraFolder();
  return folders;
}

void TDeviceInterface::SetExtraDriverFolder(const QString& folder) { ExtraFolder() = folder; }

// Returns why a path is refused, or an empty string when it is accepted. Symlinks are resolved
// first. The path must be absolute and name a file whose canonical parent is exactly one of
// DriverFolders(); subfolders do not match. The file must also not be world-writable, and it must
// be owned by root or by the current user.
QString TDeviceInterface::RefusalOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.isAbsolute() || !info.isFile()) return QStringLiteral("not a file");
  const QString dir = QFileInfo(info.canonicalFilePath()).absolutePath();
  bool inFolder = false;
  for (const QString& folder : DriverFolders()) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist has an empty canonical path and so matches nothing.
    if (!canonical.isEmpty() && canonical == dir) inFolder = true;
  }
  if (!inFolder) return QStringLiteral("outside the driver folders");
  struct stat st {};
  if (::stat(QFile::encodeName(info.canonicalFilePath()).constData(), &st) != 0) return QStringLiteral("cannot be read");
  if (st.st_mode & S_IWOTH) return QStringLiteral("writable by anyone");
  if (st.st_uid != 0 && st.st_uid != ::getuid()) return QStringLiteral("owned by another user");
  return {};
}

bool TDeviceInterface::LoadDriver(const QString& path) {
  // When the same path is already loaded, nothing happens. Otherwise the path is stored before the
  // checks, so it is kept even when loading then fails.
  if (path == FFileName && FModule) return true;
  FFileName = path;
  UnloadDriver();
  if (const QString why = RefusalOf(path); !why.isEmpty()) {
    WriteLog(kLog, QStringLiteral("Driver %1 refused: %2").arg(path, why));
    return false;
  }
  // The canonical path is opened, the same one RefusalOf checked. RTLD_NOW resolves every symbol
  // at once, so an unresolved one fails here rather than at a later call.
  FModule = ::dlopen(QFile::encodeName(QFileInfo(path).canonicalFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!FModule) {
    WriteLog(kLog, QStringLiteral("Driver %1 not loaded: %2").arg(path, QString::fromLocal8Bit(::dlerror())));
    return false;
  }
  ++FLoads;
  WriteLog(kLog, QStringLiteral("Driver loaded: %1").arg(QFileInfo(path).canonicalFilePath()));
  // Casts each dlsym result to the entry's own pointer type; a symbol that is absent leaves the
  // entry null, and every caller checks for that.
  const auto bind = [this](auto& entry, const char* name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(::dlsym(FModule, name));
  };
  TEntries& e = *FEntries;
  bind(e.Version, "Version");
  bind(e.DevOpen, "DevOpen");
  bind(e.DevClose, "DevClose");
  bind(e.DevShutDown, "DevShutDown");
  bind(e.DevReset, "DevReset");
  bind(e.DevStatus, "DevStatus");
  bind(e.DevGetCaps, "DevGetCaps");
  bind(e.DevGetStringCaps, "DevGetStringCaps");
  bind(e.DevInfo, "DevInfo");
  bind(e.DevReadFlightList, "DevReadFlightList");
  bind(e.DevReadFlight, "DevReadFlight");
  bind(e.DevReadDecl, "DevReadDecl");
  bind(e.DevWriteDecl, "DevWriteDecl");
  bind(e.DevReadWaypoints, "DevReadWaypoints");
  bind(e.DevWriteWaypoints, "DevWriteWaypoints");
  bind(e.DevReadRoutes, "DevReadRoutes");
  bind(e.DevWriteRoutes, "DevWriteRoutes");
  bind(e.SetProgress, "SetProgress");
  // Capability bits are rebuilt from zero for each driver, and the driver starts with no progress
  // callback.
  FCaps = 0;
  SetProgress(nullptr);

  // The text from the Version entry carries the desc, intf, param, defintf and defparam keys read
  // below.
  const QString description = GetDescription();
  FDescription = DriverTextValue(description, QStringLiteral("desc"));
  FInterfaces = DriverTextValue(description, QStringLiteral("intf"));
  // "COMX" stands for the current serial ports: every item containing "COM" is dropped and the
  // ports found are appended. For example, "USB,COMX" becomes "USB," followed by the port names.
  if (FInterfaces.toUpper().contains(QLatin1String("COMX"))) {
    QStringList kept;
    for (const QString& item : FInterfaces.split(u','))
      if (!item.toUpper().contains(QLatin1String("COM"))) kept << item;
    FInterfaces = CommaText(kept) + u',' + CommaText(GetSerialPorts(false));
  }
  // "FILEX" is removed wherever it appears, doubled commas are merged, and the root of each
  // removable drive is appended with a trailing slash.
  if (FInterfaces.toUpper().contains(QLatin1String("FILEX"))) {
    FInterfaces.remove(QRegularExpression(QStringLiteral("FILEX"), QRegularExpression::CaseInsensitiveOption));
    FInterfaces.replace(QStringLiteral(",,"), QStringLiteral(","));
    for (const TDrive& drive : DriveProvider().RemovableDrives())
      FInterfaces += u',' + (drive.Root.endsWith(u'/') ? drive.Root : drive.Root + u'/');
  }
  // A driver without a description or without any interface counts as unusable. False is returned
  // before the parameters and capabilities are read, so FCaps stays 0.
  if (FDescription.isEmpty() || FInterfaces.isEmpty()) return false;
  FParameters = DriverTextValue(description, QStringLiteral("param"));
  FDefIntf = DriverTextValue(description, QStringLiteral("defintf"));
  FDefParam = DriverTextValue(description, QStringLiteral("defparam"));
  // The lambda only sets bits; because FCaps was zeroed above, each bit reflects this driver
  // alone.
  const auto set = [this](int bit, bool on) {
    if (on) FCaps |= uint16_t(1u << bit);
  };
  set(dcShutDown, e.DevShutDown);
  set(dcReset, e.DevReset);
  set(dcReadFlight, e.DevReadFlight);
  set(dcReadDecl, e.DevReadDecl);
  set(dcWriteDecl, e.DevWriteDecl);
  set(dcDeleteAll, GetCaps(2000) > 0);
  set(dcSecure, GetCaps(2001) > 0);
  set(dcReplaceWaypoints, GetCaps(3000) > 0);
  // When capability 3001 is above 0, waypoints and tasks travel together: the waypoint entries
  // then set the combined bits, and the route bits stay off even if route entries exist.
  const bool together = GetCaps(3001) > 0;
  set(together ? dcReadWpTasks : dcReadWaypoints, e.DevReadWaypoints);
  set(together ? dcWriteWpTasks : dcWriteWaypoints, e.DevWriteWaypoints);
  set(dcReadRoutes, !together && e.DevReadRoutes);
  set(dcWriteRoutes, !together && e.DevWriteRoutes);
  ApplyCaps();
  return true;
}

// DevClose runs while the library is still mapped. Clearing the entries afterwards makes later
// calls answer DEV_NOT_AVAILABLE instead of jumping into unloaded code.
void TDeviceInterface::UnloadDriver() {
  if (!FModule) return;
  if (FEntries->DevClose) FEntries->DevClose();
  ::dlclose(FModule);
  FModule = nullptr;
  *FEntries = TEntries();
}

// Both sizes are clamped to 1..64 MiB. SetBufferSize zero-fills the whole buffer, while
// ResizeBuffer keeps the existing bytes and zero-fills only what it adds.
void TDeviceInterface::SetBufferSize(int bytes) { FBuffer.assign(size_t(std::clamp(bytes, 1, kMaxBuffer)), '\0'); }

void TDeviceInterface::ResizeBuffer(int32_t needed) { FBuffer.resize(size_t(std::clamp(needed, 1, kMaxBuffer)), '\0'); }

namespace {

// Up to the first NUL, and never past the buffer whatever the driver wrote.
QByteArray TextOf(const std::vector<char>& buffer) {
  const auto end = std::find(buffer.begin(), buffer.end(), '\0');
  return QByteArray(buffer.data(), qsizetype(end - buffer.begin()));
}

// The text-result call into the buffer, with its one retry at the size the driver asks for.
int32_t ReadInto(std::vector<char>& buffer, TDevTextProc proc, bool clear, QByteArray& out) {
  out.clear();
  if (!proc) return DEV_NOT_AVAILABLE;
  // Zero-filling first ensures that a driver writing fewer bytes without a terminating NUL still
  // leaves text that ends at one.
  if (clear) std::fill(buffer.begin(), buffer.end(), '\0');
  int32_t needed = 0;
  int32_t result = proc(buffer.data(), int32_t(buffer.size()), &needed);
  // There is one retry, and only for a requested size between 1 and 64 MiB. For example, a
  // 1024-byte buffer with needed 5000 is replaced by 5000 zeroed bytes and the call is repeated. A
  // second too-small answer is returned as it is, and the enlarged buffer stays for later calls.
  if (result == DEV_BUFFER_TOO_SMALL && needed > 0 && needed <= kMaxBuffer) {
    buffer.assign(size_t(needed), '\0');
    needed = 0;
    result = proc(buffer.data(), int32_t(buffer.size()), &needed);
  }
  // Text is taken only on DEV_OK; on any other result out stays empty.
  if (result == DEV_OK) out = TextOf(buffer);
  return result;
}

}  // namespace

QByteArray TDeviceInterface::BufferText() const { return TextOf(FBuffer); }

int32_t TDeviceInterface::ReadText(TDevTextProc proc, bool clear, QByteArray& out) {
  out.clear();
  if (!FModule) return DEV_NOT_AVAILABLE;
  return ReadInto(FBuffer, proc, clear, out);
}

// Copies the text and a terminating NUL into the exchange buffer, growing it when needed, and
// passes the whole buffer size. Text longer than 64 MiB minus one byte is cut to fit. With
// logName, the outgoing bytes are saved before the call.
int32_t TDeviceInterface::WriteText(TDevWriteProc proc, const QByteArray& text, const char* logName) {
  if (!FModule || !proc) return DEV_NOT_AVAILABLE;
  if (qsizetype(FBuffer.size()) < text.size() + 1) ResizeBuffer(int32_t(std::min<qsizetype>(text.size() + 1, kMaxBuffer)));
  const size_t n = std::min(size_t(text.size()), FBuffer.size() - 1);
  std::memcpy(FBuffer.data(), text.constData(), n);
  FBuffer[n] = '\0';
  if (logName) LogBuffer(logName);
  return proc(FBuffer.data(), int32_t(FBuffer.size()));
}

// Written only when the logs folder exists. Each call truncates the file of that name, so it holds
// only the latest exchange, up to its first NUL.
void TDeviceInterface::LogBuffer(const char* name) const {
  const QString dir = GetLogsDir();
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return;
  QFile file(QDir(dir).filePath(QLatin1String(name)));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(BufferText());
}

// An empty string when the entry is missing or the call fails.
QString TDeviceInterface::GetDescription() {
  QByteArray text;
  return ReadText(FEntries->Version, false, text) == DEV_OK ? DecodeWindows1252(text) : QString();
}

int32_t TDeviceInterface::Open(const QString& connection) {
  if (!FModule || !FEntries->DevOpen) return DEV_NOT_AVAILABLE;
  const QByteArray text = EncodeWindows1252(connection);
  return FEntries->DevOpen(text.constData(), int32_t(text.size()));
}

int32_t TDeviceInterface::Close() { return FModule && FEntries->DevClose ? FEntries->DevClose() : DEV_NOT_AVAILABLE; }
int32_t TDeviceInterface::Status() { return FModule && FEntries->DevStatus ? FEntries->DevStatus() : DEV_NOT_AVAILABLE; }
int32_t TDeviceInterface::Reset() { return FModule && FEntries->DevReset ? FEntries->DevReset() : DEV_NOT_AVAILABLE; }
int32_t TDeviceInterface::ShutDown() {
  return FModule && FEntries->DevShutDown ? FEntries->DevShutDown() : DEV_NOT_AVAILABLE;
}
int32_t TDeviceInterface::GetCaps(int32_t id) {
  return FModule && FEntries->DevGetCaps ? FEntries->DevGetCaps(id) : DEV_NOT_AVAILABLE;
}
int32_t TDeviceInterface::SetProgress(TDevProgressProc progress) {
  return FModule && FEntries->SetProgress ? FEntries->SetProgress(progress) : DEV_NOT_AVAILABLE;
}

QString TDeviceInterface::GetStringCaps() {
  // Asked from the window's thread while the worker may use the exchange buffer: a buffer of its own.
  if (!FModule) return {};
  std::vector<char> buffer(1024, '\0');
  QByteArray text;
  return ReadInto(buffer, FEntries->DevGetStringCaps, false, text) == DEV_OK ? DecodeWindows1252(text) : QString();
}

// Without the entry, a placeholder is returned with dev and sn both set to the translated
// "Unknown", its lines separated by CR as DriverTextValue expects.
QByteArray TDeviceInterface::GetInfo() {
  if (!FModule || !FEntries->DevInfo)
    return EncodeWindows1252(QString(QStringLiteral("dev=") + QObject::tr("Unknown") + QStringLiteral("\rsn=") +
                                     QObject::tr("Unknown")));
  std::vector<char> text(1024, '\0');
  int32_t needed = 0;
  int32_t result = FEntries->DevInfo(text.data(), int32_t(text.size()), &needed);
  // Retries once like ReadInto, but the length comes from needed rather than from the buffer. For
  // example, needed 10 in a 1024-byte buffer returns at most 10 bytes, fewer if a NUL comes
  // earlier; a negative needed gives an empty result.
  if (result == DEV_BUFFER_TOO_SMALL && needed > 0 && needed <= kMaxBuffer) {
    text.assign(size_t(needed), '\0');
    result = FEntries->DevInfo(text.data(), int32_t(text.size()), &needed);
  }
  if (result != DEV_OK) return {};
  // The text's length is what the driver says, within what we gave it.
  const size_t length = std::min(size_t(std::max(0, needed)), text.size());
  const auto end = std::find(text.begin(), text.begin() + std::ptrdiff_t(length), '\0');
  return QByteArray(text.data(), qsizetype(end - text.begin()));
}

void TDeviceInterface::ApplyCaps() {
  TFileFormat& f = FWps->FileFormat;
  // A driver answers 0 or less (-10 without the entry) for "no limit".
  const auto limit = [](int32_t v) { return v <= 0 ? 2147483647 : v; };
  // The allowed characters come from the "allch" key of the string capabilities, and are empty
  // when it is missing.
  f.AllowedChars = DriverTextValue(GetStringCaps(), QStringLiteral("allch"));
  f.UpperCaseOnly = GetCaps(3006) > 0;
  // For example, GetCaps(3002) answering 500 allows 500 waypoints, while 0 or a missing entry
  // gives the int maximum.
  f.MaxWaypoints = limit(GetCaps(3002));
  f.MaxNameLength = limit(GetCaps(3003));
  f.MaxTasks = limit(GetCaps(3004));
  f.FurtherLimit = limit(GetCaps(3005));
}

// The previous list is cleared even when the read fails.
int32_t TDeviceInterface::ReadFlightList() {
  FFlights.clear();
  QByteArray text;
  const int32_t result = ReadText(FEntries->DevReadFlightList, true, text);
  // The log is written whenever the entry exists, even after a failed call, showing the buffer as
  // the driver left it.
  if (FModule && FEntries->DevReadFlightList) LogBuffer("DevReadFlightList.log");
  if (result == DEV_OK) FFlights = ParseFlightList(DecodeWindows1252(text));
  return result;
}

// The request goes into the exchange buffer itself, zero-padded. Whatever the driver leaves there
// can be read afterwards with BufferText.
int32_t TDeviceInterface::ReadFlight(const QString& request) {
  if (!FModule || !FEntries->DevReadFlight) return DEV_NOT_AVAILABLE;
  const QByteArray text = EncodeWindows1252(request);
  const auto put = [&] {
    if (qsizetype(FBuffer.size()) < text.size() + 1) ResizeBuffer(int32_t(text.size() + 1));
    std::fill(FBuffer.begin(), FBuffer.end(), '\0');
    std::memcpy(FBuffer.data(), text.constData(), size_t(text.size()));
  };
  put();
  int32_t needed = 0;
  int32_t result = FEntries->DevReadFlight(FBuffer.data(), int32_t(FBuffer.size()), &needed);
  if (result == DEV_BUFFER_TOO_SMALL && needed > 0 && needed <= kMaxBuffer) {
    // ResizeBuffer keeps the old bytes, but put() zero-fills and writes the request again before
    // the second call.
    ResizeBuffer(needed);
    put();
    result = FEntries->DevReadFlight(FBuffer.data(), int32_t(FBuffer.size()), &needed);
  }
  return result;
}

int32_t TDeviceInterface::ReadDecl(QString& text) {
  QByteArray bytes;
  const int32_t result = ReadText(FEntries->DevReadDecl, true, bytes);
  if (FModule && FEntries->DevReadDecl) LogBuffer("DevReadDecl.log");
  text = result == DEV_OK ? DecodeWindows1252(bytes) : QString();
  return result;
}

int32_t TDeviceInterface::WriteDecl(const QString& text) {
  return WriteText(FEntries->DevWriteDecl, EncodeWindows1252(text), "DevWriteDecl.log");
}

// Replaces the contents of FWps only when the read succeeds, loading with the duplicate mode
// dmAddAll. Route text is loaded into the same waypoint container.
int32_t TDeviceInterface::ReadIntoContainer(TDevTextProc proc, const char* logName) {
  QByteArray text;
  const int32_t result = ReadText(proc, true, text);
  if (FModule && proc) LogBuffer(logName);
  if (result != DEV_OK) return result;
  FWps->Clear();
  TDuplicateMode mode = dmAddAll;
  // The text is split on any line break, and empty lines are kept, unlike in ParseFlightList.
  FWps->LoadFromStrings(DecodeWindows1252(text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))), mode);
  return result;
}

int32_t TDeviceInterface::ReadWaypoints() { return ReadIntoContainer(FEntries->DevReadWaypoints, "DevReadWp.log"); }
int32_t TDeviceInterface::ReadRoutes() { return ReadIntoContainer(FEntries->DevReadRoutes, "DevReadRte.log"); }

// Only the returned text is used; the lines filled by SaveToStrings are discarded.
QString TDeviceInterface::WaypointText() {
  QStringList lines;
  return FWps->SaveToStrings(lines, QString(), false, false);
}

int32_t TDeviceInterface::WriteWaypoints(const QString& text) {
  return WriteText(FEntries->DevWriteWaypoints, EncodeWindows1252(text), "DevWriteWp.log");
}

int32_t TDeviceInterface::WriteRoutes(const QString& text) {
  return WriteText(FEntries->DevWriteRoutes, EncodeWindows1252(text), "DevWriteRte.log");
}

// For example, intf "USB", param "9600" and ports A and B give "intf=USB;param=9600;autointf=A,B";
// without ports the autointf part is left out.
QString TDeviceInterface::ConnectionText(const QString& intf, const QString& param, const QStringList& ports) {
  QString text = QStringLiteral("intf=") + intf + u';' + QStringLiteral("param") + u'=' + param;
  if (!ports.isEmpty()) text += u';' + QStringLiteral("autointf") + u'=' + ports.join(u',');
  return text;
}

// For example, flight "7", file "a.igc" and secure give "flid=7;file=a.igc;secure=1".
QString TDeviceInterface::FlightRequest(const QString& flightId, const QString& file, bool secure) {
  return QStringLiteral("flid=") + flightId + u';' + QStringLiteral("file") + u'=' + file +
         (secure ? QStringLiteral(";secure=1") : QString());
}

// One scratch interface tries every *.so in each folder, sorted by name. A file that LoadDriver
// rejects is skipped, including any outside DriverFolders(). Each accepted file records its
// description, interfaces, parameters, path and caps. Each load unloads the previous library, and
// the scratch object unloads the last one when it goes out of scope.
std::vector<TDlItem> ScanDrivers(const QStringList& folders) {
  std::vector<TDlItem> drivers;
  TDeviceInterface scratch;
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Name)) {
      if (!scratch.LoadDriver(file.absoluteFilePath())) continue;
      drivers.push_back({scratch.Description(), scratch.Interfaces(), scratch.Parameters(), file.absoluteFilePath(),
                         scratch.Caps()});
    }
  }
  return drivers;
}
