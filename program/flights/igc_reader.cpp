// Reading a flight's IGC lines: records A, B, C, E, H, I, J, K and L, with
// the program's own L records that carry what the user edited. Columns are
// counted from 1; an unreadable number counts as 0 unless said otherwise.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/atmosphere.h"
#include "core/rounding.h"
#include "core/text_utils.h"
#include "core/units.h"
#include "flights/flight.h"

namespace {

constexpr float NoVal = -16384.0f;
constexpr double DegToRad = std::numbers::pi / 180;
constexpr double KmhToMps = 0.2777777777;

// Characters first..first+count-1 (1-based), cut at the line's end.
QStringView Cols(const QString& line, int first, int count) {
  // Example: Cols(line, 2, 3) on "B1234" gives "123". A count reaching past the end is cut to what
  // remains, and a start past the end or a count of zero or less gives an empty view, which
  // TryIgcInt rejects.
  const qsizetype start = first - 1;
  if (start >= line.size() || count <= 0) return {};
  return QStringView(line).mid(start, std::min<qsizetype>(count, line.size() - start));
}

// A decimal integer between blanks, with an optional sign; false for anything else.
bool TryIgcInt(QStringView text, int64_t& value) noexcept {
  // Blanks are trimmed from both ends first, so " -42 " reads as -42, while "4 2" fails on the
  // inner blank and a bare sign fails at the length check.
  qsizetype i = 0, n = text.size();
  while (i < n && text[i] == QLatin1Char(' ')) ++i;
  while (n > i && text[n - 1] == QLatin1Char(' ')) --n;
  if (i == n) return false;
  bool negative = false;
  if (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  // At most 18 digits keeps v * 10 + digit below the int64 limit, since 10^18 is less than about
  // 9.2 * 10^18.
  if (i == n || n - i > 18) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = negative ? -v : v;
  return true;
}

// Where the ASCII text first occurs in the line (case as given), or -1: what
// QString::indexOf answers, without converting the text on every call.
qsizetype FindAscii(QStringView line, std::string_view text) noexcept {
  const qsizetype n = static_cast<qsizetype>(text.size());
  // An empty text is found at 0, the same answer QString::indexOf gives.
  if (n == 0) return 0;
  const char16_t first = static_cast<unsigned char>(text[0]);
  // The bound i + n <= size keeps the inner comparison inside the line. Each byte of the text is
  // compared as an unsigned char, so ASCII bytes match their UTF-16 units.
  for (qsizetype i = 0; i + n <= line.size(); ++i) {
    if (line[i].unicode() != first) continue;
    qsizetype k = 1;
    while (k < n && line[i + k].unicode() == static_cast<unsigned char>(text[static_cast<size_t>(k)])) ++k;
    if (k == n) return i;
  }
  return -1;
}

// Whether the line holds "OZ=", "OZN=", "TSK,", "TSKN,", "NAME," or
// "START,": one pass over its '=' and ',' instead of a search per mark.
bool HoldsTaskMark(QStringView line) noexcept {
  // Tests whether the mark ends exactly at position end. Example: for "TSK," at end 3, line[0..3]
  // are compared. A mark longer than the text up to end fails at once.
  const auto endsWith = [&](qsizetype end, std::string_view mark) {
    const auto n = static_cast<qsizetype>(mark.size());
    if (end + 1 < n) return false;
    for (qsizetype k = 0; k < n; ++k)
      if (line[end + 1 - n + k].unicode() != static_cast<unsigned char>(mark[static_cast<size_t>(k)])) return false;
    return true;
  };
  // Every mark ends in '=' or ',', so only those characters start a comparison.
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char16_t c = line[i].unicode();
    if (c == u'=' && (endsWith(i, "OZ=") || endsWith(i, "OZN="))) return true;
    if (c == u',' && (endsWith(i, "TSK,") || endsWith(i, "TSKN,") || endsWith(i, "NAME,") || endsWith(i, "START,")))
      return true;
  }
  return false;
}

// One line and the characters ' ' to '_' it holds, a bit each: a log
// carries thousands of L records, each tested for a dozen marks, and a mark
// with a character the line lacks needs no search.
class TMarkedLine {
 public:
  // Characters from ' ' to '_' map to bits 0 to 63. Lower-case letters and other characters
  // outside that range set no bit.
  explicit TMarkedLine(QStringView line) noexcept : FLine(line) {
    for (const QChar c : line)
      if (const char16_t u = c.unicode(); u >= First && u < First + 64) FChars |= uint64_t{1} << (u - First);
  }
  // A mark character in range whose bit is clear cannot occur, so the search is skipped.
  // Characters outside the range are never filtered, so a mark holding them always gets the full
  // search.
  qsizetype Find(std::string_view mark) const noexcept {
    for (const char ch : mark) {
      const auto u = static_cast<unsigned char>(ch);
      if (u >= First && u < First + 64 && !(FChars & (uint64_t{1} << (u - First)))) return -1;
    }
    return FindAscii(FLine, mark);
  }
  bool Holds(std::string_view mark) const noexcept { return Find(mark) >= 0; }

