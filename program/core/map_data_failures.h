// Failed downloads of map data (vector-map cells and the lists they are
// checked against, the world overview, terrain cells, map tiles), reported
// from any thread. Each distinct failure is written to cit.log once; the
// first one of a run also goes to the sink the main window installs, which
// says in the status bar why the map stays empty.
#pragma once

#include <QString>
#include <functional>

// what: the kind of data ("vector map", "terrain"); reason: why
// (HttpFailureText). Never raises.
void ReportMapDataFailure(const QString& what, const QString& reason) noexcept;
// "Map data could not be downloaded: " with the reason and the kind.
QString MapDataFailureText(const QString& what, const QString& reason);

// Receives the text of the run's first failure, on the reporting thread: the
// sink hands it to its own thread itself. Installing one (or none) starts a
// new run: the next failure is shown again.
using TMapDataFailureSink = std::function<void(const QString& text)>;
void SetMapDataFailureSink(TMapDataFailureSink sink);
