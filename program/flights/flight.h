// One flight log in memory: its IGC lines, the fixes derived from them, the
// header of the recorder and pilot, markers, offsets, the cursor with its
// phase, the soaring window and selection, take-off and landing, the bounds
// of every value, and the objects later stages compute for it.
//
// Positions and angles are radians, altitudes metres, speeds m/s, times
// seconds of the day (running past 86400 after midnight). -16384 marks a
// missing value. A flight is changed on one thread; all the state its
// operations use lives in the flight, so a snapshot can be read elsewhere.
#pragma once

#include <QByteArray>
#include <QFlags>
#include <QIODevice>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "core/geo_rect.h"
#include "core/main_messages.h"
#include "flights/fixes.h"
#include "flights/flight_hooks.h"
#include "flights/flight_settings.h"
#include "flights/igc_string_list.h"
#include "flights/polar.h"
#include "flights/track_simplify.h"

// Value kinds of GetFixValue and SetFixValue (and of the graphs).
enum TFixValueKind : int {
  fvAltitude = 2,      // aa
  fvGpsAltitude = 3,   // ga
  fvVario = 4,         // w
  fvGroundSpeed = 5,   // gsp
  fvAirSpeed = 6,      // tas
  fvNetto = 7,         // net
  fvTaskSpeed = 8,     // sot
  fvFixAccuracy = 10,  // fxa
  fvEnl = 11,          // enl
  fvMop = 12,          // mop
};

// Flag bits of TFlight::ParseIgc and TFlight::Recalculate.
enum TFlightFlag : uint16_t {
  ffNetto = 1,          // polar by glider type (parse) and netto of every fix
  ffAltCorrection = 2,  // altitude correction from terrain, field elevation and QNH
  ffBoundsWind = 4,     // bounds, stored winds and the wind of every fix
  ffSun = 8,            // sunrise and sunset
  ffTerrain = 16,       // terrain elevation of every fix (parse)
  ffMaxGain = 32,       // largest altitude gain in the soaring window (parse)
  ffTask = 64,          // recompute and evaluate the declared task (parse)
  ffValidate = 128,     // validate when the settings ask for it (parse)
  ffNoRecalc = 256,     // parse only
};
Q_DECLARE_FLAGS(TFlightFlags, TFlightFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFlightFlags)
// Everything a newly opened flight is parsed and recalculated with.
inline constexpr TFlightFlags ffOpenAll =
    ffNetto | ffAltCorrection | ffBoundsWind | ffSun | ffTerrain | ffMaxGain | ffTask | ffValidate;

struct TFlightFileData;

// A fix with every value "no value", index -1, acz and oat 0, status {fsNone}.
TFix EmptyFix() noexcept;
// Field-by-field minimum (maximum) of a fix and a running value; see the
// implementation for which fields take part.
TFix MinFixValues(const TFix& fix, const TFix& running) noexcept;
TFix MaxFixValues(const TFix& fix, const TFix& running) noexcept;
// lo = MinFixValues(fix, lo) and hi = MaxFixValues(fix, hi) in place for each
// fix, leaving out fixes marked bad when skipBad is set.
void FoldFixBounds(std::span<const TFix> fixes, TFix& lo, TFix& hi, bool skipBad) noexcept;
// The value of a kind; -16384 for a number that names no kind.
float GetFixValue(const TFix& fix, TFixValueKind kind) noexcept;
// Integer fields get the value rounded; other kinds are ignored.
void SetFixValue(TFix& fix, TFixValueKind kind, float value) noexcept;
// The value limited to at most the kind's value in b and at least its value in a.
float ClampValue(TFixValueKind kind, const TFix& a, const TFix& b, float value) noexcept;
float GetFixValueClamped(const TFix& fix, TFixValueKind kind, const TFix& a, const TFix& b) noexcept;
// Kinds 2, 3, 5, 6 and 8.
bool IsSmoothableValue(int kind) noexcept;
// A latitude or longitude span (radians) below 0.001° becomes ±0.25° around
// its lower end, around the fallback when that end is exactly 0.
void WidenToMinimumExtent(double& lo, double& hi, double fallbackRad) noexcept;

