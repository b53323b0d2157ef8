// GeoJSON of a container's airspaces for the handheld edition's map: one
// polygon feature per item with ready-made labels; airspaces of one file
// stacked on the same outline share one combined label.
#pragma once

#include <QString>

class QIODevice;
class TAirspaceContainer;

// Writes the feature collection (compact UTF-8) at the stream's position;
// false when the stream did not take every byte.
bool SavetoGeoJsonStream(const TAirspaceContainer& container, QIODevice& stream);
// The label of one item: "C GND - FL 65".
QString AirspaceLabel(const TAirspaceContainer& container, int index);
