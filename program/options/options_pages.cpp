// The pages of the options dialog: their controls, load and store steps.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QRegularExpression>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include <QApplication>
#include <QBuffer>
#include <QPointer>

#include "binding/web_request.h"
#include "core/coordinates.h"
#include "core/cthread.h"
#include "core/http_utils.h"
#include "core/url_container.h"
#include "core/setting.h"
#include "core/unit_settings.h"
#include "core/units.h"
#include "core/color_symbols.h"
#include "flightviews/flight_map_view.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_options.h"
#include "mapviews/airspace_styles_frame.h"
#include "mapviews/vm2_options_frame.h"
#include "options/obs_zone_page.h"
#include "options/option_frames.h"
#include "planning/settings_scheme_store.h"
#include "options/options_dlg.h"
#include "widgets/line_width_combo_box.h"


namespace {

// A unit choice: the label shown in a combo and the factor kept as that item's data. Each factor
// turns a value in metres or metres per second into the named unit, so 1500 m times 0.001 gives
// 1.5 km and 10 m/s times 3.6 gives 36 km/h.
struct TUnitItem {
  const char* text;
  double factor;
};
// LoadGeneral passes each array's length to FillUnits by hand (3, 2, 3 and 4 items), so an entry
// added here is not offered until that count is raised too.
constexpr TUnitItem kDisUnits[] = {{"km", 0.001}, {"nm", 0.0005399568}, {"mi", 0.0006213712}};
constexpr TUnitItem kAltUnits[] = {{"m", 1.0}, {"ft", 3.2808399}};
constexpr TUnitItem kVarUnits[] = {{"m/s", 1.0}, {"kts", 1.942606}, {"fpm", 196.850394}};
constexpr TUnitItem kSpeedUnits[] = {{"km/h", 3.6}, {"kts", 1.942606}, {"mph", 2.236937682}, {"m/s", 1.0}};

// Toolbar themes listed after the "Default" item. LoadGeneral finds the stored theme by its exact
// text, so renaming an entry makes a stored theme fall back to "Default".
const char* const kSkins[] = {"Office 2003", "Office XP", "Office 2007", "Office 2007 Blue", "Office 2007 Black",
                              "Office 2007 Silver", "Aluminum", "Athen", "Dream", "Eos", "Human", "Leopard", "Xito"};

struct THelpItem {
  const char* text;
  const char* name;
};
// Help languages besides English: text is the translated label and name is the base file name
// looked for next to the executable. An entry whose .hlp or .chm file is absent is not offered.
constexpr THelpItem kHelp[] = {{"German", "volantisde"}, {"Czech", "volantiscz"}, {"Italian", "volantisit"},
                               {"French", "volantisfr"}};

// A terrain quality row. The combo index is the row, and StoreView3D copies size, precision and
// distance from the chosen row together.
struct TTerrain {
  const char* text;
  int size, precision;
  double distance;
};
constexpr TTerrain kTerrain[] = {{"Very low", 512, 20, 0}, {"Low", 1024, 50, 0}, {"Medium", 1024, 20, 3.0},
                                 {"High", 2048, 10, 0},    {"Very high", 2048, 5, 3.0}};

// Finds the row for stored terrain values by size and precision only, without comparing the
// distance. Any size of 512 gives row 0, and a pair that matches no row, such as 4096 with any
// precision, gives row 2, "Medium".
int TerrainIndex(int size, int precision) {
  if (size == 512) return 0;
  if (size == 1024 && precision == 50) return 1;
  if (size == 2048 && precision == 10) return 3;
  if (size == 2048 && precision == 5) return 4;
  return 2;
}

// One quantity of the graph page: its cell (byte offset in the quantity
// records), whether the cell is an integer, its unit factor cell, format and
// auto-range setting.
struct TGraphItem {
  const char* text;
  // The same byte offset is used in GridInc, MinVal and MaxVal, so one entry reaches the
  // quantity's increment, minimum and maximum.
  int offset;
  bool integer;
  int factorOffset;  // -1: none
  const char* format;
  // The settings member holding this quantity's auto-range flag. It is null for Time, whose range
  // is never edited, and for Means of propulsion, whose flag is MopAutoRange.
  bool TSettingValues::*autoRange;
};
bool MopAutoRange = true;  // held only while the program runs
// The order here is the order of GrGridTypCombo, and every graph handler indexes this array with
// that combo's index. Handlers single out offset 16 as Time and offset 92 as Means of propulsion.
// Task speed reads its own cell at 76 but scales with the factor cell at 44, the same as Ground
// speed.
const TGraphItem kGraphItems[] = {
    {"Time", 16, true, -1, "%.0f", nullptr},
    {"Altitude", 20, false, 20, "%.0f", &TSettingValues::AltAutoRange},
    {"Gps altitude", 24, false, 24, "%.0f", &TSettingValues::GpsAltAutoRange},
    {"Vertical speed", 40, false, 40, "%.2f", &TSettingValues::VarAutoRange},
    {"Netto vertical speed", 88, false, 88, "%.2f", &TSettingValues::NetAutoRange},
    {"Task speed", 76, false, 44, "%.0f", &TSettingValues::SotAutoRange},
    {"Ground speed", 44, false, 44, "%.0f", &TSettingValues::GspAutoRange},
    {"True airspeed", 48, false, 48, "%.0f", &TSettingValues::TasAutoRange},
    {"Engine noise level", 32, true, -1, "%.0f", &TSettingValues::EnlAutoRange},
    {"Means of propulsion", 92, true, -1, "%.0f", nullptr},
    {"Fix accuracy", 36, true, -1, "%.0f", &TSettingValues::FxaAutoRange},
};

// Reads the four bytes at offset inside a TFix as an int32 or a float and widens the result to
// double. memcpy avoids the alignment and aliasing problems a cast pointer would have. The caller
// keeps offset plus 4 inside the record.
double Cell(const TFix& rec, int offset, bool integer) {
  const auto* bytes = reinterpret_cast<const char*>(&rec) + offset;
  if (integer) {
    int32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
  }
  float v;
  std::memcpy(&v, bytes, 4);
  return v;
}

// Writes a value back into the same four bytes. Integers are rounded to nearest with halves away
// from zero, so 2.5 becomes 3 and -2.5 becomes -3; other values are narrowed to float.
void SetCell(TFix& rec, int offset, bool integer, double value) {
  auto* bytes = reinterpret_cast<char*>(&rec) + offset;
  if (integer) {
    const int32_t v = int32_t(std::lround(value));
    std::memcpy(bytes, &v, 4);
  } else {
    const float v = float(value);
    std::memcpy(bytes, &v, 4);
  }
}

// The same four-byte access for the raw draw records, which are indexed by byte through data().
// Colors and widths sit in them as int32 at fixed offsets.
int RecInt(const TRouteDrawRecord& rec, int offset) {
  int32_t v;
  std::memcpy(&v, rec.data() + offset, 4);
  return v;
}

void SetRecInt(TRouteDrawRecord& rec, int offset, int value) {
  const int32_t v = value;
  std::memcpy(rec.data() + offset, &v, 4);
}

// A row of the flight page's route item list: the byte offsets of its color and line width in
// DrawRouteV3.
struct TRteItem {
  const char* text;
  int colorOffset, widthOffset;  // -1: no width
};
// A widthOffset of -1 hides the width controls in RteItemComboChange and skips the width write in
// StoreRteItem.
constexpr TRteItem kRteItems[] = {{"Route", 8, 40},
                                  {"Declared Task", 12, 48},
                                  {"Observation Zones", 16, 52},
                                  {"Photo Landing Marker", 28, -1},
                                  {"Before Task Start", 24, -1}};

// Every control gets an object name so that Check and findChild can look it up later by the same
// string.
QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  combo->addItems(items);
  return combo;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

QSpinBox* Spin(QWidget* parent, const char* name, int min, int max, int step = 1) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QLatin1String(name));
  spin->setRange(min, max);
  spin->setSingleStep(step);
  return spin;
}

QDoubleSpinBox* DSpin(QWidget* parent, const char* name, double min, double max, double step, int decimals) {
  auto* spin = new QDoubleSpinBox(parent);
  spin->setObjectName(QLatin1String(name));
  spin->setRange(min, max);
  spin->setSingleStep(step);
  spin->setDecimals(decimals);
  return spin;
}

// Top alignment keeps a short page from spreading its rows over the whole page height.
QVBoxLayout* PageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setAlignment(Qt::AlignTop);
  return layout;
}

// The text a value edit showed when loaded: an unchanged text writes nothing,
// so formatting never changes a stored value.
void ShowValue(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  edit->setProperty("shown", text);
}
// True once the text differs from the last "shown" text. If the user types a value and then
// restores the loaded text, this is false and nothing is written.
bool Edited(const QLineEdit* edit) { return edit->text() != edit->property("shown").toString(); }

// The unit text follows the formatted number directly; no space is added here.
QString WithUnit(const char* format, double value, const QString& unit) {
  return FormatValue(QLatin1String(format), value) + unit;
}

// Stored factors are floats, so they differ from the double table values in the last digits, and a
// relative tolerance of one millionth still matches them. For 0.0005399568 stored as a float the
// error is about 3e-11, well inside the 5.4e-10 allowed. A stored 0 matches only an exact 0, and
// when nothing matches, item 0 is chosen.
int SelectFactor(QComboBox* combo, double stored) {
  for (int i = 0; i < combo->count(); ++i)
    if (std::fabs(combo->itemData(i).toDouble() - stored) <= 1e-6 * std::fabs(stored)) return i;
  return 0;
}

// Clearing first keeps a repeated load from doubling the items. Each item's data is its factor,
// which StoreGeneral reads back through currentData.
void FillUnits(QComboBox* combo, const TUnitItem* items, int count) {
  combo->clear();
  for (int i = 0; i < count; ++i) combo->addItem(QLatin1String(items[i].text), items[i].factor);
}

}  // namespace

// Finds a check box anywhere under the dialog by object name and returns null when no child has
// that name; LoadMisc and StoreMisc test for that.
QCheckBox* TOptionsDlg::Check(const QString& name) const { return findChild<QCheckBox*>(name); }

// Creates a check box on the given page and binds it to a bool member of the settings; LoadChecks
// and StoreChecks then copy the value both ways for that page. A null layout lets the caller place
// the box itself. When a store changes the value, flag is set to true and bit is or'ed into
// FlightRefreshFlags.
QCheckBox* TOptionsDlg::AddCheck(int page, QVBoxLayout* layout, const char* name, const QString& text,
                                 bool TSettingValues::*field, bool* flag, uint32_t bit, bool inverted) {
  auto* box = new QCheckBox(text, PageControl->widget(page));
  box->setObjectName(QLatin1String(name));
  if (layout) layout->addWidget(box);
  // Binding fields in order: page, box, settings member, record kind 0 (a plain member), byte
  // offset, inverted, flag, bit.
  FChecks.push_back({page, box, field, 0, 0, inverted, flag, bit});
  return box;
}

// Binds a box to one byte of a draw record instead of a member: draw3d picks Draw3dV3, otherwise
// DrawRouteV3 is used, and offset is the byte index. Any nonzero byte reads as checked.
QCheckBox* TOptionsDlg::AddRecordCheck(int page, QVBoxLayout* layout, const char* name, const QString& text, bool draw3d,
                                       int offset, bool* flag, uint32_t bit) {
  auto* box = new QCheckBox(text, PageControl->widget(page));
  box->setObjectName(QLatin1String(name));
  if (layout) layout->addWidget(box);
  // Record kind 1 selects DrawRouteV3 and kind 2 selects Draw3dV3 in LoadChecks and StoreChecks.
  FChecks.push_back({page, box, nullptr, draw3d ? 2 : 1, offset, false, flag, bit});
  return box;
}

// Walks all bindings but fills only those of the given page, so each page's boxes are filled by a
// call with that page's id.
void TOptionsDlg::LoadChecks(int page) {
  for (const TCheckBind& b : FChecks) {
    if (b.page != page) continue;
    bool value = false;
    if (b.field)
      value = FSettings.*b.field;
    else
      value = (b.record == 1 ? FSettings.DrawRouteV3 : FSettings.Draw3dV3)[size_t(b.offset)] != 0;
    // inverted flips the shown state. With it set, a stored true shows unchecked, as for "Show
    // code instead of name" bound to WpShowName.
    b.box->setChecked(value != b.inverted);
  }
}

// The reverse of LoadChecks for one page. A binding whose value did not change sets no flag or
// bit, so storing untouched boxes leaves the change flags as they were.
void TOptionsDlg::StoreChecks(int page) {
  for (const TCheckBind& b : FChecks) {
    if (b.page != page) continue;
    const bool value = b.box->isChecked() != b.inverted;
    bool old;
    if (b.field) {
      old = FSettings.*b.field;
      FSettings.*b.field = value;
    } else {
      // A reference into the record, so the byte is changed in place. It is written only on a
      // change, so a stored nonzero value other than 1 is kept as it is.
      uint8_t& byte = (b.record == 1 ? FSettings.DrawRouteV3 : FSettings.Draw3dV3)[size_t(b.offset)];
      old = byte != 0;
      if (old != value) byte = value ? 1 : 0;
    }
    // For bindings with a null flag, such as the 3D record checks, the refresh bit alone marks the
    // change; a bit of 0 adds nothing.
    if (old == value) continue;
    if (b.flag) *b.flag = true;
    FlightRefreshFlags |= b.bit;
  }
}

// --- General ------------------------------------------------------------------------

