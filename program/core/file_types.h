// File kinds by extension, size and content, and small text helpers shared
// by the openers and dialogs.
#pragma once

#include <QString>
#include <cstdint>

// Waypoint and task file formats; the codes are those of the open dispatch.
enum TWpFileKind : int {
  wfkNone = 0, wfkQzp = 1, wfkDa4 = 2, wfkAtt12000 = 3, wfkAtt12300 = 4, wfkAtt12400 = 5, wfkDat = 6,
  wfkWpz = 7, wfkDbt = 8, wfkNdb = 9, wfkCdb = 10, wfkWht = 11, wfkGrw = 12, wfkDatTsk = 13, wfkGpx = 14,
  wfkQzpx = 15, wfkQzpWrite = 16, wfkJson = 17,
};

// Flight-log formats.
enum TFlightFileKind : int {
  ffkIgc = 1, ffkFil = 2, ffkLo4 = 3, ffkLog73836 = 4, ffkLog74136 = 5, ffkTrk = 6, ffkCai = 7, ffkCtc = 8,
  ffkZan = 9, ffkGpx = 11, ffkIgcx = 12,
};

// Converter programs some flight formats need.
struct TConverterAvailability {
  bool Cai = false;
  bool Zander = false;
};

int GetWpFileType(const QString& path);
// The path with the extension of the code; code 0 (or unknown) leaves it as it is.
QString ChangeWpFileExt(const QString& path, int code);
// Position of the code in the waypoint dialogs' file-type list.
int WpFileTypeToIndex(int code) noexcept;
int GetFlightFileType(const QString& path, int def, const TConverterAvailability& converters = {});

// The converter programs, looked for in the converter folder: the per-user
// converter folder unless a test or a portable run sets another (empty
// restores it).
inline constexpr const char* CaiConverterName = "conv-cam.exe";
inline constexpr const char* ZanderConverterName = "conv-zan.exe";
QString ConverterDir();
void SetConverterDirOverride(const QString& dir);
bool IsCaiConverterAvailable();
bool IsZanderConverterAvailable();
TConverterAvailability AvailableConverters();

// The one decision of a flight file's kind (TFlightFileKind) that the opener,
// the flight container and the loader share: GetFlightFileType with the
// converters installed now; `def` for names no rule knows. A GPX file with a
// track is a flight file whether or not a track reader is installed: without
// one its loading fails with a message instead of the file being passed over.
int FlightFileKind(const QString& path, int def = 0);

// Byte offset of the first occurrence of the 8-bit text, -1 when absent or
// for an empty path or text. Throws EAppError when the file cannot be read.
int64_t FindInFile(const QString& path, const QByteArray& text, bool caseSensitive);
// Size from the directory entry, -1 when not found.
int64_t FileSizeByName(const QString& path);

bool IsAirspaceFile(const QString& path);
bool IsRasterMapFile(const QString& path);
bool IsImageFile(const QString& path);
bool IsCitFile(const QString& path);
bool IsMulFile(const QString& path);
bool IsContestContainerFile(const QString& path);

// One entry of the open dialog's file-type list: its text and ";"-separated
// patterns. An entry without text only adds its patterns to "All known
// formats"; Needs names the converter an entry depends on.
enum class TFilterNeed { None, Cai, Zander };
struct TFileFilterRow {
  const char* Text;
  const char* Patterns;
  TFilterNeed Needs = TFilterNeed::None;
};
// The entries of the file-type list, in the order the dialog lists them.
extern const TFileFilterRow kFileFilterRows[];
extern const int kFileFilterRowCount;
// The patterns of "All known formats", in their order.
extern const TFileFilterRow kKnownFilterPatterns[];
extern const int kKnownFilterPatternCount;
// The File > Open filter made from the table: "All known formats" with every
// pattern, then each entry, then "All files"; entries needing a converter
// only when it is there.
QString FileOpenFilter(const TConverterAvailability& converters);

// The waypoint save dialog's filter, made from the same table: one entry
// per waypoint format in the dialogs' order.
QString WpFileSaveFilter();
// The entry of a waypoint format in that filter ("DA4 LX Waypoint File
// (*.da4)"); empty for a code that is none.
QString WpFileFilterEntry(int code);
// The format a save writes: the chosen entry's, unless the typed name's
// extension belongs to another format (a typed "a.gpx" is GPX whatever the
// entry); 0 when neither tells.
int WpFileSaveCode(const QString& entry, const QString& fileName);

// True for "TRUE" in any case and for "1".
bool TextToBool(const QString& text) noexcept;
// "mcDONALD-smith" -> "Mcdonald-Smith".
QString CapitalizeName(const QString& text);
// "hello WORLD" -> "Hello World".
QString CapitalizeWords(const QString& text);
constexpr uint16_t Swap16(uint16_t v) noexcept { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
constexpr uint32_t Swap32(uint32_t v) noexcept {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
