#include "flightviews/flight_view_props.h"

#include <QHash>

#include "flights/flight.h"

namespace {

struct TEntry {
  QString FilePath;  // tells a flight from a later one at the same address
  TFlightViewProps Props;
};

QHash<const TFlight*, TEntry>& Table() {
  static QHash<const TFlight*, TEntry> table;
  return table;
}

}  // namespace

TFlightViewProps& FlightViewProps(const TFlight& flight) {
  TEntry& e = Table()[&flight];
  if (e.FilePath != flight.FilePath()) {
    e = TEntry();
    e.FilePath = flight.FilePath();
  }
  return e.Props;
}

QString FlightNmeaPort(const TFlight& flight) {
  const TFlightViewProps& p = FlightViewProps(flight);
  return p.HasNmeaPort ? p.NmeaPort : flight.NmeaPort();
}

void ForgetFlightViewProps(const TFlight& flight) { Table().remove(&flight); }
