// The .igcx container of a flight: a zip archive of its photos ("Pics/" +
// file name) followed by a zip archive holding the IGC text, whose photo
// records then name files without folders.
#pragma once

#include <QString>
#include <functional>

class TFlight;

// The question before a flight with photos is saved: the answer is mrYes
// (resize to fit the sizes), mrNo (keep the photos as they are) or mrCancel;
// the sizes (pixels, 0 for no limit) come in as the settings have them and
// go out as the user set them. The flight views install the dialog; without
// one the photos are kept as they are.
using TIgcxResizeQuestion = std::function<int(int& maxWidth, int& maxHeight)>;
void SetIgcxResizeQuestion(TIgcxResizeQuestion question);
const TIgcxResizeQuestion& IgcxResizeQuestion();

// Progress of the save (percent, text); an empty text ends it.
using TIgcxProgress = std::function<void(int percent, const QString& text)>;

// Writes the flight with its photos as an .igcx file. False when the user
// cancelled (nothing written); raises EAppError when the file cannot be
// written, leaving the old one. The photo list stays locked throughout and
// the live photos are not moved. The chosen sizes go back to FlightSettings().
bool SaveFlightAsIgcx(TFlight& flight, const QString& fileName, const TIgcxProgress& progress = {});

// The name of the IGC entry inside an .igcx: the file's name with every
// "igcx" replaced by "igc" (so "A.IGCX" stays as it is).
QString IgcxEntryName(const QString& fileName);
