// One waypoint file in memory: the waypoints, linked both ways with the
// route container that holds the file's tasks. Waypoints enter only through
// AddWp, with its duplicate and proximity rules; questions to the user go
// through the process-wide prompt. The file formats of the waypoint text
// file (.qzp, .qzpx and the competition task text) are members too.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/geo_rect.h"
#include "core/units.h"
#include "planning/task_context.h"
#include "planning/tile_labels.h"
#include "planning/waypoint.h"
#include "planning/wp_text.h"

class IWpTaskWin;
class QPainter;
struct TLabelGrid;
struct TTileLabel;
struct TSettingValues;
class IWxForecaster;
class QIODevice;
class TRte;
class TRteContainer;

// How AddWp treats the waypoints of one load or copy; the values are the
// modal results of the question about a nearby waypoint, so the user's
// answers are kept in it.
using TDuplicateMode = int16_t;
enum : TDuplicateMode {
  dmAddAll = 1,      // add without any check
  dmAsk = 6,         // check and ask (Yes)
  dmNoOnce = 7,      // No, for one waypoint
  dmNoToAll = 13,    // no waypoint near another is added
  dmYesToAll = 14,   // add without the neighbour search
};

// The settings waypoint drawing reads, and where the icons of the picture
// styles (6 and 8..17) come from.
struct TWpDrawSettings {
  uint32_t WpVisStyles = 0x3FFFF;   // styles drawn and labelled (bit = style)
  int WpLabelScale = 800000;        // labels while above the map scale value
  int WpSymbolScale = 1100000;      // symbols while above the map scale value
  int WpFontSize = -1;              // label font size; 0 or less: 90 % of the canvas font
  bool WpShowName = true;           // labels show the name, else the code
  bool WpDeclutter = true;          // tile labels go through the owner's decision
  std::function<QImage(int style)> Icon;  // null picture: no icon
  // Whether a waypoint's label is written (asked in list order); null: every label.
  std::function<bool(const TWp& wp)> PlaceLabel;

  static TWpDrawSettings From(const TSettingValues& s);
};

// What writing a waypoint file in a format would leave out of what the
// container holds.
struct TWpSaveLoss {
  int CommentLines = 0;      // comment lines of the file that the format cannot write
  int UnreadLines = 0;       // lines of the file that its reader could not read
  int Waypoints = 0;         // waypoints the file would not hold
  int Tasks = 0;             // tasks the file would not hold
  int ChangedWaypoints = 0;  // waypoints the file would hold without some of their fields
  QStringList Fields;        // those fields ("frequencies", "codes" ...), in column order
  bool Any() const noexcept;
  // "28 comment lines and 1 task", "the frequencies and codes of 3 waypoints".
  QString Text() const;
};

class TWpContainer {
 public:
  // Loads, copies and the name check report progress (0..100) with a text;
  // a final call with 0 and an empty text ends a run.
  using TProgressEvent = std::function<void(TWpContainer* sender, int percent, const QString& text)>;

  TProgressEvent OnProgress;
  TFileFormat FileFormat;              // export limits of the format or device being written
  bool FilterOnAdd = false;            // AddWp only adds waypoints that pass the display filter
  TLoLaRect FilterBox{};               // rad: l west, t north, r east, b south
  QString CountryFilter;               // codes, each with "," before and after it
  TWpStyles StyleFilter = AllWpStyles();
  std::vector<IWpTaskWin*> Windows;    // windows to mark modified (not owned)
  TDateTime ModTime = 0;               // UTC of the last change
  bool ReadsFileOptions = true;        // a file's own options (the ILEC header) become the program's
  QImage LabelBitmap;                  // 500 x 100 label scratch picture

  TWpContainer();
  // Empties the linked route container first: its routes refer to these waypoints.
  ~TWpContainer();
  TWpContainer(const TWpContainer&) = delete;
  TWpContainer& operator=(const TWpContainer&) = delete;

