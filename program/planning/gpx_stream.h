// GPX 1.0: the writer of waypoints and routes, the reader that puts
// waypoints and routes into a waypoint container or turns a track into IGC
// lines, and the list of the flights (track pieces) of a file. A track is
// cut into flights where its time jumps more than three minutes ahead or
// goes back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/xml_writer.h"
#include "planning/wp_container.h"

#include "flights/flight_ui.h"  // TListedFlight

class TGPXStream : public TXMLStream {
 public:
  // Radians.
  void BeginGpx(double maxLatRad, double maxLonRad, double minLatRad, double minLonRad);
  void WriteWaypoint(const QString& name, const QString& desc, const QString& symbol, double elevM, double latRad,
                     double lonRad);
  void BeginRoute(const QString& name);
  void WriteRoutePoint(const QString& name, double elevM, double latRad, double lonRad);
  void EndRoute();
  void EndGpx();

  // Without igcLines: the waypoints and routes into wps through AddWp with
  // the mode. With igcLines: the IGC lines of the flight (-1 all flights).
  // Nothing is read without a container or from a file that is no XML; a
  // time or number that does not parse raises EConvertError.
  static void Load(const QString& fileName, TDuplicateMode& mode, QStringList* igcLines, int flightIndex,
                   TWpContainer* wps);
  // The same from the file's bytes.
  static void LoadData(const QByteArray& bytes, TDuplicateMode& mode, QStringList* igcLines, int flightIndex,
                       TWpContainer* wps);
};

// The symbol text of a waypoint style, and the style of a symbol text.
QString GpxSymbolOfStyle(int style);
int GpxStyleOfSymbol(const QString& symbol);

// The IGC lines of one flight of the file (-1 all of them).
void ConvertGpxToIgc(const QString& fileName, int flightIndex, QStringList& lines);
// Keeps the converted lines beside the GPX file as "<file name>.igc";
// raises EAppError when the copy cannot be written.
void SaveGpxIgcCopy(const QString& gpxFileName, const QStringList& lines);
// The flights of the file: "Unknown,<start>,<end>,<duration>", Object the
// flight index. Raises EConvertError for a time that does not parse.
std::vector<TListedFlight> ListGpxFlights(const QString& fileName);
std::vector<TListedFlight> ListGpxFlightsData(const QByteArray& bytes);

// Installs the track reader of the flight loader (start-up).
void InstallGpxTrackReader();
