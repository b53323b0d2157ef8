/*
 * Drives the replay of the flights in one window: a clock in seconds, advanced by ticks at a
 * chosen speed, moves every flight of the window to its shifted time. SetMode switches between
 * stop, play and pause, and it opens or closes NMEA output, either one shared output fed through
 * callbacks or one port per flight. Each SetClock updates the shown clock text and writes position
 * sentences, adding traffic and a status sentence in the single-output case. It ends or repeats
 * the replay once every flight is past its data. The host supplies timers, display and output
 * through optional std::function members.
 */
#include "shell/ani_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

#include "core/log_writer.h"
#include "core/rounding.h"
#include "core/setting.h"
#include "core/text_utils.h"
#include "core/units.h"
#include "devices/nmea_channel.h"
#include "flights/flight.h"
#include "flightviews/flight_view_props.h"
#include "flightviews/flight_view_state.h"

namespace {

// The cycle that NextSpeed steps through.
constexpr int kSpeeds[] = {1, 10, 20, 40, 100, 200};
constexpr double kNoTraffic = 2147483647.0;

QString Tr(const char* text) { return QCoreApplication::translate("TAniClock", text); }

}  // namespace

TAniClock::TAniClock(TSettingValues& settings) : FSettings(settings) {
  // The speed is never zero or negative.
  FSpeed = std::max(settings.AniSpeed, 1);
}

TAniClock::~TAniClock() = default;

int64_t TAniClock::Now() const {
  // A TickMs hook replaces the wall clock; otherwise one timer, shared by all instances, starts on
  // first use.
  if (TickMs) return TickMs();
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

void TAniClock::Log(const QString& text) {
  // One log line per sentence: the log adds the last line end itself.
  if (!LogLine) {
    // Without LogLine, one trailing CRLF is removed before appending; with it, each non-empty line
    // goes separately.
    AppendToLog(QStringLiteral("nmea.txt"), text.endsWith(QStringLiteral("\r\n")) ? text.chopped(2) : text);
    return;
  }
  for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) LogLine(line);
}

void TAniClock::SetMode(uint8_t mode, IAniWindow* window) {
  if (!window) return;
  switch (mode) {
    case kAniPlay: {
      // Only a start from stop takes the window and sets the clock from the active flight's
      // current fix minus its shift; resuming from pause keeps both.
      if (FMode == kAniStop) {
        FWindow = window;
        FWindow->SetAnimated(true);
        FMode = kAniPlay;
        FWindow->AniSynchronize();
        const TFlightViewState& state = FWindow->AniState();
        if (TFlight* f = state.Active(); f && f->Count() > 0) {
          double clock = f->CurrentFix().tsec - state.ShiftOf(f);
          // Synchronised on take-off or start, the replay never begins before it.
          if ((state.SyncMode == 1 || state.SyncMode == 2) && clock < 0) clock = 0;
          FClock = clock;
        }
        FLastSent = 0;
      }
      if (FSettings.NmeaEnable) {
        if (FSettings.SingleNmea) {
          if (OpenOutput) OpenOutput();
        } else {
          for (TFlight* f : FWindow->AniState().Flights) {
            auto& out = FOutputs[f];
            if (!out) out = std::make_unique<TFlightNmeaOutput>();
            // The port the flight properties gave the flight, else its own.
            out->OpenNmeaPort({FlightNmeaPort(*f), QString(), FSettings.MainBaudRate});
          }
        }
      }
      // Resetting the tick base keeps the paused time out of the replay.
      FLastTick = Now();
      FMode = kAniPlay;
      if (SetTimerEnabled) SetTimerEnabled(true);
      if (RefreshMaps) RefreshMaps();
      break;
    }
    case kAniPause:
      // Pausing from stop first plays, so that the window, clock and outputs are set up, and then
      // stops the timer.
      if (FMode == kAniStop) SetMode(kAniPlay, window);
      if (SetTimerEnabled) SetTimerEnabled(false);
      FMode = kAniPause;
      break;
    case kAniStop:
      FClock = 0;
      if (CloseOutput) CloseOutput();
      FOutputs.clear();
      if (FWindow) {
        FWindow->SetAnimated(false);
        if (SetTimerEnabled) SetTimerEnabled(false);
      }
      FWindow = nullptr;
      FMode = kAniStop;
      FClockText.clear();
      if (ShowClock) ShowClock(QString());
      if (RefreshMaps) RefreshMaps();
      break;
    default:
      return;
  }
  if (ModeChanged) ModeChanged();
}

