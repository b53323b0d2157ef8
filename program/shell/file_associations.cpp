/*
 * Writes the desktop-integration files for three groups of document extensions: a shared-mime-info
 * package, a desktop entry and default-application lines in mimeapps.list. MimeTypesOf decides per
 * extension whether an installed foreign type is used or this program's own type. Register
 * rewrites the package and the entry for all groups at once and adds defaults only for own types.
 * IsAssociated checks the entry's Exec and MimeType values and, for own types, the package.
 * Unregister removes one group's types from the entry and from the default lines. After writing,
 * the desktop's update tools may be started.
 */
#include "shell/file_associations.h"
#include "core/save_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <array>

namespace {

// One row per TGroup value: index 0 is the short extension and index 1 the "x" form, and ownTypes
// and exts are paired by that index. docName becomes the package's comment, translated.
struct TGroupInfo {
  const char* exts[2];
  const char* ownTypes[2];  // the types this program defines when no one else has one
  const char* docName;
};

// The row order must follow the TGroup enum, because the code indexes kGroups by group and loops
// from agQzc to agIgc.
constexpr std::array<TGroupInfo, 3> kGroups = {{
    {{"qzc", "qzcx"}, {"application/x-volantis-qzc", "application/x-volantis-qzcx"}, "Volantis Contest Document"},
    {{"qzp", "qzpx"}, {"application/x-volantis-qzp", "application/x-volantis-qzpx"},
     "Volantis Waypoint and Task Document"},
    {{"igc", "igcx"}, {"application/x-volantis-igc", "application/x-volantis-igcx"}, "IGC Flight Document"},
}};

const char kDesktopName[] = "volantis.desktop";

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WriteText(const QString& path, const QString& text) {
  // The parent folder, such as applications/ or mime/packages/, may not exist yet in a fresh data
  // home.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.toUtf8());
  return CommitWhole(file);
}

// Any type under this prefix counts as the program's own, whatever extension it names.
bool IsOwnType(const QString& type) { return type.startsWith(QLatin1String("application/x-volantis-")); }

// The value of "Key=" in a desktop entry; empty when missing.
QString DesktopValue(const QString& text, const QString& key) {
  // The first line starting with "Key=" wins, in any section. Example: for "Exec=vol %F" and key
  // "Exec", the result is "vol %F".
  for (const QString& line : text.split(QLatin1Char('\n')))
    if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1).trimmed();
  return {};
}

QString Quoted(const QString& path) {
  QString escaped = path;
  // Backslashes are doubled first, so the backslashes added before quotes are not doubled again.
  // Example: a"b becomes "a\"b".
  escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

// An empty folder argument falls back to the user's writable generic data or config location.
TFileAssociations::TFileAssociations(const QString& programPath, const QString& dataHome, const QString& configHome)
    : FProgram(programPath),
      FDataHome(dataHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) : dataHome),
      FConfigHome(configHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                       : configHome) {}

QString TFileAssociations::DesktopFilePath() const {
  return QDir(FDataHome).filePath(QStringLiteral("applications/") + QLatin1String(kDesktopName));
}
QString TFileAssociations::MimePackagePath() const {
  return QDir(FDataHome).filePath(QStringLiteral("mime/packages/volantis.xml"));
}
QString TFileAssociations::MimeAppsPath() const { return QDir(FConfigHome).filePath(QStringLiteral("mimeapps.list")); }

QStringList TFileAssociations::MimeTypesOf(TGroup group) const {
  // Our own package may define the type already: that one counts as ours.
  const QString package = ReadText(MimePackagePath());
  QStringList types;
  const QMimeDatabase db;
  for (int i = 0; i < 2; ++i) {
    const QString ext = QLatin1String(kGroups[group].exts[i]);
    const QString own = QLatin1String(kGroups[group].ownTypes[i]);
    // The lookup uses a made-up file name and the extension only, so file contents play no part.
    const QMimeType found = db.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    // A type is foreign only if the database knows it, it is not the generic default type, it is
    // not one of ours, and our own package does not already carry the "*.ext" glob. Once our
    // package is installed, the type the database reports for the glob is treated as ours.
    const bool foreign = found.isValid() && !found.isDefault() && !IsOwnType(found.name()) &&
                         !package.contains(QStringLiteral("\"*.") + ext + QLatin1Char('"'));
    types.append(foreign ? found.name() : own);
  }
  return types;
}

