// One-time repairs of data left by older versions, each guarded by one bit
// of the setting FixBits: a repair runs while its bit is clear and marks it
// afterwards (in memory; the settings are stored with all others). Bit 0x100
// belongs to the acceptance of changed terms of use, asked after start-up.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QSettings;
struct TSettingValues;

inline constexpr int64_t kFixEula = 0x100;

struct TFixHooks {
  // "Mountain landscape" in the 20 interface languages, English first;
  // null: English only (no catalogues installed).
  std::function<QStringList(const QString& text)> TranslateAll;
  // The vector map's world overview is fetched again at its next check.
  std::function<void()> RequestWorldOverview;
  // Stores the settings at once (bit 0x20000).
  std::function<void()> SaveSettings;
};

// Runs the repairs in bit order over the settings and the store's root
// (the altitude colour schemes). True when the terms form is due (bit 0x100
// clear and EulaChecked false).
bool FixProc(TSettingValues& settings, QSettings& store, const TFixHooks& hooks = {});

// The altitude colour reset of bit 0x10 on its own (tests).
void FixAltColors(TSettingValues& settings, QSettings& store, const TFixHooks& hooks);
