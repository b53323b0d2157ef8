// The named colour schemes of the vector map: each an altitude colour table
// (50 colours for 0, 100 ... 4900 m) paired with a vector-map scheme record
// (365 bytes, see vm2_options.h). The user's schemes and the built-in ones
// are kept in the settings store under "AltColorSchemes" and "Vm2Schemes"
// (one binary value per scheme, named by its stored English name) with
// "LastVersion" and "Translated" under "AltColorSchemes/Version".
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/setting_defaults.h"
#include "core/text_utils.h"

class QSettings;

inline constexpr int kAltColorSchemeSize = 200;

// A table as its 200-byte value (per colour red, green, blue, zero) and back;
// false (table untouched) for a value of another length.
QByteArray AltColorSchemeRecord(const TAltColorTable& table);
bool ReadAltColorSchemeRecord(const QByteArray& record, TAltColorTable& table);

class TColorSchemes {
 public:
  // store: the settings store's root; translate: a text into the interface
  // languages 1..20 (1 English), used to recognise built-in names stored
  // translated by older versions (null: every language is English).
  explicit TColorSchemes(QSettings& store, TTranslateInLanguage translate = {});

  // Fills the lists from the store, completes the built-in schemes and pairs
  // every table with a vector scheme; false when the store had to be
  // written again (then it was). Raises EAppError when that write fails.
  bool Load();
  // Writes all schemes and the version values; EAppError when the store
  // cannot be written.
  void Save();
  // Stores copies at the end; an entry with identical bytes or the same
  // stored name is removed first. Returns the new entry's index.
  int AddScheme(const QString& name, const QString& displayName, const QByteArray& vec, const TAltColorTable& alt);
  void DeleteScheme(int index);
  // The first scheme whose table and vector scheme equal the given ones byte
  // for byte, -1 when none; builtIn tells whether the pair is a built-in one.
  int IndexOfScheme(const TAltColorTable& alt, const QByteArray& vec, bool& builtIn) const;
  // Removes the stored schemes (the version values with them) and loads again.
  void ResetToDefaults();

  int Count() const noexcept { return static_cast<int>(FAlt.size()); }
  QString Strings(int index) const { return FAlt.at(static_cast<size_t>(index)).Display; }
  QStringList DisplayNames() const;
  QString StoredName(int index) const { return FAlt.at(static_cast<size_t>(index)).Name; }
  const TAltColorTable& AltScheme(int index) const { return FAlt.at(static_cast<size_t>(index)).Alt; }
  const QByteArray& VecScheme(int index) const { return FVec.at(static_cast<size_t>(index)).Vec; }

  // The nine built-in tables (the eight named ones in their order, then the
  // unnamed one) and the two built-in vector scheme records.
  static const std::vector<TAltColorTable>& BuiltInTables();
  static const QStringList& BuiltInNames();
  static QByteArray DefaultVecScheme();
  static QByteArray OsmVecScheme();
  static bool IsBuiltInScheme(const TAltColorTable& alt, const QByteArray& vec);

 private:
  struct TAltEntry {
    QString Name, Display;
    TAltColorTable Alt{};
  };
  struct TVecEntry {
    QString Name, Display;
    QByteArray Vec;
  };
  QString BuiltInNameOf(const QString& stored, bool translated) const;
  bool MatchesBuiltInName(const QString& stored, const QString& builtIn, bool translated) const;
  bool AddBuiltInTable(int index);

  QSettings& FStore;
  TTranslateInLanguage FTranslate;
  std::vector<TAltEntry> FAlt;
  std::vector<TVecEntry> FVec;  // entry i goes with FAlt[i]
};