void TOptionsDlg::BuildGeneral() {
  // The general page is one form. The unit combos start empty and get their items in LoadGeneral.
  // The coordinate and formula lists are fixed here, and their indices are the stored LatLonFormat
  // and DistCalcFormula.
  QWidget* page = PageControl->widget(opGeneral);
  auto* form = new QFormLayout(page);
  ComboDis = Combo(page, "ComboDis", {});
  ComboAlt = Combo(page, "ComboAlt", {});
  ComboVar = Combo(page, "ComboVar", {});
  ComboSpeed = Combo(page, "ComboSpeed", {});
  ComboWind = Combo(page, "ComboWind", {});
  ComboLatLon = Combo(page, "ComboLatLon",
                      {tr("degrees,minutes,seconds (DD°MM'SS\")"), tr("degrees,decimal minutes  (DD°MM.mmm')"),
                       tr("decimal degress (DD.dddd)"), tr("degrees,minutes,decimal seconds (DD°MM'SS.ss\")"),
                       tr("degrees,decimal minutes  (DD°MM.mmmmm')"), tr("decimal degress (DD.dddddd)")});
  ComboDisCalc = Combo(page, "ComboDisCalc", {tr("using FAI sphere"), tr("using WGS-84 ellipsoid")});
  // The UTC offset in hours, from -16 to 16 in half-hour steps. LoadGeneral and StoreGeneral
  // convert it to and from the seconds held in TimeOffset.
  SpinTimeOffset = DSpin(page, "SpinTimeOffset", -16, 16, 0.5, 1);
  LanguageCombo = Combo(page, "LanguageCombo", {});
  HelpCombo = Combo(page, "HelpCombo", {});
  // Item 0 is "Default" and comes before the kSkins names, so combo index i shows kSkins[i - 1].
  ComboTbStyle = Combo(page, "ComboTbStyle", {tr("Default")});
  for (const char* skin : kSkins) ComboTbStyle->addItem(QLatin1String(skin));
  form->addRow(tr("Distance:"), ComboDis);
  form->addRow(tr("Altitude:"), ComboAlt);
  form->addRow(tr("Vertical speed:"), ComboVar);
  form->addRow(tr("Speed:"), ComboSpeed);
  form->addRow(tr("Wind:"), ComboWind);
  form->addRow(tr("Coordinates:"), ComboLatLon);
  form->addRow(tr("Distance calculation:"), ComboDisCalc);
  form->addRow(tr("UTC offset [h]:"), SpinTimeOffset);
  form->addRow(tr("Language:"), LanguageCombo);
  form->addRow(tr("Help file:"), HelpCombo);
  form->addRow(tr("Toolbar style:"), ComboTbStyle);
}

// Fills the general controls from the settings copy. The unit items are chosen by their factor
// rather than by the stored unit text, so the factor cells decide which item shows.
void TOptionsDlg::LoadGeneral() {
  FillUnits(ComboDis, kDisUnits, 3);
  FillUnits(ComboAlt, kAltUnits, 2);
  FillUnits(ComboVar, kVarUnits, 3);
  FillUnits(ComboSpeed, kSpeedUnits, 4);
  FillUnits(ComboWind, kSpeedUnits, 4);
  // These are the same five factor cells that StoreGeneral writes from these combos.
  const TFix& u = FSettings.UnitVal;
  ComboDis->setCurrentIndex(SelectFactor(ComboDis, u.d));
  ComboAlt->setCurrentIndex(SelectFactor(ComboAlt, u.aa));
  ComboVar->setCurrentIndex(SelectFactor(ComboVar, u.w));
  ComboSpeed->setCurrentIndex(SelectFactor(ComboSpeed, u.gsp));
  ComboWind->setCurrentIndex(SelectFactor(ComboWind, u.wx));
  ComboLatLon->setCurrentIndex(std::clamp(FSettings.LatLonFormat, 0, 5));
  ComboDisCalc->setCurrentIndex(FSettings.DistCalcFormula ? 1 : 0);
  // The offset is held in seconds and shown in hours, so 5400 s shows as 1.5.
  SpinTimeOffset->setValue(FSettings.TimeOffset / 3600.0);
  FillLanguages();

  // English is always item 0, with the base name "volantis". Other languages are listed only when
  // their .hlp or .chm file is in the program folder, so the list can differ between
  // installations.
  HelpCombo->clear();
  HelpCombo->addItem(tr("English"), QStringLiteral("volantis"));
  const QDir program(QCoreApplication::applicationDirPath());
  for (const THelpItem& item : kHelp) {
    const QString name = QLatin1String(item.name);
    if (program.exists(name + QStringLiteral(".hlp")) || program.exists(name + QStringLiteral(".chm")))
      HelpCombo->addItem(tr(item.text), name);
  }
  // The stored file name is reduced to its lower-case base name, so a path ending in "Name.CHM"
  // gives "name". A name with no matching item falls back to English at index 0.
  const QString current = QFileInfo(FSettings.HelpFile).completeBaseName().toLower();
  HelpCombo->setCurrentIndex(std::max(0, HelpCombo->findData(current)));

  // A stored theme that is found at index 0, or not found at all, selects "Default".
  const int skin = ComboTbStyle->findText(FSettings.ToolbarTheme3);
  ComboTbStyle->setCurrentIndex(skin > 0 ? skin : 0);
}

// Writes the factors first, then compares each combo's text with the stored unit text. Only a
// differing text is written, and that is what sets UnitsChanged.
void TOptionsDlg::StoreGeneral() {
  TFix& u = FSettings.UnitVal;
  const double alt = ComboAlt->currentData().toDouble(), var = ComboVar->currentData().toDouble(),
               speed = ComboSpeed->currentData().toDouble();
  // One altitude choice feeds two factor cells, aa and ga.
  u.aa = u.ga = float(alt);
  u.w = float(var);
  u.gsp = float(speed);
  u.wx = float(ComboWind->currentData().toDouble());
  u.d = float(ComboDis->currentData().toDouble());
  // The weather configuration takes only a feet-or-not flag, set when the combo text is exactly
  // "ft".
  FSettings.WxConfig.SetHeightInFeet(ComboAlt->currentText() == QLatin1String("ft"));
  // The host is told about the new factors before the histogram bounds below are changed, whether
  // or not any unit text changed.
  if (FHost.UnitsApplied) FHost.UnitsApplied();

  const auto unitText = [](QComboBox* combo) { return combo->currentText().trimmed(); };
  if (unitText(ComboVar) != FSettings.UnitStrVar) {
    FSettings.UnitStrVar = unitText(ComboVar);
    UnitsChanged = true;
    // When a unit text changes, each histogram bound of that kind is replaced by what
    // SnapToUnitStep returns for it with the new factor.
    for (double* v : {&FSettings.HisVarWdt, &FSettings.HisVarMin, &FSettings.HisVarMax}) *v = SnapToUnitStep(*v, var);
  }
  if (unitText(ComboAlt) != FSettings.UnitStrAlt) {
    FSettings.UnitStrAlt = unitText(ComboAlt);
    UnitsChanged = true;
    for (double* v : {&FSettings.HisAltWdt, &FSettings.HisAltMax, &FSettings.HisAltMin}) *v = SnapToUnitStep(*v, alt);
  }
  if (unitText(ComboSpeed) != FSettings.UnitStrGsp) {
    FSettings.UnitStrGsp = unitText(ComboSpeed);
    UnitsChanged = true;
    // The speed bounds are float fields, so the double result is narrowed.
    for (float* v : {&FSettings.HisSpeWdt, &FSettings.HisSpeMax, &FSettings.HisSpeMin})
      *v = float(SnapToUnitStep(*v, speed));
  }
  if (unitText(ComboWind) != FSettings.UnitStrWind) {
    FSettings.UnitStrWind = unitText(ComboWind);
    UnitsChanged = true;
  }
  if (unitText(ComboDis) != FSettings.UnitStrDis) {
    FSettings.UnitStrDis = unitText(ComboDis);
    UnitsChanged = true;
  }
  // The coordinate format and distance formula are stored by combo index, so an item inserted in
  // BuildGeneral shifts the stored meaning of the items after it.
  if (ComboLatLon->currentIndex() != FSettings.LatLonFormat) {
    FSettings.LatLonFormat = ComboLatLon->currentIndex();
    UnitsChanged = true;
  }
  if (ComboDisCalc->currentIndex() != FSettings.DistCalcFormula) {
    FSettings.DistCalcFormula = uint8_t(ComboDisCalc->currentIndex());
    UnitsChanged = true;
  }
  // 1.5 h becomes 5400 s, and lround keeps -0.5 h at -1800 s.
  FSettings.TimeOffset = int(std::lround(SpinTimeOffset->value() * 3600));
  // The host gets LastUsedFolder as it stands; this page does not change it.
  if (FHost.SetOpenFolder) FHost.SetOpenFolder(FSettings.LastUsedFolder);
  // Any unit or format change raises the map, graph and statistics flags together, since all three
  // show values in these units.
  if (UnitsChanged) MapsChanged = GraphsChanged = StatisticsChanged = true;

  // Only the base name is kept as combo data, and ".hlp" is appended when it is stored.
  FSettings.SetHelpFile(HelpCombo->currentData().toString() + QStringLiteral(".hlp"));
  // Both "Default" and an empty combo store "Office XP".
  const QString skin = ComboTbStyle->currentIndex() <= 0 ? QStringLiteral("Office XP") : ComboTbStyle->currentText();
  // The theme is recorded only when it differs and the host either has no SetSkin callback or
  // accepts the theme. A refused theme leaves the old one stored.
  if (skin != FSettings.ToolbarTheme3 && (!FHost.SetSkin || FHost.SetSkin(skin))) FSettings.ToolbarTheme3 = skin;
}

// --- Map ----------------------------------------------------------------------------

void TOptionsDlg::BuildMap() {
  // The map page: grid group, layer checks, hints and zoom. Grid color and width are written into
  // DrawRouteV3 straight from their signals, not in StoreMap.
  QWidget* page = PageControl->widget(opMap);
  auto* layout = PageLayout(page);
  auto* grid = new QGroupBox(tr("Grid"), page);
  auto* gridForm = new QFormLayout(grid);
  RteGridCombo = Combo(grid, "RteGridCombo", {tr("<none>"), tr("Auto (Distance Units)"), tr("Auto (Grid Units)")});
  // Editable so the user can type a length or an angle. NoInsert keeps typed text out of the item
  // list, so findText in RteGridComboExit can still tell the three fixed items apart from typed
  // text.
  RteGridCombo->setEditable(true);
  RteGridCombo->setInsertPolicy(QComboBox::NoInsert);
  BtnGridColor = new TColorBtn(grid);
  BtnGridColor->setObjectName(QStringLiteral("BtnGridColor"));
  ComboGridWidth = new TLineWidthComboBox(grid);
  ComboGridWidth->setObjectName(QStringLiteral("ComboGridWidth"));
  gridForm->addRow(tr("Incre&ment:"), RteGridCombo);
  gridForm->addRow(tr("Color:"), BtnGridColor);
  gridForm->addRow(tr("Width:"), ComboGridWidth);
  auto* gridChecks = new QVBoxLayout;
  gridForm->addRow(gridChecks);
  layout->addWidget(grid);
  cbGridValue = new QCheckBox(tr("&Grid values"), grid);
  cbGridValue->setObjectName(QStringLiteral("cbGridValue"));
  cbScaleMeter = new QCheckBox(tr("Scale la&bel"), grid);
  cbScaleMeter->setObjectName(QStringLiteral("cbScaleMeter"));
  gridChecks->addWidget(cbGridValue);
  gridChecks->addWidget(cbScaleMeter);

  auto* layers = new QGroupBox(tr("Show on map"), page);
  auto* layersLayout = new QVBoxLayout(layers);
  layout->addWidget(layers);
  // Layer checks are record checks on DrawRouteV3 bytes 0 to 4. They set MapsChanged and no flight
  // refresh bit.
  AddRecordCheck(opMap, layersLayout, "RteVecMapCheck", tr("Vector maps"), false, 0, &MapsChanged, 0);
  AddRecordCheck(opMap, layersLayout, "RteMapCheck", tr("Raster maps"), false, 1, &MapsChanged, 0);
  AddRecordCheck(opMap, layersLayout, "RteWpCheck", tr("Waypoints"), false, 2, &MapsChanged, 0);
  AddRecordCheck(opMap, layersLayout, "RteAirspaceCheck", tr("Airspace"), false, 3, &MapsChanged, 0);
  AddRecordCheck(opMap, layersLayout, "RteTaskCheck", tr("Task"), false, 4, &MapsChanged, 0);

  auto* hints = new QGroupBox(tr("Hints"), page);
  auto* hintsLayout = new QVBoxLayout(hints);
  layout->addWidget(hints);
  auto* hintRow = new QHBoxLayout;
  HintSpin = DSpin(hints, "HintSpin", 1, 20, 0.2, 1);
  hintRow->addWidget(new QLabel(tr("Hint visible for "), hints));
  hintRow->addWidget(HintSpin);
  hintRow->addWidget(new QLabel(tr("second"), hints));
  hintRow->addStretch();
  hintsLayout->addLayout(hintRow);
  AddCheck(opMap, hintsLayout, "CheckAsHint", tr("Airspace hints"), &TSettingValues::AsHint);
  AddCheck(opMap, hintsLayout, "CheckWpHint", tr("Waypoint hints"), &TSettingValues::WpHint);
  AddCheck(opMap, hintsLayout, "CheckPosHint", tr("Position hints"), &TSettingValues::PosHint);

  auto* zoom = new QFormLayout;
  ComboZoomStyle = Combo(page, "ComboZoomStyle", {tr("Discrete"), tr("Smooth")});
  ComboZoomQuality = Combo(page, "ComboZoomQuality", {tr("High"), tr("Low")});
  zoom->addRow(tr("Zoom:"), ComboZoomStyle);
  zoom->addRow(tr("Zoom quality:"), ComboZoomQuality);
  layout->addLayout(zoom);

  // Both a finished edit and a picked item run RteGridComboExit. Its "shown" guard makes a second
  // call for the same text do nothing.
  connect(RteGridCombo->lineEdit(), &QLineEdit::editingFinished, this, &TOptionsDlg::RteGridComboExit);
  connect(RteGridCombo, &QComboBox::activated, this, &TOptionsDlg::RteGridComboExit);
  // Zoom quality applies only to smooth zoom, index 1. FLoading keeps LoadMap's own index change
  // from marking the maps changed.
  connect(ComboZoomStyle, &QComboBox::currentIndexChanged, this, [this](int index) {
    ComboZoomQuality->setEnabled(index == 1);
    if (!FLoading) MapsChanged = true;
  });
  connect(ComboZoomQuality, &QComboBox::activated, this, [this] { MapsChanged = true; });
  // The color is written at once to byte 20 of DrawRouteV3, the same cell LoadMap reads into the
  // button.
  connect(BtnGridColor, &TColorBtn::Changed, this, [this] {
    SetRecInt(FSettings.DrawRouteV3, 20, int(BtnGridColor->Color()));
    MapsChanged = true;
  });
  // Picking the width that is already stored changes nothing and leaves MapsChanged as it is.
  connect(ComboGridWidth, &QComboBox::activated, this, [this] {
    if (ComboGridWidth->LineWidth() == RecInt(FSettings.DrawRouteV3, 44)) return;
    SetRecInt(FSettings.DrawRouteV3, 44, ComboGridWidth->LineWidth());
    MapsChanged = true;
  });
}

