#include "core/setting.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/coordinates.h"
#include "core/number_utils.h"
#include "core/paint_builder.h"
#include "core/rounding.h"
#include "core/scrambler.h"
#include "core/text_utils.h"
#include "core/url_container.h"

namespace {

std::atomic<bool> GUseVBO{false};

const char* const S = "Settings";
const char* const DevWizGroup = "Settings/DevWiz";
const char* const VecMapGroup = "Settings/VecMap";
const char* const IlecGroup = "Settings/Ilec";
const char* const MobWizGroup = "Settings/MobWiz";
const QString DefSchemeKey = QStringLiteral("ObsZones/DefScheme");

using K = TSettingKind;

TSettingEntry E(const char* g, const char* n, int& f) { return {g, n, K::Int, &f}; }
TSettingEntry E(const char* g, const char* n, uint8_t& f) { return {g, n, K::Byte, &f}; }
TSettingEntry E(const char* g, const char* n, bool& f) { return {g, n, K::Bool, &f}; }
TSettingEntry E(const char* g, const char* n, double& f) { return {g, n, K::Float, &f}; }
TSettingEntry E(const char* g, const char* n, float& f) { return {g, n, K::Single, &f}; }
TSettingEntry E(const char* g, const char* n, int64_t& f) { return {g, n, K::Qword, &f}; }
TSettingEntry E(const char* g, const char* n, QString& f) { return {g, n, K::Text, &f}; }
TSettingEntry E(const char* g, const char* n, uint32_t& f) { return {g, n, K::Bin, &f, 4}; }
TSettingEntry E(const char* g, const char* n, TFix& f) { return {g, n, K::BinAny, &f, int(sizeof f)}; }
template <class T, size_t N>
TSettingEntry E(const char* g, const char* n, std::array<T, N>& f) {
  return {g, n, K::Bin, f.data(), int(sizeof(T) * N)};
}
// Texts that keep their default when stored empty.
TSettingEntry Def(const char* g, const char* n, QString& f) { return {g, n, K::TextDef, &f}; }
TSettingEntry Pw(const char* g, const char* n, QString& f) { return {g, n, K::Password, &f}; }

QString KeyOf(const TSettingEntry& e) { return QLatin1String(e.group) + u'/' + QLatin1String(e.name); }

// An integer from a stored value: a number, or a number held as text.
bool ToInt64(const QVariant& v, int64_t& out) {
  if (v.typeId() == QMetaType::Bool) return false;
  bool ok = false;
  const qlonglong x = v.toLongLong(&ok);
  if (!ok) return false;
  out = x;
  return true;
}

bool ToBool(const QVariant& v, bool& out) {
  if (v.typeId() == QMetaType::Bool) {
    out = v.toBool();
    return true;
  }
  const QString t = v.toString().trimmed().toLower();
  if (t == u"true" || t == u"false") {
    out = t == u"true";
    return true;
  }
  int64_t x = 0;
  if (!ToInt64(v, x)) return false;
  out = x != 0;  // any non-zero value counts as set
  return true;
}

bool ToDouble(const QVariant& v, double& out) {
  if (v.typeId() == QMetaType::Bool) return false;
  bool ok = false;
  const double x = v.typeId() == QMetaType::QString ? QLocale::c().toDouble(v.toString().trimmed(), &ok)
                                                    : v.toDouble(&ok);
  if (!ok || !std::isfinite(x)) return false;
  out = x;
  return true;
}

bool ToText(const QVariant& v, QString& out) {
  switch (v.typeId()) {
    case QMetaType::QString: out = v.toString(); return true;
    case QMetaType::QStringList: out = v.toStringList().join(u','); return true;  // text with commas
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Double: out = v.toString(); return true;
    default: return false;
  }
}

// Reads one stored value into its field; false (field unchanged) when the
// value is missing or cannot be taken.
bool ReadEntry(const QSettings& store, const TSettingEntry& e) {
  const QVariant v = store.value(KeyOf(e));
  if (!v.isValid()) return false;
  switch (e.kind) {
    case K::Int: {
      int64_t x = 0;
      if (!ToInt64(v, x) || x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<uint32_t>::max())
        return false;
      *static_cast<int*>(e.field) = static_cast<int32_t>(static_cast<uint32_t>(x));  // DWORDs wrap
      return true;
    }
    case K::Byte: {
      int64_t x = 0;
      if (!ToInt64(v, x)) return false;
      *static_cast<uint8_t*>(e.field) = static_cast<uint8_t>(x & 0xFF);
      return true;
    }
    case K::Bool: return ToBool(v, *static_cast<bool*>(e.field));
    case K::Float: return ToDouble(v, *static_cast<double*>(e.field));
    case K::Single: {
      double x = 0;
      if (!ToDouble(v, x)) return false;
      *static_cast<float*>(e.field) = static_cast<float>(x);
      return true;
    }
    case K::Qword: {
      int64_t x = 0;
      if (!ToInt64(v, x)) return false;
      *static_cast<int64_t*>(e.field) = x;
      return true;
    }
    case K::Text: return ToText(v, *static_cast<QString*>(e.field));
    case K::TextDef: {
      QString t;
      if (!ToText(v, t) || t.isEmpty()) return false;
      *static_cast<QString*>(e.field) = t;
      return true;
    }
    case K::Password: {
      QString t;
      if (!ToText(v, t)) return false;
      *static_cast<QString*>(e.field) =
          QString::fromUtf8(DecryptStr(t.toLatin1(), TScramblerKeyUse::StoredPassword));
      return true;
    }
    case K::Bin:
    case K::BinAny: {
      if (v.typeId() != QMetaType::QByteArray) return false;
      const QByteArray b = v.toByteArray();
      if (e.kind == K::Bin && b.size() > e.size) return false;
      // A shorter image fills the front of the record; a longer one (BinAny)
      // never writes beyond it.
      std::memcpy(e.field, b.constData(), static_cast<size_t>(std::min<qsizetype>(b.size(), e.size)));
      return true;
    }
  }
  return false;
}

QVariant HeldValue(const TSettingEntry& e) {
  switch (e.kind) {
    case K::Int: return *static_cast<const int*>(e.field);
    case K::Byte: return int(*static_cast<const uint8_t*>(e.field));
    case K::Bool: return *static_cast<const bool*>(e.field);
    case K::Float: return *static_cast<const double*>(e.field);
    case K::Single: return double(*static_cast<const float*>(e.field));
    case K::Qword: return qlonglong(*static_cast<const int64_t*>(e.field));
    case K::Text:
    case K::TextDef:
    case K::Password: return *static_cast<const QString*>(e.field);
    case K::Bin:
    case K::BinAny: return QByteArray(static_cast<const char*>(e.field), e.size);
  }
  return {};
}

QVariant StoredValue(const TSettingEntry& e) {
  if (e.kind == K::Password)
    return QString::fromLatin1(
        EncryptStr(static_cast<const QString*>(e.field)->toUtf8(), TScramblerKeyUse::StoredPassword));
  return HeldValue(e);
}

}  // namespace