  // --- Drawing (wp_draw.cpp)
  // Symbol size in pixels for a map's latitude scale (pixels per radian):
  // |yScale| / 4000 rounded, kept within 2.5 and 8 times the factor (a
  // factor of 0 is the device's logical dpi / 96), both rounded.
  static int GetSymbolSize(double factor, double yScale, double dpi = 96);
  // Draws the waypoints inside the visible area (radians; labels reaching in
  // from the west included) with pixel x = xOffset + xScale * lon, y =
  // yOffset + yScale * lat; mapScale is the value compared with the label
  // and symbol thresholds.
  void Paint(QPainter& canvas, const TLoLaRect& visible, bool labels, int mapScale, double yOffset, double yScale,
             double xOffset, double xScale, const TWpDrawSettings& settings) const;
  // Offers the waypoints inside the grid's tile to its cells.
  void AddTileLabels(TLabelGrid& grid, const TLabelDecision& decide, void* owner, std::vector<TTileLabel>& placed,
                     const TWpDrawSettings& settings) const;

  // The program-wide waypoint sort direction (-1, 0, 1); 1 at start.
  static int& SortDirection() noexcept;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // nullptr outside the list.
  TWp* GetWp(int i) const noexcept;
  int IndexOf(const TWp* wp) const noexcept;
  TRteContainer* RteContainer() const noexcept { return FRteContainer; }
  void SetRteContainer(TRteContainer* rtes);
  // Waypoints added by AddWp since the last Clear.
  int32_t AddedCount() const noexcept { return FAddedCount; }
  // What the loads since the last Clear left out: the lines their readers
  // could not read, and the comment lines (without their comment mark),
  // which the formats with a comment syntax write back.
  int SkippedLines() const noexcept { return FSkippedLines; }
  const QStringList& CommentLines() const noexcept { return FComments; }
  // The skipped lines of the last LoadFromFile.
  int LastLoadSkipped() const noexcept { return FLastLoadSkipped; }
  // The container was written in the format to the file it stands for: the
  // file no longer has the skipped lines, nor the comments unless the format
  // wrote them.
  void ForgetLeftOutLines(int code);

  // The routes, every waypoint (last first), home and the added counter.
  void Clear();
  // Frees the waypoint; slots of routes that hold it become empty.
  void Delete(int i);
  // The waypoint that now stands for the candidate (the candidate itself
  // when added, an existing one, or nullptr when refused). The container
  // owns the candidate from the call on.
  TWp* AddWp(std::unique_ptr<TWp> candidate, TDuplicateMode& mode);
  // A copy of a waypoint of another file through AddWp; added tells whether
  // the copy itself was added.
  TWp* AddCopy(const TWp& wp, TDuplicateMode& mode, bool& added);
  // Copies (appends with the question about neighbours, or replaces) the
  // waypoints and routes of another file.
  void CopyFrom(TWpContainer& other, bool append);
  // Case-insensitive; among equal names the first in list order. Uses an
  // index rebuilt after every change of membership or order.
  TWp* FindByName(const QString& name);

  TWp* Home() const noexcept { return FHome; }
  // Stores the home and its name as the home setting.
  void SetHome(TWp* wp);
  // Home by the stored name (else the first waypoint), distances and
  // bearings from it, sort kind 4 without sorting.
  void UpdateHome();
  // Distance and bearing of every waypoint from the point (stored with
  // store); the index of the nearest waypoint closer than limitM, -1 none.
  int UpdateDistances(bool store, double lonRad, double latRad, double limitM);

  int SelectedCount() const noexcept;
  void SelectAll() noexcept;
  void UnselectAll() noexcept;
  // Waypoints used by (selected) routes are selected; others keep their flag.
  void SelectUsed(bool selectedTasksOnly) noexcept;
  // Exactly the waypoints strictly inside the box are selected.
  void SelectInRect(const TLoLaRect& box) noexcept;
  bool PassesFilter(const TWp& wp) const;

  // Kinds 0 name, 1 latitude, 2 longitude, 3 country, 4 code, 5 distance
  // from home, 6 style, 7 elevation, 8 bearing from home, 9 frequency.
  void SortBy(int kind, int direction);
  void ToggleSort(int kind);
  void Sort();
  int SortKind() const noexcept { return FSortKind; }