 private:
  static constexpr char16_t First = u' ';
  QStringView FLine;
  uint64_t FChars = 0;
};

int IgcInt(QStringView text) noexcept {
  int64_t v = 0;
  // An unreadable text or a value outside the int32 range gives 0.
  if (!TryIgcInt(text, v) || v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int>(v);
}

int IgcInt(const QString& line, int first, int count) {
  // Fixed columns of plain digits, the usual case, read without the general scan.
  if (first >= 1 && count > 0 && count <= 9 && first - 1 + count <= line.size()) {
    const QChar* c = line.constData() + (first - 1);
    int v = 0;
    int i = 0;
    for (; i < count; ++i) {
      const char16_t d = c[i].unicode();
      if (d < '0' || d > '9') break;
      v = v * 10 + (d - '0');
    }
    // A blank, sign or other non-digit stops the fast loop, and the general reader then trims and
    // signs it, so " 12" in three columns still reads as 12.
    if (i == count) return v;
  }
  return IgcInt(Cols(line, first, count));
}

QString CapitalizeWords(const QString& text) {
  // Lower-cases everything, then raises the first character after any non-letter, non-digit.
  // Example: "hello WORLD-two" becomes "Hello World-Two".
  QString s = text.toLower();
  bool wordStart = true;
  for (QChar& c : s) {
    if (wordStart) c = c.toUpper();
    wordStart = !c.isLetterOrNumber();
  }
  return s;
}

bool TextToBool(const QString& text) {
  // Only "true" in any case, or exactly "1", counts; any other text is false.
  return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

struct TMaker {
  const char* code;
  const char* name;
};

// The A record's three code columns are compared case-insensitively. Several codes share one name,
// and a later match would overwrite an earlier one.
constexpr TMaker Makers[] = {
    {"FIL", "LX Navigation"},
    {"LXN", "LX Navigation"},
    {"SDI", "LX Navigation"},
    {"ZAN", "Zander"},
    {"CAM", "Cambridge Aero Instruments"},
    {"PES", "Peschges Variometer"},
    {"PRT", "Print Technik"},
    {"EWA", "EW Avionics"},
    {"GCS", "Garrecht Computersysteme"},
    {"GAR", "Garmin Co."},
    {"LXV", "LXNAV"},
    {"PEL", "Pelmora"},
    {"XKD", "Pelmora"},
    {"XKT", "Pelmora"},
};

// Factor from the integer text of an extension to its stored unit.
float ExtensionFactor(int kind, int length) {
  // Speeds are km/h with length - 3 decimals. Example: length 4 and text "1234" give 123.4 km/h,
  // about 34.28 m/s. Angles are whole degrees turned to radians. Every other kind is kept
  // unscaled.
  switch (kind) {
    case fdGSP:
    case fdIAS:
    case fdTAS:
    case fdWVE:
    case fdWSP:
      return static_cast<float>(KmhToMps / std::pow(10.0, length - 3));
    case fdHDM:
    case fdHDT:
    case fdTRM:
    case fdTRT:
    case fdWDI:
      return static_cast<float>(DegToRad);
    default:
      return 1;
  }
}

// Only ASCII letters and digits count, so a non-ASCII letter fails.
bool IsAlnum(QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }

}  // namespace

void TFlight::ResetForParse() {
  // The soaring and gain limits start at the sentinels -1 and -2. L records may set the soaring
  // limits later in the same parse.
  FSoaringBegin = FSoaringEnd = FSoaringBeginComputed = FSoaringEndComputed = -1;
  FGainBegin = FGainEnd = -2;
  FPresence = (1u << fdTime) | (1u << fdLat) | (1u << fdLon) | (1u << fdAirAlt) | (1u << fdGpsAlt);
  SetCapacity(0);
  FDeclaredTask->Clear();
  FHeader.Reset();
  FHeader.Qnh = -1;
  FHeader.FieldElevation = NoValue;
  FHeader.OriginCount = 0;
  FHeader.PureGlider = false;
  FHeader.FlightDate = 0;
  DiscardOptimisation();
  // The fixes are read afresh: nothing of an earlier recalculation applies to them.
  FAppliedTimeZone = 0;
  FAppliedAltOffset = 0;
  FAltFromGps = false;
  FQnhApplied = -1;
  FPendingEvent = false;
  FBExtensions.clear();
  FKExtensions.clear();
  FTakeOff = FLanding = EmptyFix();
  FRelease = -1;
  FCurrentFix = FPrevCurrentFix = EmptyFix();
  ClearPhaseInfo();
}

const QByteArray& TFlight::Fingerprint() const {
  // The digest is cached. A flight without lines returns the empty array.
  if (!FFingerprint.isEmpty() || FLines.isEmpty()) return FFingerprint;
  QCryptographicHash md5(QCryptographicHash::Md5);
  // B records are ASCII: their bytes go to the digest without a copy per line.
  std::vector<char> ascii;
  for (const QString& line : FLines) {
    // Only B records, in either case, are hashed, so edits to other records leave the fingerprint
    // unchanged.
    if (line.isEmpty() || (line[0] != QLatin1Char('B') && line[0] != QLatin1Char('b'))) continue;
    // The buffer is reused across lines. A line holding any non-ASCII character is hashed through
    // its Windows-1252 encoding instead.
    ascii.resize(static_cast<size_t>(line.size()));
    bool plain = true;
    for (qsizetype i = 0; i < line.size() && plain; ++i) {
      const char16_t c = line[i].unicode();
      plain = c < 0x80;
      ascii[static_cast<size_t>(i)] = static_cast<char>(c);
    }
    if (plain)
      md5.addData(QByteArrayView(ascii.data(), line.size()));
    else
      md5.addData(EncodeWindows1252(line));
  }
  FFingerprint = md5.result();
  return FFingerprint;
}

void TFlight::ParseIgc(TFlightFlags flags) {
  FHeader.ARecordRead = false;
  int bCount = 0;
  // B records are counted before any state is reset, so a file without fixes is rejected with the
  // flight untouched, and storage is sized once.
  for (const QString& line : FLines)
    if (!line.isEmpty() && (line[0] == QLatin1Char('B') || line[0] == QLatin1Char('b'))) ++bCount;
  if (bCount == 0) throw EAppError(NoFlightDataMessage());
  // Only the wind store asks for the digest; it is made then.
  FFingerprint.clear();

  ResetForParse();
  SetCapacity(bCount);
  const QString text = QCoreApplication::translate("TFlight", "Loading: %1 ...").arg(FFileName);
  const qsizetype lineCount = FLines.size();
  int lastPercent = -1;
  for (qsizetype i = 0; i < lineCount; ++i) {
    if (lineCount > 1) {
      // The progress is reported only when this integer percentage changes, not once per line.
      const int percent = static_cast<int>((i + 1) * 100 / (lineCount - 1));
      if (percent != lastPercent) {
        lastPercent = percent;
        Progress(percent, text);
      }
    }
    ParseLine(FLines[i], false);
  }
  FPhotos->SortAndLoadThumbnails();
  EndProgress();

  // The polar is looked up after every line has been read, because the glider type comes from an H
  // record that may appear anywhere.
  if (flags.testFlag(ffNetto)) {
    TPolar found;
    if (FServices.Polars->FindByName(FHeader.GliderType, found)) FPolar.Assign(found);
  }
  if (!flags.testFlag(ffNoRecalc)) {
    Recalculate(flags);
    FPhotos->PlaceOnTrack(*this);
  }
  if (flags.testFlag(ffTerrain)) {
    // Terrain heights are filled for every fix, and for take-off and landing as well.
    for (TFix& f : MutableFixes()) f.gnd = TerrainAt(f);
    FTakeOff.gnd = TerrainAt(FTakeOff);
    FLanding.gnd = TerrainAt(FLanding);
  }
  if (flags.testFlag(ffMaxGain)) FResults->FindMaxGain(*this);
  FCurrentFix = GetFirstFix();
  // The first fix's d is set to 0 only when there is a fix to hold it.
  if (Count() > 0) FCurrentFix.d = 0;
  if (flags.testFlag(ffTask)) FDeclaredTask->RecalcAndEvaluate(*this);
  FResults->EvaluateBadges(*this);
  if (flags.testFlag(ffValidate) && FSettings.FlightAutoValidate) Validate(FSettings.FlightAutoValidateDos);
}

void TFlight::ParseLine(const QString& line, bool own) {
  if (line.isEmpty()) return;
  const char16_t first = line[0].unicode();
  // ASCII lower case is folded by arithmetic, and only non-ASCII characters go through toUpper.
  // Record types other than the listed letters are ignored.
  switch (first < 0x80 ? (first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first) : line[0].toUpper().unicode()) {
    case 'A':
      ParseARecord(line);
      break;
    case 'B':
      ParseBRecord(line);
      break;
    case 'C':
      ParseCRecord(line, own);
      break;
    case 'E':
      ParseERecord(line);
      break;
    case 'H':
      ParseHRecord(line);
      break;
    case 'I':
      ParseExtensionDefs(line, true);
      break;
    case 'J':
      ParseExtensionDefs(line, false);
      break;
    case 'K':
      ParseKRecord(line);
      break;
    case 'L':
      ParseLRecord(line, own);
      break;
    default:
      break;
  }
}

void TFlight::ParseARecord(const QString& line) {
  // Only the first A record counts; later ones are ignored.
  if (FHeader.ARecordRead) return;
  FHeader.ARecordRead = true;
  const QString code = Cols(line, 2, 3).toString();
  FHeader.MakerCode = code;
  for (const TMaker& m : Makers)
    if (code.compare(QLatin1String(m.code), Qt::CaseInsensitive) == 0) FHeader.MakerName = QLatin1String(m.name);
  int64_t serial = 0;
  // The serial is read as five decimal columns. Otherwise it is three columns in base 36.
  if (TryIgcInt(Cols(line, 5, 5), serial) && serial <= INT32_MAX && serial >= INT32_MIN)
    FHeader.Serial = static_cast<int32_t>(serial);
  else
    FHeader.Serial = static_cast<int32_t>(Base36ToInt(Cols(line, 5, 3).toString()));
  FHeader.ARecordText = line.mid(4);
  // For maker code CAM, the serial is re-read: from 0-based indexes 5 to 7 when the line holds
  // CAMC and those three are ASCII alphanumerics, or from indexes 4 to 8 for CAM00.
  if (code.compare(QLatin1String("CAM"), Qt::CaseInsensitive) == 0) {
    const bool camc = line.contains(QLatin1String("CAMC")) || line.contains(QLatin1String("camc"));
    const bool cam00 = line.contains(QLatin1String("CAM00")) || line.contains(QLatin1String("cam00"));
    if (camc && line.size() > 7 && IsAlnum(line[5]) && IsAlnum(line[6]) && IsAlnum(line[7]))
      FHeader.Serial = static_cast<int32_t>(Base36ToInt(line.mid(5, 3)));
    else if (cam00 && line.size() > 8)
      FHeader.Serial = static_cast<int32_t>(Base36ToInt(line.mid(4, 5)));
  }
}

void TFlight::ApplyExtensions(const QString& line, TExtensions& exts, TFix& fix, int fixIndex, bool collectUnknown) {
  bool haveDir = false, haveWve = false, haveWsp = false;
  double dir = 0, wve = 0, wsp = 0;
  for (TExtend& e : exts) {
    const QStringView text = Cols(line, e.start, e.length);
    double v;
    // A one-column ENL that reads 'Y' or 'y' becomes 999, and any other character becomes 0.
    if (e.kind == fdENL && e.length == 1)
      v = (text == QLatin1String("Y") || text == QLatin1String("y")) ? 999 : 0;
    else
      v = static_cast<double>(IgcInt(text)) * e.factor;
    // The value is kept on the definition so that ParseBRecord can store unknown kinds once AddFix
    // has given the fix its index.
    e.value = v;
    switch (e.kind) {
      case fdENL:
        fix.enl = static_cast<int32_t>(RoundToInt64(v));
        break;
      case fdMOP:
        fix.mop = static_cast<int32_t>(RoundToInt64(v));
        break;
      case fdFXA:
        fix.fxa = static_cast<int32_t>(RoundToInt64(v));
        break;
      case fdGSP:
        fix.gsp = static_cast<float>(v);
        break;
      case fdHDM:
      case fdHDT:
        fix.hdg = static_cast<float>(v);
        break;
      case fdIAS:
        // The conversion uses fix.aa, so the pressure altitude must already be set. ParseBRecord
        // sets it before calling here, and a K record uses the last fix's value.
        fix.tas = static_cast<float>(IasToTas(fix.aa, v));
        break;
      case fdTAS:
        fix.tas = static_cast<float>(v);
        break;
      case fdTRM:
      case fdTRT:
        fix.trk = static_cast<float>(v);
        break;
      case fdVAR:
        // Whether VAR is used depends on the origin L records counted so far, so it can differ
        // between fixes that come before and after such a record.
        if (FHeader.OriginCount != 1) fix.w = static_cast<float>(v);
        break;
      case fdWDI:
        dir = v;
        haveDir = true;
        break;
      case fdWVE:
        wve = v;
        haveWve = true;
        break;
      case fdWSP:
        wsp = v;
        haveWsp = true;
        break;
      case fdACZ:
        fix.acz = static_cast<int32_t>(RoundToInt64(v));
        break;
      case fdOAT:
        fix.oat = static_cast<int32_t>(RoundToInt64(v));
        break;
      default:
        if (e.kind > fdOAT && collectUnknown && fixIndex >= 0)
          ExtValues().AddVal(e.code, static_cast<float>(v), fixIndex);
        break;
    }
  }
  // A wind needs a direction and a speed, with WVE taken over WSP. Example: a direction of 90°
  // (pi/2) gives wx = speed and wy = 0.
  if (haveDir && (haveWve || haveWsp)) {
    const double speed = haveWve ? wve : wsp;
    fix.wx = static_cast<float>(speed * std::sin(dir));
    fix.wy = static_cast<float>(speed * std::cos(dir));
  }
}

void TFlight::ParseBRecord(const QString& line) {
  // Twenty-five characters reach the validity column, the last one read without a bounds check.
  if (line.size() < 25) return;
  TFix f = EmptyFix();
  int32_t t = IgcInt(line, 2, 2) * 3600 + IgcInt(line, 4, 2) * 60 + IgcInt(line, 6, 2);
  if (t > 86400) t = NoValue;
  // Example: "5107830" gives 51 * 60000 + 7 * 1000 + 830 = 3067830 thousandths of a minute.
  // Divided by 60000, that is 51.1305°.
  const double la = (IgcInt(line, 8, 2) * 60000.0 + IgcInt(line, 10, 2) * 1000.0 + IgcInt(line, 12, 3)) / 60000;
  const double lo = (IgcInt(line, 16, 3) * 60000.0 + IgcInt(line, 19, 2) * 1000.0 + IgcInt(line, 21, 3)) / 60000;
  const QChar ns = line[14], ew = line[23], valid = line[24];
  if (ns == QLatin1Char('N'))
    f.la = la * DegToRad;
  else if (ns == QLatin1Char('S'))
    f.la = -la * DegToRad;
  else
    t = NoValue;
  if (ew == QLatin1Char('E'))
    f.lo = lo * DegToRad;
  else if (ew == QLatin1Char('W'))
    f.lo = -lo * DegToRad;
  else
    t = NoValue;
  if (valid == QLatin1Char('A'))
    f.status = TFixStatus{fsOk};
  else if (valid == QLatin1Char('V'))
    f.status = TFixStatus{fsBad};
  else
    t = NoValue;
  f.tsec = t;
  // Columns 26 to 35 hold the two altitudes. A short line reads them as 0.
  f.aa = static_cast<float>(IgcInt(line, 26, 5));
  f.ga = static_cast<float>(IgcInt(line, 31, 5));
  f.fxa = FHeader.FxaDefault;
  // An E record read earlier marks only this next fix.
  if (FPendingEvent) {
    f.status.Include(fsPev);
    FPendingEvent = false;
  }
  ApplyExtensions(line, FBExtensions, f, -1, false);
  const int index = AddFix(f);
  // When AddFix returns a negative index, the fix's unknown extension values are dropped with it.
  if (index < 0) return;
  for (const TExtend& e : FBExtensions)
    if (e.kind > fdOAT) ExtValues().AddVal(e.code, static_cast<float>(e.value), index);
}

void TFlight::ParseKRecord(const QString& line) {
  // A K record before any fix has no fix to apply to and is ignored.
  if (Count() == 0) return;
  const int index = Count() - 1;
  ApplyExtensions(line, FKExtensions, Fix(index), index, true);
}

void TFlight::ParseExtensionDefs(const QString& line, bool isI) {
  int64_t count = 0;
  if (!TryIgcInt(Cols(line, 2, 2), count) || count <= 0) return;
  TExtensions defs;
  int nextKind = 29;
  for (int i = 0; i < count; ++i) {
    // Each definition takes seven columns from column 4: start (2), end (2), code (3). Example:
    // "I023638FXA3940SIU" defines FXA in 36–38 and SIU in 39–40. A definition needs its last
    // column inside the line.
    const int base = 4 + 7 * i;
    if (line.size() < base + 6) break;
    const int first = IgcInt(line, base, 2);
    int64_t last = 0;
    // An unreadable end column makes the extension one column long.
    if (!TryIgcInt(Cols(line, base + 2, 2), last)) last = first;
    const QString code = Cols(line, base + 4, 3).toString();
    // Columns that cannot hold a value define nothing.
    if (first < 1 || last < first) continue;
    int kind = FixDataFromCode(code);
    if (kind == fdUnknown) {
      if (const TExtValues* known = ExtValues().Find(code)) {
        kind = known->FixData;
      } else {
        // Kinds are stored in a uint8_t, so new ones from 29 up stop at 255 and further unknown
        // codes are skipped.
        if (nextKind > 255) continue;
        kind = nextKind++;
        ExtValues().Add(code, static_cast<TFixData>(kind));
      }
    }
    TExtend e;
    e.kind = static_cast<uint8_t>(kind);
    e.start = static_cast<uint8_t>(first);
    e.length = static_cast<uint8_t>(last - first + 1);
    e.factor = ExtensionFactor(kind, e.length);
    e.code = code;
    defs.push_back(std::move(e));
  }
  if (isI) {
    FBExtensions = std::move(defs);
    for (const TExtend& e : FBExtensions)
      if (e.kind <= 31) FPresence |= 1u << e.kind;
  } else {
    FKExtensions = std::move(defs);
  }
}

void TFlight::ParseERecord(const QString& line) {
  // A code of "OA" in columns 8–9 is ignored. Any other event flags the next B fix.
  if (Cols(line, 8, 2) == QLatin1String("OA")) return;
  FPendingEvent = true;
  if (line.size() >= 10 && Cols(line, 8, 3).compare(QLatin1String("PEV"), Qt::CaseInsensitive) == 0) {
    const int t = IgcInt(line, 2, 2) * 3600 + IgcInt(line, 4, 2) * 60 + IgcInt(line, 6, 2);
    // Only a PEV with a time of at most 86400 s becomes a marker, and its text starts at column
    // 11.
    if (t <= 86400) Markers().push_back({t, line.mid(10)});
  }
}

void TFlight::ParseHRecord(const QString& line) {
  // The three-letter code sits in columns 3–5. The value is whatever follows the first colon, or
  // the whole line, cut to 255 characters.
  const QString code = Cols(line, 3, 3).toString().toUpper();
  const qsizetype colon = line.indexOf(QLatin1Char(':'));
  const QString value = (colon >= 0 ? line.mid(colon + 1) : line).left(255);
  TFlightHeader& h = FHeader;
  if (code == QLatin1String("DTE")) {
    auto part = [](QStringView text) {
      int64_t v = 0;
      return TryIgcInt(text, v) ? static_cast<int>(v) : 1;
    };
    int d, m, y;
    // Both the colon form and the form with the date right after the code are read. An unreadable
    // part becomes 1.
    if (colon >= 0) {
      const QStringView v(value);
      d = part(v.mid(0, 2));
      m = part(v.size() > 2 ? v.mid(2, 2) : QStringView());
      y = part(v.size() > 4 ? v.mid(4, 2) : QStringView());
    } else {
      d = part(Cols(line, 6, 2));
      m = part(Cols(line, 8, 2));
      y = part(Cols(line, 10, 2));
    }
    // Two-digit years up to 80 fall in the 2000s, so 80 becomes 2080 and 81 becomes 1981. An
    // invalid date leaves FlightDate at 0.
    y += y <= 80 ? 2000 : 1900;
    const QDate date(y, m, d);
    h.FlightDate = date.isValid() ? static_cast<double>(date.toJulianDay() - QDate(1899, 12, 30).toJulianDay()) : 0;
  } else if (code == QLatin1String("FXA")) {
    // The value is read from column 6 to the end of the line, with no colon needed.
    h.FxaDefault = IgcInt(QStringView(line).mid(std::min<qsizetype>(5, line.size())));
  } else if (code == QLatin1String("PLT")) {
    QString pilot = value;
    pilot.replace(QLatin1Char('_'), QLatin1Char(' '));
    h.Pilot = CapitalizeWords(pilot.trimmed());
  } else if (code == QLatin1String("GTY")) {
    h.GliderType = value.trimmed();
  } else if (code == QLatin1String("GID")) {
    // For maker code CAM, GID carries the glider type when the line says GLIDERTYPE, and the
    // competition id otherwise.
    if (h.MakerCode.compare(QLatin1String("CAM"), Qt::CaseInsensitive) == 0) {
      if (line.contains(QLatin1String("GLIDERTYPE"), Qt::CaseInsensitive))
        h.GliderType = value.trimmed();
      else
        h.CompetitionId = value.trimmed();
    } else {
      h.GliderId = value.trimmed();
    }
  } else if (code == QLatin1String("DTM")) {
    h.Datum = value;
  } else if (code == QLatin1String("GPS")) {
    h.GpsReceiver = value;
  } else if (code == QLatin1String("FTY")) {
    h.RecorderType = value;
    // These recorder type strings set the maker name whatever the A record said.
    if (line.contains(QLatin1String("LX8000")) || line.contains(QLatin1String("LX9000")) ||
        line.contains(QLatin1String("lx8000")) || line.contains(QLatin1String("lx9000")))
      h.MakerName = QStringLiteral("LXNAV");
  } else if (code == QLatin1String("RFW")) {
    h.FirmwareVersion = value;
  } else if (code == QLatin1String("RHW")) {
    h.HardwareVersion = value;
  } else if (code == QLatin1String("CCL")) {
    h.CompetitionClass = value.trimmed();
  } else if (code == QLatin1String("CID")) {
    h.CompetitionId = value.trimmed();
  } else if (code == QLatin1String("TZN")) {
    double hours = 0;
    // Hours are turned to seconds, so 5.5 gives 19800. Values beyond ±24 are ignored.
    if (TryTextToFloat(value, hours) && std::fabs(hours) <= 24)
      SetTimeZone(static_cast<int>(RoundToInt64(hours * 3600)));
  } else if (code == QLatin1String("ATS")) {
    // The value is in hundredths, so 101325 gives 1013.25. An unreadable value gives 0.
    h.Qnh = IgcInt(QStringView(value)) / 100.0;
  } else if (code == QLatin1String("ELV")) {
    double elevation = 0;
    // Only a positive elevation is kept; anything else becomes NoValue.
    h.FieldElevation = TryTextToFloat(value, elevation) && elevation > 0 ? elevation : NoValue;
  }
}

void TFlight::ParseCRecord(const QString& line, bool own) {
  // A task line unwrapped from an own record is read with the "QZ:" prefix.
  FDeclaredTask->ReadIGCLine(line, own ? QStringLiteral("QZ:") : QString());
}

void TFlight::ParseLRecord(const QString& line, bool own) {
  constexpr std::string_view ownTag = "LQZ::";
  const TMarkedLine marked(line);
  // Photo records also hold the own tag, so they must be checked first or they would be unwrapped
  // as own records. Inside an own record they are ignored.
  if (marked.Holds("LQZ::P")) {
    if (!own) FPhotos->ReadIgcRecord(line);
    return;
  }
  if (const qsizetype tag = marked.Find(ownTag); tag >= 0) {
    // Own records never nest; one that cannot be read is skipped.
    if (own) return;
    try {
      // The text after the tag is parsed again with own set, which is what stops it from nesting.
      // An EAppError only skips that record.
      ParseLine(line.mid(tag + static_cast<qsizetype>(ownTag.size())), true);
    } catch (const EAppError&) {
      // an own record that cannot be read is skipped
    }
    return;
  }
  // Each line raises the origin count at most once, whichever of the marks it holds.
  for (const std::string_view origin : {"LLXNORIGIN", "LFILORIGIN", "LSDIORIGIN"})
    if (marked.Holds(origin)) {
      ++FHeader.OriginCount;
      break;
    }
  if (line.startsWith(QLatin1String("LVOLANTIS"))) {
    const QString upper = line.toUpper();
    auto numberAfter = [&](qsizetype pos) {
      int64_t v = 0;
      // The number must run to the end of the line. Anything unreadable, or below -1, gives -1.
      return TryIgcInt(QStringView(upper).mid(pos), v) && v >= -1 && v <= INT32_MAX ? static_cast<int>(v) : -1;
    };
    if (const qsizetype p = upper.indexOf(QLatin1String("SOARINGBEGIN=")); p >= 0) {
      // The offsets 13 and 11 are the lengths of "SOARINGBEGIN=" and "SOARINGEND=". These lines go
      // no further.
      FSoaringBegin = numberAfter(p + 13);
      return;
    }
    if (const qsizetype p = upper.indexOf(QLatin1String("SOARINGEND=")); p >= 0) {
      FSoaringEnd = numberAfter(p + 11);
      return;
    }
    if (const qsizetype p = upper.indexOf(QLatin1String("PUREGLIDER=")); p >= 0)
      FHeader.PureGlider = TextToBool(line.mid(p + 11).trimmed());
    // A line without SOURCE=, including a PUREGLIDER line, is also offered to the task reader from
    // column 11 on.
    if (!upper.contains(QLatin1String("SOURCE="))) {
      try {
        FDeclaredTask->ReadIGCLine(line.mid(10), QStringLiteral("VOL"));
      } catch (const EAppError&) {
        // a task line that cannot be read is skipped; the flight loads
      }
    }
  }
  if (line.size() >= 4) {
    const QStringView code = QStringView(line).mid(1, 3);
    // Columns 2–4 must match one of these codes, and the line must also hold a task mark, before
    // the task reader sees it from column 5.
    for (const char* known : {"QZM", "XKD", "LXV", "PEL", "XKT"}) {
      if (code != QLatin1String(known)) continue;
      if (HoldsTaskMark(line)) {
        try {
          FDeclaredTask->ReadIGCLine(line.mid(4), code.toString());
        } catch (const EAppError&) {
          // a task line that cannot be read is skipped; the flight loads
        }
      }
      break;
    }
  }
  // The wind record is read only in wind modes 1 and 2, which choose its column set.
  if (marked.Holds("MQZ::W:") && (FSettings.WindMode == 1 || FSettings.WindMode == 2))
    ReadWindRecord(line);
}

void TFlight::ReadWindRecord(const QString& line) {
  if (Count() == 0) return;
  const bool first = FSettings.WindMode == 1;
  int64_t dirDeg = 0, speed = 0;
  // A damaged wind record is skipped rather than ending the whole load.
  if (!TryIgcInt(Cols(line, first ? 10 : 26, 3), dirDeg) || !TryIgcInt(Cols(line, first ? 13 : 29, 5), speed)) return;
  const double dir = static_cast<double>(dirDeg) * DegToRad;
  // The speed is in km/h times 1024. Example: 20480 gives 20 km/h, about 5.556 m/s.
  const double mps = static_cast<double>(speed) * KmhToMps / 1024;
  // The wind goes on the last fix read. A direction of 0° puts the whole speed into wy.
  TFix& f = Fix(Count() - 1);
  f.wx = static_cast<float>(std::sin(dir) * mps);
  f.wy = static_cast<float>(std::cos(dir) * mps);
}