QStringList TFileAssociations::DesktopMimeTypes() const {
  QStringList types;
  for (int g = agQzc; g <= agIgc; ++g) types += MimeTypesOf(static_cast<TGroup>(g));
  types.removeDuplicates();
  return types;
}

bool TFileAssociations::IsAssociated(TGroup group) const {
  const QString desktop = ReadText(DesktopFilePath());
  // The entry must launch this program's path, compared without regard to case. An entry left by
  // another installation counts as not associated.
  if (!DesktopValue(desktop, QStringLiteral("Exec")).contains(FProgram, Qt::CaseInsensitive)) return false;
  const QStringList listed = DesktopValue(desktop, QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  const QString package = ReadText(MimePackagePath());
  for (int i = 0; i < 2; ++i) {
    const QString own = QLatin1String(kGroups[group].ownTypes[i]);
    const QString type = MimeTypesOf(group)[i];
    if (!listed.contains(type)) return false;
    // An own type also needs its definition in the package. Without that, the desktop would list a
    // type that nothing defines.
    if (type == own && !package.contains(QStringLiteral("type=\"") + own + QLatin1Char('"'))) return false;
  }
  return true;
}

bool TFileAssociations::Register(TGroup group) {
  // The package defines our own types for every extension no one else claims.
  QString xml = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
  QStringList ownTypes;
  // All three groups go into one package and one entry, whichever group was asked for, so one
  // group's registration never drops another's types.
  for (int g = agQzc; g <= agIgc; ++g) {
    const QStringList types = MimeTypesOf(static_cast<TGroup>(g));
    for (int i = 0; i < 2; ++i) {
      if (!IsOwnType(types[i])) continue;
      ownTypes.append(types[i]);
      xml += QStringLiteral("  <mime-type type=\"%1\">\n    <comment>%2</comment>\n    <glob pattern=\"*.%3\"/>\n  </mime-type>\n")
                 .arg(types[i], QCoreApplication::translate("TFileAssociations", kGroups[g].docName),
                      QLatin1String(kGroups[g].exts[i]));
    }
  }
  xml += QStringLiteral("</mime-info>\n");
  const QStringList desktopTypes = DesktopMimeTypes();
  const QString desktop = QStringLiteral(
                              "[Desktop Entry]\nType=Application\nName=Volantis\n"
                              "Comment=Flight planning, flight analysis and competition scoring\n"
                              "Exec=%1 %F\nIcon=volantis\nTerminal=false\nCategories=Education;Science;\n"
                              "MimeType=%2;\n")
                              .arg(Quoted(FProgram), desktopTypes.join(QLatin1Char(';')));
  // The entry is written only after the package succeeds, and a failure is remembered but does not
  // stop the defaults below.
  bool ok = WriteText(MimePackagePath(), xml) && WriteText(DesktopFilePath(), desktop);

  // Defaults only for our own types and only where the user has none.
  QStringList lines = ReadText(MimeAppsPath()).split(QLatin1Char('\n'));
  // Splitting text that ends in a newline leaves one empty last item. Dropping it keeps the join
  // below from adding a blank line each time.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  qsizetype section = lines.indexOf(QStringLiteral("[Default Applications]"));
  if (section < 0) {
    lines.append(QStringLiteral("[Default Applications]"));
    section = lines.size() - 1;
  }
  // The section ends at the next line starting with "[" or at the end of the file. New defaults go
  // at its end.
  qsizetype end = section + 1;
  while (end < lines.size() && !lines[end].startsWith(QLatin1Char('['))) ++end;
  bool changed = false;
  for (const QString& type : ownTypes) {
    bool present = false;
    for (qsizetype i = section + 1; i < end; ++i) present |= lines[i].startsWith(type + QLatin1Char('='));
    if (present) continue;
    // end moves past each inserted line, so later inserts stay in the section and keep the order
    // of ownTypes.
    lines.insert(end++, type + QLatin1Char('=') + QLatin1String(kDesktopName));
    changed = true;
  }
  // The write comes before "&& ok", so it happens even when an earlier write failed.
  if (changed) ok = WriteText(MimeAppsPath(), lines.join(QLatin1Char('\n')) + QLatin1Char('\n')) && ok;

  UpdateDatabases();
  (void)group;  // every group lives in the same two files: they are rewritten whole
  return ok;
}

void TFileAssociations::UpdateDatabases() const {
  // Cleared RunUpdateTools skips both tools entirely.
  if (!RunUpdateTools) return;
  const QString mimeTool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
  // The tools are started detached and not waited for, so the caches may refresh after this
  // returns. A missing tool is skipped.
  if (!mimeTool.isEmpty()) QProcess::startDetached(mimeTool, {QDir(FDataHome).filePath(QStringLiteral("mime"))});
  const QString desktopTool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
  if (!desktopTool.isEmpty())
    QProcess::startDetached(desktopTool, {QDir(FDataHome).filePath(QStringLiteral("applications"))});
}

bool TFileAssociations::Unregister(TGroup group) {
  const QStringList types = MimeTypesOf(group);
  bool ok = true;
  // The entry keeps the other groups' types; "MimeType=" is rewritten alone.
  const QString desktop = ReadText(DesktopFilePath());
  // Only an entry whose Exec names this program is edited. Another program's entry at the same
  // path is left untouched.
  if (DesktopValue(desktop, QStringLiteral("Exec")).contains(FProgram, Qt::CaseInsensitive)) {
    QStringList lines = desktop.split(QLatin1Char('\n'));
    for (QString& line : lines) {
      if (!line.startsWith(QLatin1String("MimeType="))) continue;
      // 9 is the length of "MimeType=". The remaining types keep their order, and the trailing ";"
      // is restored only when some remain.
      QStringList listed = line.mid(9).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
      for (const QString& type : types) listed.removeAll(type);
      line = QStringLiteral("MimeType=") + listed.join(QLatin1Char(';')) + (listed.isEmpty() ? QString() : QStringLiteral(";"));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    // Nothing is written when no type was listed, so an unchanged file keeps its time stamp.
    if (text != desktop) ok = WriteText(DesktopFilePath(), text);
  }
  // This program leaves the defaults of the group's types; other programs named there stay.
  QStringList lines = ReadText(MimeAppsPath()).split(QLatin1Char('\n'));
  bool changed = false;
  // Lines are visited from the end, so removeAt never moves a line still to be visited. Every
  // section is searched, not only Default Applications.
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
    // eq <= 0 skips lines without "=" and lines starting with it, such as section headers or
    // malformed entries.
    if (eq <= 0 || !types.contains(lines[i].left(eq).trimmed())) continue;
    QStringList named = lines[i].mid(eq + 1).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // A default that does not name this program's entry is left as it is.
    if (named.removeAll(QLatin1String(kDesktopName)) == 0) continue;
    changed = true;
    // A line that named only this program goes away. Otherwise the rest stay in order, for example
    // "a.desktop;volantis.desktop;" becomes "a.desktop;".
    if (named.isEmpty())
      lines.removeAt(i);
    else
      lines[i] = lines[i].left(eq + 1) + named.join(QLatin1Char(';')) + QLatin1Char(';');
  }
  if (changed) ok = WriteText(MimeAppsPath(), lines.join(QLatin1Char('\n'))) && ok;
  UpdateDatabases();
  return ok;
}

bool TFileAssociations::RegisterMissing() {
  bool ok = true;
  for (int g = agQzc; g <= agIgc; ++g)
    if (!IsAssociated(static_cast<TGroup>(g))) ok = Register(static_cast<TGroup>(g)) && ok;
  return ok;
}
