#include "core/ext_container.h"

#include <QCoreApplication>
#include <cmath>

namespace {

constexpr float NoValueF = -16384.0f;

struct TCodeKind {
  const char16_t* code;
  TFixData kind;
};

constexpr TCodeKind CodeKinds[] = {
    {u"ENL", fdENL}, {u"EON", fdENL}, {u"MOP", fdMOP}, {u"SIU", fdSIU}, {u"FXA", fdFXA}, {u"DAE", fdDAE},
    {u"DAN", fdDAN}, {u"GSP", fdGSP}, {u"HDM", fdHDM}, {u"HDT", fdHDT}, {u"IAS", fdIAS}, {u"RAI", fdRAI},
    {u"REX", fdREX}, {u"TAS", fdTAS}, {u"TEN", fdTEN}, {u"TRM", fdTRM}, {u"TRT", fdTRT}, {u"VXA", fdVXA},
    {u"VAR", fdVAR}, {u"VAT", fdVAR}, {u"WDI", fdWDI}, {u"WVE", fdWVE}, {u"WSP", fdWSP}, {u"ACZ", fdACZ},
    {u"OAT", fdOAT},
};

struct TCodeName {
  const char16_t* code;
  const char* name;
};

constexpr TCodeName EngineNames[] = {
    {u"egt", QT_TRANSLATE_NOOP("TExtContainer", "Exhaust gas temperature")},
    {u"rpm", QT_TRANSLATE_NOOP("TExtContainer", "Revolutions per minute")},
    {u"ffl", QT_TRANSLATE_NOOP("TExtContainer", "Fuel flow")},
    {u"fle", QT_TRANSLATE_NOOP("TExtContainer", "Fuel level")},
};

void CalcRange(TExtValues& ext) noexcept {
  bool any = false;
  float lo = 0, hi = 0, prev = 0, maxDif = 0;
  for (float v : ext.Values) {
    if (v == NoValueF) continue;
    if (!any) {
      lo = hi = v;
      any = true;
    } else {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      maxDif = std::max(maxDif, std::fabs(v - prev));
    }
    prev = v;
  }
  if (!any) {
    ext.MinVal = 0;
    ext.MaxVal = 1;
    ext.MaxDif = 1;
    ext.HasMinMax = false;
    return;
  }
  ext.MinVal = lo;
  ext.MaxVal = hi > lo ? hi : lo + 1;
  ext.MaxDif = maxDif > 0 ? maxDif : 1;
  ext.HasMinMax = true;
}

}  // namespace

TFixData FixDataFromCode(const QString& code) noexcept {
  for (const TCodeKind& k : CodeKinds)
    if (code.compare(QStringView(k.code), Qt::CaseInsensitive) == 0) return k.kind;
  return fdUnknown;
}

QString TExtContainer::Name(const QString& code) {
  for (const TCodeName& n : EngineNames)
    if (code.compare(QStringView(n.code), Qt::CaseInsensitive) == 0)
      return QCoreApplication::translate("TExtContainer", n.name);
  return {};
}

bool TExtContainer::Add(const QString& code, TFixData data) {
  if (FixDataFromCode(code) != fdUnknown || Find(code)) return false;
  TExtValues ext;
  ext.FixData = data;
  FItems.emplace_back(code, std::move(ext));
  return true;
}

bool TExtContainer::AddVal(const QString& code, float value, int fixIndex) {
  if (code.isEmpty() || fixIndex < 0) return false;
  TExtValues* ext = FindMutable(code);
  if (!ext) return false;
  const size_t i = static_cast<size_t>(fixIndex);
  if (ext->Values.size() <= i) ext->Values.resize(i + 1, NoValueF);
  ext->Values[i] = value;
  ext->HasMinMax = false;
  return true;
}

void TExtContainer::Delete(int fixIndex) {
  if (fixIndex < 0) return;
  for (auto& [code, ext] : FItems)
    if (ext.Values.size() > static_cast<size_t>(fixIndex))
      ext.Values.erase(ext.Values.begin() + fixIndex);
}

QString TExtContainer::GetCode(int index) const {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].first : QString();
}

QString TExtContainer::GetCode(TFixData data) const {
  for (const auto& [code, ext] : FItems)
    if (ext.FixData == data) return code;
  return {};
}

const TExtValues* TExtContainer::Find(const QString& code) const noexcept {
  for (const auto& item : FItems)
    if (item.first == code) return &item.second;
  return nullptr;
}

TExtValues* TExtContainer::FindMutable(const QString& code) noexcept {
  return const_cast<TExtValues*>(std::as_const(*this).Find(code));
}

void TExtContainer::CalcMinMax(int& idxMin, int& idxMax, int& idxDif) {
  idxMin = FixIndexMin;
  idxMax = FixIndexMax;
  idxDif = FixIndexMax;
  for (auto& item : FItems) CalcRange(item.second);
}

bool TExtContainer::ValueAt(const TExtValues& ext, const TFix& fix, float& value) noexcept {
  if (fix.index == FixIndexMin) {
    value = ext.HasMinMax ? ext.MinVal : 0;
    return true;
  }
  if (fix.index == FixIndexMax) {
    value = ext.HasMinMax ? ext.MaxVal : 1;
    return true;
  }
  if (fix.index < 0 || static_cast<size_t>(fix.index) >= ext.Values.size()) return false;
  value = ext.Values[static_cast<size_t>(fix.index)];
  return value != NoValueF;
}

bool TExtContainer::Val(const QString& code, const TFix& fix, float& value) const {
  const TExtValues* ext = Find(code);
  return ext && ValueAt(*ext, fix, value);
}

bool TExtContainer::Val(int index, const TFix& fix, float& value) const {
  if (index < 0 || index >= Count()) return false;
  return ValueAt(FItems[static_cast<size_t>(index)].second, fix, value);
}

float TExtContainer::ExtBound(int index, bool max) const noexcept {
  if (index >= 0 && index < Count()) {
    const TExtValues& ext = FItems[static_cast<size_t>(index)].second;
    if (ext.HasMinMax) return max ? ext.MaxVal : ext.MinVal;
  }
  return max ? 1 : 0;
}
