// The program's country table: two-letter codes to names and 16 × 11 flags,
// loaded from the built-in resources "CONT_CTRY" (text) and "FLAGS" (zip).
// Lookups never fail: an unknown code gives the placeholder country "xx".
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

struct TCountry {
  int Index = 0;         // position in the table (0 = placeholder)
  int NumericCode = -1;  // ISO numeric, -1 for the placeholder
  QString FullName;      // "Republic of Austria"
  QString ShortName;     // "Austria"
  QString Code2;         // "AT"
  QString Code3;         // "AUT"
  QString Continent;     // AF AN AS EU NA OC SA; "xx" for the placeholder
  QImage Flag;           // 16 × 11, null when there is none
};

class TCountryContainer {
 public:
  static constexpr int FlagWidth = 16;
  static constexpr int FlagHeight = 11;

  TCountryContainer() = default;
  TCountryContainer(const TCountryContainer&) = delete;
  TCountryContainer& operator=(const TCountryContainer&) = delete;

  // Loads the built-in resource of that name (e.g. "CONT_CTRY"); false on any error.
  bool LoadFromResource(const QString& name);
  // Lines "continent code2 code3 numeric name[, prefix]"; replaces the table.
  // True when at least one country entered it.
  bool LoadFromStream(QIODevice& stream);
  // Flags from the built-in zip resource of that name (e.g. "FLAGS").
  bool LoadFlagsFromResource(const QString& name);
  // Entries "16/<code>_16.png" of a zip archive; true when a flag was loaded.
  bool LoadFlagsFromStream(QIODevice& zipStream);

  // By two-letter code, any case; the placeholder when not found.
  const TCountry& Find(const QString& code) const;
  // By three-letter code, any case; the placeholder when none.
  const TCountry& FindByCode3(const QString& code) const;
  bool TryGetName(const QString& code, QString& name) const;
  // Short names in list order, each with its two-letter code.
  QList<std::pair<QString, QString>> GetNameList() const;
  // One 16 × 11 image per country in list order (transparent without a flag).
  QList<QImage> CreateFlagImageList() const;

  // Countries sorted by short name, the placeholder first.
  const std::vector<TCountry*>& List() const noexcept { return FList; }
  int Count() const noexcept { return static_cast<int>(FList.size()); }

 private:
  std::vector<std::unique_ptr<TCountry>> FOwned;
  std::vector<TCountry*> FList;
  QHash<QString, TCountry*> FByCode;  // upper-case two-letter code

  void Clear();
};

// The program's table (the built-in resource, without flags), loaded once
// on first use; read-only afterwards, so any thread may use it.
const TCountryContainer& CountryTable();