// Header data of the recorder and the pilot.
struct TFlightHeader {
  QString RecorderType;  // FTY
  int32_t Serial = 0;    // recorder serial number
  QString ARecordText;   // the A record from column 5 on
  QString MakerName;
  QString MakerCode;         // A record columns 2-4
  QString HardwareVersion;   // RHW
  QString FirmwareVersion;   // RFW
  QString GpsReceiver;       // GPS
  QString Datum;             // DTM
  int32_t FxaDefault = 100;  // m, until an FXA header says otherwise
  QString Pilot;
  QString GliderType;
  QString GliderId;
  QString CompetitionId;
  QString CompetitionClass;
  double FlightDate = 0;  // days since 1899-12-30; 0 when unreadable
  bool ARecordRead = false;
  int OriginCount = 0;  // LLXNORIGIN, LFILORIGIN and LSDIORIGIN records met
  bool PureGlider = false;
  double Qnh = -1;                 // hPa; -1 none
  double FieldElevation = -16384;  // m; -16384 none

  // "Unknown" texts, empty competition id, serial 0, FXA 100.
  void Reset();
};

// What the cursor's phase (circling or straight stretch) looks like.
struct TPhaseInfo {
  int32_t time = -1;  // s; -1 none
  uint8_t kind = 0;   // 0 none, 3 circling, 4 straight (the TFixMode ordinals)
  int first = -1;     // fix indexes; -1 none
  int last = -1;
  QString duration, altitudeDiff, vario, glideRatio, speed, distance, netto, airSpeed;
};

// Heading when set, else track when set, else 0 (radians).
double GetFixDirection(const TFix& fix) noexcept;

class TFlight : public TFixes {
 public:
  using TProgressEvent = std::function<void(TFlight& flight, int percent, const QString& text)>;
  using TChangeEvent = std::function<void(TFlight& flight, int code)>;

  explicit TFlight(const TFlightSettings& settings = FlightSettings(),
                   const TFlightServices& services = ProgramFlightServices());
  ~TFlight();

  // --- Settings and services
  const TFlightSettings& Settings() const noexcept { return FSettings; }
  // The values the next parse or recalculation works with (BeginEqualTakeOff
  // stays as it was at construction).
  void SetSettings(const TFlightSettings& settings);
  const TFlightServices& Services() const noexcept { return FServices; }
  void SetServices(const TFlightServices& services) noexcept { FServices = services.Completed(); }

  // --- Log
  TIgcStringList& Lines() noexcept { return FLines; }
  const TIgcStringList& Lines() const noexcept { return FLines; }
  const QString& FilePath() const noexcept { return FFilePath; }
  // The file the flight was loaded from; also its file name until a save sets another.
  void SetFilePath(const QString& path);
  const QString& FileName() const noexcept { return FFileName; }

  // --- Header, extensions, fingerprint
  const TFlightHeader& Header() const noexcept { return FHeader; }
  TFlightHeader& Header() noexcept { return FHeader; }
  // Set of TFixData ordinals 0..31 present in the log.
  uint32_t PresenceSet() const noexcept { return FPresence; }
  bool HasData(int kind) const noexcept { return kind >= 0 && kind < 32 && ((FPresence >> kind) & 1u); }
  const TExtensions& BExtensions() const noexcept { return FBExtensions; }
  const TExtensions& KExtensions() const noexcept { return FKExtensions; }
  // MD5 digest over the B records (16 bytes), made on first use after parsing
  // (main thread only).
  const QByteArray& Fingerprint() const;