void TAniClock::WindowGone(IAniWindow* window) {
  if (!window || window != FWindow) return;
  FWindow = nullptr;  // no caption to restore any more
  // With FWindow already cleared, the stop skips SetAnimated and the timer call on the window that
  // is gone.
  SetMode(kAniStop, window);
}

void TAniClock::Tick() {
  const int64_t now = Now();
  // The product in 32 bits, as the tick counter is one.
  const int32_t passed = static_cast<int32_t>(static_cast<uint32_t>(now - FLastTick) * static_cast<uint32_t>(FSpeed));
  SetClock(FClock + passed / 1000.0);
  FLastTick = now;
}

QString TAniClock::ClockTextFor(uint8_t syncMode, double tsec) {
  static const char* const prefixes[] = {nullptr, "Take off", "Start", "Finish", "Landing", "Selected"};
  QString text;
  // Example: mode 2 and 3600.4 s give the "Start: " prefix and 3600 s in hh:nn:ss; mode 0 or a
  // mode above 5 gets no prefix.
  if (syncMode >= 1 && syncMode <= 5) text = Tr(prefixes[syncMode]) + QStringLiteral(": ");
  return text + SecToTimeStr(static_cast<int>(RoundToInt64(tsec)), QStringLiteral("hh:nn:ss"));
}

QString TAniClock::StatusBody(int count, double distM, double bearingDeg, double relAltM, const QString& id) {
  QString body = QStringLiteral("PFLAU,%1,1,2,1,").arg(count);
  const auto f0 = [](double v) { return QString::number(v, 'f', 0); };
  // From 500 m on, the traffic fields stay empty; below that the first field is 3 under 200 m,
  // else 2, followed by bearing, relative altitude and distance as whole numbers.
  if (distM >= 500)
    body += QStringLiteral("0,,,,,");
  else
    body += QStringLiteral("%1,%2,2,%3,%4,%5")
                .arg(distM < 200 ? 3 : 2)
                .arg(f0(bearingDeg), f0(relAltM), f0(distM), id);
  return body;
}

void TAniClock::SetClock(double tsec) {
  FClock = tsec;
  if (!FWindow) return;
  const TFlightViewState& state = FWindow->AniState();
  const QString text = ClockTextFor(state.SyncMode, FClock);
  // ShowClock fires only when the text changes, ignoring case.
  if (text.compare(FClockText, Qt::CaseInsensitive) != 0) {
    FClockText = text;
    if (ShowClock) ShowClock(text);
  }
  const bool output = FSettings.NmeaEnable && FMode == kAniPlay;
  int finished = 0;
  // A copy: a reloaded flight may make its window change the list.
  const std::vector<TFlight*> flights = state.Flights;
  for (TFlight* f : flights) {
    const double at = state.ShiftOf(f) + FClock;
    // A flight outside its data is reloaded once and tried again; if it is still outside, it
    // counts as finished.
    if (!f->SetCurrentTime(at)) {
      bool inside = false;
      if (f->Reload()) {
        if (FlightReloaded) FlightReloaded(*f);
        inside = f->SetCurrentTime(at);
      }
      if (!inside) ++finished;
    }
    if (output && !FSettings.SingleNmea) WriteFlightOutput(*f);
  }
  // Checked again because the loop's calls out may have ended the replay.
  if (!FWindow) return;
  if (output && FSettings.SingleNmea) WriteSingleOutput(FWindow->AniState());
  // When every flight is finished, repeat restarts from fix 0 through stop and play, which also
  // reopens the outputs; otherwise the replay pauses.
  if (FMode == kAniPlay && finished >= static_cast<int>(flights.size())) {
    IAniWindow* window = FWindow;
    if (FSettings.AniRepeat) {
      // From the beginning again: the flights stand at their last fixes.
      for (TFlight* f : flights)
        if (f->Count() > 0) f->SetCurrentFix(0);
      SetMode(kAniStop, window);
      SetMode(kAniPlay, window);
    } else {
      SetMode(kAniPause, window);
    }
  }
}

