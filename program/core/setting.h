// The program's per-user options: one object holding every stored option,
// loaded from and saved to the settings store (QSettings group "Settings"
// and its sub-groups, plus "ObsZones/DefScheme"). Other subsystems read the
// fields directly, or build their own option records from them
// (TUnitSettings::From, TFlightSettings::From, TPlanningSettings::From).
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <vector>

#include "binding/weather.h"

#include "core/fix.h"
#include "core/rc5.h"
#include "core/setting_defaults.h"
#include "core/obs_zone_scheme.h"

class TUrlContainer;
struct TDrawSettings;

// Contest groups of the optimisation, in the user's order.
enum TOptGroupType : int { ogtOLCplus = 0, ogtOLCHGPG = 1, ogtDMST = 2, ogtFAI = 3, ogtSIS = 4 };

// The weather configuration object the settings own (a record of the cloud
// library), made with the stored options' defaults. A copy of the settings
// values gets a record of its own holding the same values.
class TSettingWxConfig : public TCWxConfig {
 public:
  TSettingWxConfig();
  TSettingWxConfig(const TSettingWxConfig& other);
  TSettingWxConfig& operator=(const TSettingWxConfig& other);
};

// Kinds of stored values.
enum class TSettingKind : uint8_t {
  Int,      // int32
  Byte,     // uint8 in memory, stored as an integer
  Bool,
  Float,    // double
  Single,   // float in memory, stored as a double
  Text,     // stored text, an empty stored text included
  TextDef,  // text that keeps its default when stored empty
  Password, // text kept scrambled in the store
  Bin,      // memory image of a record; larger stored images are refused
  BinAny,   // memory image read with the stored size, never beyond the record
  Qword,    // int64
};

// One stored value: its group (relative to the root of the store), name,
// kind and the field that holds it.
struct TSettingEntry {
  const char* group;
  const char* name;
  TSettingKind kind;
  void* field;
  int size = 0;  // bytes of a Bin/BinAny record
  bool load = true;  // false: written for other readers, never read back
};

struct TDevWizSettings {
  std::array<uint8_t, 2> Tasks = {2, 0};
  QString DefDevice;
  int BufferSize = 1048576;
  bool DelFlights = false;
  bool OpenFlight = true;
  bool UseCode = false;
  QString WpFileUp;
  bool UseFileUp = false;
  QString WpFileDown;
  QString FlightFolders;
  bool UseFileDown = false;
  int OpenFilterIndex = -1;
  int SaveFilterIndex = -1;
  bool UseFastEnum = false;
  int LastComportNum = 9;
  bool SecureMode = true;
  // The key and byte offsets the program signs downloaded flights with; never logged.
  std::array<uint8_t, 16> SignKey = kBuiltInWizardKey;
  std::array<uint8_t, 3> SignOffsets = kBuiltInSignOffsets;
};

// The vector-map options, colour scheme and altitude colours.
struct TVecMapSettings {
  TAltColorTable AltColors = DefaultAltColors();
  int MinorRoadColor = 0x3C46F0;
  uint8_t IsoStyle = 4;
  int WaterColor = 0xB58337, RoadColor = 0x0000FF, RailColor = 0x000000, TownColor = 0x00FFFF,
      StreetColor = 0x3C73E7, ForestColor = 0x558C6B, GrassColor = 0x388864, FieldColor = 0x385A70,
      PowerColor = 0x808080, GlacierColor = 0xFFFFFF, AeroColor = 0x5D5D5D, RaceColor = 0x5D5D5D,
      HighwayColor = 0x0000FF;
  int ScaleLake = 7000000, ScaleWater = 2500000, ScaleRoad = 1300000, ScaleRail = 1000000,
      ScaleHighway = 10000000, ScaleTown = 3000000, ScaleLabel = 1500000, ScaleForest = 0, ScaleGrass = 0,
      ScaleFarm = 0, ScaleMinorWater = 40000, ScaleMinorLake = 500000, ScaleMinorRoad = 120000,
      ScaleStreet = 20000, ScalePower = 0, ScaleGlacier = 0, ScaleAero = 2000000, ScaleRace = 600000;
  int WidthWater = 20, WidthRoad = 10, WidthRail = 2, WidthHighWay = 40, WidthMinorRoad = 5, WidthStreet = 1,
      WidthMinorWater = 2, WidthPower = 2, WidthAero = 5, WidthRace = 5;
  int Scale100m = 5000000, Scale50m = 2500000;
  int BgColor = 0xB58337;
  double XOffSet = 0, YOffSet = 0;  // arc seconds
  bool TerrainShadows = true;
  float TerrainShadowDir = 5.4977875f;  // rad, light azimuth
  bool AutoDownload = true;
  bool UseAA = true;
  int MaxMemUsed = 536870912;
  QString CacheFolder;  // always the program's vector-map cache folder
};

