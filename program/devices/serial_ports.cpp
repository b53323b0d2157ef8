#include "devices/serial_ports.h"

#include <QSerialPortInfo>

namespace {

QString SortKey(const QString& name) {
  bool ok = false;
  const int n = name.mid(3).toInt(&ok);
  return ok && n >= 0 ? QString::asprintf("%3.3d", n) : name;
}

std::optional<QStringList> SystemPorts(bool) {
  QStringList names;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names << info.portName();
  return names;
}

TSerialPortSource& Source() {
  static TSerialPortSource source = SystemPorts;
  return source;
}

}  // namespace

void AddPort(QStringList& ports, const QString& name) {
  const QString port = name.trimmed();
  if (port.isEmpty() || ports.contains(port)) return;
  const QString key = SortKey(port);
  qsizetype at = 0;
  for (; at < ports.size(); ++at) {
    const QString other = SortKey(ports[at]);
    if (other == key) return;
    if (key < other) break;
  }
  ports.insert(at, port);
}

QStringList EnumSerialPorts(bool presentOnly, int fallbackCount) {
  QStringList ports;
  const std::optional<QStringList> found = Source() ? Source()(presentOnly) : std::nullopt;
  if (!found) {
    for (int n = 1; n <= fallbackCount; ++n) ports << QStringLiteral("COM%1").arg(n);
    return ports;
  }
  for (const QString& name : *found) AddPort(ports, name);
  return ports;
}

const QStringList& GetSerialPorts(bool refresh, const TSerialPortSettings& settings) {
  static std::optional<QStringList> cache;
  if (!refresh && cache) return *cache;
  cache.emplace();
  if (settings.UseFastEnum) {
    for (int n = 1; n <= settings.LastComportNum; ++n) cache->append(QStringLiteral("COM%1").arg(n));
  } else {
    *cache = EnumSerialPorts(true, settings.LastComportNum);
  }
  return *cache;
}

TSerialPortSource SetSerialPortSource(TSerialPortSource source) {
  TSerialPortSource previous = std::move(Source());
  Source() = std::move(source);
  return previous;
}
