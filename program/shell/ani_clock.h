// The replay clock of the main window: one replay at a time in the whole
// program. The clock runs in the animated flight window's synchronised time
// (s), advances by the real time passed times the speed factor, positions
// every flight of the window and, while it plays, writes the replayed
// positions as NMEA and FLARM sentences so that a flight computer on a
// serial port follows. Everything runs on the main thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class TFlight;
class TFlightNmeaOutput;
struct TFlightViewState;
struct TSettingValues;

// The animated window as the clock sees it.
class IAniWindow {
 public:
  virtual ~IAniWindow() = default;
  // Its flights, active flight, synchronisation mode and time shifts.
  virtual const TFlightViewState& AniState() const = 0;
  // Sets the flights' time shifts again by the window's synchronisation mode.
  virtual void AniSynchronize() = 0;
  // On while the window is replayed (caption " (Animate)", track tails).
  virtual void SetAnimated(bool on) = 0;
};

// Replay states.
inline constexpr uint8_t kAniPlay = 0, kAniPause = 1, kAniStop = 2;

class TAniClock {
 public:
  // settings: AniSpeed, AniRepeat, NmeaEnable, SingleNmea and the port
  // values (not owned; they outlive the clock).
  explicit TAniClock(TSettingValues& settings);
  ~TAniClock();
  TAniClock(const TAniClock&) = delete;
  TAniClock& operator=(const TAniClock&) = delete;

  // --- Hooks to the main window (all optional)
  std::function<int64_t()> TickMs;                    // monotonic milliseconds
  std::function<void(bool on)> SetTimerEnabled;       // the 40 ms timer
  std::function<void(const QString& text)> ShowClock; // status panel 2
  std::function<void()> RefreshMaps;                  // UM_REFRESHMAPS
  std::function<void()> ModeChanged;                  // the Animate actions follow
  // The single output: open, close, bytes queued and write.
  std::function<bool()> OpenOutput;
  std::function<void()> CloseOutput;
  std::function<int64_t()> OutputQueue;
  std::function<bool(const QByteArray& bytes)> WriteOutput;
  // A line for the log "nmea.txt" (default: the logs folder).
  std::function<void(const QString& line)> LogLine;
  // A flight re-read after its file grew (its windows follow).
  std::function<void(TFlight& flight)> FlightReloaded;

  // --- State
  uint8_t Mode() const noexcept { return FMode; }
  double Clock() const noexcept { return FClock; }
  IAniWindow* Window() const noexcept { return FWindow; }
  int Speed() const noexcept { return FSpeed; }
  // The status-bar text last shown.
  const QString& ClockText() const noexcept { return FClockText; }

  // Play, pause or stop the replay of window (the active flight window;
  // null: nothing happens).
  void SetMode(uint8_t mode, IAniWindow* window);
  // Positions the replay at a synchronised time (s).
  void SetClock(double tsec);
  // One advance by the real time passed since the last one.
  void Tick();
  // A factor below 1 becomes 1; stored in the setting AniSpeed.
  void SetSpeed(int factor);
  // The next factor of 1, 10, 20, 40, 100, 200 after the current one; from
  // 200 (or a factor not in the list) back to 1.
  static int NextSpeed(int factor) noexcept;
  // The stepping commands: pause first (a stopped replay starts paused),
  // then the previous / next thermal or fix of the window's active flight.
  void StepThermal(IAniWindow* window, bool next);
  void StepPosition(IAniWindow* window, bool next);
  // The animated window goes away: the replay stops.
  void WindowGone(IAniWindow* window);

  // "hh:nn:ss" with the synchronisation prefix ("Take off: " ...).
  static QString ClockTextFor(uint8_t syncMode, double tsec);
  // The body of the status sentence after counting the traffic sentences:
  // "PFLAU,count,1,2,1," and the nearest traffic's alarm part.
  static QString StatusBody(int count, double distM, double bearingDeg, double relAltM, const QString& id);

 private:
  void WriteSingleOutput(const TFlightViewState& state);
  void WriteFlightOutput(TFlight& flight);
  void Log(const QString& text);
  int64_t Now() const;

  TSettingValues& FSettings;
  uint8_t FMode = kAniStop;
  IAniWindow* FWindow = nullptr;
  double FClock = 0;
  int FSpeed = 1;
  int64_t FLastTick = 0;
  QString FClockText;
  int FLastSent = 0;  // s: fix time last written to the single output
  std::map<const TFlight*, std::unique_ptr<TFlightNmeaOutput>> FOutputs;
};