struct TIlecSettings {
  QString Desc;
  int Utc = 0;     // s
  double Mag = 0;  // degrees
};

struct TMobWizSettings {
  QString Destinations;
  QString DesktopDest;
  QString Basename = QStringLiteral("mVolantis");
  std::array<uint8_t, 4> MapOptions = {0x7A, 0x01, 0, 0};  // 378
  std::array<float, 4> Rectangle = {-16384, -16384, -16384, -16384};  // left, top, right, bottom
  bool CopyToDevice = true;
  bool UploadWpTsk = true;
  bool UploadAirspace = true;
  bool UploadSetup = false;
  // The folder where the handheld is mounted; empty: no handheld.
  QString HandheldFolder;
};

// Every stored option with its built-in default. Other subsystems read the
// fields directly.
struct TSettingValues {
  // --- Units and formats
  int LatLonFormat = 0;
  bool IsMasked = true;
  uint8_t DistCalcFormula = 1;  // 1 WGS84, 0 sphere
  int TimeOffset = 0;           // s
  TFix GridInc = DefaultGridInc();
  TFix UnitVal = DefaultUnitVal();
  QString UnitStrDis = QStringLiteral("km");
  QString UnitStrGsp = QStringLiteral("km/h");
  QString UnitStrWind = QStringLiteral("km/h");
  QString UnitStrLoad = QStringLiteral("kg/m2");
  QString UnitStrPressure = QStringLiteral("hPa");
  QString UnitStrAlt = QStringLiteral("m");
  QString FmtStrAlt = QStringLiteral("%.1f");
  QString UnitStrVar = QStringLiteral("m/s");
  QString FmtStrVar = QStringLiteral("%.1f");
  double UnitLoad = 1.0;
  double UnitPressure = 100.0;

  // --- Folders and files
  QString MapFolder, FlightFolder, PicsFolder, LastUsedFolder, AsPath, WpFolder;
  QString HgtFolder, ShadesPath, TilesPath, CompScriptEditor, FlightAutoValidateDosBoxPath, NmeaFilePath;
  QString HelpFile = QStringLiteral("Volantis.chm");

  // --- Window behaviour
  int OpenPage = 0;
  uint8_t OpenGraphType = 0;
  QString OpenUnExt;
  int FileOpenPreview = 1;
  int FlOpenDesktop = 0;
  uint8_t ChildOpen = 2;
  bool RefreshAll = true, CheckAss = true, CheckExit = true, EulaChecked = false;
  bool FltParamVisible = true, LegendVisible = false, InstrumentsVisible = true, PhotosPanelVisible = true,
       VolantisCloudVisible = true;
  bool WpHint = true, AsHint = true, PosHint = true;
  int HintTimeout = 10;
  int HintDelay = 900;  // ms
  QString ToolbarTheme3 = QStringLiteral("Office 2007 Blue");
  uint8_t MapMouseMode = 1;
  bool WellBehavedApp = false;
  int64_t FixBits = 0;