// GridInc.la holds both the grid mode and its size: 0 means none; 10 and 11 are the two auto
// modes, shown as combo items 1 and 2; any other positive value is an angle in radians; a negative
// value is a length, given by its magnitude.
void TOptionsDlg::LoadMap() {
  const double inc = FSettings.GridInc.la;
  if (inc == 0 || inc == 10 || inc == 11) {
    RteGridCombo->setCurrentIndex(inc == 0 ? 0 : int(inc) - 9);
  } else if (inc > 0) {
    // Radians are shown in degrees with trailing zeros cut: 0.00872665 rad formats as "0.5000" and
    // shows "0.5°", and one degree goes from "1.0000" to "1°".
    RteGridCombo->setEditText(FormatValue(QStringLiteral("%.4f"), inc * 180 / M_PI).remove(QRegularExpression(QStringLiteral("\\.?0+$"))) + QStringLiteral("°"));
  } else {
    // The length is passed as a positive number, so -2000 is formatted as 2000 in the distance
    // unit.
    RteGridCombo->setEditText(FormatDistance(QStringLiteral("%.1f"), true, float(-inc), TUnitSettings::From(FSettings)));
  }
  // Remembering the shown text lets RteGridComboExit skip untouched text, so the rounded display
  // never replaces the exact stored increment.
  RteGridCombo->setProperty("shown", RteGridCombo->currentText());
  BtnGridColor->SetColor(uint32_t(RecInt(FSettings.DrawRouteV3, 20)));
  ComboGridWidth->SetLineWidth(RecInt(FSettings.DrawRouteV3, 44));
  // Bit 0 of GridInc.index turns on grid values and bit 1 the scale label; StoreMap keeps the
  // other bits.
  cbGridValue->setChecked(FSettings.GridInc.index & 1);
  cbScaleMeter->setChecked(FSettings.GridInc.index & 2);
  // HintTimeout counts fifths of a second, so 15 shows as 3.0 s.
  HintSpin->setValue(FSettings.HintTimeout * 0.2);
  ComboZoomStyle->setCurrentIndex(FSettings.ZoomStyle ? 1 : 0);
  ComboZoomQuality->setCurrentIndex(FSettings.ZoomQuality ? 1 : 0);
  ComboZoomQuality->setEnabled(FSettings.ZoomStyle == 1);
}

// Parses the grid combo text into GridInc.la. It tries a fixed item first, then a length, then a
// degrees-minutes-seconds angle. Text that none of these can read leaves the increment as it was.
void TOptionsDlg::RteGridComboExit() {
  const QString text = RteGridCombo->currentText();
  if (text == RteGridCombo->property("shown").toString()) return;
  double value = FSettings.GridInc.la;
  const int item = RteGridCombo->findText(text);
  // Item 0 stores 0, and items 1 and 2 store 10 and 11, the values LoadMap maps back to those
  // items.
  if (item >= 0 && item <= 2) {
    value = item == 0 ? 0 : item + 9;
  } else {
    // A length is read with the current distance factor and stored negated, so a result of 2000
    // becomes -2000. Zero, a negative result or a failed read moves on to the angle attempt.
    const double distFactor = FSettings.UnitVal.d;
    const double metres = StrToDistanceDef(text, distFactor, std::nan(""));
    if (!std::isnan(metres) && metres > 0) {
      value = -metres;
    } else {
      try {
        value = DmsTextToDeg(text) * M_PI / 180;
      } catch (const std::exception& e) {
        // Neither a length nor an angle: the old increment stays.
        qInfo().noquote() << QStringLiteral("Options: grid increment \"%1\" not read: %2").arg(text, QString::fromUtf8(e.what()));
      }
    }
  }
  // The text is marked shown even when nothing could be read, so the same text is not parsed again
  // on the next call.
  RteGridCombo->setProperty("shown", text);
  // If the increment is unchanged nothing is written, and MapsChanged stays as it was. Otherwise
  // lo and la receive the same value.
  if (value == FSettings.GridInc.la) return;
  FSettings.GridInc.la = FSettings.GridInc.lo = value;
  MapsChanged = true;
}

// Parses the grid text once more in case it was never committed through editingFinished or
// activated.
void TOptionsDlg::StoreMap() {
  RteGridComboExit();
  // Keeps bits 2 and up of GridInc.index and rebuilds only bits 0 and 1 from the two boxes.
  int flags = FSettings.GridInc.index & ~3;
  if (cbGridValue->isChecked()) flags |= 1;
  if (cbScaleMeter->isChecked()) flags |= 2;
  if (flags != FSettings.GridInc.index) {
    FSettings.GridInc.index = flags;
    MapsChanged = true;
  }
  // 3.0 s divided by 0.2 gives 15. The timeout is updated without marking the maps changed.
  const int hint = int(std::lround(HintSpin->value() / 0.2));
  if (hint != FSettings.HintTimeout) FSettings.HintTimeout = hint;
  if (ComboZoomStyle->currentIndex() != FSettings.ZoomStyle) {
    FSettings.ZoomStyle = uint8_t(ComboZoomStyle->currentIndex());
    MapsChanged = true;
  }
  if (ComboZoomQuality->currentIndex() != FSettings.ZoomQuality) {
    FSettings.ZoomQuality = uint8_t(ComboZoomQuality->currentIndex());
    MapsChanged = true;
  }
}

// --- 3D view ------------------------------------------------------------------------

void TOptionsDlg::BuildView3D() {
  // The 3D page. Its view checks are bound to settings members, its record checks to Draw3dV3, and
  // the right column holds glider, texture, size, terrain and camera values. Checks given a
  // refresh bit add it to FlightRefreshFlags when they change.
  QWidget* page = PageControl->widget(opView3D);
  auto* layout = PageLayout(page);
  auto* columns = new QHBoxLayout;
  layout->addLayout(columns);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  AddCheck(opView3D, left, "Check3DNoOpen", tr("Do not open 3D view with flight"), &TSettingValues::View3dNoOpen);
  QCheckBox* tex = AddCheck(opView3D, left, "CheckShowTex", tr("Show textured ground"), &TSettingValues::V3D_TextureEnable,
                            nullptr, frTexture);
  AddCheck(opView3D, left, "CheckShowSky", tr("Show sky"), &TSettingValues::V3D_SkyEnable, nullptr, frSky);
  AddCheck(opView3D, left, "CheckShadow", tr("Show glider shadow"), &TSettingValues::View3dShowShadow, nullptr,
           frGliderShadow);
  AddCheck(opView3D, left, "CheckWind3d", tr("Show windsock"), &TSettingValues::View3dWindSock, nullptr, frWindsock);
  AddCheck(opView3D, left, "CheckHeading", tr("Show heading"), &TSettingValues::View3dShowHeading);
  AddCheck(opView3D, left, "Check3dRelief", tr("Show 3D terrain"), &TSettingValues::View3dRelief, nullptr, frTerrain);
  auto* shown = new QGroupBox(tr("Show in 3D view"), page);
  auto* shownLayout = new QVBoxLayout(shown);
  left->addWidget(shown);
  // Record checks on Draw3dV3 bytes 0 to 4, with no flag; each reports through its own refresh
  // bit.
  QCheckBox* vec = AddRecordCheck(opView3D, shownLayout, "Check3dVecMap", tr("Vector maps"), true, 0, nullptr, frVecMap);
  QCheckBox* map = AddRecordCheck(opView3D, shownLayout, "Check3Dmap", tr("Raster maps"), true, 1, nullptr, frRasterMap);
  QCheckBox* wp = AddRecordCheck(opView3D, shownLayout, "Check3DWaypoint", tr("Waypoints"), true, 2, nullptr, frWaypoints);
  AddRecordCheck(opView3D, shownLayout, "Check3DAirspace", tr("Airspace"), true, 3, nullptr, frAirspace);
  QCheckBox* task = AddRecordCheck(opView3D, shownLayout, "Check3dTask", tr("Task"), true, 4, nullptr, frTask3D);
  left->addStretch();

  auto* form = new QFormLayout;
  right->addLayout(form);
  ComboGlider = Combo(page, "ComboGlider",
                      {tr("Autoselect"), tr("Glider"), tr("Hangglider"), tr("Paraglider"), tr("Custom ..."), tr("None")});
  form->addRow(tr("Glider symbol:"), ComboGlider);
  auto* fileRow = new QHBoxLayout;
  EditSymFile = Edit(page, "EditSymFile");
  BtnSymFile = new QPushButton(QStringLiteral("..."), page);
  BtnSymFile->setObjectName(QStringLiteral("BtnSymFile"));
  BtnSymFile->setFixedWidth(30);
  fileRow->addWidget(EditSymFile);
  fileRow->addWidget(BtnSymFile);
  auto* fileLabel = new QLabel(tr("Symbol file:"), page);
  form->addRow(fileLabel, fileRow);
  ComboTexSize = Combo(page, "ComboTexSize", {"256", "512", "1024", "2048", "4096", "8192"});
  auto* texLabel = new QLabel(tr("Texture size:"), page);
  form->addRow(texLabel, ComboTexSize);
  SpinHgtFactor = DSpin(page, "SpinHgtFactor", 0.1, 100, 0.1, 1);
  form->addRow(tr("Height exaggeration:"), SpinHgtFactor);
  // The three size edits receive the altitude factor when they are built; StoreView3D uses the
  // same factor when comparing them with the stored values.
  const double altFactor = FSettings.UnitVal.aa;
  EditGliderSize = new TFrameDisEd(tr("Symbol size:"), altFactor, page);
  EditGliderSize->setObjectName(QStringLiteral("EditGliderSize"));
  EditShadowSize = new TFrameDisEd(tr("Shadow size:"), altFactor, page);
  EditShadowSize->setObjectName(QStringLiteral("EditShadowSize"));
  EditRouteWidth = new TFrameDisEd(tr("Track width:"), altFactor, page);
  EditRouteWidth->setObjectName(QStringLiteral("EditRouteWidth"));
  right->addWidget(EditGliderSize);
  right->addWidget(EditShadowSize);
  right->addWidget(EditRouteWidth);
  auto* form2 = new QFormLayout;
  right->addLayout(form2);
  BtnTrkShadowClr = new TColorBtn(page);
  BtnTrkShadowClr->setObjectName(QStringLiteral("BtnTrkShadowClr"));
  form2->addRow(tr("Track shadow color:"), BtnTrkShadowClr);
  ComboTerrain = Combo(page, "ComboTerrain", {});
  for (const TTerrain& t : kTerrain) ComboTerrain->addItem(tr(t.text));
  form2->addRow(tr("Terrain quality:"), ComboTerrain);
  auto* camera = new QGroupBox(tr("Camera"), page);
  auto* camForm = new QFormLayout(camera);
  right->addWidget(camera);
  EditCamDis = Edit(camera, "EditCamDis");
  EditCamAlt = Edit(camera, "EditCamAlt");
  SpinCamDir = Spin(camera, "SpinCamDir", 0, 359, 10);
  SpinCamFocal = Spin(camera, "SpinCamFocal", 1, 1000, 10);
  camForm->addRow(tr("Distance:"), EditCamDis);
  camForm->addRow(tr("Height:"), EditCamAlt);
  camForm->addRow(tr("Direction:"), SpinCamDir);
  camForm->addRow(tr("Focal length:"), SpinCamFocal);
  AddCheck(opView3D, nullptr, "CheckCamera", tr("Fixed to glider"), &TSettingValues::View3dGliderDir, nullptr, frCamera);
  // CheckCamera is created with a null layout, then placed as a form row by looking it up by name.
  camForm->addRow(Check(QStringLiteral("CheckCamera")));
  right->addStretch();

  // The texture size and the raster, vector, waypoint and task checks follow the textured-ground
  // box. The airspace check is not in this list and stays enabled.
  const auto texEnable = [=, this] {
    const bool on = tex->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{map, vec, wp, task, texLabel, ComboTexSize}) w->setEnabled(on);
  };
  connect(tex, &QCheckBox::toggled, this, texEnable);
  // Index 4 is "Custom ...", and only it enables the symbol file row.
  const auto gliderEnable = [=, this] {
    const bool custom = ComboGlider->currentIndex() == 4;
    for (QWidget* w : std::initializer_list<QWidget*>{fileLabel, EditSymFile, BtnSymFile}) w->setEnabled(custom);
  };
  connect(ComboGlider, &QComboBox::currentIndexChanged, this, gliderEnable);
  // The picked file replaces the edit text only when the dialog was not cancelled; the current
  // text is the starting location.
  connect(BtnSymFile, &QPushButton::clicked, this, [this] {
    const QString filter = tr("All known formats") + QStringLiteral(" (*.qzg *.ddd *.3ds);;") +
                           tr("QZG Volantis 3D object") + QStringLiteral(" (*.qzg);;") + tr("DDD ZUD 3d object") +
                           QStringLiteral(" (*.ddd);;") + tr("3DS file") + QStringLiteral(" (*.3ds);;") +
                           tr("All files") + QStringLiteral(" (*)");
    const QString file = QFileDialog::getOpenFileName(this, QString(), EditSymFile->text(), filter);
    if (!file.isEmpty()) EditSymFile->setText(file);
  });
}