  // --- Fixes
  TFix GetFirstFix() const noexcept;
  TFix GetLastFix() const noexcept;
  // Adds the mode to every fix of the range (modes above 15 are ignored).
  void SetStatusBit(int first, int last, TFixMode mode) noexcept;
  // Bounds of a range; spans below 0.001° widen to ±0.25°. Also keeps the
  // largest step between consecutive good fixes.
  TLoLaRect GetRangeBounds(int first, int last);
  // Copy of a range (last < 0: up to the last fix), with only fsOk fixes when asked.
  TFixArray GetFixes(int first, int last, bool onlyValid, TLoLaRect& rect);
  // A thinned copy for drawing with at most about `wanted` fixes.
  static TFixArray SimplifyFixes(const TFixArray& fixes, int wanted, bool radialPrePass, const TLoLaRect& rect);

  // --- Cursor and phases
  // The fix under the cursor: index = fix index, d = fractional position.
  const TFix& CurrentFix() const noexcept { return FCurrentFix; }
  const TFix& PreviousCurrentFix() const noexcept { return FPrevCurrentFix; }
  const TPhaseInfo& PhaseInfo() const noexcept { return FPhase; }
  void SetCurrentFix(int index);
  // Cursor to an interpolated position at a time of day (time zone applied);
  // false when the time is at or after the last fix.
  bool SetCurrentTime(double tsec);
  void UpdatePhaseAt(int index);
  // The first fix of the thermal before / after fix i; always a fix index
  // (the first or last fix at the ends; 0 for a flight without fixes).
  int FindPreviousThermal(int i) const noexcept;
  int FindNextThermal(int i) const noexcept;
  // The fix whose time is nearest to tsec among fixes carrying every flag of
  // flags (empty: all), the first of equal distances; with moduloDay the
  // difference is taken modulo 86400. -1 when none qualifies.
  int FindFixByTime(int tsec, TFixStatus flags = {}, bool moduloDay = false) const noexcept;
  // From FindFixByTime's fix on, the first whose time is not before tsec
  // (Count() when there is none).
  int FindFixAtOrAfter(int tsec, TFixStatus flags = {}, bool moduloDay = false) const noexcept;
  // The qualifying fix nearest to a position (radians), the later of equal
  // distances; with flags, or a limit of 0, there is no distance limit.
  // -1 when none lies within limitM.
  int FindNearestFix(TFixStatus flags, double limitM, double latRad, double lonRad) const noexcept;
  // The fix at a time (s): the last fix not after it, or with interpolate the
  // values between it and the next fix in proportion (tracks the short way
  // round). Before the first fix the first, after the last the last; the
  // empty fix for a flight without fixes.
  TFix GetFixAtTime(bool interpolate, double tsec) const noexcept;
  // Pressure altitude less the altitude offset, plus the elevation correction (m).
  double GetCorrectedAltitude(const TFix& fix) const noexcept;
  double GetRecordedAltitude(const TFix& fix) const noexcept;
  // Climb rate plus the polar's sink rate at the airspeed; -16384 when either is.
  double GetNetto(double airspeedMps, double climbMps) const noexcept;
  // The largest rise of pressure altitude (m) from a fix of the soaring window
  // to a later one, with the first such pair (low, then high fix index); 0
  // and a pair on one fix for a window that never climbs, -99999 and -1 for
  // an empty window. Cached per window.
  double GetMaxAltitudeGain(int* lowIndex = nullptr, int* highIndex = nullptr);
  void ClearPhaseInfo();
  // The fix's time minus the time zone, one day added when that is below 1.
  int FixUtcTime(int index) const noexcept;
  // Minus the time zone, one day added when that is 0 or below.
  int LocalToUtc(int tsec) const noexcept;

  // --- Soaring window, selection, markers (fix indexes)
  int GetSoaringBegin();
  int GetSoaringEnd();
  int GetSoaringLength() { return GetSoaringEnd() - GetSoaringBegin() + 1; }
  // The user's window; -1 lets it be computed.
  void SetSoaringWindow(int begin, int end) noexcept;
  int GetSelectionStart();
  int GetSelectionEnd();
  int GetSelectionLength();
  int GetMarker1() const noexcept { return FMarker1; }
  int GetMarker2() const noexcept { return FMarker2; }
  void SetMarker1(int index);
  void SetMarker2(int index);
  void ClearMarkers();

