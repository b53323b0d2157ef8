// What loading and keeping flights asks of the user interface: a progress
// display, the posted notification of a flight's owner windows, and the
// chooser of one flight out of a file that holds several. The views provide
// the real ones; every default here does nothing (or chooses nothing), and
// the recording ones serve tests.
#pragma once

#include <QEvent>
#include <QString>
#include <vector>

class TFlight;

// One flight of a multi-flight file, as the listers give it: the text
// "date,takeoff,landing,duration" (the date "Unknown" when the file names
// none) and the number the loader needs to find it again (the start record
// of a memory dump, the track number of a GPX file).
struct TListedFlight {
  QString Text;
  int Object = 0;
};

// Progress of long operations (the main window's status bar).
class IProgressDisplay {
 public:
  virtual ~IProgressDisplay() = default;
  // percent 0..100; 0 with an empty text ends the display.
  virtual void ShowProgress(const void* sender, int percent, const QString& text) {}
};

class TRecordingProgressDisplay final : public IProgressDisplay {
 public:
  struct TCall {
    const void* sender;
    int percent;
    QString text;
  };
  void ShowProgress(const void* sender, int percent, const QString& text) override {
    Calls.push_back({sender, percent, text});
  }
  std::vector<TCall> Calls;
};

// The posted notification of a flight's owner: the change code of the flight
// (UM_FIXCHANGED ...) as the event type QEvent::User + (code - 1024).
class TFlightChangeEvent final : public QEvent {
 public:
  TFlightChangeEvent(int code, TFlight* flight) noexcept : QEvent(TypeOf(code)), FCode(code), FFlight(flight) {}

  // The event type of a change code; QEvent::None for a code that has none
  // (below 1024 or beyond the user range).
  static constexpr QEvent::Type TypeOf(int code) noexcept {
    const int t = static_cast<int>(QEvent::User) + code - 1024;
    return code >= 1024 && t <= static_cast<int>(QEvent::MaxUser) ? static_cast<QEvent::Type>(t) : QEvent::None;
  }
  int Code() const noexcept { return FCode; }
  // The flight, valid while the receiver owns it.
  TFlight* Flight() const noexcept { return FFlight; }

 private:
  int FCode;
  TFlight* FFlight;
};

// Picks one flight of a file ("Select Flight").
class IFlightChooser {
 public:
  virtual ~IFlightChooser() = default;
  // The Object of the chosen line + 1; -1 when the user chose none (Cancel,
  // Escape, the close box).
  virtual int ChooseFlight(const QString& fileName, const std::vector<TListedFlight>& flights) = 0;
};

// Without a user interface nothing is chosen.
class TNoFlightChooser final : public IFlightChooser {
 public:
  int ChooseFlight(const QString&, const std::vector<TListedFlight>&) override { return -1; }
};

// Answers rows from a script (0-based; -1 is Cancel); a used-up script
// cancels. Records the lists it was shown.
class TScriptedFlightChooser final : public IFlightChooser {
 public:
  explicit TScriptedFlightChooser(std::vector<int> rows = {}) : FRows(std::move(rows)) {}
  int ChooseFlight(const QString& fileName, const std::vector<TListedFlight>& flights) override {
    Shown.push_back(flights);
    if (FNext >= FRows.size()) return -1;
    const int row = FRows[FNext++];
    return row >= 0 && static_cast<size_t>(row) < flights.size() ? flights[static_cast<size_t>(row)].Object + 1
                                                                   : -1;
  }
  std::vector<std::vector<TListedFlight>> Shown;

 private:
  std::vector<int> FRows;
  size_t FNext = 0;
};
