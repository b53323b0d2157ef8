// Saving from a flight window: the proposed file name, the eight formats of
// the save dialog and the ".mul" list of the window's flights.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TFlight;

// The entries of the save dialog, in the order of their format numbers 1..8.
enum TFlightSaveFormat : int {
  sfIgc = 1, sfMul = 2, sfBmp = 3, sfJpeg = 4, sfKml = 5, sfKmz = 6, sfCsv = 7, sfIgcx = 8,
};
// "IGC Format File (*.igc);;..." in format order.
QString SaveFlightFilter();
// The format number (1..8) of a filter entry of SaveFlightFilter, 0 for none.
int SaveFlightFilterIndex(const QString& entry);

// The date code, "_", then the pilot, else the competition id, else the
// recorder's serial in base 36 followed by "1"; blanks removed, "/" and "\"
// as "_".
QString ProposeFlightFileName(const TFlight& flight);
// The text after the last "." of the name part replaced by ext (".igc"),
// or ext appended when there is none.
QString ForceFileExtension(const QString& path, const QString& ext);

// One line per flight file: its path relative to the list's folder, or its
// full path when that would climb out with "..". Raises EAppError naming the
// path when the list cannot be written (an old file then stays).
void WriteMulFile(const QString& path, const QStringList& flightFiles);

// The save dialog of a flight window: the chosen name (empty: cancelled)
// and in format the chosen entry's number. Tests replace it.
using TFlightSaveDialog = std::function<QString(QWidget* parent, const QString& title, const QString& filter,
                                                const QString& folder, const QString& proposed, int& format)>;
TFlightSaveDialog& FlightSaveDialog();