bool View3dUseVBO() noexcept { return GUseVBO.load(std::memory_order_relaxed); }
void SetView3dUseVBO(bool on) noexcept { GUseVBO.store(on, std::memory_order_relaxed); }

TSettingWxConfig::TSettingWxConfig() {
  SetTransparency(50);
  SetWindType(6);
  SetHeightType(17);
  SetPfdType(18);
  SetAnimateWind(true);
  SetDrawWind(true);
  SetDrawPfd(true);
  SetDrawHeight(true);
  SetPilotFactor(1.0);
}

TSettingWxConfig::TSettingWxConfig(const TSettingWxConfig& other) : TCWxConfig() { *this = other; }

TSettingWxConfig& TSettingWxConfig::operator=(const TSettingWxConfig& other) {
  if (this == &other) return *this;
  SetHour(other.GetHour());
  SetPlanHour(other.GetPlanHour());
  SetPfdHour(other.GetPfdHour());
  SetTransparency(other.GetTransparency());
  SetPilotFactor(other.GetPilotFactor());
  SetMinConvHgt(other.GetMinConvHgt());
  SetProvider(other.GetProvider());
  SetWindType(other.GetWindType());
  SetHeightType(other.GetHeightType());
  SetPfdType(other.GetPfdType());
  SetAnimateWind(other.GetAnimateWind());
  SetDrawWind(other.GetDrawWind());
  SetDrawPfd(other.GetDrawPfd());
  SetDrawHeight(other.GetDrawHeight());
  SetDrawWaves(other.GetDrawWaves());
  SetHeightInFeet(other.GetHeightInFeet());
  return *this;
}

void TSetting::PullWxConfig() {
  const TCWxConfig& c = WxConfig;
  FWxStored = {c.GetTransparency(), c.GetWindType(),    c.GetHeightType(),  c.GetPfdType(),
               c.GetPilotFactor(),  c.GetMinConvHgt(),  c.GetAnimateWind(), c.GetDrawWind(),
               c.GetDrawPfd(),      c.GetDrawWaves(),   c.GetDrawHeight()};
  FWxSynced = FWxStored;
}

void TSetting::PushWxConfig() {
  const TWxStored& w = FWxStored;
  TCWxConfig& c = WxConfig;
  // Stored values come from a file the user may have edited: the opacity is a
  // percentage and the planner's factors must stay usable.
  c.SetTransparency(std::clamp(w.Transparency, 0, 100));
  c.SetWindType(w.WindType);
  c.SetHeightType(w.HeightType);
  c.SetPfdType(w.PfdType);
  c.SetPilotFactor(std::isfinite(w.PilotFactor) && w.PilotFactor > 0 ? w.PilotFactor : 1.0);
  c.SetMinConvHgt(std::isfinite(w.MinConvHgt) && w.MinConvHgt >= 0 ? w.MinConvHgt : 0);
  c.SetAnimateWind(w.AnimateWind);
  c.SetDrawWind(w.DrawWind);
  c.SetDrawPfd(w.DrawPfd);
  c.SetDrawWaves(w.DrawWaves);
  c.SetDrawHeight(w.DrawHeight);
}

void TSetting::SyncWxConfig() {
  if (!(FWxStored == FWxSynced)) PushWxConfig();
  PullWxConfig();
}

TSetting::TSetting(QSettings& store, const TUrlContainer* urls) : FStore(store), FUrls(urls) {
  SetUrlDefaults();
  Load();
}

QString TSetting::Url(const char* key) const {
  return FUrls ? FUrls->GetValue(QLatin1String(key)) : QString();
}

void TSetting::SetUrlDefaults() {
  OptServer = Url("OPTSERVER");
  OlcBaseString_2008 = Url("OLC_BASE");
  OlcBaseDoc_2008 = Url("OLC_DOC");
  CloudServer = Url("CLOUD_DEFAULT_SERVER");
  CloudJsFrontend = Url("CLOUD_JS_FRONTEND");
  const QString docs = GetMyDocumentsDir();
  MapFolder = FlightFolder = PicsFolder = LastUsedFolder = WpFolder = docs;
  HgtFolder = GetHgtDir();
  MobWiz.DesktopDest = u'"' + docs + u'"';
  VecMap.CacheFolder = GetCitCacheDir() + u'/';
}