// Fills the 3D controls, then replays two signals. setCurrentIndex and setChecked emit nothing
// when the value is already current, and without the replay the enable states would stay as they
// were.
void TOptionsDlg::LoadView3D() {
  // A stored style of 6 or more is outside the list and shows as "Autoselect".
  ComboGlider->setCurrentIndex(FSettings.V3D_GliderStyle < 6 ? FSettings.V3D_GliderStyle : 0);
  // The loaded style and file are kept so StoreView3D can tell whether the glider symbol changed.
  FGliderStyleLoaded = ComboGlider->currentIndex();
  EditSymFile->setText(FSettings.V3d_GliderFileNew);
  FSymFileLoaded = FSettings.V3d_GliderFileNew;
  // A stored size that is not in the list selects "1024".
  const int tex = ComboTexSize->findText(QString::number(FSettings.V3D_TextureSize));
  ComboTexSize->setCurrentIndex(tex >= 0 ? tex : ComboTexSize->findText(QStringLiteral("1024")));
  SpinHgtFactor->setValue(FSettings.V3D_HgtFactor);
  EditGliderSize->SetValue(FSettings.V3D_GliderSize);
  EditShadowSize->SetValue(FSettings.V3D_ShadowSize);
  EditRouteWidth->SetValue(FSettings.V3D_RouteWidth);
  BtnTrkShadowClr->SetColor(uint32_t(RecInt(FSettings.Draw3dV3, 8)));
  // FTerrainChoice is the row matching the stored values. StoreView3D writes the terrain fields
  // only when the user picks a different row.
  FTerrainChoice = TerrainIndex(FSettings.V3D_TerrainSize, FSettings.V3D_CLODPrecision);
  ComboTerrain->setCurrentIndex(FTerrainChoice);
  const TUnitSettings units = TUnitSettings::From(FSettings);
  ShowValue(EditCamDis, FormatDistance(QStringLiteral("%.1f"), true, float(FSettings.View3dDis), units));
  ShowValue(EditCamAlt, FormatAltitude(QStringLiteral("%.0f"), true, false, float(FSettings.View3dAlt), units));
  // The direction is stored in radians and shown in whole degrees. 2π gives 360, which % 360 turns
  // into 0, inside the spin's 0 to 359 range.
  SpinCamDir->setValue(int(std::lround(FSettings.View3dDir * 180 / M_PI)) % 360);
  SpinCamFocal->setValue(int(std::lround(FSettings.View3dFocal)));
  Q_EMIT ComboGlider->currentIndexChanged(ComboGlider->currentIndex());
  if (QCheckBox* tex3d = Check(QStringLiteral("CheckShowTex"))) {
    tex3d->setChecked(FSettings.V3D_TextureEnable);
    Q_EMIT tex3d->toggled(tex3d->isChecked());
  }
}

// Compares each control with the stored value and writes only where they differ, so the refresh
// bits name only what changed.
void TOptionsDlg::StoreView3D() {
  SetView3dUseVBO(FSettings.UseVBO);
  // The glider is compared with what LoadView3D showed, not with the settings, so selecting the
  // same style again sets no bit.
  if (ComboGlider->currentIndex() != FGliderStyleLoaded || EditSymFile->text() != FSymFileLoaded)
    FlightRefreshFlags |= frGliderSymbol;
  FSettings.V3D_GliderStyle = uint8_t(ComboGlider->currentIndex());
  FSettings.V3d_GliderFileNew = EditSymFile->text();
  // toInt gives 0 for text that is not a number, and that case stores 1024.
  const int tex = ComboTexSize->currentText().toInt();
  if (tex != FSettings.V3D_TextureSize) {
    FSettings.V3D_TextureSize = tex > 0 ? tex : 1024;
    FlightRefreshFlags |= frTextureSize;
  }
  if (std::fabs(SpinHgtFactor->value() - FSettings.V3D_HgtFactor) >= 0.0001) {
    FSettings.V3D_HgtFactor = SpinHgtFactor->value();
    FlightRefreshFlags |= frHgtFactor;
  }
  // Shared by the three size edits. Shown gives the value the edit displays for the stored field
  // with the altitude factor, and matching either that or the stored value counts as unchanged.
  const auto size = [this](TFrameDisEd* edit, int& field, uint32_t bit) {
    // A length shown rounded to whole metres or feet stays as stored until edited.
    const int value = edit->GetValue();
    if (value == field || value == TFrameDisEd::Shown(field, FSettings.UnitVal.aa)) return;
    field = value;
    FlightRefreshFlags |= bit;
  };
  size(EditGliderSize, FSettings.V3D_GliderSize, frGliderSize);
  size(EditShadowSize, FSettings.V3D_ShadowSize, frShadowSize);
  size(EditRouteWidth, FSettings.V3D_RouteWidth, frTrackWidth);
  if (int(BtnTrkShadowClr->Color()) != RecInt(FSettings.Draw3dV3, 8)) {
    SetRecInt(FSettings.Draw3dV3, 8, int(BtnTrkShadowClr->Color()));
    FlightRefreshFlags |= frTrackShadowColor;
  }
  // An index of -1 cannot index kTerrain, so it is skipped. A terrain change raises the texture
  // size bit as well.
  if (ComboTerrain->currentIndex() != FTerrainChoice && ComboTerrain->currentIndex() >= 0) {
    const TTerrain& t = kTerrain[ComboTerrain->currentIndex()];
    FSettings.V3D_TerrainSize = t.size;
    FSettings.V3D_CLODPrecision = t.precision;
    FSettings.V3D_QualityDistance = t.distance;
    FTerrainChoice = ComboTerrain->currentIndex();
    FlightRefreshFlags |= frTerrain | frTextureSize;
  }
  const double dist = FSettings.UnitVal.d, alt = FSettings.UnitVal.aa;
  // Camera distance and height are read only when edited. Even then, the value is written only if
  // the typed text parses differently from the shown text, so "1 km" typed over a shown "1.0 km"
  // keeps the exact stored value.
  if (Edited(EditCamDis)) {
    const double typed = StrToDistanceDef(EditCamDis->text(), dist, FSettings.View3dDis);
    const double reread = StrToDistanceDef(EditCamDis->property("shown").toString(), dist, FSettings.View3dDis);
    if (typed != reread) {
      FSettings.View3dDis = typed;
      FlightRefreshFlags |= frCamera;
    }
  }
  if (Edited(EditCamAlt)) {
    const double typed = StrToDistanceDef(EditCamAlt->text(), alt, FSettings.View3dAlt);
    const double reread = StrToDistanceDef(EditCamAlt->property("shown").toString(), alt, FSettings.View3dAlt);
    if (typed != reread) {
      FSettings.View3dAlt = typed;
      FlightRefreshFlags |= frCamera;
    }
  }
  // Compared in the same rounded degrees LoadView3D showed, so an untouched spin keeps 0.7854 rad
  // rather than rewriting it as exactly 45 degrees.
  if (SpinCamDir->value() != int(std::lround(FSettings.View3dDir * 180 / M_PI)) % 360) {
    FSettings.View3dDir = SpinCamDir->value() * M_PI / 180;
    FlightRefreshFlags |= frCamera;
  }
  if (SpinCamFocal->value() != int(std::lround(FSettings.View3dFocal))) {
    FSettings.View3dFocal = SpinCamFocal->value();
    FlightRefreshFlags |= frCamera;
  }
}

// --- Graphs -------------------------------------------------------------------------

void TOptionsDlg::BuildGraph() {
  // The graph page edits one quantity at a time, chosen in GrGridTypCombo. Its increment and range
  // are read and written in place in GridInc, MinVal and MaxVal through the kGraphItems offsets.
  // Colors and widths go straight to DrawGraph and SelFixColor from their signals.
  QWidget* page = PageControl->widget(opGraph);
  auto* layout = PageLayout(page);
  auto* grid = new QGroupBox(tr("Grid and range"), page);
  auto* form = new QFormLayout(grid);
  layout->addWidget(grid);
  GrGridTypCombo = Combo(grid, "GrGridTypCombo", {});
  for (const TGraphItem& item : kGraphItems) GrGridTypCombo->addItem(tr(item.text));
  GrGridValCombo = Combo(grid, "GrGridValCombo", {tr("<none>"), tr("Auto")});
  GrGridValCombo->setEditable(true);
  GrGridValCombo->setInsertPolicy(QComboBox::NoInsert);
  GraphAutoRange = new QCheckBox(tr("Auto range"), grid);
  GraphAutoRange->setObjectName(QStringLiteral("GraphAutoRange"));
  GraphMin = Edit(grid, "GraphMin");
  GraphMax = Edit(grid, "GraphMax");
  form->addRow(tr("Graph:"), GrGridTypCombo);
  form->addRow(tr("Grid increment:"), GrGridValCombo);
  form->addRow(GraphAutoRange);
  form->addRow(tr("Minimum:"), GraphMin);
  form->addRow(tr("Maximum:"), GraphMax);

  auto* look = new QGroupBox(tr("Colors and widths"), page);
  auto* lookForm = new QFormLayout(look);
  layout->addWidget(look);
  GraphItemCombo = Combo(look, "GraphItemCombo", {tr("Graph"), tr("Value Grid"), tr("Time Grid"), tr("Selected Fix")});
  GraphColorBtn = new TColorBtn(look);
  GraphColorBtn->setObjectName(QStringLiteral("GraphColorBtn"));
  GraphWidthCombo = new TLineWidthComboBox(look);
  GraphWidthCombo->setObjectName(QStringLiteral("GraphWidthCombo"));
  lookForm->addRow(tr("Item:"), GraphItemCombo);
  lookForm->addRow(tr("Color:"), GraphColorBtn);
  lookForm->addRow(tr("Width:"), GraphWidthCombo);
  AddCheck(opGraph, layout, "CheckGraphTerrain", tr("Show terrain"), &TSettingValues::GraphTerrain, &GraphsChanged);
  AddCheck(opGraph, layout, "CheckGraphAirspace", tr("Show airspace"), &TSettingValues::GraphAirspace, &GraphsChanged);
  AddCheck(opGraph, layout, "CheckGraphAdaptive", tr("Adaptive colors"), &TSettingValues::GraphAdaptiveColor,
           &GraphsChanged);

  connect(GrGridTypCombo, &QComboBox::currentIndexChanged, this, &TOptionsDlg::GrGridTypComboChange);
  connect(GrGridValCombo->lineEdit(), &QLineEdit::editingFinished, this, &TOptionsDlg::GrGridValComboExit);
  connect(GrGridValCombo, &QComboBox::activated, this, &TOptionsDlg::GrGridValComboExit);
  connect(GraphMin, &QLineEdit::editingFinished, this, [this] { GraphRangeExit(false); });
  connect(GraphMax, &QLineEdit::editingFinished, this, [this] { GraphRangeExit(true); });
  // clicked fires only on user clicks, not on the setChecked in GrGridTypComboChange, so loading a
  // quantity never writes its flag. The flag is written at once, not at store time.
  connect(GraphAutoRange, &QCheckBox::clicked, this, [this](bool on) {
    const TGraphItem& item = kGraphItems[std::max(0, GrGridTypCombo->currentIndex())];
    if (item.autoRange)
      FSettings.*item.autoRange = on;
    else if (item.offset == 92)
      MopAutoRange = on;
    GraphMin->setEnabled(!on);
    GraphMax->setEnabled(!on);
    FlightSettingsChanged = true;
  });
  connect(GraphItemCombo, &QComboBox::currentIndexChanged, this, &TOptionsDlg::GraphItemComboChange);
  // kColor maps items 0 to 2 to DrawGraph slots 2, 1 and 0. Item 3, the selected fix, has its own
  // setting.
  connect(GraphColorBtn, &TColorBtn::Changed, this, [this] {
    static constexpr int kColor[] = {2, 1, 0};
    const int item = GraphItemCombo->currentIndex();
    if (item == 3)
      FSettings.SelFixColor = int(GraphColorBtn->Color());
    else
      FSettings.DrawGraph[size_t(kColor[item])] = int32_t(GraphColorBtn->Color());
    GraphsChanged = true;
  });
  // Widths sit in DrawGraph slots 5, 7 and 6 for items 0 to 2. The selected fix has no width, and
  // its width combo is hidden.
  connect(GraphWidthCombo, &QComboBox::activated, this, [this] {
    static constexpr int kWidth[] = {5, 7, 6};
    const int item = GraphItemCombo->currentIndex();
    if (item < 3) FSettings.DrawGraph[size_t(kWidth[item])] = GraphWidthCombo->LineWidth();
    GraphsChanged = true;
  });
}

namespace {
// Reads the float unit factor at factorOffset in UnitVal. Quantities without one use 1.0, so their
// values show as stored.
double GraphFactor(const TSettingValues& s, const TGraphItem& item) {
  return item.factorOffset < 0 ? 1.0 : Cell(s.UnitVal, item.factorOffset, false);
}
}  // namespace

// Both combos are reset to index 0 and their handlers called directly, because setCurrentIndex(0)
// emits nothing when index 0 is already current.
void TOptionsDlg::LoadGraph() {
  GrGridTypCombo->setCurrentIndex(0);
  GrGridTypComboChange();
  GraphItemCombo->setCurrentIndex(0);
  GraphItemComboChange();
}

void TOptionsDlg::GrGridTypComboChange() {
  const int index = GrGridTypCombo->currentIndex();
  if (index < 0) return;
  const TGraphItem& item = kGraphItems[index];
  const double factor = GraphFactor(FSettings, item);
  const double inc = Cell(FSettings.GridInc, item.offset, item.integer);
  if (inc == 0)
    GrGridValCombo->setCurrentIndex(0);
  else if (inc < 0)
    GrGridValCombo->setCurrentIndex(1);
  else if (item.offset == 16)
    GrGridValCombo->setEditText(QString::number(int(inc)) + QStringLiteral("s"));
  else
    GrGridValCombo->setEditText(FormatValue(QLatin1String(item.format), inc * factor));
  GrGridValCombo->setProperty("shown", GrGridValCombo->currentText());
  const bool time = item.offset == 16;
  // Time has neither an auto-range member nor offset 92, so it reads false; Means of propulsion
  // reads the file-scope flag.
  const bool autoRange = item.autoRange ? FSettings.*item.autoRange : item.offset == 92 ? MopAutoRange : false;
  // Time's range is never edited: its box is disabled and both range edits are cleared.
  GraphAutoRange->setEnabled(!time);
  GraphAutoRange->setChecked(autoRange);
  if (time) {
    GraphMin->clear();
    GraphMax->clear();
  } else {
    ShowValue(GraphMin, FormatValue(QLatin1String(item.format), Cell(FSettings.MinVal, item.offset, item.integer) * factor));
    ShowValue(GraphMax, FormatValue(QLatin1String(item.format), Cell(FSettings.MaxVal, item.offset, item.integer) * factor));
  }
  GraphMin->setEnabled(!time && !autoRange);
  GraphMax->setEnabled(!time && !autoRange);
  // While loading, the quantity switch marks no change.
  if (!FLoading) GraphsChanged = true;
}

