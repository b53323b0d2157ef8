#include "shell/toolbar_states.h"

#include <QSettings>

namespace {
struct TItemNames {
  const char* Caption;
  const char* Value;
};
constexpr TItemNames kNames[kBarItemCount] = {
    {"Standard", "StdState"},   {"Animate", "AniState"},       {"Flight", "FltState"},
    {"Waypoint", "WpState"},    {"Task", "TskState"},          {"Preview", "PreviewState"},
    {"Task Edit", "TskEdtState"}, {"Task Info", "TskWinState"}, {"Contest", "CnState"},
    {"Optimization", ""},
};
const QString kGroup = QStringLiteral("Toolbars");
}  // namespace

TToolbarStates::TToolbarStates() {
  for (int i = 0; i < kBarItemCount; ++i) FState[i] = i == tbOptimization ? 0 : kWanted;
}

QString TToolbarStates::Caption(TBarItem item) { return QString::fromLatin1(kNames[item].Caption); }
QString TToolbarStates::ValueName(TBarItem item) { return QString::fromLatin1(kNames[item].Value); }

void TToolbarStates::Load(QSettings& store) {
  store.beginGroup(kGroup);
  bool allRead = true;
  std::array<uint8_t, kBarItemCount> read{};
  for (int i = 0; i < kBarItemCount; ++i) {
    const QString name = ValueName(static_cast<TBarItem>(i));
    if (name.isEmpty()) continue;
    const QVariant value = store.value(name);
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!value.isValid() || !ok || (number != 0 && number != 1)) {
      allRead = false;
      continue;
    }
    read[i] = number ? kWanted : 0;
  }
  store.endGroup();
  for (int i = 0; i < kBarItemCount; ++i) FState[i] = i == tbOptimization ? 0 : (allRead ? read[i] : kWanted);
}

void TToolbarStates::Save(QSettings& store) const {
  store.beginGroup(kGroup);
  for (int i = 0; i < kBarItemCount; ++i) {
    const QString name = ValueName(static_cast<TBarItem>(i));
    if (!name.isEmpty()) store.setValue(name, (FState[i] & kWanted) ? 1 : 0);
  }
  store.endGroup();
}

void TToolbarStates::SetContext(const TBarContext& c) {
  for (uint8_t& s : FState) s &= static_cast<uint8_t>(~kContext);
  FState[tbStandard] |= kContext;
  if (c.PreviewOpen) {
    FState[tbPreview] |= kContext | kWanted;
    FState[tbStandard] &= static_cast<uint8_t>(~kContext);
    return;
  }
  switch (c.Kind) {
    case TChildKind::Flight:
      for (TBarItem i : {tbFlight, tbAnimate, tbOptimization}) FState[i] |= kContext;
      break;
    case TChildKind::WpTask:
      for (TBarItem i : {tbWaypoint, tbTask}) FState[i] |= kContext;
      break;
    case TChildKind::Contest: FState[tbContest] |= kContext; break;
    default: break;
  }
  if (c.EditingTask && c.Kind != TChildKind::Contest) {
    FState[tbTaskInfo] |= kContext;
    if (c.TaskEditorShown) FState[tbTaskEdit] |= kContext;
    FState[tbOptimization] &= static_cast<uint8_t>(~kContext);
  }
}

void TToolbarStates::SetWanted(TBarItem item, bool wanted) noexcept {
  if (wanted)
    FState[item] |= kWanted;
  else
    FState[item] &= static_cast<uint8_t>(~kWanted);
}

bool TToolbarStates::Visible(TBarItem item) const noexcept {
  if (item == tbWaypoint || item == tbTaskInfo) return false;
  return FState[item] == (kContext | kWanted);
}
