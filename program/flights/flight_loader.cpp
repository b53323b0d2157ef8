#include "flights/flight_loader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/save_file.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/file_types.h"
#include "core/image_utils.h"
#include "core/log_writer.h"
#include "flights/conv_common.h"
#include "flights/conv_external.h"
#include "flights/conv_lxn.h"
#include "flights/conv_memory_dump.h"
#include "flights/conv_text_tracks.h"
#include "flights/flight.h"

namespace {

TGpxTrackReader& GpxReaderSlot() {
  static TGpxTrackReader reader;
  return reader;
}

QString Tr(const char* text) { return QCoreApplication::translate("TIgcStringList", text); }

QByteArray Md5(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); }

QByteArray FileMd5(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Md5);
  h.addData(&f);
  return h.result();
}

// Every occurrence of the old name in photo lines naming it (text from column
// 13 on) becomes the new name.
void RenamePhoto(QStringList& lines, const QString& oldName, const QString& newName) {
  for (QString& line : lines)
    if (line.mid(12).compare(oldName, Qt::CaseInsensitive) == 0)
      line.replace(oldName, newName, Qt::CaseInsensitive);
}

bool IsCambridgeWithoutBin(const QStringList& lines) {
  if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("ACAM"), Qt::CaseInsensitive)) return false;
  for (const QString& l : lines)
    if (l.startsWith(QLatin1String("LBIN"), Qt::CaseInsensitive)) return false;
  return true;
}

QString SidecarCai(const QString& path) {
  const QFileInfo fi(path);
  for (const char* ext : {".cai", ".CAI"}) {
    const QString p = fi.dir().filePath(fi.completeBaseName() + QLatin1String(ext));
    if (QFileInfo(p).isFile()) return p;
  }
  return {};
}

}  // namespace

void SetGpxTrackReader(const TGpxTrackReader& reader) { GpxReaderSlot() = reader; }
const TGpxTrackReader& GpxTrackReader() { return GpxReaderSlot(); }

TFlightFileData ReadFlightFileData(const QString& path, int def) {
  TFlightFileData file;
  file.Kind = FlightFileKind(path, def);
  if (file.Kind == ffkLo4 || file.Kind == ffkLog73836 || file.Kind == ffkLog74136)
    file.Bytes = conv::ReadLogFile(path);
  return file;
}

void LoadFlightLog(TIgcStringList& lines, const QString& path, int flightIndex) {
  lines.clear();
  LoadFlightLog(lines, path, flightIndex, ReadFlightFileData(path, lines.DefaultKind));
}

void LoadFlightLog(TIgcStringList& lines, const QString& path, int flightIndex, const TFlightFileData& file) {
  lines.clear();
  const int kind = file.Kind;
  const bool gpxReader = GpxTrackReader().List && GpxTrackReader().Convert;
  switch (kind) {
    case ffkIgc: lines.LoadIgcFile(path); break;
    case ffkFil: ConvertLxnLog(path, lines); break;
    case ffkLo4: ConvertDump(TDumpKind::Lo4, file.Bytes, flightIndex, lines, LogFeetFactor); break;
    case ffkLog73836: ConvertDump(TDumpKind::Log, file.Bytes, flightIndex, lines, LogFeetFactor); break;
    case ffkLog74136: ConvertDump(TDumpKind::Log, file.Bytes, flightIndex, lines, LogMetreFactor); break;
    case ffkTrk: ConvertGarminTrack(path, lines); break;
    case ffkCai: ConvertCaiLog(path, lines); break;
    case ffkCtc: ConvertCouTraCiLog(path, lines); break;
    case ffkZan: ConvertZanderLog(path, lines); break;
    case ffkGpx:
      if (!gpxReader) throw EAppError(Tr("File %1 is not a valid flight file.").arg(QFileInfo(path).fileName()));
      GpxTrackReader().Convert(path, flightIndex, lines);
      break;
    case ffkIgcx: LoadFlightFromIgcx(lines, path, &lines.ExtractedFiles); break;
    default:
      throw EAppError(Tr("File %1 is not a valid flight file.").arg(QFileInfo(path).fileName()));
  }
  // IGC text of a Cambridge recorder without the log's own data: the log
  // beside it gives both. Only a conversion that gave lines replaces the text.
  if (kind != ffkCai && IsCambridgeWithoutBin(lines) && IsCaiConverterAvailable()) {
    const QString cai = SidecarCai(path);
    if (!cai.isEmpty()) {
      QStringList converted;
      try {
        ConvertCaiLog(cai, converted);
      } catch (const EAppError&) {
        converted.clear();
      }
      if (!converted.isEmpty()) {
        lines.clear();
        lines.append(converted);
      }
    }
  }
}

void LoadFlightFromIgcx(TIgcStringList& lines, const QString& path, QStringList* written) {
  LoadFlightFromIgcxData(lines, conv::ReadLogFile(path), QFileInfo(path).fileName(), written);
}

namespace {

// The photo archive and the flight archive; EAppError naming the file when
// either is damaged or the flight archive is empty.
std::pair<TZipEntryList, TZipEntryList> SplitIgcx(const QByteArray& data, const QString& fileName) {
  const qsizetype split = FirstArchiveEnd(data);
  if (split < 0) throw EAppError(Tr("File %1 is not a valid flight file.").arg(fileName));
  TZipEntryList photos, flight;
  try {
    photos = UnzipStreamToList(data.first(split));
    flight = UnzipStreamToList(data.sliced(split));
  } catch (const EAppError& e) {
    // The archive's own complaint does not say which file the user opened.
    throw EAppError(Tr("File %1 is not a valid flight file.").arg(fileName) + u' ' + e.Message());
  }
  if (flight.empty()) throw EAppError(Tr("File %1 is not a valid flight file.").arg(fileName));
  return {std::move(photos), std::move(flight)};
}

}  // namespace