// Writes the increment text for the current quantity back to GridInc. Text equal to the shown text
// is ignored. Time is read as seconds, and other quantities are divided by the factor, so "500"
// for altitude in feet stores about 152.4. Unreadable text falls back to the old value scaled,
// which divides back to the old value.
void TOptionsDlg::GrGridValComboExit() {
  const QString text = GrGridValCombo->currentText();
  if (text == GrGridValCombo->property("shown").toString()) return;
  GrGridValCombo->setProperty("shown", text);
  const TGraphItem& item = kGraphItems[std::max(0, GrGridTypCombo->currentIndex())];
  const double old = Cell(FSettings.GridInc, item.offset, item.integer);
  double value = old;
  const int chosen = GrGridValCombo->findText(text);
  // findText gives -1 for typed text, so only the two fixed items take this branch, and -chosen
  // turns item 1 into -1.
  if (chosen == 0 || chosen == 1)
    value = -chosen;
  else if (item.offset == 16)
    value = StrToTimeSecDef(text, int(old));
  else
    value = StrToFloatDefault(text, old * GraphFactor(FSettings, item)) / GraphFactor(FSettings, item);
  SetCell(FSettings.GridInc, item.offset, item.integer, value);
  GraphsChanged = true;
}

// Writes one range edit for the current quantity into MinVal or MaxVal, dividing by the factor as
// GrGridValComboExit does; integer cells are rounded on write. Time's range is never written.
void TOptionsDlg::GraphRangeExit(bool max) {
  QLineEdit* edit = max ? GraphMax : GraphMin;
  if (!Edited(edit)) return;
  const TGraphItem& item = kGraphItems[std::max(0, GrGridTypCombo->currentIndex())];
  if (item.offset == 16) return;
  TFix& rec = max ? FSettings.MaxVal : FSettings.MinVal;
  const double factor = GraphFactor(FSettings, item);
  const double old = Cell(rec, item.offset, item.integer);
  const double value = StrToFloatDefault(edit->text(), old * factor) / factor;
  SetCell(rec, item.offset, item.integer, value);
  // Marking the text shown stops a second editingFinished from writing it again.
  edit->setProperty("shown", edit->text());
  FlightSettingsChanged = true;
}

// Loads the color button, and for the first three items the width, from the slots that the
// BuildGraph handlers write.
void TOptionsDlg::GraphItemComboChange() {
  static constexpr int kColor[] = {2, 1, 0};
  static constexpr int kWidth[] = {5, 7, 6};
  const int item = std::max(0, GraphItemCombo->currentIndex());
  if (item == 3) {
    GraphColorBtn->SetColor(uint32_t(FSettings.SelFixColor));
  } else {
    GraphColorBtn->SetColor(uint32_t(FSettings.DrawGraph[size_t(kColor[item])]));
    GraphWidthCombo->SetLineWidth(FSettings.DrawGraph[size_t(kWidth[item])]);
  }
  GraphWidthCombo->setVisible(item != 3);
}

// --- Statistics ---------------------------------------------------------------------

void TOptionsDlg::BuildStat() {
  // The statistics page: a grid of histogram width, minimum and maximum edits for three
  // quantities, then the filters and the header color.
  QWidget* page = PageControl->widget(opStat);
  auto* layout = PageLayout(page);
  auto* his = new QGroupBox(tr("Histograms"), page);
  auto* grid = new QGridLayout(his);
  layout->addWidget(his);
  grid->addWidget(new QLabel(tr("Width"), his), 0, 1);
  grid->addWidget(new QLabel(tr("Minimum"), his), 0, 2);
  grid->addWidget(new QLabel(tr("Maximum"), his), 0, 3);
  // Places one histogram row and assigns the new edits to the member pointers passed by reference.
  const auto row = [&](int r, const QString& label, QLineEdit*& w, QLineEdit*& mn, QLineEdit*& mx, const char* nw,
                       const char* nmin, const char* nmax) {
    grid->addWidget(new QLabel(label, his), r, 0);
    grid->addWidget(w = Edit(his, nw), r, 1);
    grid->addWidget(mn = Edit(his, nmin), r, 2);
    grid->addWidget(mx = Edit(his, nmax), r, 3);
  };
  row(1, tr("Vertical speed:"), EditHisVarWdt, EditHisVarMin, EditHisVarMax, "EditHisVarWdt", "EditHisVarMin",
      "EditHisVarMax");
  row(2, tr("Altitude:"), EditHisAltWdt, EditHisAltMin, EditHisAltMax, "EditHisAltWdt", "EditHisAltMin", "EditHisAltMax");
  row(3, tr("Speed:"), EditHisSpeWdt, EditHisSpeMin, EditHisSpeMax, "EditHisSpeWdt", "EditHisSpeMin", "EditHisSpeMax");
  auto* form = new QFormLayout;
  layout->addLayout(form);
  SpinMinHis = Spin(page, "SpinMinHis", 0, 10);
  SpinSpeFilter = Spin(page, "SpinSpeFilter", 1, 3600);
  SpinVarFilter = Spin(page, "SpinVarFilter", 1, 300);
  SpinMinCircTime = Spin(page, "SpinMinCircTime", 0, 1000000);
  EditMinDis = Edit(page, "EditMinDis");
  SpinDotFilter = Spin(page, "SpinDotFilter", 1, 1440);
  StatHdrColorBtn = new TColorBtn(page);
  StatHdrColorBtn->setObjectName(QStringLiteral("StatHdrColorBtn"));
  form->addRow(tr("Minimal histogram value [%]:"), SpinMinHis);
  form->addRow(tr("Ground speed filter [s]:"), SpinSpeFilter);
  form->addRow(tr("Vertical speed filter [s]:"), SpinVarFilter);
  form->addRow(tr("Minimal circling time [s]:"), SpinMinCircTime);
  form->addRow(tr("Minimal straight flight distance:"), EditMinDis);
  form->addRow(tr("Task speed filter [min]:"), SpinDotFilter);
  form->addRow(tr("Header color:"), StatHdrColorBtn);
}

// The histogram texts are shown in the current units with the unit text appended. ShowValue
// records them, so StoreStat writes only the edited ones.
void TOptionsDlg::LoadStat() {
  const TUnitSettings u = TUnitSettings::From(FSettings);
  const double var = u.UnitVal.w, alt = u.UnitVal.aa, spe = u.UnitVal.gsp;
  ShowValue(EditHisVarWdt, WithUnit("%.1f", FSettings.HisVarWdt * var, u.UnitStrVar));
  ShowValue(EditHisVarMin, WithUnit("%.1f", FSettings.HisVarMin * var, u.UnitStrVar));
  ShowValue(EditHisVarMax, WithUnit("%.1f", FSettings.HisVarMax * var, u.UnitStrVar));
  ShowValue(EditHisAltWdt, WithUnit("%.0f", FSettings.HisAltWdt * alt, u.UnitStrAlt));
  ShowValue(EditHisAltMin, WithUnit("%.0f", FSettings.HisAltMin * alt, u.UnitStrAlt));
  ShowValue(EditHisAltMax, WithUnit("%.0f", FSettings.HisAltMax * alt, u.UnitStrAlt));
  ShowValue(EditHisSpeWdt, WithUnit("%.0f", FSettings.HisSpeWdt * spe, u.UnitStrGsp));
  ShowValue(EditHisSpeMin, WithUnit("%.0f", FSettings.HisSpeMin * spe, u.UnitStrGsp));
  ShowValue(EditHisSpeMax, WithUnit("%.0f", FSettings.HisSpeMax * spe, u.UnitStrGsp));
  SpinMinHis->setValue(FSettings.StatMinHis);
  SpinSpeFilter->setValue(FSettings.GspFilter);
  SpinVarFilter->setValue(FSettings.VarFilter);
  SpinMinCircTime->setValue(FSettings.StatMinCirc);
  ShowValue(EditMinDis, FormatDistance(QStringLiteral("%.1f"), true, float(FSettings.StatMinDist), u));
  // DotFilter is in seconds and is shown in whole minutes, so 330 shows as 5.
  SpinDotFilter->setValue(FSettings.DotFilter / 60);
  StatHdrColorBtn->SetColor(uint32_t(FSettings.StatHeaderColor));
}

// Writes only edited histogram texts and changed spin values, raising the flag that belongs to
// each group.
void TOptionsDlg::StoreStat() {
  const double var = FSettings.UnitVal.w, alt = FSettings.UnitVal.aa, spe = FSettings.UnitVal.gsp;
  // Generic over the field type, so float speed bounds and double bounds share one path. Vertical
  // speed and speed rows parse with StrToSpeedDef and altitude rows with StrToDistanceDef, each
  // falling back to the stored value.
  const auto his = [this](QLineEdit* edit, auto& field, double factor, bool speed) {
    if (!Edited(edit)) return;
    const double value = speed ? StrToSpeedDef(edit->text(), factor, field) : StrToDistanceDef(edit->text(), factor, field);
    if (value == double(field)) return;
    // The parsed double is cast to the field's own type, which narrows it to float for the speed
    // bounds.
    field = static_cast<std::remove_reference_t<decltype(field)>>(value);
    StatisticsChanged = true;
  };
  his(EditHisVarWdt, FSettings.HisVarWdt, var, true);
  his(EditHisVarMin, FSettings.HisVarMin, var, true);
  his(EditHisVarMax, FSettings.HisVarMax, var, true);
  his(EditHisAltWdt, FSettings.HisAltWdt, alt, false);
  his(EditHisAltMin, FSettings.HisAltMin, alt, false);
  his(EditHisAltMax, FSettings.HisAltMax, alt, false);
  his(EditHisSpeWdt, FSettings.HisSpeWdt, spe, true);
  his(EditHisSpeMin, FSettings.HisSpeMin, spe, true);
  his(EditHisSpeMax, FSettings.HisSpeMax, spe, true);
  // StatMinHis is stored without a change check and raises no flag.
  FSettings.StatMinHis = SpinMinHis->value();
  const auto spin = [this](int value, int& field, bool& flag) {
    if (value == field) return;
    field = value;
    flag = true;
  };
  spin(SpinSpeFilter->value(), FSettings.GspFilter, FlightSettingsChanged);
  spin(SpinVarFilter->value(), FSettings.VarFilter, FlightSettingsChanged);
  spin(SpinMinCircTime->value(), FSettings.StatMinCirc, FlightSettingsChanged);
  // The minimal distance is parsed with the distance factor and rounded to a whole number before
  // the comparison.
  if (Edited(EditMinDis)) {
    const int metres =
        int(std::lround(StrToDistanceDef(EditMinDis->text(), FSettings.UnitVal.d, FSettings.StatMinDist)));
    spin(metres, FSettings.StatMinDist, FlightSettingsChanged);
  }
  // Written only when the minute count differs, so 330 s shown as 5 stays 330 s, while a change to
  // 6 stores 360 and marks the task changed.
  if (SpinDotFilter->value() != FSettings.DotFilter / 60) spin(SpinDotFilter->value() * 60, FSettings.DotFilter, TaskChanged);
  spin(int(StatHdrColorBtn->Color()), FSettings.StatHeaderColor, StatisticsChanged);
}

// --- Observation zone ----------------------------------------------------------------

void TOptionsDlg::BuildObsZone() {
  // The zone page edits FSettings through its own widget, and every change it reports marks the
  // task changed.
  QWidget* page = PageControl->widget(opObsZone);
  auto* layout = new QVBoxLayout(page);
  // The dialog owns this store, copied from the host's when there is one, and ZonePage is given a
  // reference to this copy.
  FZoneStore = FHost.Store ? std::make_unique<TSettingsSchemeStore>(*FHost.Store) : std::make_unique<TSettingsSchemeStore>();
  ZonePage = new TObsZonePage(FSettings, *FZoneStore, page);
  layout->addWidget(ZonePage);
  connect(ZonePage, &TObsZonePage::Changed, this, [this] { TaskChanged = true; });
}

// --- Optimization -------------------------------------------------------------------

void TOptionsDlg::BuildOptimize() {
  // Optimization groups are a checkable list whose order is the stored order; Up and Down move the
  // current row.
  QWidget* page = PageControl->widget(opOptimize);
  auto* layout = PageLayout(page);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  OptList = new QListWidget(page);
  OptList->setObjectName(QStringLiteral("OptList"));
  OptList->setMaximumHeight(130);
  row->addWidget(OptList);
  auto* buttons = new QVBoxLayout;
  BtnCnUp = new QPushButton(tr("Up"), page);
  BtnCnUp->setObjectName(QStringLiteral("BtnCnUp"));
  BtnCnDown = new QPushButton(tr("Down"), page);
  BtnCnDown->setObjectName(QStringLiteral("BtnCnDown"));
  buttons->addWidget(BtnCnUp);
  buttons->addWidget(BtnCnDown);
  row->addLayout(buttons);
  row->setAlignment(buttons, Qt::AlignTop);
  AddCheck(opOptimize, layout, "OptAutoStartCheck", tr("Start optimization automatically"), &TSettingValues::OptAutoStart);
  AddCheck(opOptimize, layout, "CheckOptUserName", tr("Use pilot name from flight"), &TSettingValues::OptUserName);
  layout->addStretch();
  // Moves the current row by one. With no current row, or a move past either end, nothing happens.
  // The moved row stays current, so repeated clicks keep moving it.
  const auto move = [this](int by) {
    const int row = OptList->currentRow();
    if (row < 0 || row + by < 0 || row + by >= OptList->count()) return;
    QListWidgetItem* item = OptList->takeItem(row);
    OptList->insertItem(row + by, item);
    OptList->setCurrentRow(row + by);
  };
  connect(BtnCnUp, &QPushButton::clicked, this, [move] { move(-1); });
  connect(BtnCnDown, &QPushButton::clicked, this, [move] { move(1); });
}