  // --- Offsets
  int TimeZone() const noexcept { return FTimeZone; }  // s
  int AppliedTimeZone() const noexcept { return FAppliedTimeZone; }
  // Takes effect at the next recalculation.
  void SetTimeZone(int tsec);
  float AltitudeOffset() const noexcept { return FAltOffset; }  // m, wanted
  float AppliedAltitudeOffset() const noexcept { return FAppliedAltOffset; }
  // Shifts all altitudes so that the take-off lies at the wanted altitude.
  void SetAltitudeOffset(float wantedTakeOffAltM);
  float ElevationCorrection() const noexcept { return FElevationCorrection; }
  void SetElevationCorrection(float m);
  float QnhCorrection() const noexcept { return FQnhCorrection; }
  // Field elevation (m; < 0 does nothing) and QNH (hPa; <= 0 only stores the
  // elevation): all altitudes move so that the elevation reference lies at the
  // field's pressure altitude.
  void ApplyQnh(double elevationM, double qnhHpa);
  // The fix the field elevation and terrain correction refer to: the landing
  // when it lies more than 100 m below the take-off, else the take-off.
  const TFix& ElevationReference() const noexcept;

  // --- Derived values
  const TFix& TakeOff() const noexcept { return FTakeOff; }  // aa = take-off altitude
  const TFix& Landing() const noexcept { return FLanding; }  // aa = landing altitude
  int TakeOffIndex() const noexcept { return FTakeOff.index; }
  int LandingIndex() const noexcept { return FLanding.index; }
  // The fix where the launch (aerotow, winch, engine climb) ends: the first
  // fix of free flight; the take-off fix when the launch is not looked for,
  // -1 before a recalculation.
  int ReleaseIndex() const noexcept { return FRelease; }
  int Sunrise() const noexcept { return FSunrise; }  // s, time zone applied; -1 none
  int Sunset() const noexcept { return FSunset; }
  const TFix& MinFix() const noexcept { return FMinFix; }
  const TFix& MaxFix() const noexcept { return FMaxFix; }
  // The task evaluation writes the ranges of the task values (dot, sot).
  TFix& MutableMinFix() noexcept { return FMinFix; }
  TFix& MutableMaxFix() noexcept { return FMaxFix; }
  const TFix& MaxStep() const noexcept { return FMaxStep; }
  const TFix& AdaptiveLower() const noexcept { return FAdaptiveLower; }
  const TFix& AdaptiveUpper() const noexcept { return FAdaptiveUpper; }
  // Bits of values whose minimum differs from the maximum: 1 aa, 2 ga, 4 w,
  // 8 net, 16 dot/sot (task evaluation), 32 gsp, 64 tas, 128 fxa, 256 enl,
  // 512 mop, 1024 acz, 2048 oat.
  uint16_t ValuesVary() const noexcept { return FValuesVary; }
  void SetValuesVary(uint16_t flags) noexcept { FValuesVary = flags; }
  double MeanVario() const noexcept { return FMeanVario; }
  double MeanAbsVario() const noexcept { return FMeanAbsVario; }
  double MeanSqVario() const noexcept { return FMeanSqVario; }
  double MeanStraightSpeed() const noexcept { return FMeanStraightSpeed; }  // m/s
  int EngineTime() const noexcept { return FEngineTime; }                   // s
  uint8_t ValidationResult() const noexcept { return FValidationResult; }
  bool BeginEqualTakeOff() const noexcept { return FBeginEqualTakeOff; }
  // Serial port of the replay, taken from the settings at construction.
  const QString& NmeaPort() const noexcept { return FNmeaPort; }

