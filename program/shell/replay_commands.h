// The replay of the active flight window: the Animate menu and toolbar over
// the replay clock, its 40 ms timer and the single NMEA output of a replay.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/command_module.h"

class IAniWindow;
class IIntervalTimer;
class TAniClock;
class TNmeaChannel;

class TReplayCommands final : public TCommandModule {
  Q_OBJECT
 public:
  explicit TReplayCommands(TMainForm& main);
  ~TReplayCommands() override;

  // The Animate menu (before the menu before) and toolbar; makes the clock.
  void AddReplayCommands(QMenu* before);

  // 0 play, 1 pause, 2 stop.
  uint8_t AniMode = 2;
  // 0 play, 1 pause, 2 stop for the active flight window.
  void SetAniMode(uint8_t mode);
  void SetAniClock(double tsec);
  // One advance of the clock (the 40 ms timer).
  void AniTimerTimer();
  int GetAniSpeed() const;
  // Below 1 stores 1; the speed menu's item of the factor is checked.
  void SetAniSpeed(int factor);
  void StopReplay();
  TAniClock& AniClock() noexcept { return *FAni; }
  // The replay's view of a flight window: the one the clock animates, or
  // a new one while none is animated; null for another window during a replay.
  IAniWindow* AniTargetFor(TFlightWin* window);

  // The single NMEA output of a replay (setting SingleNmea): the port
  // NmeaPort at MainBaudRate 8N1, or the file NmeaFilePath.
  bool OpenNmeaOutput();
  void CloseNmeaOutput();
  TNmeaChannel* NmeaOutput() const noexcept { return FNmea.get(); }
  // Bytes still queued for the port; 0 with a file.
  qint64 NmeaOutputPending() const;

 private:
  void UpdateAniActions();

  std::unique_ptr<TAniClock> FAni;
  std::unique_ptr<IIntervalTimer> FAniTimer;
  std::unique_ptr<IAniWindow> FAniTarget;
  QMenu* FAniSpeedMenu = nullptr;
  std::unique_ptr<TNmeaChannel> FNmea;
};