  // --- Flight graphs and fixes
  int SelFixColor = 0x0000FF;
  std::array<int32_t, 8> DrawGraph = {0x808080, 0x808080, 0x808080, 0, 0, 1, 1, 1};
  TFix MinVal = DefaultMinVal();
  TFix MaxVal = DefaultMaxVal();
  bool AltAutoRange = true, VarAutoRange = true, GspAutoRange = true, EnlAutoRange = true,
       FxaAutoRange = true, GpsAltAutoRange = true, SotAutoRange = true, NetAutoRange = true,
       TasAutoRange = true;
  int TimeInc = 1800;  // s
  bool ColorizeOnlyTask = false;
  int StartupFltColor = 2;
  bool GraphTerrain = true, FollowSelFix = true, GraphAirspace = false, GraphAdaptiveColor = true;
  double GraphAdaptiveColorK = 2.5;
  int GraphAdaptiveColorLen = 5;
  TColumnInts FltParamWidth1 = ColumnWidthsDefault();
  TColumnInts FltParamPos1 = ColumnOrderDefault();
  TColumnInts PhaseColWidth = ColumnWidthsDefault();
  TColumnInts PhaseColPos = ColumnOrderDefault();
  bool WindDrawing = false, ShowBadFixes = true, ColorizeBadFixes = false;
  int GraphTerrainColor = 0x8B98BD;
  int GraphTerrainPen = -1;

  // --- Statistics and flight evaluation
  int GspFilter = 20, VarFilter = 2, StatMinCirc = 45, StatMinDist = 200, StatMinHis = 1;
  double HisVarWdt = 0.5, HisVarMax = 10.0, HisVarMin = -1.0, HisAltWdt = 200.0, HisAltMin = 30000.0,
         HisAltMax = 0;
  float HisSpeWdt = 5.5555553f, HisSpeMax = 83.333336f, HisSpeMin = 22.222221f;
  int StatHeaderColor = 0x00FFFF;
  bool FltStat = true, TskStat = false, LegStat = false, PhaseStat = true, BeginEqualTakeOff = false;
  int EngineCalc = 0;
  int DotFilter = 1800;
  uint8_t FlightAutoAlt = 1;
  bool FlightAutoValidate = false, FlightAutoValidateDos = false, FlightAnonData = true;
  bool UseFixForStart = false, UseFixForFinish = false, InterpolateStartTime = true,
       InterpolateFinishTime = true;
  double BirthDate = kDefaultBirthDate;    // days since 1899-12-30
  double BirthDateCo = kDefaultBirthDate;  // days since 1899-12-30

  // --- Optimisation and online contests
  QString OptServer;
  bool OptAverage = true, OptEnabled = false;
  double OptAltDif = 1000.0;  // m
  bool AltDifEnable = true;
  QString OlcBaseString_2008, OlcDefContest, HgPgDefContest, DmstDefContest;
  bool OlcAutoUpload = false, OlcLoadAutoClose = false;
  float OlcTriFac = 1.2f, OlcFaiFac = 1.4f, OlcFreeFac = 1.0f, OlcMinDis = 0.2f;
  bool OptAutoStart = true, OptUserName = true;
  double GliderIndex1 = 100.0;
  double OlcFac1 = 1.0, OlcFac2 = 0.8, OlcFac3 = 0.6;
  double Dmst2006FaiFac = 1.2, Dmst2006DFaiFac = 1.3, Dmst2006FreeFac = 1.0, Dmst2006DeclFac = 1.1;
  double DmstMinDis1 = 2000.0;  // m
  float FaiDistNew = 750000.0f;  // m
  double Fac28 = 0.28, Fac25 = 0.25, Fac45 = 0.45;
  uint8_t PtsType = 0;
  bool ShowFlights = true;
  QString OlcDefRegion, HgPgDefRegion;
  int MaxCombTask = 10000;
  std::vector<int> OptGroups = {ogtOLCplus, ogtFAI, ogtOLCHGPG, ogtDMST, ogtSIS};
  QString OlcBaseDoc_2008;

