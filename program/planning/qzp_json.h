// The program's JSON file of waypoints and tasks: a feature collection with
// one point feature per waypoint and one line feature per task, its task
// points, options and zones. Also the file of the user's own waypoints
// (points.json), made once from the older points.qzp.
#pragma once

#include <QByteArray>
#include <QString>

class TWpContainer;

class TQzpJSON {
 public:
  // True when at least one waypoint was added; never raises (a file that
  // cannot be read or is not of this kind reads nothing).
  static bool LoadFromFile(TWpContainer& wps, const QString& fileName);
  static bool LoadFromData(TWpContainer& wps, const QByteArray& bytes);
  // False when the file cannot be written or a written waypoint has no id.
  static bool SaveToFile(TWpContainer& wps, const QString& fileName);
  // The file's bytes; empty when a written waypoint gets no id.
  static QByteArray SaveToData(TWpContainer& wps);
  // points.qzp to points.json when the latter does not exist yet; the old
  // file is kept as points.qzp.backup.
  static void ConvertWpFile();

  // A new id "7FFF....-....-....-....-............", unique among the
  // waypoints' ids (task ids of the routes with forTask); empty when ten
  // tries found only taken ones.
  static QString NewId(TWpContainer& wps, bool forTask);
  // "_Point_3" and the like: the names given to waypoints made for tasks.
  static bool IsGeneratedName(const QString& name);
  // "hhmmss", "hh:mm" or "hh:mm:ss" to seconds; a shorter text without ":" is minutes.
  static int GateTimeToSec(const QString& text) noexcept;
};