  // --- Owned parts
  TPolar& Polar() noexcept { return FPolar; }
  const TPolar& Polar() const noexcept { return FPolar; }
  IDeclaredTask& DeclaredTask() noexcept { return *FDeclaredTask; }
  void SetDeclaredTask(std::unique_ptr<IDeclaredTask> task);
  IFlightPhotos& Photos() noexcept { return *FPhotos; }
  const IFlightPhotos& Photos() const noexcept { return *FPhotos; }
  void SetPhotos(std::unique_ptr<IFlightPhotos> photos);
  IFlightResults& Results() noexcept { return *FResults; }
  const IFlightResults& Results() const noexcept { return *FResults; }
  void SetResults(std::unique_ptr<IFlightResults> results);

  // --- Events
  void SetOnProgress(TProgressEvent event) { FOnProgress = std::move(event); }
  void SetOnChange(TChangeEvent event) { FOnChange = std::move(event); }
  // Raises the change event (for parts that change the flight from outside).
  void RaiseChange(int code) { Changed(code); }
  bool StatsStale = true;           // the whole flight's statistics must be computed again
  bool SelectionStatsStale = true;  // the selection's statistics must be computed again

  // --- Loading from a file (flight_loader.cpp)
  // Stores the path, its size and the flight index, reads the file's flight
  // of that index (flight_loader.h) and parses it with the flags.
  // Raises EAppError "File %s contains no flight data." when nothing was
  // read; reader and parser errors pass through.
  void LoadFromFile(const QString& path, int flightIndex, TFlightFlags flags);
  // The same with the file's kind and bytes as the opener read them.
  void LoadFromFile(const QString& path, int flightIndex, TFlightFlags flags, const TFlightFileData& file);
  // Reads the file again when it grew since the last load (a log still being
  // written): false for an unchanged or smaller file. Read and parse errors
  // are written to "error.log", never raised.
  bool Reload();
  // The flight's index within its file (0 for single-flight files).
  int FlightIndex() const noexcept { return FFlightIndex; }
  // Bytes of the file at the last load; -1 when it was missing.
  int64_t LoadedFileSize() const noexcept { return FLoadedFileSize; }

  // --- IGC reading and writing
  // Reads the flight's lines into fixes, header, extensions, markers and the
  // declared task, then recalculates (as the flags ask). Raises EAppError
  // "File %s contains no flight data." for a log without usable fixes.
  void ParseIgc(TFlightFlags flags);
  // One record; `own` for lines taken out of the program's own L records.
  void ParseLine(const QString& line, bool own);
  // Writes the lines with the program's own records renewed (temporary file
  // and rename); raises EAppError when the file cannot be written.
  void SaveToFile(const QString& path);
  void SaveToStream(QIODevice& stream, const QString& path, bool withPhotos);

  // --- Recalculation
  // Turns the raw fixes into the track every view uses (of the flags it reads
  // ffNetto, ffAltCorrection, ffBoundsWind and ffSun). Running it again gives
  // the same fixes.
  void Recalculate(TFlightFlags flags);
  // Adaptive display ranges of the smoothable kinds in the set (bit = kind).
  void SmoothValues(uint32_t kinds);
  void DetectEngineEnl();
  void DetectEngineMop();
  // Security check of the log file; stores and returns the result code.
  uint8_t Validate(bool allowDosProgram);

 private:
  struct TProgress;

  void Progress(int percent, const QString& text);
  void EndProgress();
  void Changed(int code);
  void ResetForParse();
  void DiscardOptimisation();
  QString NoFlightDataMessage() const;

  // IGC records.
  void ParseARecord(const QString& line);
  void ParseBRecord(const QString& line);
  void ParseExtensionDefs(const QString& line, bool isI);
  void ParseKRecord(const QString& line);
  void ParseERecord(const QString& line);
  void ParseHRecord(const QString& line);
  void ParseCRecord(const QString& line, bool own);
  void ParseLRecord(const QString& line, bool own);
  void ReadWindRecord(const QString& line);
  // Applies the extension values of a B or K record to a fix; unknown codes
  // go to the extension container when fixIndex >= 0.
  void ApplyExtensions(const QString& line, TExtensions& exts, TFix& fix, int fixIndex, bool collectUnknown);
  void AppendOwnRecords(QStringList& lines) const;