  // --- Map, zoom and pictures
  bool AltColorsAdapt = false;
  // The world overview is downloaded again at the next start; cleared when it is unpacked.
  bool WorldRefreshDue = false;
  double CosDiff = 0.05;
  double ZoomFactor = 10000.0;               // m
  double ZoomFixLat = 0.8072147790473775;    // rad
  double ZoomFixLon = 0.26616271092913524;   // rad
  QString ZoomText = QStringLiteral("100km");
  int EdgeWidth = 16, EdgeTimeout = 200000000, EdgeRepeat = 50;
  double EdgeIncrement = 1.2;
  uint8_t ZoomStyle = 1, ZoomQuality = 0;
  int RasterMapMem = 536870912;  // bytes
  bool TileVerboseMode = false;
  QString CustomTileUrl;
  // The satellite tile service: "{s}" in the host becomes a sub-domain "a" to "d".
  QString SatelliteTileHost = QStringLiteral("https://{s}.tiles.mapbox.com");
  QString SatelliteTileToken;  // its access token; never logged
  bool CustomTilesTransparent = true;
  int SaveBmpHeight = 0, SaveBmpWidth = 1024, SaveBmpCompression = 50;
  int IgcXImageWidth = 640, IgcXImageHeight = 480;
  uint8_t PhotoBinding = 1;
  bool EvalCitDownloadNotify = true;
  uint8_t AsDownload = 1;
  bool PolarOnlineUpdateNotify = true;

  // --- Routes, symbols, FAI areas and airspace
  bool FaiAreaVisible = true, FaiAreaTransparent = true, FaiAreaIsoKm = true, FaiAreaLabels = true,
       FaiAreaFilled = true;
  int FaiAreaRot = 0, FaiAreaColor = 0x800080, FaiAreaIso = -1;
  bool FaiAreaInKm = true;
  TRouteDrawRecord DrawRouteV3 = DefaultDrawRoute();
  TAirspaceStyleRecord AsOptionsExt2 = DefaultAirspaceStyles();
  int RteSym = 2, SymSize = 40;
  bool RouteTick = false, RouteWind = true;
  int RouteTickInc = 600;  // s

  // --- Waypoints and tasks
  bool WpShowSelector = true;
  int WpFilterIndex = 1;
  uint8_t WpTskViewStyle = 2;
  QString WpHomeName;
  uint8_t WpSortStyle = 0, RteSortStyle = 2;
  bool CopyTaskToAll = true, CopyTask = true, CopyUtc = true, WpWizEnable = true, AssignTaskAll = true,
       WpDeclutter = true;
  int WpLabelScale = 800000, WpSymbolScale = 1100000, WpFontSize = -1;
  bool WpShowName = true;
  int WpSortDir = 1, RteSortDir = 1;
  uint32_t WpVisStyles = kAllWpStyles;
  int WpOpenProc = 0;
  TObsZoneScheme DefScheme = DefaultObsZoneScheme();  // group "ObsZones"

  // --- 3D view
  int V3D_TextureSize = 2048;
  bool V3D_TextureEnable = true, V3D_SkyEnable = true;
  int V3D_GliderSize = -300000, V3D_ShadowSize = -10000, V3D_RouteWidth = 3;
  QString V3d_GliderFileNew;
  uint8_t V3D_GliderStyle = 0;
  TRouteDrawRecord Draw3dV3 = DefaultDraw3d();
  double View3dDis = 2000.0, View3dDir = 0, View3dAlt = 500.0, View3dFocal = 150.0;
  bool UseVBO = false, View3dRelief = true, View3dNoOpen = true, View3dShowShadow = true,
       View3dShowHeading = true;
  double V3D_HgtFactor = 1.5, V3D_BlendSel = 1.0, V3D_BlendUnSel = 0;
  bool View3dGliderDir = false;
  int V3D_CLODPrecision = 20;
  double V3D_QualityDistance = 3.0;
  int V3D_TerrainSize = 1024;
  bool View3dWindSock = true;

  // --- Replay and NMEA output
  QString NmeaPort = QStringLiteral("COM1");
  bool NmeaEnable = false, SingleNmea = true, AniRepeat = true, AniSel = true;
  int AniSpeed = 10, AniBefore = 1800, AniAfter = 0;  // -, s, s
  uint8_t AniSynMode = 0;
  int MainBaudRate = 19200, FlightBaudRate = 4800;

  // --- Terrain download
  QString SRTMhost2 = kDefaultSrtmHost;
  QString SRTMpwd = kDefaultSrtmPassword;
  int SRTMMaxTile = 50;