QByteArray IgcxFlightText(const QByteArray& data, const QString& fileName) {
  return SplitIgcx(data, fileName).second.front().Data;
}

void LoadFlightFromIgcxData(TIgcStringList& lines, const QByteArray& data, const QString& fileName,
                            QStringList* written) {
  const auto [photos, flight] = SplitIgcx(data, fileName);
  TIgcStringList igc;
  igc.SetIgcText(flight.front().Data);

  const QString pics = GetPicsDir();
  QDir().mkpath(pics);
  for (const TZipEntry& e : photos) {
    // The name without folders; a name that could leave the folder is skipped.
    QString name = e.Name;
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    if (QFileInfo(name).suffix().isEmpty() || !IsPlainFileName(name)) continue;
    QString target = QDir(pics).filePath(name);
    if (QFileInfo::exists(target)) {
      const bool same = QFileInfo(target).size() == e.Data.size() && FileMd5(target) == Md5(e.Data);
      if (!same) {
        const QString newName = QStringLiteral("Copy of ") + name;
        RenamePhoto(igc, name, newName);
        target = QDir(pics).filePath(newName);
      }
    }
    if (QFileInfo::exists(target)) continue;  // never overwritten
    // A photo that cannot be stored stops the load with the reason: a flight
    // whose photo lines name missing files would look complete.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(e.Data) != e.Data.size() || !CommitWhole(out))
      throw EAppError(Tr("Cannot write file \"%1\": %2").arg(target, out.errorString()));
    if (written) written->append(target);
  }
  lines.append(igc);
}

std::vector<TListedFlight> ListFlightsInFile(const QString& path, int kind) {
  TFlightFileData file;
  file.Kind = kind;
  if (kind == ffkLo4 || kind == ffkLog73836 || kind == ffkLog74136) file.Bytes = conv::ReadLogFile(path);
  return ListFlightsInFile(path, file);
}

std::vector<TListedFlight> ListFlightsInFile(const QString& path, const TFlightFileData& file) {
  switch (file.Kind) {
    case ffkLo4: return ListDumpFlights(TDumpKind::Lo4, file.Bytes);
    case ffkLog73836:
    case ffkLog74136: return ListDumpFlights(TDumpKind::Log, file.Bytes);
    case ffkGpx: return GpxTrackReader().List ? GpxTrackReader().List(path) : std::vector<TListedFlight>{};
    default: return {};
  }
}

QString ExtensionCodesToText(const TExtensions& extensions) {
  static const char* const Codes[] = {"ENL", "MOP", "SIU", "FXA", "DAE", "DAN", "GSP", "HDM",
                                      "HDT", "IAS", "RAI", "REX", "TAS", "TEN", "TRM", "TRT",
                                      "VXA", "VAR", "WDI", "WVE", "WSP", "ACZ", "OAT"};
  if (extensions.empty()) return QStringLiteral("<none>");
  QStringList out;
  for (const TExtend& e : extensions)
    out.append(e.kind >= 6 && e.kind <= 28 ? QLatin1String(Codes[e.kind - 6]) : QLatin1String("???"));
  return out.join(u',');
}

// --- TFlight's loading entry

void TFlight::LoadFromFile(const QString& path, int flightIndex, TFlightFlags flags) {
  LoadFromFile(path, flightIndex, flags, ReadFlightFileData(path, FLines.DefaultKind));
}

void TFlight::LoadFromFile(const QString& path, int flightIndex, TFlightFlags flags, const TFlightFileData& file) {
  SetFilePath(path);
  FLoadedFileSize = FileSizeByName(path);
  FFlightIndex = flightIndex;
  LoadFlightLog(FLines, path, flightIndex, file);
  if (FLines.isEmpty())
    throw EAppError(QCoreApplication::translate("TFlight", "File %1 contains no flight data.")
                        .arg(QFileInfo(path).fileName()));
  ParseIgc(flags);
}

bool TFlight::Reload() {
  FHeader.ARecordRead = false;
  const int64_t size = FileSizeByName(FFilePath);
  if (size <= FLoadedFileSize) return false;
  FLoadedFileSize = size;
  // No progress display for a reload; the handler comes back however it ends.
  struct TRestore {
    TProgressEvent& slot;
    TProgressEvent saved;
    ~TRestore() { slot = std::move(saved); }
  } restore{FOnProgress, std::move(FOnProgress)};
  FOnProgress = nullptr;
  try {
    LoadFlightLog(FLines, FFilePath, FFlightIndex);
    if (!FLines.isEmpty()) ParseIgc(ffNetto | ffAltCorrection | ffBoundsWind | ffSun | ffTerrain | ffMaxGain |
                                    ffTask | ffValidate);
  } catch (const EAppError& e) {
    AppendToLog(QStringLiteral("error.log"), QStringLiteral("Failed to reload flight: ") + e.Message());
  } catch (const std::exception& e) {
    AppendToLog(QStringLiteral("error.log"), QStringLiteral("Failed to reload flight: ") + QString::fromUtf8(e.what()));
  }
  return true;
}
