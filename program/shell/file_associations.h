// The program's document types in the desktop: a desktop entry and MIME
// types for competition (.qzc, .qzcx), waypoint-and-task (.qzp, .qzpx) and
// flight (.igc, .igcx) files, written to the user's own XDG folders. An
// extension that another program's type already claims keeps that type: the
// program is only offered as one more handler of it, never made the default.
#pragma once

#include <QString>
#include <QStringList>

class TFileAssociations {
 public:
  // The folders default to XDG_DATA_HOME and XDG_CONFIG_HOME.
  explicit TFileAssociations(const QString& programPath, const QString& dataHome = QString(),
                             const QString& configHome = QString());

  enum TGroup { agQzc, agQzp, agIgc };

  // True when both extensions of the group open in this program.
  bool IsAssociated(TGroup group) const;
  // Registers both extensions of the group.
  bool Register(TGroup group);
  // Registers every group whose test fails; false when a write failed.
  bool RegisterMissing();
  // Takes the group's types off this program's entry and drops the defaults
  // that name this program for them; other programs' choices stay.
  bool Unregister(TGroup group);

  bool IsQzcAssociated() const { return IsAssociated(agQzc); }
  bool IsQzpAssociated() const { return IsAssociated(agQzp); }
  bool IsIgcAssociated() const { return IsAssociated(agIgc); }

  QString DesktopFilePath() const;
  QString MimePackagePath() const;
  QString MimeAppsPath() const;
  // Desktop databases are refreshed after writing when set (off in tests).
  bool RunUpdateTools = true;

 private:
  // The MIME type each extension of the group has or gets.
  QStringList MimeTypesOf(TGroup group) const;
  QStringList DesktopMimeTypes() const;
  // Refreshes the desktop's caches when RunUpdateTools is set.
  void UpdateDatabases() const;

  QString FProgram;
  QString FDataHome;
  QString FConfigHome;
};