// Builds the five groups unchecked, with their id as item data, then moves each stored id, in
// stored order, to the next front position and checks it. For OptGroups {3, 0} the list becomes 3,
// 0, 1, 2, 4 with 3 and 0 checked. Ids with no item are skipped.
void TOptionsDlg::LoadOptimize() {
  static const char* const kGroups[] = {"OLC - plus", "OLC - HG/PG", "DMSt", "FAI - gliders", "SIS - AT"};
  OptList->clear();
  for (int group = 0; group < 5; ++group) {
    auto* item = new QListWidgetItem(tr(kGroups[group]), OptList);
    item->setData(Qt::UserRole, group);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  int position = 0;
  for (int group : FSettings.OptGroups) {
    for (int i = 0; i < OptList->count(); ++i)
      if (OptList->item(i)->data(Qt::UserRole).toInt() == group) {
        QListWidgetItem* item = OptList->takeItem(i);
        item->setCheckState(Qt::Checked);
        // The min keeps the index inside the list, which is one item shorter after takeItem.
        OptList->insertItem(std::min(position, OptList->count()), item);
        ++position;
        break;
      }
  }
}

// Stores the ids of the checked items in list order. Unchecked groups are dropped, so their
// position is not kept.
void TOptionsDlg::StoreOptimize() {
  std::vector<int> groups;
  for (int i = 0; i < OptList->count(); ++i)
    if (OptList->item(i)->checkState() == Qt::Checked) groups.push_back(OptList->item(i)->data(Qt::UserRole).toInt());
  FSettings.OptGroups = groups;
}

// --- Miscellaneous ------------------------------------------------------------------

void TOptionsDlg::BuildMisc() {
  QWidget* page = PageControl->widget(opMisc);
  auto* layout = PageLayout(page);
  AddCheck(opMisc, layout, "CheckWpWiz", tr("Show waypoint wizard"), &TSettingValues::WpWizEnable);
  AddCheck(opMisc, layout, "CheckCopyTask", tr("Copy task to new flights"), &TSettingValues::CopyTask);
  AddCheck(opMisc, layout, "CheckCopyTaskToAll", tr("Copy task to all flights"), &TSettingValues::CopyTaskToAll);
  AddCheck(opMisc, layout, "CheckCopyUtc", tr("Copy UTC offset"), &TSettingValues::CopyUtc);
  AddCheck(opMisc, layout, "CheckRefresh", tr("Refresh all windows"), &TSettingValues::RefreshAll);
  AddCheck(opMisc, layout, "CheckMask", tr("Use edit masks for coordinates"), &TSettingValues::IsMasked);
  AddCheck(opMisc, layout, "CheckSelector", tr("Show waypoint selector"), &TSettingValues::WpShowSelector);
  AddCheck(opMisc, layout, "CheckMsgAssociate", tr("Check file association at start"), &TSettingValues::CheckAss);
  AddCheck(opMisc, layout, "CheckMsgExit", tr("Confirm exit"), &TSettingValues::CheckExit);
  AddCheck(opMisc, layout, "CheckConfirmDelete", tr("Confirm delete on Volantis Cloud"), &TSettingValues::CloudDeleteQuery);
  AddCheck(opMisc, layout, "CheckSetCloudLabel", tr("Confirm setting label on files on Volantis Cloud"),
           &TSettingValues::CloudSetLabel);
  AddCheck(opMisc, layout, "CheckAnonUp", tr("Help improve Volantis by submitting anonymous usage data"),
           &TSettingValues::FlightAnonData);
  // This box is not bound through AddCheck: its state is the host's file association, not a
  // settings member.
  auto* associate = new QCheckBox(tr("Default viewer for IGC flight documents"), PageControl->widget(opMisc));
  associate->setObjectName(QStringLiteral("CheckAssociate"));
  layout->addWidget(associate);
}

// When the host has no query callback, the box stays unchecked.
void TOptionsDlg::LoadMisc() {
  if (QCheckBox* associate = Check(QStringLiteral("CheckAssociate")))
    associate->setChecked(FHost.IsIgcAssociated && FHost.IsIgcAssociated());
}

// Changes the association only when both host callbacks exist and the box differs from the current
// state.
void TOptionsDlg::StoreMisc() {
  QCheckBox* associate = Check(QStringLiteral("CheckAssociate"));
  if (!associate || !FHost.IsIgcAssociated || !FHost.SetIgcAssociation) return;
  if (associate->isChecked() != FHost.IsIgcAssociated()) FHost.SetIgcAssociation(associate->isChecked());
}

// --- Vector maps and airspace -------------------------------------------------------

void TOptionsDlg::BuildVecMap() {
  // Without a store no frame is built, so VecMapFrame stays null and ShowVecMap and StoreVecMap
  // return at once.
  QWidget* page = PageControl->widget(opVecMap);
  auto* layout = PageLayout(page);
  if (!FHost.Store) return;
  VecMapFrame = new TFrameVm2Options(FSettings.VecMap, *FHost.Store, FHost.VectorMaps, FHost.MainWindowObject, page);
  VecMapFrame->setObjectName(QStringLiteral("VecMapFrame"));
  layout->addWidget(VecMapFrame);
}

// Fills the frame from the settings the first time the page is shown. Later calls do nothing, so
// edits in the frame survive page switches.
void TOptionsDlg::ShowVecMap() {
  if (!VecMapFrame || FVecMapShown) return;
  FVecMapShown = true;
  VecMapFrame->SetOptions(FSettings.VecMap);
  VecMapFrame->SetScheme(Vm2SchemeRecord(FSettings.VecMap));
  VecMapFrame->SetZoomPosition(FZoom);
}

// Reads the frame back only when it was shown and reports a change. It then saves the settings at
// once, writes the container's folder list and posts UM_VM2RELOAD.
void TOptionsDlg::StoreVecMap() {
  if (!VecMapFrame || !FVecMapShown || !VecMapFrame->IsModified()) return;
  FSettings.VecMap.AltColors = VecMapFrame->AltColors();
  VecMapFrame->GetOptions(FSettings.VecMap);
  ReadVm2SchemeRecord(VecMapFrame->GetScheme(), FSettings.VecMap);
  // The cache folder is cut to its first 255 characters.
  FSettings.VecMap.CacheFolder = VecMapFrame->CacheFolderText().left(255);
  FSettings.Save();
  // The folder list as the container holds it, then the container loads
  // again and the vector tiles drawn with the old options go.
  if (FHost.Store && FHost.VectorMaps) SaveCitFolders(*FHost.Store, FHost.VectorMaps->Folders());
  if (FHost.Post) FHost.Post(UM_VM2RELOAD, 0, 0);
  MapsChanged = true;
  FlightRefreshFlags |= frVecMap;
}

void TOptionsDlg::BuildAirspace() {
  QWidget* page = PageControl->widget(opAirspace);
  auto* layout = PageLayout(page);
  AsFrame = new TFrameAsStyles(page);
  AsFrame->setObjectName(QStringLiteral("AsFrame"));
  layout->addWidget(AsFrame);
}

// The styles are read only once the airspace page has been shown and its frame reports a change.
void TOptionsDlg::StoreAirspace() {
  if (!FAirspaceShown || !AsFrame->IsModified()) return;
  FSettings.AsOptionsExt2 = AsFrame->GetStyles();
  MapsChanged = true;
  FlightRefreshFlags |= frAirspace;
}

// --- Folder (no node shows it: its values pass through) -----------------------------

void TOptionsDlg::BuildFolder() {
  // Each row is an edit plus a browse button. The lambda assigns the new edit to the member passed
  // by reference.
  QWidget* page = PageControl->widget(opFolder);
  auto* form = new QFormLayout(page);
  const auto row = [&](const char* name, const QString& title, QLineEdit*& edit) {
    auto* line = new QHBoxLayout;
    edit = Edit(page, name);
    auto* browse = new QPushButton(QStringLiteral("..."), page);
    browse->setFixedWidth(30);
    line->addWidget(edit);
    line->addWidget(browse);
    form->addRow(title, line);
    // edit is captured by value after the assignment, so each button fills its own row's edit.
    connect(browse, &QPushButton::clicked, this, [this, edit, title] {
      const QString folder = QFileDialog::getExistingDirectory(this, title, edit->text());
      if (!folder.isEmpty()) edit->setText(folder);
    });
  };
  row("EditFolderFlight", tr("Flight folder:"), EditFolderFlight);
  row("EditFolderMap", tr("Map folder:"), EditFolderMap);
  row("EditFolderWp", tr("Waypoint folder:"), EditFolderWp);
}

// The folder page passes the three folder texts through unchanged and raises no flag on store.
void TOptionsDlg::LoadFolder() {
  EditFolderFlight->setText(FSettings.FlightFolder);
  EditFolderMap->setText(FSettings.MapFolder);
  EditFolderWp->setText(FSettings.WpFolder);
}

void TOptionsDlg::StoreFolder() {
  FSettings.FlightFolder = EditFolderFlight->text();
  FSettings.MapFolder = EditFolderMap->text();
  FSettings.WpFolder = EditFolderWp->text();
}

// --- Flight -------------------------------------------------------------------------

namespace {

// The selected-fix marker: a text marker for 0, the map's glider shape for 1..4.
class TSymbolButton : public QPushButton {
 public:
  // A fixed square of 76 pixels, large enough for a symbol whose size is capped at 70.
  TSymbolButton(const TSettingValues& settings, QWidget* parent) : QPushButton(parent), FSettings(settings) {
    setFixedSize(76, 76);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPushButton::paintEvent(e);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = BgrToColor(uint32_t(FSettings.SelFixColor));
    const QPointF c = rect().center();
    // Marker 0 is drawn as text in the marker color rather than as a shape.
    if (FSettings.RteSym == 0) {
      painter.setPen(color);
      painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("EE"));
      return;
    }
    // The same polygon the flight map draws at the selected fix, nose up.
    const std::array<QPoint, 18>* symbol = TFlightMapView::SymbolPoints(FSettings.RteSym);
    // A marker number with no polygon leaves only the plain button.
    if (!symbol) return;
    // The table is read through a const pointer, so a copy is taken before the points are moved.
    std::array<QPoint, 18> points = *symbol;
    // A rotation of 0 keeps the nose up, the shape is centred on the button, and its size is
    // capped at 70, the SymSize spin's maximum.
    RotateSymbolPoints(points, 0, c.toPoint().x(), c.toPoint().y(), std::min(FSettings.SymSize, 70));
    painter.setPen(QPen(color, 1));
    painter.setBrush(color);
    painter.drawPolygon(points.data(), static_cast<int>(points.size()));
  }

 private:
  // A reference to the dialog's settings, so each repaint uses the current SelFixColor, RteSym and
  // SymSize. The BuildFlight handlers call update() after changing them.
  const TSettingValues& FSettings;
};

}  // namespace

// The flight page. Route item colors and widths are written into DrawRouteV3 straight from their
// signals, and the selected-fix marker changes with each click on SymPb. The rest is read in
// StoreFlight or through check bindings.
void TOptionsDlg::BuildFlight() {
  QWidget* page = PageControl->widget(opFlight);
  auto* layout = PageLayout(page);
  auto* route = new QGroupBox(tr("Route"), page);
  auto* routeForm = new QFormLayout(route);
  layout->addWidget(route);
  RteItemCombo = Combo(route, "RteItemCombo", {});
  for (const TRteItem& item : kRteItems) RteItemCombo->addItem(tr(item.text));
  RteColorBtn = new TColorBtn(route);
  RteColorBtn->setObjectName(QStringLiteral("RteColorBtn"));
  RteWidthCombo = new TLineWidthComboBox(route);
  RteWidthCombo->setObjectName(QStringLiteral("RteWidthCombo"));
  RteWidthLabel = new QLabel(tr("Width:"), route);
  routeForm->addRow(tr("Item:"), RteItemCombo);
  routeForm->addRow(tr("Color:"), RteColorBtn);
  routeForm->addRow(RteWidthLabel, RteWidthCombo);

  auto* symbol = new QGroupBox(tr("Selected fix"), page);
  auto* symRow = new QHBoxLayout(symbol);
  layout->addWidget(symbol);
  SymPb = new TSymbolButton(FSettings, symbol);
  SymPb->setObjectName(QStringLiteral("SymPb"));
  symRow->addWidget(SymPb);
  auto* symForm = new QFormLayout;
  symRow->addLayout(symForm);
  SymColorBtn = new TColorBtn(symbol);
  SymColorBtn->setObjectName(QStringLiteral("SymColorBtn"));
  SymSize = Spin(symbol, "SymSize", 10, 70, 5);
  symForm->addRow(new QLabel(tr("(Click on symbol for change)"), symbol));
  symForm->addRow(tr("Color:"), SymColorBtn);
  symForm->addRow(tr("Size:"), SymSize);

  auto* columns = new QHBoxLayout;
  layout->addLayout(columns);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  AddCheck(opFlight, left, "CBOnlyTask", tr("&Colorize task only"), &TSettingValues::ColorizeOnlyTask, &MapsChanged,
           frColorizeTask);
  auto* tick = new QHBoxLayout;
  left->addLayout(tick);
  // AddCheck with a null layout returns the box, so it can sit in the tick row next to its minutes
  // spin.
  tick->addWidget(AddCheck(opFlight, nullptr, "CheckRouteTick", tr("Time ticks every"), &TSettingValues::RouteTick,
                           &MapsChanged));
  SpinRouteTickInc = Spin(page, "SpinRouteTickInc", 1, 600);
  tick->addWidget(SpinRouteTickInc);
  tick->addWidget(new QLabel(tr("min"), page));
  tick->addStretch();
  AddCheck(opFlight, left, "CheckWind", tr("Show &wind arrow"), &TSettingValues::RouteWind);
  AddCheck(opFlight, left, "CheckDrawWind", tr("Draw wind"), &TSettingValues::WindDrawing);
  AddCheck(opFlight, left, "CheckShowBadFixes", tr("Show bad fixes"), &TSettingValues::ShowBadFixes);
  AddCheck(opFlight, left, "CheckColorizeBadFixes", tr("Colorize bad fixes"), &TSettingValues::ColorizeBadFixes);
  AddCheck(opFlight, left, "CheckEqual", tr("Flight begins at take-off"), &TSettingValues::BeginEqualTakeOff);
  left->addStretch();
  auto* form = new QFormLayout;
  right->addLayout(form);
  ComboEngine = Combo(page, "ComboEngine", {tr("Engine noise level"), tr("Means of propulsion"), tr("Both")});
  form->addRow(tr("Engine:"), ComboEngine);
  auto* autoAlt = new QCheckBox(tr("Altitude correction"), page);
  autoAlt->setObjectName(QStringLiteral("CheckAutoAlt"));
  ComboAutoAlt = Combo(page, "ComboAutoAlt", {tr("QNH"), tr("QFE")});
  form->addRow(autoAlt, ComboAutoAlt);
  auto* validate = new QCheckBox(tr("Validate flights when opened"), page);
  validate->setObjectName(QStringLiteral("CheckAutoValidate"));
  right->addWidget(validate);
  // The DOS box is always disabled. LoadFlight shows its stored state, and StoreFlight writes
  // nothing from it.
  auto* dos = new QCheckBox(tr("DOS validation") + QStringLiteral(" ") + tr("(does not work on 64-bit operating system)"),
                            page);
  dos->setObjectName(QStringLiteral("CheckAutoValidateDos"));
  dos->setEnabled(false);
  right->addWidget(dos);
  right->addStretch();

  // The QNH/QFE choice is enabled only while altitude correction is checked.
  connect(autoAlt, &QCheckBox::toggled, ComboAutoAlt, &QWidget::setEnabled);
  connect(RteItemCombo, &QComboBox::currentIndexChanged, this, &TOptionsDlg::RteItemComboChange);
  connect(RteColorBtn, &TColorBtn::Changed, this, &TOptionsDlg::StoreRteItem);
  connect(RteWidthCombo, &QComboBox::activated, this, &TOptionsDlg::StoreRteItem);
  connect(SymColorBtn, &TColorBtn::Changed, this, [this] {
    FSettings.SelFixColor = int(SymColorBtn->Color());
    SymPb->update();
  });
  // Size changes are written at once. FLoading keeps LoadFlight's setValue from marking the maps
  // changed.
  connect(SymSize, &QSpinBox::valueChanged, this, [this](int size) {
    if (FLoading || size == FSettings.SymSize) return;
    FSettings.SymSize = size;
    MapsChanged = true;
    SymPb->update();
  });
  // Each click moves to the next of five markers, with 4 wrapping back to 0. The size spin is
  // disabled for marker 0, the text marker.
  connect(SymPb, &QPushButton::clicked, this, [this] {
    FSettings.RteSym = (FSettings.RteSym + 1) % 5;
    SymSize->setEnabled(FSettings.RteSym != 0);
    MapsChanged = true;
    SymPb->update();
  });
}

