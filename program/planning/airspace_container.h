// The airspaces of the files the user checked: the known, checked and
// maintained file lists in the settings store, loading by extension, the
// style set, selection, highlight and exclusions, finding at a point,
// drawing and the checks of a flight against them.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "planning/airspace_item.h"

class QIODevice;
class QPainter;
class QPolygonF;
class QSettings;
class TAsList;
class TFlight;

// One airspace file of the lists and the id its items carry.
struct TAirspaceFile {
  QString Path;
  int32_t Id = 0;
};

// What Paint draws into: the view in radians and its transform
// x = round(Kx * lon + Nx), y = round(Ky * lat + Ny).
struct TAirspaceView {
  TLoLaRect Rect;        // rad
  double Scale = 0;      // N of 1 : N
  double Kx = 0, Nx = 0, Ky = 0, Ny = 0;
  bool HighQuality = true;  // anti-aliased drawing with alpha blending
};

class TAirspaceContainer {
 public:
  using TProgress = std::function<void(int percent, const QString& text)>;

  // store: the settings store holding the file lists; null uses the
  // program's own. It must outlive the container.
  explicit TAirspaceContainer(QSettings* store = nullptr);
  virtual ~TAirspaceContainer();
  TAirspaceContainer(const TAirspaceContainer&) = delete;
  TAirspaceContainer& operator=(const TAirspaceContainer&) = delete;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TAirspaceItem* Item(int index) const noexcept {
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
  }
  void Clear();
  void Delete(int index);
  int ActiveCount() const noexcept;
  // Completes the item (file id, box, orientation, area) and takes it; -1
  // and nothing taken for an item without points.
  int AddItem(std::unique_ptr<TAirspaceItem> item);
  // By area, smallest first.
  void Sort();
  TAirspaceItem* FindByName(const QString& name, bool caseSensitive) const;
  TAirspaceItem* FindByFileId(int32_t id) const;
  bool SetHighlighted(TAirspaceItem* item) noexcept;
  bool SelectById(int32_t id);
  bool SetSelection(const std::vector<TAirspaceItem*>& items);
  void SetExcludedNames(const QStringList& names);
  void RemoveUncheckedFiles();
  void MarkGliderSectors() noexcept;
  void ActivateInRect(const TLoLaRect& rect) noexcept;
  void SetViewRect(const QRect& rect) noexcept { ViewRect = rect; }

  // Reads one file by its extension and appends its items.
  virtual void LoadFromFile(const QString& path);
  // Rebuilds the container from the stored file lists.
  void Reload();
  void SaveFileLists();
  // Next shown item at or after start containing the position; -1 none.
  int FindAtPoint(int start, float lonRad, float latRad) const;

  // --- Readers (bytes of one file; name as given for the load log)
  void LoadOpenAir(const QByteArray& bytes, const QString& name);
  void LoadOpenAirStream(QIODevice& stream, const QString& name);
  void LoadTnp(const QByteArray& bytes, const QString& name);
  void LoadCar(const QByteArray& bytes, const QString& name);
  // ".ver" with its ".ind" and data files beside it.
  void LoadVer(const QString& path);
  void LoadHns(const QByteArray& bytes, const QString& name);

  // --- Drawing into a map canvas (the shown items)
  void Paint(QPainter& canvas, const TAirspaceView& view);
  // The inner band of band pixels along a closed outline (pixels), tinted in
  // the colour (BGR): the drawing of the style previews.
  static void PaintPolygon(QPainter& canvas, const QPolygonF& outline, int band, uint32_t bgr);

  // --- Flight checks
  // Marks every fix between take-off and landing with the airspace bits;
  // with lines, lists entries (object 1) and exits (object 2) as text.
  void ListFlightInfringements(TFlight& flight, QStringList* lines, std::vector<int>* objects = nullptr);
  // The airspaces the flight crossed, with their profiles.
  void BuildFlightAirspaceList(const TFlight& flight, TAsList& list);

  // A line of file name (zero-based index) that could not be read: its error
  // line goes to the load log and it counts as skipped.
  void SkipLine(const QString& name, int lineIndex, const QString& message);
  // Lines skipped since the container was made, and by the last LoadFromFile.
  int SkippedLines() const noexcept { return FSkippedLines; }
  int LastLoadSkipped() const noexcept { return FLastLoadSkipped; }

  // --- State
  QStringList LoadLog;
  QRect ViewRect;  // pixels of the map view being drawn
  TProgress OnLoadProgress;
  std::vector<TAirspaceFile> KnownFiles;
  std::vector<TAirspaceFile> CheckedFiles;
  TAirspaceStyles Styles;
  int32_t NextFileId = 1;
  std::vector<TAirspaceItem*> Selected;
  std::vector<TAirspaceItem*> Excluded;
  TAirspaceItem* Highlighted = nullptr;
  bool ShowExcluded = false;
  // The map's airspace layer switch: off, nothing is found at a point.
  bool DisplayOn = true;
  // Grows at every change of the items; caches built from them compare it.
  uint64_t Generation() const noexcept { return FGeneration; }
  std::mutex Lock;

 private:
  void Changed() noexcept { ++FGeneration; }
  void Forget(const TAirspaceItem* item) noexcept;
  void LoadChecked(TAirspaceFile& file);
  void SaveLog(const QString& name, const QStringList& lines) const;
  void Progress(int percent) const;
  std::vector<TAirspaceItem*> Candidates(const TFlight& flight);

  std::vector<std::unique_ptr<TAirspaceItem>> FItems;
  std::unique_ptr<QSettings> FOwnedStore;
  QSettings* FStore = nullptr;
  uint64_t FGeneration = 0;
  int FSkippedLines = 0;
  int FLastLoadSkipped = 0;
};

// The container that maps, hints and flight checks act on: the main window
// installs its source at start-up; none until then.
using TAirspaceSource = std::function<TAirspaceContainer*()>;
void SetActiveAirspaceSource(TAirspaceSource source);
TAirspaceContainer* ActiveAirspaceContainer();

// The load log's problem line.
QString AirspaceErrorLine(const QString& name, int lineIndex, const QString& message);
// A file's text: BOM decides; else UTF-8 when valid; else Windows-1252.
QString DecodeAirspaceText(const QByteArray& bytes);