std::vector<TSettingEntry> TSetting::Entries() {
  SyncWxConfig();
  TWxStored& wx = FWxStored;
  std::vector<TSettingEntry> e = {
      E(S, "LatLonFormat", LatLonFormat), E(S, "OpenPage", OpenPage), E(S, "OpenGraphType", OpenGraphType),
      E(S, "OpenUnExt", OpenUnExt), E(S, "SelFixColor", SelFixColor), E(S, "OptServer", OptServer),
      E(S, "OptAverage", OptAverage), E(S, "OptEnabled", OptEnabled),
      E(S, "WxPfdTransparency", wx.Transparency), E(S, "WxWind", wx.WindType),
      E(S, "WxHeight", wx.HeightType), E(S, "WxPfd", wx.PfdType), E(S, "WxIptWind", WxIptWind),
      E(S, "WxIptHeight", WxIptHeight), E(S, "WxPpt", WxPpt), E(S, "WxAutoDownload", WxAutoDownload),
      E(S, "WxEurope", WxEurope), E(S, "WxAfrica", WxAfrica), E(S, "WxAmerica", WxAmerica),
      E(S, "WxAustralia", WxAustralia), E(S, "WxPilotFactor", wx.PilotFactor),
      E(S, "WxMinConvHgt", wx.MinConvHgt), E(S, "WxWindAni", wx.AnimateWind), E(S, "WxWindBarb", wx.DrawWind),
      E(S, "WxBPfd", wx.DrawPfd), E(S, "WxBWaves", wx.DrawWaves), E(S, "WxBHeight", wx.DrawHeight),
      E(S, "GspFilter", GspFilter), E(S, "VarFilter", VarFilter), E(S, "StatMinCirc", StatMinCirc),
      E(S, "StatMinDist", StatMinDist), E(S, "StatMinHis", StatMinHis), E(S, "HisVarWdt", HisVarWdt),
      E(S, "HisVarMax", HisVarMax), E(S, "HisVarMin", HisVarMin), E(S, "HisAltWdt", HisAltWdt),
      E(S, "HisAltMin", HisAltMin), E(S, "HisAltMax", HisAltMax), E(S, "HisSpeWdt", HisSpeWdt),
      E(S, "HisSpeMax", HisSpeMax), E(S, "HisSpeMin", HisSpeMin), E(S, "MapFolder", MapFolder),
      E(S, "FlightFolder", FlightFolder), E(S, "PicsFolder", PicsFolder), E(S, "LastUsedFolder", LastUsedFolder),
      E(S, "AsPath", AsPath), E(S, "DrawGraph", DrawGraph), E(S, "WpShowSelector", WpShowSelector),
      E(S, "WpFilterIndex", WpFilterIndex), E(S, "WpFolder", WpFolder), E(S, "WpTskViewStyle", WpTskViewStyle),
      E(S, "IsMasked", IsMasked), E(S, "StatHeaderColor", StatHeaderColor), E(S, "WpHomeName", WpHomeName),
      E(S, "FltStat", FltStat), E(S, "TskStat", TskStat), E(S, "LegStat", LegStat),
      E(S, "WpSortStyle", WpSortStyle), E(S, "FltParamVisible", FltParamVisible),
      E(S, "LegendVisible", LegendVisible), E(S, "InstrumentsVisible", InstrumentsVisible),
      E(S, "PhotosPanelVisible", PhotosPanelVisible), E(S, "VolantisCloudVisible", VolantisCloudVisible),
      E(S, "AltColorsAdapt", AltColorsAdapt), E(S, "WorldRefreshDue", WorldRefreshDue), E(S, "WpHint", WpHint), E(S, "AsHint", AsHint),
      E(S, "PosHint", PosHint), E(S, "ChildOpen", ChildOpen), E(S, "RefreshAll", RefreshAll),
      E(S, "RteSortStyle", RteSortStyle), E(S, "CheckAss", CheckAss), E(S, "CheckExit", CheckExit),
      E(S, "CopyTaskToAll", CopyTaskToAll), E(S, "CopyTask", CopyTask), E(S, "CopyUtc", CopyUtc),
      E(S, "EulaChecked", EulaChecked), E(S, "MinVal", MinVal), E(S, "MaxVal", MaxVal),
      E(S, "AltAutoRange", AltAutoRange), E(S, "VarAutoRange", VarAutoRange), E(S, "GspAutoRange", GspAutoRange),
      E(S, "EnlAutoRange", EnlAutoRange), E(S, "FxaAutoRange", FxaAutoRange), E(S, "TimeInc", TimeInc),
      E(S, "FileOpenPreview", FileOpenPreview), E(S, "OptAltDif", OptAltDif), E(S, "CosDiff", CosDiff),
      E(S, "ZoomFactor", ZoomFactor), E(S, "ZoomFixLat", ZoomFixLat), E(S, "ZoomFixLon", ZoomFixLon),
      Def(S, "ZoomText", ZoomText), E(S, "EdgeWidth", EdgeWidth), E(S, "EdgeTimeout", EdgeTimeout),
      E(S, "EdgeRepeat", EdgeRepeat), E(S, "EdgeIncrement", EdgeIncrement),
      E(S, "GpsAltAutoRange", GpsAltAutoRange), E(S, "ZoomStyle", ZoomStyle), E(S, "ZoomQuality", ZoomQuality),
      E(S, "AltDifEnable", AltDifEnable), E(S, "TimeOffset", TimeOffset), E(S, "FlOpenDesktop", FlOpenDesktop),
      E(S, "3D_TextureSize", V3D_TextureSize), E(S, "3D_TextureEnable", V3D_TextureEnable),
      E(S, "3D_SkyEnable", V3D_SkyEnable), E(S, "3D_GliderSize", V3D_GliderSize),
      E(S, "3D_ShadowSize", V3D_ShadowSize), E(S, "3D_RouteWidth", V3D_RouteWidth),
      Def(S, "3d_GliderFileNew", V3d_GliderFileNew), E(S, "3D_GliderStyle", V3D_GliderStyle),
      E(S, "WpWizEnable", WpWizEnable), E(S, "AssignTaskAll", AssignTaskAll), E(S, "PhaseStat", PhaseStat),
      Def(S, "OlcBaseString_2008", OlcBaseString_2008), Def(S, "OlcDefContest", OlcDefContest),
      Def(S, "HgPgDefContest", HgPgDefContest), Def(S, "DmstDefContest", DmstDefContest),
      E(S, "ColorizeOnlyTask", ColorizeOnlyTask), E(S, "StartupFltColor", StartupFltColor),
      E(S, "FaiAreaVisible", FaiAreaVisible), E(S, "FaiAreaTransparent", FaiAreaTransparent),
      E(S, "FaiAreaIsoKm", FaiAreaIsoKm), E(S, "FaiAreaLabels", FaiAreaLabels),
      E(S, "FaiAreaFilled", FaiAreaFilled), E(S, "FaiAreaRot", FaiAreaRot), E(S, "FaiAreaColor", FaiAreaColor),
      E(S, "FaiAreaIso", FaiAreaIso), E(S, "FaiAreaInKm", FaiAreaInKm), E(S, "UseFixForStart", UseFixForStart),
      E(S, "UseFixForFinish", UseFixForFinish), E(S, "PhaseColWidth", PhaseColWidth),
      E(S, "PhaseColPos", PhaseColPos), E(S, "OlcAutoUpload", OlcAutoUpload),
      E(S, "OlcLoadAutoClose", OlcLoadAutoClose), Def(S, "ToolbarTheme3", ToolbarTheme3),
      E(S, "OlcTriFac", OlcTriFac), E(S, "OlcFaiFac", OlcFaiFac), E(S, "OlcFreeFac", OlcFreeFac),
      E(S, "OlcMinDis", OlcMinDis), E(S, "OptAutoStart", OptAutoStart), E(S, "OptUserName", OptUserName),
      E(S, "GliderIndex1", GliderIndex1), E(S, "BeginEqualTakeOff", BeginEqualTakeOff),
      E(S, "GraphTerrain", GraphTerrain), E(S, "EngineCalc", EngineCalc), E(S, "DrawRouteV3", DrawRouteV3),
      E(S, "Draw3dV3", Draw3dV3), E(S, "View3dDis", View3dDis), E(S, "View3dDir", View3dDir),
      E(S, "View3dAlt", View3dAlt), E(S, "View3dFocal", View3dFocal), E(S, "UseVBO", UseVBO),
      E(S, "View3dRelief", View3dRelief), E(S, "View3dNoOpen", View3dNoOpen),
      E(S, "View3dShowShadow", View3dShowShadow), E(S, "View3dShowHeading", View3dShowHeading),
      E(S, "WpDeclutter", WpDeclutter), E(S, "WpLabelScale", WpLabelScale), E(S, "WpSymbolScale", WpSymbolScale),
      E(S, "WpFontSize", WpFontSize), E(S, "WpShowName", WpShowName), E(S, "OlcFac1", OlcFac1),
      E(S, "OlcFac2", OlcFac2), E(S, "OlcFac3", OlcFac3), E(S, "3D_HgtFactor", V3D_HgtFactor),
      E(S, "3D_BlendSel", V3D_BlendSel), E(S, "3D_BlendUnSel", V3D_BlendUnSel),
      E(S, "DistCalcFormula", DistCalcFormula), E(S, "Dmst2006FaiFac", Dmst2006FaiFac),
      E(S, "Dmst2006DFaiFac", Dmst2006DFaiFac), E(S, "Dmst2006FreeFac", Dmst2006FreeFac),
      E(S, "Dmst2006DeclFac", Dmst2006DeclFac), E(S, "DmstMinDis1", DmstMinDis1), E(S, "FaiDistNew", FaiDistNew),
      E(S, "Fac28", Fac28), E(S, "Fac25", Fac25), E(S, "Fac45", Fac45), E(S, "FollowSelFix", FollowSelFix),
      Def(S, "NmeaPort", NmeaPort), E(S, "NmeaFilePath", NmeaFilePath), E(S, "NmeaEnable", NmeaEnable),
      E(S, "SingleNmea", SingleNmea), E(S, "AniRepeat", AniRepeat), E(S, "AniSel", AniSel),
      E(S, "AniSpeed", AniSpeed), E(S, "AniBefore", AniBefore), E(S, "AniAfter", AniAfter),
      E(S, "AniSynMode", AniSynMode), E(S, "MainBaudRate", MainBaudRate), E(S, "FlightBaudRate", FlightBaudRate),
      E(S, "PtsType", PtsType), E(S, "ShowFlights", ShowFlights), E(S, "GraphAirspace", GraphAirspace),
      E(S, "GraphAdaptiveColor", GraphAdaptiveColor), E(S, "GraphAdaptiveColorK", GraphAdaptiveColorK),
      E(S, "GraphAdaptiveColorLen", GraphAdaptiveColorLen), E(S, "DotFilter", DotFilter),
      E(S, "WpSortDir", WpSortDir), E(S, "RteSortDir", RteSortDir), E(S, "SotAutoRange", SotAutoRange),
      E(S, "AsOptionsExt2", AsOptionsExt2), E(S, "View3dGliderDir", View3dGliderDir),
      E(S, "HintTimeout", HintTimeout), E(S, "HintDelay", HintDelay), E(S, "FlightAutoAlt", FlightAutoAlt),
      E(S, "FlightAutoValidate", FlightAutoValidate), E(S, "FlightAutoValidateDos", FlightAutoValidateDos),
      E(S, "FlightAutoValidateDosBoxPath", FlightAutoValidateDosBoxPath),
      E(S, "FlightAnonData", FlightAnonData), E(S, "RteSym", RteSym), E(S, "SymSize", SymSize),
      E(S, "GridInc", GridInc), E(S, "UnitVal", UnitVal), Def(S, "UnitStrDis", UnitStrDis),
      Def(S, "UnitStrGsp", UnitStrGsp), Def(S, "UnitStrWind", UnitStrWind), Def(S, "UnitStrLoad", UnitStrLoad),
      Def(S, "UnitStrPressure", UnitStrPressure), Def(S, "UnitStrAlt", UnitStrAlt),
      Def(S, "FmtStrAlt", FmtStrAlt), Def(S, "UnitStrVar", UnitStrVar), Def(S, "FmtStrVar", FmtStrVar),
      E(S, "FltParamWidth1", FltParamWidth1), E(S, "FltParamPos1", FltParamPos1),
      Def(S, "OlcDefRegion", OlcDefRegion), Def(S, "HgPgDefRegion", HgPgDefRegion),
      E(S, "RasterMapMem", RasterMapMem), E(S, "TileVerboseMode", TileVerboseMode),
      E(S, "WindDrawing", WindDrawing), E(S, "ShowBadFixes", ShowBadFixes),
      E(S, "ColorizeBadFixes", ColorizeBadFixes), E(S, "CustomTileUrl", CustomTileUrl),
      Def(S, "SatelliteTileHost", SatelliteTileHost), Pw(S, "SatelliteTileToken", SatelliteTileToken),
      E(S, "CustomTilesTransparent", CustomTilesTransparent), E(S, "SaveBmpHeight", SaveBmpHeight),
      E(S, "SaveBmpWidth", SaveBmpWidth), E(S, "SaveBmpCompression", SaveBmpCompression),
      E(S, "IgcXImageWidth", IgcXImageWidth), E(S, "IgcXImageHeight", IgcXImageHeight),
      E(S, "PhotoBinding", PhotoBinding), E(S, "UnitLoad", UnitLoad), E(S, "UnitPressure", UnitPressure),
      Def(S, "SRTMhost2", SRTMhost2), Def(S, "SRTMpwd", SRTMpwd), E(S, "SRTMMaxTile", SRTMMaxTile),
      Def(S, "HgtFolder", HgtFolder), E(S, "ShadesPath", ShadesPath), E(S, "TilesPath", TilesPath),
      E(S, "3D_CLODPrecision", V3D_CLODPrecision), E(S, "3D_QualityDistance", V3D_QualityDistance),
      E(S, "3D_TerrainSize", V3D_TerrainSize), E(S, "MapMouseMode", MapMouseMode), E(S, "RouteTick", RouteTick),
      E(S, "RouteWind", RouteWind), E(S, "RouteTickInc", RouteTickInc), E(S, "View3dWindSock", View3dWindSock),
      E(S, "GraphTerrainColor", GraphTerrainColor), E(S, "GraphTerrainPen", GraphTerrainPen),
      E(S, "MaxCombTask", MaxCombTask), E(S, "WpVisStyles", WpVisStyles),
      E(S, "InterpolateStartTime", InterpolateStartTime), E(S, "InterpolateFinishTime", InterpolateFinishTime),
      E(S, "WpOpenProc", WpOpenProc), E(S, "NetAutoRange", NetAutoRange), E(S, "TasAutoRange", TasAutoRange),
      Def(S, "OlcBaseDoc_2008", OlcBaseDoc_2008), E(S, "CompLoadAutoClose", CompLoadAutoClose),
      Def(S, "CompPublishCookie", CompPublishCookie), E(S, "CompScriptEditor", CompScriptEditor),
      E(S, "EvalCitDownloadNotify", EvalCitDownloadNotify), E(S, "AsDownload", AsDownload),
      E(S, "ProxyAddress", ProxyAddress), E(S, "ProxyPort", ProxyPort), E(S, "ProxyUsername", ProxyUsername),
      Pw(S, "ProxyPassword", ProxyPassword), E(S, "ProxyOption", ProxyOption),
      E(S, "PolarOnlineUpdateNotify", PolarOnlineUpdateNotify), E(S, "CloudUsername", CloudUsername),
      Pw(S, "CloudPassword", CloudPassword), E(S, "CloudAutomaticLogin", CloudAutomaticLogin),
      E(S, "CloudServer", CloudServer), E(S, "CloudDeleteQuery", CloudDeleteQuery),
      E(S, "CloudSetLabel", CloudSetLabel), E(S, "SkipSSL", SkipSSL), E(S, "XContestUsername", XContestUsername),
      Pw(S, "XContestPassword", XContestPassword), E(S, "XCGlobeUsername", XCGlobeUsername),
      Pw(S, "XCGlobePassword", XCGlobePassword), E(S, "OLCUsername", OLCUsername),
      Pw(S, "OLCPassword", OLCPassword), E(S, "DHVXCUsername", DHVXCUsername),
      Pw(S, "DHVXCPassword", DHVXCPassword), E(S, "WellBehavedApp", WellBehavedApp), E(S, "FixBits", FixBits),

      E(DevWizGroup, "Tasks", DevWiz.Tasks), E(DevWizGroup, "DefDevice", DevWiz.DefDevice),
      E(DevWizGroup, "BufferSize", DevWiz.BufferSize), E(DevWizGroup, "DelFlights", DevWiz.DelFlights),
      E(DevWizGroup, "OpenFlight", DevWiz.OpenFlight), E(DevWizGroup, "UseCode", DevWiz.UseCode),
      E(DevWizGroup, "WpFileUp", DevWiz.WpFileUp), E(DevWizGroup, "UseFileUp", DevWiz.UseFileUp),
      E(DevWizGroup, "WpFileDown", DevWiz.WpFileDown), E(DevWizGroup, "FlightFolders", DevWiz.FlightFolders),
      E(DevWizGroup, "UseFileDown", DevWiz.UseFileDown), E(DevWizGroup, "OpenFilterIndex", DevWiz.OpenFilterIndex),
      E(DevWizGroup, "SaveFilterIndex", DevWiz.SaveFilterIndex), E(DevWizGroup, "UseFastEnum", DevWiz.UseFastEnum),
      E(DevWizGroup, "LastComportNum", DevWiz.LastComportNum), E(DevWizGroup, "SecureMode", DevWiz.SecureMode),
      E(DevWizGroup, "SignKey", DevWiz.SignKey), E(DevWizGroup, "SignOffsets", DevWiz.SignOffsets),

      E(IlecGroup, "Desc", Ilec.Desc), E(IlecGroup, "Utc", Ilec.Utc), E(IlecGroup, "Mag", Ilec.Mag),

      Def(MobWizGroup, "Destinations", MobWiz.Destinations), Def(MobWizGroup, "DesktopDest", MobWiz.DesktopDest),
      Def(MobWizGroup, "Basename", MobWiz.Basename), E(MobWizGroup, "MapOptions", MobWiz.MapOptions),
      E(MobWizGroup, "Rectangle", MobWiz.Rectangle), E(MobWizGroup, "CopyToDevice", MobWiz.CopyToDevice),
      E(MobWizGroup, "UploadWpTsk", MobWiz.UploadWpTsk), E(MobWizGroup, "UploadAirspace", MobWiz.UploadAirspace),
      E(MobWizGroup, "UploadSetup", MobWiz.UploadSetup), Def(MobWizGroup, "HandheldFolder", MobWiz.HandheldFolder),
  };
  TVecMapSettings& v = VecMap;
  const char* const G = VecMapGroup;
  const TSettingEntry vecMap[] = {
      E(G, "AltColors", v.AltColors), E(G, "MinorRoadColor", v.MinorRoadColor), E(G, "IsoStyle", v.IsoStyle),
      E(G, "WaterColor", v.WaterColor), E(G, "RoadColor", v.RoadColor), E(G, "RailColor", v.RailColor),
      E(G, "TownColor", v.TownColor), E(G, "StreetColor", v.StreetColor), E(G, "ForestColor", v.ForestColor),
      E(G, "GrassColor", v.GrassColor), E(G, "FieldColor", v.FieldColor), E(G, "PowerColor", v.PowerColor),
      E(G, "GlacierColor", v.GlacierColor), E(G, "AeroColor", v.AeroColor), E(G, "RaceColor", v.RaceColor),
      E(G, "HighwayColor", v.HighwayColor), E(G, "ScaleLake", v.ScaleLake), E(G, "ScaleWater", v.ScaleWater),
      E(G, "ScaleRoad", v.ScaleRoad), E(G, "ScaleRail", v.ScaleRail), E(G, "ScaleHighway", v.ScaleHighway),
      E(G, "ScaleTown", v.ScaleTown), E(G, "ScaleLabel", v.ScaleLabel), E(G, "ScaleForest", v.ScaleForest),
      E(G, "ScaleGrass", v.ScaleGrass), E(G, "ScaleFarm", v.ScaleFarm), E(G, "ScaleMinorWater", v.ScaleMinorWater),
      E(G, "ScaleMinorLake", v.ScaleMinorLake), E(G, "ScaleMinorRoad", v.ScaleMinorRoad),
      E(G, "ScaleStreet", v.ScaleStreet), E(G, "ScalePower", v.ScalePower), E(G, "ScaleGlacier", v.ScaleGlacier),
      E(G, "ScaleAero", v.ScaleAero), E(G, "ScaleRace", v.ScaleRace), E(G, "WidthWater", v.WidthWater),
      E(G, "WidthRoad", v.WidthRoad), E(G, "WidthRail", v.WidthRail), E(G, "WidthHighWay", v.WidthHighWay),
      E(G, "WidthMinorRoad", v.WidthMinorRoad), E(G, "WidthStreet", v.WidthStreet),
      E(G, "WidthMinorWater", v.WidthMinorWater), E(G, "WidthPower", v.WidthPower), E(G, "WidthAero", v.WidthAero),
      E(G, "WidthRace", v.WidthRace), E(G, "Scale100m", v.Scale100m), E(G, "Scale50m", v.Scale50m),
      E(G, "BgColor", v.BgColor), E(G, "XOffSet", v.XOffSet), E(G, "YOffSet", v.YOffSet),
      E(G, "TerrainShadows", v.TerrainShadows), E(G, "TerrainShadowDir", v.TerrainShadowDir),
      E(G, "AutoDownload", v.AutoDownload), E(G, "UseAA", v.UseAA),
  };
  e.insert(e.end(), std::begin(vecMap), std::end(vecMap));
  TSettingEntry maxMem = E(G, "MaxMemUsed", v.MaxMemUsed), cache = E(G, "CacheFolder", v.CacheFolder);
  maxMem.load = cache.load = false;
  e.push_back(maxMem);
  e.push_back(cache);
  return e;
}