  // --- Weather
  TSettingWxConfig WxConfig;
  int WxIptWind = 2, WxIptHeight = 4, WxPpt = 5, WxAutoDownload = 1;
  bool WxEurope = true, WxAfrica = true, WxAmerica = true, WxAustralia = true;

  // --- Network and service accounts
  bool CompLoadAutoClose = false;
  QString CompPublishCookie;
  QString ProxyAddress, ProxyPort, ProxyUsername, ProxyPassword;
  uint8_t ProxyOption = 0;  // 0 none, 1 system proxy, 2 the proxy values
  QString CloudUsername, CloudPassword;
  bool CloudAutomaticLogin = false;
  QString CloudServer;
  bool CloudDeleteQuery = true, CloudSetLabel = true, SkipSSL = false;
  QString XContestUsername, XContestPassword, XCGlobeUsername, XCGlobePassword, OLCUsername, OLCPassword,
      DHVXCUsername, DHVXCPassword;

  // --- Held, not stored
  QString CloudJsFrontend;

  TDevWizSettings DevWiz;
  TVecMapSettings VecMap;
  TIlecSettings Ilec;
  TMobWizSettings MobWiz;
};

class TSetting : public TSettingValues {
 public:
  // Defaults everywhere, the URL-table links from urls (may be null: empty
  // links), then Load from the store. The store must outlive the object.
  explicit TSetting(QSettings& store, const TUrlContainer* urls = nullptr);
  TSetting(const TSetting&) = delete;
  TSetting& operator=(const TSetting&) = delete;

  // Reads every value on its own: a missing or unreadable value keeps its
  // current value and never stops the others.
  void Load();
  // Writes every value over the stored ones; other values in the group stay.
  // Raises EAppError when the store cannot be written (its file stays as it was).
  void Save();

  // The drawing switches of the replayed map drawings.
  TDrawSettings DrawSettings() const;

  // Every value of the store that maps to one field, in save order. The
  // weather configuration's options are fields of a copy; values written into
  // them reach WxConfig at the next Entries(), Save() or Value().
  std::vector<TSettingEntry> Entries();
  // A value as it is held, by group and name ("Settings", "GspFilter"); an
  // invalid variant for an unknown name. Records come as QByteArray.
  QVariant Value(const QString& group, const QString& name);

  // The default if the stored text is missing or empty; never fails.
  QString ReadStringDef(const QString& name, const QString& def) const;
  // Stores the help file's name; nothing for an empty name.
  void SetHelpFile(const QString& name);
  // The help file to open: the program folder plus the name's file part.
  QString HelpFilePath() const;

  void SetOptGroupsFromStr(const QString& text);
  QString OptGroupsToStr() const;

  QString GetLatEditMask() const;
  QString GetLonEditMask() const;

  // Group resets of the options pages.
  void Set3DViewDefaults();
  void SetOlcDefaults();
  void SetOlcFactorDefaults();
  void SetDmstDefaults();
  void SetOptimizeDefaults();
  void SetFaiRulesDefaults();
  void SetAnimationDefaults();
  void SetStatisticsDefaults();


 private:
  void SetUrlDefaults();
  void LoadAirspaceStyles();
  void AfterLoadFixUps(bool vecMapFailed);
  QString Url(const char* key) const;

  // The stored options of WxConfig as plain fields, for the entry table.
  // Entries() first brings the two together: values written through the
  // fields since the last call go into WxConfig, then the fields take
  // WxConfig's values.
  struct TWxStored {
    int Transparency = 0, WindType = 0, HeightType = 0, PfdType = 0;
    double PilotFactor = 0, MinConvHgt = 0;
    bool AnimateWind = false, DrawWind = false, DrawPfd = false, DrawWaves = false, DrawHeight = false;
    bool operator==(const TWxStored&) const = default;
  };
  void PullWxConfig();
  void PushWxConfig();
  void SyncWxConfig();

  TWxStored FWxStored, FWxSynced;
  QSettings& FStore;
  const TUrlContainer* FUrls;
};

// The 3D view's use of vertex buffers, copied from the settings at each load.
bool View3dUseVBO() noexcept;
// The options' 3D page sets it again when it stores.
void SetView3dUseVBO(bool on) noexcept;
