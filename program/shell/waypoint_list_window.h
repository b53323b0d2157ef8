// A plain list of the waypoints of one waypoint file (.qzp, .qzpx): name,
// code, country, position and elevation. It stands where the waypoints-and-
// tasks window will show them on the map.
#pragma once

#include <QWidget>
#include <memory>

class QTreeWidget;
class TWpContainer;

class TWaypointListWindow : public QWidget {
  Q_OBJECT
 public:
  // Takes the loaded container over; the caption is the file's name.
  TWaypointListWindow(std::unique_ptr<TWpContainer> container, const QString& path, QWidget* parent = nullptr);
  ~TWaypointListWindow() override;

  int WaypointCount() const;
  // The file's waypoints (the maps draw them).
  const TWpContainer& Container() const noexcept { return *FContainer; }
  // The row of a waypoint as shown: name, code, country, latitude, longitude, elevation.
  QStringList Row(int index) const;

 private:
  std::unique_ptr<TWpContainer> FContainer;
  QTreeWidget* FList = nullptr;
};