// Shows the chosen route item's color and, if it has one, its width. Items with a widthOffset of
// -1 hide both the width label and its combo.
void TOptionsDlg::RteItemComboChange() {
  const TRteItem& item = kRteItems[std::max(0, RteItemCombo->currentIndex())];
  RteColorBtn->SetColor(uint32_t(RecInt(FSettings.DrawRouteV3, item.colorOffset)));
  const bool width = item.widthOffset >= 0;
  RteWidthCombo->setVisible(width);
  RteWidthLabel->setVisible(width);
  if (width) RteWidthCombo->SetLineWidth(RecInt(FSettings.DrawRouteV3, item.widthOffset));
}

// Writes the shown color and width into the current route item's cells only where they differ, and
// raises MapsChanged. Both the color and the width signal call it.
void TOptionsDlg::StoreRteItem() {
  const TRteItem& item = kRteItems[std::max(0, RteItemCombo->currentIndex())];
  if (int(RteColorBtn->Color()) != RecInt(FSettings.DrawRouteV3, item.colorOffset)) {
    SetRecInt(FSettings.DrawRouteV3, item.colorOffset, int(RteColorBtn->Color()));
    MapsChanged = true;
  }
  if (item.widthOffset >= 0 && RteWidthCombo->LineWidth() != RecInt(FSettings.DrawRouteV3, item.widthOffset)) {
    SetRecInt(FSettings.DrawRouteV3, item.widthOffset, RteWidthCombo->LineWidth());
    MapsChanged = true;
  }
}

// Selecting index 0 emits nothing when it is already current, so the item handler is called
// directly.
void TOptionsDlg::LoadFlight() {
  RteItemCombo->setCurrentIndex(0);
  RteItemComboChange();
  SymColorBtn->SetColor(uint32_t(FSettings.SelFixColor));
  SymSize->setValue(FSettings.SymSize);
  SymSize->setEnabled(FSettings.RteSym != 0);
  // RouteTickInc is held in seconds and shown in whole minutes, so 300 shows as 5.
  SpinRouteTickInc->setValue(FSettings.RouteTickInc / 60);
  ComboEngine->setCurrentIndex(std::clamp(FSettings.EngineCalc, 0, 2));
  auto* autoAlt = findChild<QCheckBox*>(QStringLiteral("CheckAutoAlt"));
  // FlightAutoAlt is 0 for off, 1 for QNH and 2 for QFE. Any other nonzero value shows the box
  // checked with QNH.
  autoAlt->setChecked(FSettings.FlightAutoAlt != 0);
  ComboAutoAlt->setCurrentIndex(FSettings.FlightAutoAlt == 2 ? 1 : 0);
  ComboAutoAlt->setEnabled(autoAlt->isChecked());
  Check(QStringLiteral("CheckAutoValidate"))->setChecked(FSettings.FlightAutoValidate);
  Check(QStringLiteral("CheckAutoValidateDos"))->setChecked(FSettings.FlightAutoValidateDos);
}

void TOptionsDlg::StoreFlight() {
  // An untouched minute count keeps any odd seconds, so 330 s stays 330 s.
  if (SpinRouteTickInc->value() != FSettings.RouteTickInc / 60) {
    FSettings.RouteTickInc = SpinRouteTickInc->value() * 60;
    MapsChanged = true;
  }
  FSettings.EngineCalc = ComboEngine->currentIndex();
  // A checked box stores the combo index plus one, so QFE stores 2; an unchecked box stores 0
  // whatever the combo shows.
  FSettings.FlightAutoAlt = Check(QStringLiteral("CheckAutoAlt"))->isChecked() ? uint8_t(ComboAutoAlt->currentIndex() + 1) : 0;
  FSettings.FlightAutoValidate = Check(QStringLiteral("CheckAutoValidate"))->isChecked();
}

// --- Task planning ------------------------------------------------------------------

void TOptionsDlg::BuildPlanning() {
  // The planning page: FAI triangle rules as a changeover distance and three percentages, the task
  // point type, and the FAI area look.
  QWidget* page = PageControl->widget(opPlanning);
  auto* layout = PageLayout(page);
  auto* fai = new QGroupBox(tr("FAI triangles"), page);
  auto* grid = new QGridLayout(fai);
  layout->addWidget(fai);
  FaiDistEdit = Edit(fai, "FaiDistEdit");
  grid->addWidget(new QLabel(tr("Triangle rule changing distance"), fai), 0, 0, 1, 2);
  grid->addWidget(FaiDistEdit, 0, 2);
  SmallerLabel = new QLabel(fai);
  SmallerLabel->setObjectName(QStringLiteral("SmallerLabel"));
  LargerLabel = new QLabel(fai);
  LargerLabel->setObjectName(QStringLiteral("LargerLabel"));
  Fai28Spin = DSpin(fai, "Fai28Spin", 1, 99.99, 0.01, 2);
  Fai25Spin = DSpin(fai, "Fai25Spin", 1, 99.99, 0.01, 2);
  Fai45Spin = DSpin(fai, "Fai45Spin", 1, 99.99, 0.01, 2);
  const auto rule = [&](int r, const QString& text, QDoubleSpinBox* spin) {
    grid->addWidget(new QLabel(text, fai), r, 0);
    grid->addWidget(spin, r, 1);
    grid->addWidget(new QLabel(tr("% of total distance."), fai), r, 2);
  };
  grid->addWidget(SmallerLabel, 1, 0, 1, 3);
  rule(2, tr("Minimal leg distance is"), Fai28Spin);
  grid->addWidget(LargerLabel, 3, 0, 1, 3);
  rule(4, tr("Minimal leg distance is"), Fai25Spin);
  rule(5, tr("Maximal leg distance is"), Fai45Spin);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  ComboTaskPoints = Combo(page, "ComboTaskPoints", {tr("No points"), tr("OLC - gliders"), tr("OLC - HG/PG"), tr("DMSt")});
  form->addRow(tr("&Show points for:"), ComboTaskPoints);
  // Hidden but still bound, so ShowFlights passes through load and store unchanged.
  AddCheck(opPlanning, nullptr, "CheckPlanFlights", tr("Show flights"), &TSettingValues::ShowFlights)->hide();
  ColorFaiWiz = new TColorBtn(page);
  ColorFaiWiz->setObjectName(QStringLiteral("ColorFaiWiz"));
  form->addRow(tr("FAI area color:"), ColorFaiWiz);
  ComboFaiWizStyle = Combo(page, "ComboFaiWizStyle", {tr("Outlined only"), tr("Solid fill"), tr("Transparent fill")});
  form->addRow(tr("FAI area style:"), ComboFaiWizStyle);
  AddCheck(opPlanning, layout, "CheckPlanDis", tr("Show FAI area distances"), &TSettingValues::FaiAreaInKm);
  // The distance is parsed only when edited. The labels are refreshed every time, with the edit
  // text put in place of "%s".
  connect(FaiDistEdit, &QLineEdit::editingFinished, this, [this] {
    if (Edited(FaiDistEdit))
      FSettings.FaiDistNew = float(StrToDistanceDef(FaiDistEdit->text(), FSettings.UnitVal.d, FSettings.FaiDistNew));
    FaiDistEdit->setProperty("shown", FaiDistEdit->text());
    LargerLabel->setText(tr("Rules for triangles larger than %s").replace(QStringLiteral("%s"), FaiDistEdit->text()));
    SmallerLabel->setText(tr("Rules for triangles smaller than %s").replace(QStringLiteral("%s"), FaiDistEdit->text()));
  });
}

void TOptionsDlg::LoadPlanning() {
  ShowValue(FaiDistEdit, FormatDistance(QStringLiteral("%.0f"), true, FSettings.FaiDistNew, TUnitSettings::From(FSettings)));
  LargerLabel->setText(tr("Rules for triangles larger than %s").replace(QStringLiteral("%s"), FaiDistEdit->text()));
  SmallerLabel->setText(tr("Rules for triangles smaller than %s").replace(QStringLiteral("%s"), FaiDistEdit->text()));
  // The factors are stored as fractions and shown as percentages, so 0.28 shows as 28.00.
  Fai28Spin->setValue(FSettings.Fac28 * 100);
  Fai25Spin->setValue(FSettings.Fac25 * 100);
  Fai45Spin->setValue(FSettings.Fac45 * 100);
  // Point types above 3 show the last item.
  ComboTaskPoints->setCurrentIndex(std::min<int>(FSettings.PtsType, 3));
  ColorFaiWiz->SetColor(uint32_t(FSettings.FaiAreaColor));
  // Transparent takes precedence over filled: when both are set, item 2 is shown.
  ComboFaiWizStyle->setCurrentIndex(FSettings.FaiAreaTransparent ? 2 : FSettings.FaiAreaFilled ? 1 : 0);
}

// Writes the planning values back. The area style is split into two flags: item 2 sets both
// transparent and filled, and item 1 sets filled only.
void TOptionsDlg::StorePlanning() {
  // Percent spins show two decimals: an unchanged one keeps the stored fraction.
  const auto fac = [](QDoubleSpinBox* spin, double& field) {
    // 0.005 is half of the last shown decimal. A stored 0.28004 shows as 28.00, so an untouched
    // spin differs by only 0.004 and the fraction is kept.
    if (std::fabs(spin->value() - field * 100) >= 0.005) field = spin->value() / 100;
  };
  fac(Fai28Spin, FSettings.Fac28);
  fac(Fai25Spin, FSettings.Fac25);
  fac(Fai45Spin, FSettings.Fac45);
  FSettings.PtsType = uint8_t(ComboTaskPoints->currentIndex());
  FSettings.FaiAreaColor = int(ColorFaiWiz->Color());
  FSettings.FaiAreaTransparent = ComboFaiWizStyle->currentIndex() == 2;
  FSettings.FaiAreaFilled = ComboFaiWizStyle->currentIndex() >= 1;
}

// --- Animation ----------------------------------------------------------------------

void TOptionsDlg::BuildAnimation() {
  // The animation page: selection range in minutes, sync mode, rate slider, repeat, and NMEA
  // output.
  QWidget* page = PageControl->widget(opAnimation);
  auto* layout = PageLayout(page);
  AddCheck(opAnimation, layout, "CheckFollowSel", tr("Follow selected fix"), &TSettingValues::FollowSelFix);
  QCheckBox* sel = AddCheck(opAnimation, layout, "CheckAniSel", tr("Animate only a part of the flight"),
                            &TSettingValues::AniSel, &MapsChanged);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  SpinAniBefore = DSpin(page, "SpinAniBefore", 0, 1440, 1, 0);
  SpinAniAfter = DSpin(page, "SpinAniAfter", 0, 1440, 1, 0);
  auto* before = new QLabel(tr("Minutes before:"), page);
  auto* after = new QLabel(tr("Minutes after:"), page);
  form->addRow(before, SpinAniBefore);
  form->addRow(after, SpinAniAfter);
  ComboAniSyn = Combo(page, "ComboAniSyn",
                      {tr("Real Time"), tr("Take Off"), tr("Start Time"), tr("Finish Time"), tr("Landing")});
  form->addRow(tr("Synchronize:"), ComboAniSyn);
  auto* rateRow = new QHBoxLayout;
  TrackAniRate = new QSlider(Qt::Horizontal, page);
  TrackAniRate->setObjectName(QStringLiteral("TrackAniRate"));
  TrackAniRate->setRange(1, 500);
  LabelAniRate = new QLabel(page);
  LabelAniRate->setObjectName(QStringLiteral("LabelAniRate"));
  rateRow->addWidget(new QLabel(tr("Animation rate:"), page));
  rateRow->addSpacing(5);
  rateRow->addWidget(LabelAniRate);
  rateRow->addWidget(TrackAniRate, 1);
  layout->addLayout(rateRow);
  AddCheck(opAnimation, layout, "CheckAniRepeat", tr("Repeat animation"), &TSettingValues::AniRepeat);
  auto* nmea = new QGroupBox(tr("NMEA output"), page);
  auto* nmeaLayout = new QVBoxLayout(nmea);
  layout->addWidget(nmea);
  AddCheck(opAnimation, nmeaLayout, "CheckNmeaEnable", tr("Enable NMEA output"), &TSettingValues::NmeaEnable);
  // Inverted: a checked box stores SingleNmea as false.
  AddCheck(opAnimation, nmeaLayout, "CheckSingleNmea", tr("Output NMEA on all flights"), &TSettingValues::SingleNmea,
           nullptr, 0, true);
  auto* portRow = new QFormLayout;
  nmeaLayout->addLayout(portRow);
  EditNmeaPort = Edit(nmea, "EditNmeaPort");
  portRow->addRow(tr("Port:"), EditNmeaPort);

  // The before and after spins, and their labels, follow the "animate only a part" box.
  const auto selEnable = [=, this](bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{SpinAniBefore, SpinAniAfter, before, after}) w->setEnabled(on);
  };
  connect(sel, &QCheckBox::toggled, this, selEnable);
  // The label follows the slider at once. Outside loading, the rate is stored and handed to the
  // host straight away, without waiting for the dialog to close.
  connect(TrackAniRate, &QSlider::valueChanged, this, [this](int rate) {
    LabelAniRate->setText(QStringLiteral("(") + QString::number(rate) + QStringLiteral("x)"));
    if (FLoading) return;
    FSettings.AniSpeed = rate;
    if (FHost.SetAniSpeed) FHost.SetAniSpeed(rate);
  });
}