QVariant TSetting::Value(const QString& group, const QString& name) {
  if (group == u"Settings" && name == u"OptSet2006") return OptGroupsToStr();
  if (group == u"Settings" && (name == u"BirthDate" || name == u"BirthDateCo"))
    return name == u"BirthDate" ? BirthDate : BirthDateCo;
  if (group == u"Settings" && name == u"HelpFile") return HelpFile;
  if (group == u"ObsZones" && name == u"DefScheme") return DefScheme.Encode();
  for (const TSettingEntry& e : Entries())
    if (group == QLatin1String(e.group) && name == QLatin1String(e.name)) return HeldValue(e);
  return {};
}

void TSetting::Load() {
  // Every value starts from its default, so a value the store lacks reads
  // as the default, not as whatever an earlier load left.
  static_cast<TSettingValues&>(*this) = TSettingValues();
  PullWxConfig();  // values written into the old fields are dropped too
  SetUrlDefaults();

  const QVariant scheme = FStore.value(DefSchemeKey);
  if (scheme.typeId() == QMetaType::QByteArray && scheme.toByteArray().size() <= TObsZoneScheme::Size)
    DefScheme = TObsZoneScheme::Decode(scheme.toByteArray());  // older, shorter images: the rest cleared

  bool vecMapFailed = false;
  const bool vecMapPresent = FStore.childGroups().contains(u"Settings") &&
                             [&] {
                               FStore.beginGroup(QStringLiteral("Settings"));
                               const bool has = FStore.childGroups().contains(u"VecMap");
                               FStore.endGroup();
                               return has;
                             }();
  for (const TSettingEntry& e : Entries()) {
    if (!e.load) continue;
    if (!ReadEntry(FStore, e) && vecMapPresent && std::strcmp(e.group, VecMapGroup) == 0 &&
        std::strcmp(e.name, "UseAA") != 0)
      vecMapFailed = true;
  }
  LoadAirspaceStyles();

  QString groups;
  if (ToText(FStore.value(QStringLiteral("Settings/OptSet2006")), groups)) SetOptGroupsFromStr(groups);
  for (auto [name, field] : {std::pair{"Settings/BirthDate", &BirthDate}, {"Settings/BirthDateCo", &BirthDateCo}}) {
    int64_t day = 0;
    if (ToInt64(FStore.value(QLatin1String(name)), day)) *field = static_cast<double>(day);
  }
  // Obsolete: the earth model now lives in DistCalcFormula.
  FStore.remove(QStringLiteral("Settings/DistFormula"));

  AfterLoadFixUps(vecMapFailed);
  SetHelpFile(ReadStringDef(QStringLiteral("HelpFile"), HelpFile));
}

