#include "devices/nmea_channel.h"

#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>

#include "core/log_writer.h"
#include "flights/flight.h"

TNmeaChannel::TNmeaChannel() = default;
TNmeaChannel::~TNmeaChannel() { Close(); }

QString TNmeaChannel::DevicePath(const QString& portName) {
  static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
  const QString name = portName.trimmed();
  if (const auto m = com.match(name); m.hasMatch() && m.captured(1).toInt() > 0)
    return QStringLiteral("/dev/ttyS") + QString::number(m.captured(1).toInt() - 1);
  if (name.startsWith(u'/')) return name;
  return QStringLiteral("/dev/") + name;
}

bool TNmeaChannel::Open(const QString& portName, const QString& filePath, int baudRate) {
  if (IsOpen()) return true;
  if (!filePath.isEmpty()) {
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
      LogOpenFailure(filePath, file->errorString());
      return false;
    }
    FFile = std::move(file);
    return true;
  }
  const QString device = DevicePath(portName);
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(device);
  port->setReadBufferSize(4096);
  if (!port->open(QIODevice::ReadWrite)) {
    LogOpenFailure(device, port->errorString());
    return false;
  }
  const bool lineOk = port->setBaudRate(baudRate) && port->setDataBits(QSerialPort::Data8) &&
                      port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::OneStop) &&
                      port->setFlowControl(QSerialPort::NoFlowControl);
  if (!lineOk) {
    LogOpenFailure(device, port->errorString());
    port->close();
    return false;
  }
  FPort = std::move(port);
  return true;
}

void TNmeaChannel::LogOpenFailure(const QString& target, const QString& error) {
  if (FFailureLogged) return;
  FFailureLogged = true;
  AppendToLog(QStringLiteral("error.log"), QStringLiteral("NMEA output: cannot open ") + target + QStringLiteral(": ") + error);
}

void TNmeaChannel::Close() {
  if (FPort) {
    FPort->close();
    FPort.reset();
  }
  if (FFile) {
    FFile->close();
    FFile.reset();
  }
}

bool TNmeaChannel::IsOpen() const noexcept { return FPort || FFile; }

int TNmeaChannel::QueueLength() const { return FPort ? static_cast<int>(FPort->bytesToWrite()) : 0; }

bool TNmeaChannel::Write(const QByteArray& bytes) {
  if (FFile) return FFile->write(bytes) == bytes.size();
  if (FPort) return FPort->write(bytes) == bytes.size();
  return false;
}

bool TNmeaChannel::Flush(int msecs) {
  if (!FPort) return true;
  while (FPort->bytesToWrite() > 0)
    if (!FPort->waitForBytesWritten(msecs)) return false;
  return true;
}

void TFlightNmeaOutput::OpenNmeaPort(const TSettings& settings) {
  if (!FChannel.IsOpen()) FChannel.Open(settings.Port, settings.FilePath, settings.BaudRate);
}

void TFlightNmeaOutput::CloseNmeaPort() {
  FChannel.Close();
  LastSent = 0;
}

QString TFlightNmeaOutput::BuildNmeaSentences(const TFlight& flight) { return ::BuildNmeaSentences(flight.CurrentFix()); }

QString TFlightNmeaOutput::BuildFlarmTraffic(const TFlight& traffic, const TFix& own, TFlarmNearest& nearest) {
  return ::BuildFlarmTraffic(traffic.CurrentFix(), traffic.Header().Serial, own, nearest);
}