  // The export name check of selected waypoints; false when the user cancels.
  bool CheckNames();
  // The name (or code) as the export rules want it.
  QString CorrectName(const QString& text) const;

  // Marks the windows modified and stamps the time.
  void Changed();

  // Interactive editing through the installed waypoint editor and prompt.
  int EditWp(int index);
  void InsertWpAt(double latRad, double lonRad, double elevM);
  void DeleteWpAsk(int index);

  // Weather plans for every route (nothing without a forecaster or routes).
  void ForecastTasks(IWxForecaster* wx, bool passFile, bool log, bool bothProviders,
                     const TTaskContext& ctx = TTaskContext::Current());

  // --- The waypoint text file (.qzp) and its zipped form (.qzpx)

  void LoadFromStrings(const QStringList& lines, TDuplicateMode& mode);
  // UTF-8 (a byte-order mark skipped), else Windows-1252.
  void LoadFromStream(QIODevice& stream, TDuplicateMode& mode);
  void LoadQzp(const QString& fileName, TDuplicateMode& mode);
  // Fills the lines and returns the whole text (CR LF after every line).
  QString SaveToStrings(QStringList& lines, const QString& header, bool usedOnly, bool selectedOnly);
  // UTF-8 without byte-order mark; raises EAppError when the file cannot be written.
  void SaveQzp(const QString& fileName);
  // The same text in Windows-1252.
  void SaveQzpAnsi(const QString& fileName);
  // The text (UTF-8) into the stream; false when the stream did not take it.
  bool SaveToStream(QIODevice& stream, bool usedOnly);
  static void ParseHeader(const QString& header, QString& text, TWpFields& fields, bool aliases);
  // The competition task text; its length in characters.
  int SaveTasksToStrings(QStringList& lines, const QString& header, bool withPoints);
  void LoadTasksFromStrings(const QStringList& lines, TDuplicateMode& mode);
  void SaveQzpx(const QString& fileName);
  void LoadQzpx(const QString& fileName, TDuplicateMode& mode);
  // The same from the archive's bytes.
  void LoadQzpxData(const QByteArray& bytes, TDuplicateMode& mode);

  // --- Every waypoint file format, by its code (TWpFileKind, core/file_types.h)

  // False when the file does not exist; a file of no known kind loads
  // nothing. Reader errors reach the caller after the clean-up (home,
  // route texts, a final progress call).
  bool LoadFromFile(const QString& fileName, TDuplicateMode mode);
  // Writes in the format of the code under its extension. withTasks writes
  // the routes too; dialogAllowed lets the main container ask what to write.
  // Raises EAppError "Unknown waypoint format" for a code outside 1..17 and
  // the writers' errors; the list order, the selection of a non-main
  // container and the route link are as before, whatever happened.
  void SaveToFile(const QString& fileName, int code, bool withTasks, bool dialogAllowed);
  // Sets FileFormat to the limits of the code; true when the selection
  // exceeds them (waypoints, or routes when the waypoints fit).
  bool ExportLimits(int code);
  // The writer of the code, with its export limits as FileFormat holds them,
  // to exactly that file name; withTasks writes the routes too. The list
  // order and the route link are as before, whatever happened.
  void WriteFormat(int code, const QString& fileName, bool withTasks);
  // What a save in the format would leave out (the save's selection: all of
  // a file that is not the main one), found by writing the container into a
  // folder of its own and reading it back; the user's files are not
  // touched. replacesFile: the save replaces the file the container was
  // read from, whose comment lines and unread lines go with it.
  TWpSaveLoss SaveLoss(int code, bool replacesFile);

  // The binary formats (a short file raises EAppError).
  void LoadDA4(const QString& fileName, TDuplicateMode& mode);
  void LoadAttLX400(const QString& fileName, TDuplicateMode& mode);
  void LoadAttLX4000(const QString& fileName, TDuplicateMode& mode);
  void LoadAttV6(const QString& fileName, TDuplicateMode& mode);
  // The same from the file's bytes; code 2..5.
  void LoadLxData(const QByteArray& bytes, int code, TDuplicateMode& mode);
  void SaveDA4(const QString& fileName);
  void SaveAttLX400(const QString& fileName);
  void SaveAttLX4000(const QString& fileName);
  void SaveAttV6(const QString& fileName);
  // The bytes of a binary file of code 2..5.
  QByteArray LxFileBytes(int code);