void TAniClock::WriteFlightOutput(TFlight& flight) {
  const auto it = FOutputs.find(&flight);
  if (it == FOutputs.end() || !it->second) return;
  TFlightNmeaOutput& out = *it->second;
  const int fixTime = flight.CurrentFix().tsec;
  // A slow port drops positions rather than delaying the replay.
  if (fixTime == out.LastSent || out.GetNmeaQueueLength() > 0) return;
  out.Write(TFlightNmeaOutput::BuildNmeaSentences(flight));
  out.LastSent = fixTime;
}

void TAniClock::WriteSingleOutput(const TFlightViewState& state) {
  TFlight* own = state.Active();
  if (!own || own->Count() == 0) return;
  const TFix ownFix = own->CurrentFix();
  // Sends only when the own flight's fix time has changed and the output queue is empty.
  if (ownFix.tsec == FLastSent) return;
  if (OutputQueue && OutputQueue() > 0) return;
  // The tick's sentences go out in one write and one log append.
  QString text = TFlightNmeaOutput::BuildNmeaSentences(*own);
  FLastSent = ownFix.tsec;

  TFlarmNearest nearest;
  // Starting far above 500 m makes StatusBody leave the traffic fields empty unless a nearer
  // flight is recorded.
  nearest.DistM = kNoTraffic;
  int count = 0;
  for (TFlight* f : state.Flights) {
    // The own flight and flights without fixes give no traffic sentence; empty sentences are not
    // counted.
    if (f == own || f->Count() == 0) continue;
    const QString sentence = TFlightNmeaOutput::BuildFlarmTraffic(*f, ownFix, nearest);
    if (sentence.isEmpty()) continue;
    ++count;
    text += sentence;
  }
  // Framed like the position sentences: receivers compare the checksum
  // against upper-case digits.
  text += NmeaSentence(StatusBody(count, nearest.DistM, nearest.BearingDeg, nearest.RelAltM, nearest.Id));
  Log(text);
  if (WriteOutput) WriteOutput(text.toLatin1());
}

void TAniClock::SetSpeed(int factor) {
  // Stored back into the settings, so the next clock starts at this speed.
  FSpeed = std::max(factor, 1);
  FSettings.AniSpeed = FSpeed;
}

int TAniClock::NextSpeed(int factor) noexcept {
  const int* it = std::find(std::begin(kSpeeds), std::end(kSpeeds), factor);
  // Example: 40 gives 100; 200, or a value not in the list, gives 1.
  if (it == std::end(kSpeeds) || it + 1 == std::end(kSpeeds)) return 1;
  return *(it + 1);
}

namespace {
// Pauses the replay of the window; its active flight when it has fixes.
TFlight* PauseOnActiveFlight(TAniClock& clock, IAniWindow* window) {
  if (!window) return nullptr;
  clock.SetMode(kAniPause, window);
  if (!clock.Window()) return nullptr;
  TFlight* f = clock.Window()->AniState().Active();
  return f && f->Count() > 0 ? f : nullptr;
}
}  // namespace

void TAniClock::StepThermal(IAniWindow* window, bool next) {
  TFlight* f = PauseOnActiveFlight(*this, window);
  if (!f) return;
  const int at = static_cast<int>(f->CurrentFix().d);
  // The current fix's d, taken as an index, is where the thermal search starts; the clock is then
  // set so that the flight stands on the fix found.
  const int i = next ? f->FindNextThermal(at) : f->FindPreviousThermal(at);
  SetClock(f->Fix(i).tsec - FWindow->AniState().ShiftOf(f));
}

void TAniClock::StepPosition(IAniWindow* window, bool next) {
  TFlight* f = PauseOnActiveFlight(*this, window);
  if (!f) return;
  const TFlightViewState& state = FWindow->AniState();
  const int at = static_cast<int>(f->CurrentFix().d);
  // Moves one fix; at the first or last fix nothing changes.
  if (next ? at < f->Count() - 1 : at > 0) SetClock(f->Fix(next ? at + 1 : at - 1).tsec - state.ShiftOf(f));
}
