// The machine's serial port names, cached once per process and kept in
// port-number order ("COM2" before "COM10"). Recorder drivers get them for
// their "COMX" interface and in the connection text.
#pragma once

#include <QStringList>
#include <functional>
#include <optional>

struct TSerialPortSettings {
  bool UseFastEnum = false;  // always the fixed list COM1..COMn
  int LastComportNum = 9;    // n of the fixed list
};

// The cached list; filled on first use or when refresh is asked. Main thread.
const QStringList& GetSerialPorts(bool refresh, const TSerialPortSettings& settings = TSerialPortSettings());

// The ports found by the source (present ones only when asked); the fixed
// list when the source is unavailable. Port-number order.
QStringList EnumSerialPorts(bool presentOnly, int fallbackCount);

// Adds a name in its place: the number after the third character, zero
// padded to three digits, orders the names; other names sort by their text.
// A name whose key is held already is not added.
void AddPort(QStringList& ports, const QString& name);

// Replaces the port source (tests): nullopt means unavailable. Returns the previous one.
using TSerialPortSource = std::function<std::optional<QStringList>(bool presentOnly)>;
TSerialPortSource SetSerialPortSource(TSerialPortSource source);
