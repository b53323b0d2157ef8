// The replay output channel of a flight: a serial port or a file that the
// NMEA and FLARM sentences of the replay are written to, and the time of
// the last fix sent.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "flights/nmea_output.h"

class QFile;
class QSerialPort;
class TFlight;

// Where the sentences go: the serial port (Linux device names; "COMn" reads
// as ttyS(n-1)) or, when a file path is set, that file (replaced). A channel
// that cannot be opened writes one line to "error.log" and stays closed;
// writes to a closed channel are dropped.
class TNmeaChannel {
 public:
  TNmeaChannel();
  ~TNmeaChannel();
  TNmeaChannel(const TNmeaChannel&) = delete;
  TNmeaChannel& operator=(const TNmeaChannel&) = delete;

  // Nothing when already open. false when the port or file cannot be opened.
  bool Open(const QString& portName, const QString& filePath, int baudRate);
  void Close();
  bool IsOpen() const noexcept;
  bool IsPort() const noexcept { return FPort != nullptr; }
  // Bytes still waiting to go out on the port; 0 for a file or a closed channel.
  int QueueLength() const;
  // Queues the bytes (a file gets them at once); false when closed or failed.
  bool Write(const QByteArray& bytes);
  // Waits up to msecs for the port's queue to drain (the replay itself
  // never waits: it skips a tick instead).
  bool Flush(int msecs);

  // The device path a port name opens: "COM1" -> "/dev/ttyS0", "ttyUSB0" ->
  // "/dev/ttyUSB0", a path stays as it is.
  static QString DevicePath(const QString& portName);

 private:
  void LogOpenFailure(const QString& target, const QString& error);

  std::unique_ptr<QSerialPort> FPort;
  std::unique_ptr<QFile> FFile;
  bool FFailureLogged = false;
};

// What one flight's replay output keeps: its channel and the time of the
// last fix sent. The main window's replay holds one per flight.
class TFlightNmeaOutput {
 public:
  // Settings of the output: port (a flight copies NmeaPort when made), the
  // file that replaces the port when set, and the port speed.
  struct TSettings {
    QString Port = QStringLiteral("COM1");
    QString FilePath;
    int BaudRate = 4800;
  };

  // Opens the channel when none is open.
  void OpenNmeaPort(const TSettings& settings);
  // Closes it and resets the last-sent time to 0.
  void CloseNmeaPort();
  // Bytes waiting in the serial output queue; 0 for a file or no channel.
  int GetNmeaQueueLength() const { return FChannel.QueueLength(); }
  // The three position sentences of the flight's current fix.
  static QString BuildNmeaSentences(const TFlight& flight);
  // On a traffic flight: its PFLAA sentence seen from the own fix.
  static QString BuildFlarmTraffic(const TFlight& traffic, const TFix& own, TFlarmNearest& nearest);
  // Writes replay text as 8-bit bytes; false without an open channel.
  bool Write(const QString& text) { return FChannel.Write(text.toLatin1()); }
  TNmeaChannel& Channel() noexcept { return FChannel; }

  int LastSent = 0;  // s: time of the last fix sent

 private:
  TNmeaChannel FChannel;
};