void TOptionsDlg::LoadAnimation() {
  SpinAniBefore->setValue(FSettings.AniBefore / 60.0);
  SpinAniAfter->setValue(FSettings.AniAfter / 60.0);
  ComboAniSyn->setCurrentIndex(std::min<int>(FSettings.AniSynMode, 4));
  TrackAniRate->setValue(FSettings.AniSpeed);
  LabelAniRate->setText(QStringLiteral("(") + QString::number(FSettings.AniSpeed) + QStringLiteral("x)"));
  EditNmeaPort->setText(FSettings.NmeaPort);
  const bool sel = FSettings.AniSel;
  for (QWidget* w : std::initializer_list<QWidget*>{SpinAniBefore, SpinAniAfter}) w->setEnabled(sel);
}

// With 100 s stored, round(100 / 60) is 2, so a spin left at 2 keeps the 100 s.
void TOptionsDlg::StoreAnimation() {
  // The spins show whole minutes: an unchanged one keeps the stored seconds.
  if (SpinAniBefore->value() != std::round(FSettings.AniBefore / 60.0))
    FSettings.AniBefore = int(std::lround(SpinAniBefore->value() * 60));
  if (SpinAniAfter->value() != std::round(FSettings.AniAfter / 60.0))
    FSettings.AniAfter = int(std::lround(SpinAniAfter->value() * 60));
  FSettings.AniSynMode = uint8_t(ComboAniSyn->currentIndex());
  FSettings.AniSpeed = TrackAniRate->value();
  FSettings.NmeaPort = EditNmeaPort->text();
}

// --- Waypoints ----------------------------------------------------------------------

void TOptionsDlg::BuildWp() {
  // The waypoint page: a styles frame, two bound checks and the choice of what opening a waypoint
  // file does.
  QWidget* page = PageControl->widget(opWp);
  auto* layout = PageLayout(page);
  WpFrame = new TFrameWpStyles(page);
  WpFrame->setObjectName(QStringLiteral("WpFrame"));
  layout->addWidget(WpFrame);
  // Inverted: a checked "Show code instead of name" stores WpShowName as false.
  AddCheck(opWp, layout, "CheckWpUseCode", tr("Show code instead of name"), &TSettingValues::WpShowName, &MapsChanged,
           0, true);
  QCheckBox* declutter = AddCheck(opWp, layout, "CheckWpDecl", tr("Declutter waypoints"), &TSettingValues::WpDeclutter);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  ComboOpenCup = Combo(page, "ComboOpenCup",
                       {tr("Ask me every time"), tr("Open file in new window"), tr("Add file to My waypoints and tasks"),
                        tr("Add file to active waypoints and tasks window")});
  form->addRow(tr("Opening a waypoint file:"), ComboOpenCup);
  // Declutter is applied at once and the host is told with UM_WAYPOINTSCHANGED and -1; the check
  // binding writes the same value again on store.
  connect(declutter, &QCheckBox::clicked, this, [this](bool on) {
    FSettings.WpDeclutter = on;
    if (FHost.Post) FHost.Post(UM_WAYPOINTSCHANGED, -1, 0);
  });
}

void TOptionsDlg::LoadWp() {
  WpFrame->SetStyles(FSettings.WpVisStyles);
  ComboOpenCup->setCurrentIndex(std::clamp(FSettings.WpOpenProc, 0, 3));
}

// The styles are read only when the frame reports a change.
void TOptionsDlg::StoreWp() {
  if (WpFrame->Modified()) {
    FSettings.WpVisStyles = WpFrame->GetStyles();
    MapsChanged = true;
    FlightRefreshFlags |= frWaypoints;
  }
  FSettings.WpOpenProc = ComboOpenCup->currentIndex();
}

// --- Proxy --------------------------------------------------------------------------

void TOptionsDlg::BuildProxy() {
  // The proxy page: three exclusive radios, the custom proxy fields, and a connection test that
  // runs on a separate thread.
  QWidget* page = PageControl->widget(opProxy);
  auto* layout = PageLayout(page);
  auto* settings = new QGroupBox(tr("Proxy settings"), page);
  settings->setObjectName(QStringLiteral("ProxyGroup"));
  auto* box = new QVBoxLayout(settings);
  layout->addWidget(settings);
  RadioNoProxy = new QRadioButton(tr("Do not use a proxy server"), settings);
  RadioNoProxy->setObjectName(QStringLiteral("RadioNoProxy"));
  RadioDetectProxy = new QRadioButton(tr("Automatically detect proxy server settings"), settings);
  RadioDetectProxy->setObjectName(QStringLiteral("RadioDetectProxy"));
  RadioCustomProxy = new QRadioButton(tr("Use custom proxy settings"), settings);
  RadioCustomProxy->setObjectName(QStringLiteral("RadioCustomProxy"));
  // No-proxy is checked before any load, so a stored option outside 0 to 2 leaves this choice
  // selected.
  RadioNoProxy->setChecked(true);
  box->addWidget(RadioNoProxy);
  box->addWidget(RadioDetectProxy);
  box->addWidget(RadioCustomProxy);
  auto* form = new QFormLayout;
  box->addLayout(form);
  TextBoxProxyAddress = Edit(settings, "TextBoxProxyAddress");
  TextBoxProxyPort = Edit(settings, "TextBoxProxyPort");
  TextBoxProxyUsername = Edit(settings, "TextBoxProxyUsername");
  TextBoxProxyPassword = Edit(settings, "TextBoxProxyPassword");
  // Never shown as typed: someone may look over the user's shoulder.
  TextBoxProxyPassword->setEchoMode(QLineEdit::Password);
  form->addRow(tr("Address"), TextBoxProxyAddress);
  form->addRow(tr("Port"), TextBoxProxyPort);
  form->addRow(tr("Username"), TextBoxProxyUsername);
  form->addRow(tr("Password"), TextBoxProxyPassword);
  auto* status = new QHBoxLayout;
  box->addLayout(status);
  ConStatusImage = new QLabel(settings);
  ConStatusImage->setObjectName(QStringLiteral("ConStatusImage"));
  ConStatusImage->setFixedSize(40, 40);
  LabelConStatus = new QLabel(settings);
  LabelConStatus->setObjectName(QStringLiteral("LabelConStatus"));
  ButtonCheckConnection = new QPushButton(tr("Test connection"), settings);
  ButtonCheckConnection->setObjectName(QStringLiteral("ButtonCheckConnection"));
  status->addWidget(ButtonCheckConnection);
  status->addWidget(ConStatusImage);
  status->addWidget(LabelConStatus, 1);
  // Every radio's toggle runs the handler, so one switch calls it twice, once for the radio turned
  // off and once for the one turned on. The handler reads the current state each time, so both
  // calls have the same effect.
  for (QRadioButton* radio : {RadioNoProxy, RadioDetectProxy, RadioCustomProxy})
    connect(radio, &QRadioButton::toggled, this, &TOptionsDlg::RadioProxyClick);
  connect(ButtonCheckConnection, &QPushButton::clicked, this, &TOptionsDlg::ButtonCheckConnectionClick);
  // The probe is held in a member; the test button copies it before starting its thread.
  ProxyProbe = ProbeThroughProxy;
}

// Enables the four fields only for custom settings. QFormLayout rows added with a string make the
// label a buddy of its field, so the labels are found by buddy and follow their edits.
void TOptionsDlg::RadioProxyClick() {
  const bool custom = RadioCustomProxy->isChecked();
  const QList<QLineEdit*> edits = {TextBoxProxyAddress, TextBoxProxyPort, TextBoxProxyUsername, TextBoxProxyPassword};
  for (QLineEdit* edit : edits) edit->setEnabled(custom);
  for (QLabel* label : PageControl->widget(opProxy)->findChildren<QLabel*>())
    if (edits.contains(qobject_cast<QLineEdit*>(label->buddy()))) label->setEnabled(custom);
}

// RadioProxyClick is called directly because setChecked on a radio that is already checked emits
// no toggled.
void TOptionsDlg::LoadProxy() {
  switch (FSettings.ProxyOption) {
    case 0: RadioNoProxy->setChecked(true); break;
    case 1: RadioDetectProxy->setChecked(true); break;
    case 2: RadioCustomProxy->setChecked(true); break;
    default: break;
  }
  TextBoxProxyAddress->setText(FSettings.ProxyAddress);
  TextBoxProxyPort->setText(FSettings.ProxyPort);
  TextBoxProxyUsername->setText(FSettings.ProxyUsername);
  TextBoxProxyPassword->setText(FSettings.ProxyPassword);
  RadioProxyClick();
}

// The changed test runs before the fields are overwritten, so the host is told once, and only when
// something differs.
void TOptionsDlg::StoreProxy() {
  const uint8_t option = RadioNoProxy->isChecked() ? 0 : RadioDetectProxy->isChecked() ? 1 : 2;
  const bool changed = option != FSettings.ProxyOption || TextBoxProxyAddress->text() != FSettings.ProxyAddress ||
                       TextBoxProxyPort->text() != FSettings.ProxyPort ||
                       TextBoxProxyUsername->text() != FSettings.ProxyUsername ||
                       TextBoxProxyPassword->text() != FSettings.ProxyPassword;
  FSettings.ProxyOption = option;
  FSettings.ProxyAddress = TextBoxProxyAddress->text();
  FSettings.ProxyPort = TextBoxProxyPort->text();
  FSettings.ProxyUsername = TextBoxProxyUsername->text();
  FSettings.ProxyPassword = TextBoxProxyPassword->text();
  if (changed && FHost.ProxySettingsChanged) FHost.ProxySettingsChanged();
}

// Tests the connection with the values now on screen, not the stored ones: the custom fields, the
// system proxy, or no proxy at all.
void TOptionsDlg::ButtonCheckConnectionClick() {
  QString address, port, user, password;
  if (RadioCustomProxy->isChecked()) {
    address = TextBoxProxyAddress->text();
    port = TextBoxProxyPort->text();
    user = TextBoxProxyUsername->text();
    password = TextBoxProxyPassword->text();
  } else if (RadioDetectProxy->isChecked()) {
    // GetSystemProxy fills address and port; with no proxy chosen, both stay empty.
    GetSystemProxy(address, port);
  }
  // Clears the old verdict picture and text. The button stays disabled until ShowConnectionVerdict
  // enables it again.
  QPixmap blank(ConStatusImage->size());
  blank.fill(ConStatusImage->palette().color(QPalette::Window));
  ConStatusImage->setPixmap(blank);
  LabelConStatus->clear();
  ButtonCheckConnection->setEnabled(false);
  bool numeric = false;
  // A blank or non-numeric port becomes 0.
  int portNumber = port.trimmed().toInt(&numeric);
  if (!numeric) portNumber = 0;
  // The answer comes back by a queued call and is dropped once the dialog is gone.
  QPointer<TOptionsDlg> self(this);
  // The probe, url and field texts are copied into the thread's lambda, so the thread reads no
  // dialog members; only the QPointer is carried back.
  auto probe = ProxyProbe;
  // An empty ProbeUrl falls back to the "HOME" entry of TUrlContainer.
  const QString url = ProbeUrl.isEmpty() ? TUrlContainer().GetValue(QStringLiteral("HOME")) : ProbeUrl;
  // The verdict is queued to qApp and runs on the GUI thread, where the widgets are touched only
  // if the dialog still exists.
  TCThread::CreateAnonymousThread([=] {
    const bool success = probe && probe(url, address, portNumber, user, password);
    QMetaObject::invokeMethod(
        qApp, [self, success] {
          if (self) self->ShowConnectionVerdict(success);
        },
        Qt::QueuedConnection);
  })->start();
}

// Draws a green tick or a dark red cross on a pixmap filled with the window color, 10 pixels in
// from the edges, then enables the test button again.
void TOptionsDlg::ShowConnectionVerdict(bool success) {
  QPixmap picture(ConStatusImage->size());
  picture.fill(ConStatusImage->palette().color(QPalette::Window));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const int w = picture.width(), h = picture.height();
  if (success) {
    painter.setPen(QPen(QColor(0, 255, 0), 5));
    painter.drawPolyline(QPolygon({QPoint(10, h / 2), QPoint(w / 2, h - 10), QPoint(w - 10, 10)}));
    LabelConStatus->setText(tr("Your connection is working properly."));
  } else {
    painter.setPen(QPen(QColor(128, 0, 0), 5));
    painter.drawLine(10, 10, w - 10, h - 10);
    painter.drawLine(w - 10, 10, 10, h - 10);
    LabelConStatus->setText(tr("Connection timed out."));
  }
  painter.end();
  ConStatusImage->setPixmap(picture);
  // The verdict is also kept as a property of the image label, so it can be read back by name.
  ConStatusImage->setProperty("verdict", success);
  ButtonCheckConnection->setEnabled(true);
}

// A probe counts as working only when the GET through the proxy reports success and returns at
// least one byte.
bool ProbeThroughProxy(const QString& url, const QString& address, int port, const QString& user,
                       const QString& password) {
  TCWebRequest request;
  ConfigureProbeRequest(request, address, port, user, password);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  const bool ok = HttpGetToStream(url, buffer, &request);
  return ok && buffer.size() > 0;
}

// The address and credentials are passed through as given, with kProxyTestTimeoutSec as the test
// timeout.
void ConfigureProbeRequest(TCWebRequest& request, const QString& address, int port, const QString& user,
                           const QString& password) {
  request.SetProxyData(QString(), address, port, user, password);
  request.SetTimeout(kProxyTestTimeoutSec);
  request.SetConTimeout(0);
}
