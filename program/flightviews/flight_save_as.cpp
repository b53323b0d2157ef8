#include "flightviews/flight_save_as.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <iterator>

#include "core/app_error.h"
#include "core/prompt.h"
#include "core/save_file.h"
#include "core/setting.h"
#include "core/text_utils.h"
#include "core/units.h"
#include "core/url_container.h"
#include "flights/flight.h"
#include "flights/flight_settings.h"
#include "flights/igcx_writer.h"
#include "flightviews/flight_map_view.h"
#include "flightviews/flight_win.h"
#include "planning/flight_export.h"
#include "planning/airspace_container.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TFlightWin", text); }

struct TSaveEntry {
  const char* Text;
  const char* Patterns;
};
// In format order 1..8.
constexpr TSaveEntry kSaveEntries[] = {
    {"IGC Format File", "*.igc"},
    {"MUL Multiple Flights File", "*.mul"},
    {"BMP 24-bit Bitmap", "*.bmp"},
    {"JPEG File Interchange Format", "*.jpg *.jpeg"},
    {"KML Keyhole Markup Language File", "*.kml"},
    {"KMZ Keyhole Markup Language Zipped File", "*.kmz"},
    {"CSV File", "*.csv"},
    {"IGCX Format File", "*.igcx"},
};

QString EntryText(const TSaveEntry& e) {
  return Tr(e.Text) + QStringLiteral(" (") + QLatin1String(e.Patterns) + u')';
}

}  // namespace

QString SaveFlightFilter() {
  QStringList entries;
  for (const TSaveEntry& e : kSaveEntries) entries << EntryText(e);
  return entries.join(QStringLiteral(";;"));
}

int SaveFlightFilterIndex(const QString& entry) {
  for (size_t i = 0; i < std::size(kSaveEntries); ++i)
    if (EntryText(kSaveEntries[i]) == entry) return static_cast<int>(i) + 1;
  return 0;
}

QString ProposeFlightFileName(const TFlight& flight) {
  const TFlightHeader& h = flight.Header();
  QString who;
  if (h.Pilot != QLatin1String("Unknown") && h.Pilot != Tr("Unknown"))
    who = h.Pilot;
  else if (!h.CompetitionId.isEmpty())
    who = h.CompetitionId;
  else
    who = IntToBase36(h.Serial) + u'1';
  QString name = IgcDateCode(h.FlightDate) + u'_' + who;
  name.remove(u' ');
  name.replace(u'/', u'_');
  name.replace(u'\\', u'_');
  return name;
}

QString ForceFileExtension(const QString& path, const QString& ext) {
  qsizetype nameStart = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1;
  const qsizetype dot = path.lastIndexOf(u'.');
  return (dot >= nameStart ? path.left(dot) : path) + ext;
}

void WriteMulFile(const QString& path, const QStringList& flightFiles) {
  const QDir folder = QFileInfo(path).absoluteDir();
  QByteArray text;
  for (const QString& file : flightFiles) {
    const QString relative = folder.relativeFilePath(file);
    text += (relative.contains(QLatin1String("..")) ? QFileInfo(file).absoluteFilePath() : relative).toUtf8() + "\r\n";
  }
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !CommitWhole(out))
    throw EAppError(Tr("Cannot write file \"%1\". %2").arg(path, out.errorString()));
}

TFlightSaveDialog& FlightSaveDialog() {
  static TFlightSaveDialog dialog = [](QWidget* parent, const QString& title, const QString& filter,
                                       const QString& folder, const QString& proposed, int& format) {
    QString selected;
    const QString name =
        QFileDialog::getSaveFileName(parent, title, QDir(folder).filePath(proposed), filter, &selected);
    format = SaveFlightFilterIndex(selected);
    if (format == 0) format = sfIgc;
    return name;
  };
  return dialog;
}

// --- The flight window's save command

void TFlightWin::SaveAs() {
  if (TFlight* flight = ActiveFlight()) {
    int format = sfIgc;
    const QString name = FlightSaveDialog()(this, tr("Save Flight As"), SaveFlightFilter(), FSettings.LastUsedFolder,
                                            ProposeFlightFileName(*flight), format);
    if (!name.isEmpty()) {
      FSettings.LastUsedFolder = QFileInfo(name).absolutePath();
      try {
        WriteFlightAs(*flight, format, name);
      } catch (const EAppError& error) {
        PromptTell(TPromptKind::Error, error.Message());
      }
    }
  }
  TMapForm::SaveAs();
}

void TFlightWin::WriteFlightAs(TFlight& flight, int format, const QString& name) {
  switch (format) {
    case sfIgc: flight.SaveToFile(ForceFileExtension(name, QStringLiteral(".igc"))); break;
    case sfMul: {
      QStringList files;
      for (TFlight* f : FState.Flights) files << f->FilePath();
      WriteMulFile(ForceFileExtension(name, QStringLiteral(".mul")), files);
      break;
    }
    case sfBmp: SaveBitmap(ForceFileExtension(name, QStringLiteral(".bmp"))); break;
    case sfJpeg: SaveJpegDialog(ForceFileExtension(name, QStringLiteral(".jpg"))); break;
    case sfKml:
    case sfKmz: {
      // The name as chosen: its own extension is the one the export adds.
      const QString ext = format == sfKml ? QStringLiteral(".kml") : QStringLiteral(".kmz");
      const QString stem = name.endsWith(ext, Qt::CaseInsensitive) ? name.left(name.size() - ext.size()) : name;
      TKmlExportOptions options;
      options.TimeIncS = FState.Settings.TimeInc;
      options.Airspaces = ActiveAirspaceContainer();
      options.LogoLink = TUrlContainer().GetValue(QStringLiteral("PELMORA_LOGO_KML"));
      // This window exports, so it is the active flight window the icon comes from.
      options.PhotoIcon = TFlightMapView::PhotoIcon(false);
      ExportKml(flight, stem, ext, false, options);
      break;
    }
    case sfCsv: ExportFixTable(flight, ForceFileExtension(name, QStringLiteral(".csv"))); break;
    case sfIgcx:
      FlightSettings().IgcXImageWidth = FSettings.IgcXImageWidth;
      FlightSettings().IgcXImageHeight = FSettings.IgcXImageHeight;
      SaveFlightAsIgcx(flight, ForceFileExtension(name, QStringLiteral(".igcx")));
      break;
    default: break;
  }
}