  // Recalculation steps.
  void PrepareFixes();
  void CalcSpeeds(TProgress& progress);
  void CalcVario(TProgress& progress);
  void CalcPhases(TProgress& progress);
  void CalcTakeOffLanding(TProgress& progress);
  void CalcEngine(TProgress& progress);
  void CalcAltitudeCorrection();
  void CalcWinds(TProgress& progress);
  void CalcWindFromStore();
  void FillWindFromRecords();
  void ApplyOffsets();
  void CalcNetto();
  void CalcEnergyAltitude();
  void CalcBounds(TProgress& progress);
  void CalcSun();
  void DetectEngine(bool mop);
  float TerrainAt(const TFix& fix) const;

  TFlightSettings FSettings;
  TFlightServices FServices;

  TIgcStringList FLines;
  QString FFilePath;
  QString FFileName;

  uint32_t FPresence = 0;
  TFlightHeader FHeader;
  TExtensions FBExtensions;
  TExtensions FKExtensions;
  mutable QByteArray FFingerprint;
  bool FPendingEvent = false;  // an E record waits for the next fix
  bool FAltFromGps = false;    // the log has no pressure altitude: aa is taken from ga

  TFix FCurrentFix;
  TFix FPrevCurrentFix;
  TPhaseInfo FPhase;
  // UpdatePhaseAt's last walk: where it stopped going back and forward, the
  // phase's first fix and the sums over the fixes between the stops, with
  // what they were measured on.
  struct TPhaseWalk {
    uint32_t Revision = 0;
    int TakeOff = -1, Landing = -1;
    uint8_t Kind = 0;
    bool NoSoaring = false;
    int Back = 0, Forward = 0, First = -1;
    double Dist = 0, IasSum = 0;
    int IasCount = 0;
  } FPhaseWalk;

  int FSoaringBegin = -1;
  int FSoaringEnd = -1;
  int FSoaringBeginComputed = -1;
  int FSoaringEndComputed = -1;
  int FMarker1 = -1;
  int FMarker2 = -1;

  int FTimeZone = 0;
  int FAppliedTimeZone = 0;
  float FAltOffset = 0;
  float FAppliedAltOffset = 0;
  float FElevationCorrection = 0;
  float FQnhCorrection = 0;
  // The QNH (hPa) the last altitude correction applied and the offset it
  // gave: saved back as it was read while the offset is unchanged, so that a
  // save and a load in turn do not let the rounded QNH creep.
  double FQnhApplied = -1;
  float FQnhAppliedOffset = 0;

  TFix FTakeOff;
  TFix FLanding;
  int FRelease = -1;
  int FSunrise = -1;
  int FSunset = -1;

  TFix FMinFix;
  TFix FMaxFix;
  TFix FMaxStep;
  TFix FAdaptiveLower;
  TFix FAdaptiveUpper;
  uint16_t FValuesVary = 0;

  double FMeanVario = 0;
  double FMeanAbsVario = 0;
  double FMeanSqVario = 0;
  double FMeanStraightSpeed = 30;
  int FEngineTime = 0;
  uint8_t FValidationResult = 0;

  TPolar FPolar;
  // GetMaxAltitudeGain's cache: the window it was found for, and its result.
  int FGainBegin = -2, FGainEnd = -2, FGainLow = -1, FGainHigh = -1;
  double FGain = -99999.0;
  std::unique_ptr<IDeclaredTask> FDeclaredTask;
  std::unique_ptr<IFlightPhotos> FPhotos;
  std::unique_ptr<IFlightResults> FResults;

  TProgressEvent FOnProgress;
  TChangeEvent FOnChange;
  bool FBeginEqualTakeOff = false;
  QString FNmeaPort;
  int FFlightIndex = 0;
  int64_t FLoadedFileSize = -1;
};
