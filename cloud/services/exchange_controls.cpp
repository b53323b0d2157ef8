#include "services/exchange_controls.h"

#include <cstring>
#include <iterator>

namespace cloud {

namespace {

struct TConstRow {
  const char* label;
  const char* code;
};

constexpr TConstRow kDhvClass[] = {{"PG_open", "3"},  {"PG_sport", "4"}, {"PG_tandem", "5"}, {"PG_fun_cup", "6"},
                                   {"HG_Flex", "1"},  {"HG_rigid", "2"}, {"HG_fun_cup", "7"}};
// The service's own labels, "LTF" and "LFT" mixed as it sends them.
constexpr TConstRow kDhvCertification[] = {{"LTF 1", "1"},   {"LTF 1/2", "2"}, {"LFT 2", "4"},   {"LFT 2/3", "8"},
                                           {"LFT 3", "16"},  {"LTF A", "32"},  {"LTF B", "64"},  {"LTF C", "128"},
                                           {"LTF D", "256"}, {"Proto", "1024"}};
constexpr TConstRow kDhvStart[] = {
    {"Foot(Fu\xC3\x9F)", "1"}, {"Winch(Winde)", "2"}, {"Microlight_tow(UL_Schlepp)", "4"}, {"E_Motor", "8"}};
// Codes "1" to "66" in this order, then the one brand the service added later.
constexpr const char* kDhvBrands[] = {
    "Advance",     "Airwave",     "Gin",        "Icaro Paragliders", "Nova",        "Skywalk",        "Swing",
    "UP",          "SOL",         "Gradient",   "FreeX",             "ProDesign",   "MacPara",        "UTurn",
    "Apco",        "Woc",         "Windtech",   "Sky",               "Ozone",       "Aerodyne",       "Aircross",
    "Paratech",    "Dudek",       "Firebird",   "FlightDesign",      "Niviuk",      "Independence",   "Axis",
    "Aeros",       "Edel",        "ITV",        "Nervunes",          "Pegas",       "Perche",         "Trekking",
    "XiX",         "Paradelta",   "WillsWing",  "Moyes",             "AIR",         "Airborne",       "Bautek",
    "Seedwings",   "Finsterwalder", "Team5",    "Thalhofer",         "Airea",       "La Mouette",     "Impuls",
    "Team Impact", "Guggenmos",   "Flying Planet", "Enterprise Wings", "CaliptAir", "Tecma",          "Icaro 2000",
    "Skyline",     "Skyward",     "Aeriane",    "Escape",            "Archaeopteryx", "AirDesign",    "Synairgie",
    "Vega",        "Triple Seven", "Skyman"};
static_assert(std::size(kDhvBrands) == 66);
constexpr TConstRow kXcGlobeGliderType[] = {{"Paraglider", "1"}, {"HG Flex", "2"},  {"HG Rigid", "3"},
                                            {"Sailplane", "4"},  {"PPG foot", "5"}, {"PPG wheel", "6"}};
constexpr TConstRow kOlcGliderType[] = {{"Glider", "G"}, {"Hangglider", "H"}};
constexpr TConstRow kXContestFaiClass[] = {{"FAI-3 (PG)", "3"},          {"FAI-1 (HG)", "1"},
                                           {"FAI-5 (Rigid wing)", "5"},  {"FAI-2 (Rigid wing)", "2"},
                                           {"RPF (Foot-launched)", "11"}, {"RPL (Landplane/Trike)", "12"}};

template <size_t N>
void AddRows(CHashList& list, const TConstRow (&rows)[N]) {
  for (const TConstRow& row : rows) list.Add(CString(row.label), CString(row.code));
}

}  // namespace

int32_t CExControl::TypeFromName(const CString& name) noexcept {
  static const char* const kNames[] = {"TYPE_TEXT",        "TYPE_LOGICAL",         "TYPE_CHOOSE_ONE",
                                       "TYPE_CHOOSE_MORE", "TYPE_TEXT_CHOOSE_ONE", "TYPE_FILE"};
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kNames)); ++i)
    if (CStringList::CompareNoCase(name.view(), kNames[i]) == 0) return i;
  return kExTypeOther;
}

void CExControls::AddOutcome(const CString& errors, int32_t code) {
  auto* control = new CExControl();
  control->Errors = errors;
  control->Code = code;
  Add(control);
}

void CEHLConsts::Init(int32_t kind) {
  RemoveAll();
  switch (kind) {
    case kConstDhvClass: AddRows(*this, kDhvClass); break;
    case kConstDhvCertification: AddRows(*this, kDhvCertification); break;
    case kConstDhvStart: AddRows(*this, kDhvStart); break;
    case kConstDhvBrand:
      for (size_t i = 0; i < std::size(kDhvBrands); ++i)
        Add(CString(kDhvBrands[i]), CString::Formatted("%d", static_cast<int>(i + 1)));
      Add(CString("Little Cloud"), CString("80"));
      break;
    case kConstXcGlobeGliderType: AddRows(*this, kXcGlobeGliderType); break;
    case kConstOlcGliderType: AddRows(*this, kOlcGliderType); break;
    case kConstXContestFaiClass: AddRows(*this, kXContestFaiClass); break;
    default: break;
  }
}

int32_t CEHLConsts::GetKeyFromValue(const CString& code, CString& label) const {
  for (int32_t i = 0; i < GetSize(); ++i) {
    if (GetValueAt(i).view() != code.view()) continue;
    label = GetKey(i);
    return i;
  }
  return -1;
}

}  // namespace cloud