void TSetting::LoadAirspaceStyles() {
  if (FStore.contains(QStringLiteral("Settings/AsOptionsExt2"))) return;  // read with the others
  // Older forms of the record: their later style entries take the current
  // outline defaults.
  struct TLegacy {
    const char* name;
    int first, last;
  };
  for (const TLegacy& l : {TLegacy{"AsOptionsExt", 14, 16}, TLegacy{"AsOptions", 1, 14}}) {
    TSettingEntry e = E(S, l.name, AsOptionsExt2);
    if (!FStore.contains(KeyOf(e))) continue;
    if (!ReadEntry(FStore, e)) return;
    for (int i = l.first; i <= l.last; ++i) {
      AsOptionsExt2[static_cast<size_t>(12 * i + 4)] = 0;
      AsOptionsExt2[static_cast<size_t>(12 * i + 5)] = 0;
      AsOptionsExt2[static_cast<size_t>(12 * i + 14)] = 20;
    }
    return;
  }
}

void TSetting::AfterLoadFixUps(bool vecMapFailed) {
  DrawRouteV3[59] = 0;
  Draw3dV3[59] = 0;
  SetView3dUseVBO(UseVBO);
  if (GridInc.tas == 0) GridInc.tas = -1.0f;
  if (GridInc.net == 0) GridInc.net = -1.0f;
  UnitVal.tas = UnitVal.gsp;
  if (UnitVal.wx == 0) UnitVal.wx = 3.6f;
  if (UnitVal.net == 0) UnitVal.net = 1.0f;
  if (UnitVal.tas == 0) UnitVal.tas = 3.6f;
  UnitVal.index = -16384;
  PushWxConfig();
  WxConfig.SetHeightInFeet(!FloatEqual(UnitVal.aa, 1.0));
  if (UnitStrDis == u"ml") UnitStrDis = QStringLiteral("mi");
  WxConfig.SetProvider(0);
  WxConfig.CheckArgs();
  PullWxConfig();
  if (CloudServer.isEmpty()) CloudServer = Url("CLOUD_DEFAULT_SERVER");
  // Only the scheme: a link elsewhere in the address (a query argument) stays as it is.
  if (CloudServer.startsWith(u"http://")) CloudServer.replace(0, 7, QStringLiteral("https://"));
  if (vecMapFailed) VecMap.IsoStyle = 4;
  VecMap.CacheFolder = GetCitCacheDir() + u'/';
}

