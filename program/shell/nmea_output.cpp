/*
 * Opens one NMEA output device and writes byte blocks to it: either a truncated file or a serial
 * port set to 8N1 at the given speed. Open always closes the previous device first, so FDevice
 * holds at most one device, and FIsFile tells which kind it is. Write, Pending and Flush branch on
 * that flag.
 */
#include "shell/nmea_output.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>

QString NmeaPortDevice(const QString& portName) {
  static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = com.match(portName.trimmed());
  // COM3 becomes /dev/ttyS2, and COM0 fails the test and falls through to the /dev prefix.
  if (m.hasMatch() && m.captured(1).toInt() > 0) return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
  if (portName.startsWith(QLatin1Char('/'))) return portName;
  return QStringLiteral("/dev/") + portName.trimmed();
}

TNmeaOutput::TNmeaOutput() = default;
TNmeaOutput::~TNmeaOutput() { Close(); }

bool TNmeaOutput::Open(const QString& portName, int baud, const QString& filePath) {
  Close();
  if (!filePath.isEmpty()) {
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    FDevice = std::move(file);
    FIsFile = true;
    return true;
  }
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(NmeaPortDevice(portName));
  if (!port->open(QIODevice::ReadWrite)) return false;
  // On any failed setting the local port is destroyed at return, and FDevice stays empty because
  // Close already ran.
  if (!port->setBaudRate(baud) || !port->setDataBits(QSerialPort::Data8) || !port->setParity(QSerialPort::NoParity) ||
      !port->setStopBits(QSerialPort::OneStop))
    return false;
  port->setReadBufferSize(4096);
  FDevice = std::move(port);
  FIsFile = false;
  return true;
}

void TNmeaOutput::Close() {
  if (FDevice) FDevice->close();
  FDevice.reset();
}

bool TNmeaOutput::IsOpen() const noexcept { return FDevice && FDevice->isOpen(); }

bool TNmeaOutput::Write(const QByteArray& bytes) {
  if (!IsOpen()) return false;
  const bool ok = FDevice->write(bytes) == bytes.size();
  // A file is flushed after each block, so its content follows the replay as it runs.
  if (FIsFile) static_cast<QFile*>(FDevice.get())->flush();
  return ok;
}

qint64 TNmeaOutput::Pending() const {
  if (!IsOpen() || FIsFile) return 0;
  return FDevice->bytesToWrite();
}

bool TNmeaOutput::Flush(int ms) {
  if (!IsOpen() || FIsFile) return true;
  QElapsedTimer clock;
  clock.start();
  // Each wait gets the time that is left, at least 1 ms: with ms 100 and 40 ms gone, it waits up
  // to 60 ms.
  while (FDevice->bytesToWrite() > 0 && clock.elapsed() < ms)
    FDevice->waitForBytesWritten(static_cast<int>(std::max<qint64>(1, ms - clock.elapsed())));
  return FDevice->bytesToWrite() == 0;
}