  // The text formats of flight computers, read from lines (progress and
  // parse rules of each format) or from their file.
  void LoadCambridgeDat(const QString& fileName, TDuplicateMode& mode);
  void LoadWinPilotDat(const QString& fileName, TDuplicateMode& mode);
  void LoadWpz(const QString& fileName, TDuplicateMode& mode);
  void LoadDbt(const QString& fileName, TDuplicateMode& mode);
  void LoadIlec(const QString& fileName, TDuplicateMode& mode);
  void LoadCdb(const QString& fileName, TDuplicateMode& mode);
  void LoadWht(const QString& fileName, TDuplicateMode& mode);
  void LoadGrw(const QString& fileName, TDuplicateMode& mode);
  // code 6..13 from the lines of a file; the WinPilot task lines (none: no
  // task file). The number of lines that could not be read.
  int LoadDeviceText(const QStringList& lines, int code, TDuplicateMode& mode,
                     const QStringList* winPilotTasks = nullptr);
  void SaveCambridgeDat(const QString& fileName);
  void SaveWinPilot(const QString& fileName);
  void SaveWpz(const QString& fileName);
  void SaveDbt(const QString& fileName);
  void SaveIlec(const QString& fileName);
  void SaveCdb(const QString& fileName);
  void SaveWht(const QString& fileName);
  void SaveGrw(const QString& fileName);
  // The lines of a text file of code 6..13 (the route files aside).
  QStringList DeviceTextLines(int code);

  // GPX: waypoints and routes; writes the selected ones.
  void LoadGpx(const QString& fileName, TDuplicateMode& mode);
  void SaveGpx(const QString& fileName);
  QByteArray GpxBytes();

 private:
  friend class TRteContainer;

  struct TNameKey {
    QString upper;  // the name upper-cased
    int index;      // list index
  };

  void Progress(int percent, const QString& text);
  void LoadLines(const QStringList& lines, TDuplicateMode& mode, const TPictureRenames* renames);
  void RebuildNameIndex();
  void AfterLoad();
  // The written waypoints and routes of the text formats: the selected ones,
  // or all when none is selected.
  std::vector<TWp*> WrittenWps() const;
  std::vector<TRte*> WrittenRtes() const;
  // The waypoint whose number equals n (the numbering formats), nullptr none.
  TWp* FindWpByNumber(int n) const noexcept;
  void ReadWinPilotTasks(const QStringList& lines);
  void WriteWinPilotTasks(const QString& datFileName, const std::vector<TWp*>& written);
  QStringList ZanderRouteLines(const QString& wpzFileName);
  void WriteWpzRoutes(const QString& wpzFileName);
  void MarkIndexDirty() noexcept { FNameIndexDirty = true; }

  std::vector<std::unique_ptr<TWp>> FItems;
  int32_t FAddedCount = 0;
  TRteContainer* FRteContainer = nullptr;  // not owned
  std::vector<TNameKey> FNameIndex;
  bool FNameIndexDirty = true;
  TWp* FHome = nullptr;
  uint8_t FSortKind = 0;
  int FSkippedLines = 0;
  int FLastLoadSkipped = 0;
  QStringList FComments;
};

// "%1 lines of %2 could not be read" with the file's name.
QString SkippedLinesText(int lines, const QString& fileName);

// Whether the writer of the format writes comment lines (the flight-computer
// formats whose files have a comment syntax: .dbt, .ndb, .cdb).
bool WpFormatWritesComments(int code);

// An archive name for a picture: plain characters of the base name and the
// extension, with "000", "001" ... added while the name is taken
// (case-insensitively). The name is added to usedNames.
QString MakePictureName(const QString& name, QStringList& usedNames);
