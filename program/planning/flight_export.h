// The flight window's exports of the active flight: a KML or KMZ file for
// virtual globes (a coloured 3D track with the task and the airspaces
// around it) and the comma-separated table of its fixes.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "planning/kml_stream.h"

class TFlight;
class TAirspaceContainer;

// Gets (percent, text); (0, "") at the end.
using TExportProgress = std::function<void(int percent, const QString& text)>;

struct TKmlExportOptions {
  int TimeIncS = 1800;  // length of one band of the time colouring
  TKmlLook Look;
  QString LogoLink;
  // Packed as "photoicon.png" into a KMZ that holds photos; none when null.
  QImage PhotoIcon;
  const TAirspaceContainer* Airspaces = nullptr;  // none: an empty airspace folder
  TExportProgress Progress;
};

// The colouring quantities of the line style, in their order: code and
// folder title (code 9 has none).
struct TKmlColoring {
  int Code;
  const char* Title;
};
const std::array<TKmlColoring, 11>& KmlColorings();

// Colour (0x00BBGGRR) of a fix for a colouring code, from the flight's
// minimum and maximum of the quantity.
uint32_t KmlFixColor(const TFlight& flight, int code, const TFix& fix, int timeIncS);

// Writes the flight as fileNameNoExt + ext (".kml" or ".kmz"); trackStyle:
// time-stamped gx:Track, else coloured line strings. Raises EAppError when
// the file cannot be written (the old file then stays).
void ExportKml(TFlight& flight, const QString& fileNameNoExt, const QString& ext, bool trackStyle,
               const TKmlExportOptions& options);

// "idx,time,lon,lat,dot" (and ",d2ess" for a short task) and one line per
// fix. Raises EAppError when the file cannot be written.
void ExportFixTable(TFlight& flight, const QString& fileName);
