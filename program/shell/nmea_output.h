// The single NMEA output of a replay: a serial port at the configured speed,
// 8 data bits, no parity, one stop bit, or a file when one is configured.
#pragma once

#include <QString>
#include <memory>

class QIODevice;

// The device of a stored port name: "COMn" (a name from Windows) is the
// n-th serial port "/dev/ttyS<n-1>", a plain name such as "ttyUSB0" lies in
// /dev, a full path stays as it is.
QString NmeaPortDevice(const QString& portName);

class TNmeaOutput {
 public:
  TNmeaOutput();
  ~TNmeaOutput();

  // Opens the file (replaced when it exists) when filePath is set, else the
  // port at baud 8N1. False when it cannot be opened; writes then go nowhere.
  bool Open(const QString& portName, int baud, const QString& filePath);
  void Close();
  bool IsOpen() const noexcept;
  // Queues the bytes; false when nothing is open or the device refused them.
  bool Write(const QByteArray& bytes);
  // Bytes still waiting for the port; 0 for a file.
  qint64 Pending() const;
  // Waits up to ms for the port's queue to empty (tests and the replay's end).
  bool Flush(int ms);

 private:
  std::unique_ptr<QIODevice> FDevice;
  bool FIsFile = false;
};