void TSetting::Save() {
  FStore.setValue(DefSchemeKey, DefScheme.Encode());
  // Values are written over the stored ones; nothing is removed first, so an
  // interrupted save leaves every value readable.
  for (const TSettingEntry& e : Entries()) FStore.setValue(KeyOf(e), StoredValue(e));
  FStore.setValue(QStringLiteral("Settings/OptSet2006"), OptGroupsToStr());
  FStore.setValue(QStringLiteral("Settings/BirthDate"), qlonglong(RoundToInt64(BirthDate)));
  FStore.setValue(QStringLiteral("Settings/BirthDateCo"), qlonglong(RoundToInt64(BirthDateCo)));
  FStore.setValue(QStringLiteral("Settings/HelpFile"), HelpFile);
  // The store replaces its file whole or not at all; a failure must reach the
  // user, who would otherwise find the old options at the next start.
  FStore.sync();
  if (FStore.status() != QSettings::NoError)
    throw EAppError(QCoreApplication::translate("TSetting", "Cannot write the settings to %1.").arg(FStore.fileName()));
}

QString TSetting::ReadStringDef(const QString& name, const QString& def) const {
  QString t;
  if (ToText(FStore.value(QStringLiteral("Settings/") + name), t) && !t.isEmpty()) return t;
  return def;
}

