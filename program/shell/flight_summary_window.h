// A plain list of opened flights: file, pilot, date and number of fixes.
// It stands where the full flight window will show the flights.
#pragma once

#include <QWidget>

class QTreeWidget;
class TFlight;

class TFlightSummaryWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TFlightSummaryWindow(QWidget* parent = nullptr);

  void AddFlight(const TFlight& flight);
  int FlightCount() const;
  // The row of a flight as shown: file, pilot, date (yyyy-MM-dd), fixes.
  QStringList Row(int index) const;
  // Caption from the flights shown.
  void UpdateFlights();

 private:
  QTreeWidget* FList = nullptr;
};