void TSetting::SetHelpFile(const QString& name) {
  if (name.isEmpty()) return;
  HelpFile = name;
}

QString TSetting::HelpFilePath() const {
  // Names stored by other platforms may use "\".
  QString file = HelpFile;
  file.replace(u'\\', u'/');
  return GetProgramDir() + QFileInfo(file).fileName();
}

void TSetting::SetOptGroupsFromStr(const QString& text) {
  if (text.isEmpty()) return;
  OptGroups.clear();
  for (QChar c : text) OptGroups.push_back(Base36DigitValue(c.toUpper()));
}

QString TSetting::OptGroupsToStr() const {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  QString s;
  for (int g : OptGroups)
    if (g >= 0 && g < 36) s += QLatin1Char(kDigits[g]);
  return s;
}

QString TSetting::GetLatEditMask() const {
  TUnitSettings u;
  u.LatLonFormat = LatLonFormat;
  u.IsMasked = IsMasked;
  return ::GetLatEditMask(u);
}

QString TSetting::GetLonEditMask() const {
  TUnitSettings u;
  u.LatLonFormat = LatLonFormat;
  u.IsMasked = IsMasked;
  return ::GetLonEditMask(u);
}

void TSetting::Set3DViewDefaults() {
  const TSettingValues d;
  V3D_TextureSize = d.V3D_TextureSize;
  V3D_TextureEnable = d.V3D_TextureEnable;
  V3D_SkyEnable = d.V3D_SkyEnable;
  V3D_GliderSize = d.V3D_GliderSize;
  V3D_ShadowSize = d.V3D_ShadowSize;
  V3D_RouteWidth = d.V3D_RouteWidth;
  V3d_GliderFileNew = d.V3d_GliderFileNew;
  V3D_GliderStyle = d.V3D_GliderStyle;
  Draw3dV3 = d.Draw3dV3;
  View3dDis = d.View3dDis;
  View3dDir = d.View3dDir;
  View3dAlt = d.View3dAlt;
  View3dFocal = d.View3dFocal;
  UseVBO = d.UseVBO;
  View3dRelief = d.View3dRelief;
  View3dNoOpen = d.View3dNoOpen;
  View3dShowShadow = d.View3dShowShadow;
  View3dShowHeading = d.View3dShowHeading;
  V3D_HgtFactor = d.V3D_HgtFactor;
  V3D_BlendSel = d.V3D_BlendSel;
  V3D_BlendUnSel = d.V3D_BlendUnSel;
  View3dGliderDir = d.View3dGliderDir;
  V3D_CLODPrecision = d.V3D_CLODPrecision;
  V3D_QualityDistance = d.V3D_QualityDistance;
  V3D_TerrainSize = d.V3D_TerrainSize;
  View3dWindSock = d.View3dWindSock;
}

void TSetting::SetOlcDefaults() {
  const TSettingValues d;
  OlcFac1 = d.OlcFac1;
  OlcFac2 = d.OlcFac2;
  OlcFac3 = d.OlcFac3;
  OlcBaseString_2008 = Url("OLC_BASE");
  OlcBaseDoc_2008 = Url("OLC_DOC");
  OlcDefContest.clear();
  HgPgDefContest.clear();
  DmstDefContest.clear();
  OlcDefRegion.clear();
  HgPgDefRegion.clear();
}

void TSetting::SetOlcFactorDefaults() {
  const TSettingValues d;
  OlcTriFac = d.OlcTriFac;
  OlcFaiFac = d.OlcFaiFac;
  OlcFreeFac = d.OlcFreeFac;
  OlcMinDis = d.OlcMinDis;
}

void TSetting::SetDmstDefaults() {
  const TSettingValues d;
  DmstMinDis1 = d.DmstMinDis1;
  Dmst2006FaiFac = d.Dmst2006FaiFac;
  Dmst2006DFaiFac = d.Dmst2006DFaiFac;
  Dmst2006FreeFac = d.Dmst2006FreeFac;
  Dmst2006DeclFac = d.Dmst2006DeclFac;
}

void TSetting::SetOptimizeDefaults() {
  const TSettingValues d;
  AltDifEnable = d.AltDifEnable;
  OptAutoStart = d.OptAutoStart;
  OptUserName = d.OptUserName;
  OptAltDif = d.OptAltDif;
  OptGroups = d.OptGroups;
}

void TSetting::SetFaiRulesDefaults() {
  const TSettingValues d;
  PtsType = d.PtsType;
  FaiDistNew = d.FaiDistNew;
  Fac25 = d.Fac25;
  Fac28 = d.Fac28;
  Fac45 = d.Fac45;
  ShowFlights = d.ShowFlights;
}

void TSetting::SetAnimationDefaults() {
  const TSettingValues d;
  NmeaPort = d.NmeaPort;
  NmeaEnable = d.NmeaEnable;
  SingleNmea = d.SingleNmea;
  AniRepeat = d.AniRepeat;
  AniSel = d.AniSel;
  AniSpeed = d.AniSpeed;
  AniBefore = d.AniBefore;
  AniAfter = d.AniAfter;
  AniSynMode = d.AniSynMode;
  MainBaudRate = d.MainBaudRate;
  FlightBaudRate = d.FlightBaudRate;
  FollowSelFix = d.FollowSelFix;
}

void TSetting::SetStatisticsDefaults() {
  const TSettingValues d;
  GspFilter = d.GspFilter;
  VarFilter = d.VarFilter;
  DotFilter = d.DotFilter;
  StatMinCirc = d.StatMinCirc;
  StatMinDist = d.StatMinDist;
  StatMinHis = d.StatMinHis;
  HisVarWdt = d.HisVarWdt;
  HisVarMax = d.HisVarMax;
  HisVarMin = d.HisVarMin;
  HisAltWdt = d.HisAltWdt;
  HisAltMin = d.HisAltMin;
  HisAltMax = d.HisAltMax;
  HisSpeWdt = d.HisSpeWdt;
  HisSpeMax = d.HisSpeMax;
  HisSpeMin = d.HisSpeMin;
  StatHeaderColor = d.StatHeaderColor;
  BeginEqualTakeOff = d.BeginEqualTakeOff;
}

TDrawSettings TSetting::DrawSettings() const {
  TDrawSettings d;
  d.UseAA = VecMap.UseAA;
  d.VectorMapsShown = DrawRouteV3[0] != 0;
  d.SatelliteShown = DrawRouteV3[59] != 0;
  return d;
}
