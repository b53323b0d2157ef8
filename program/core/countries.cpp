/*
 * Builds the country table from a space-separated text resource and attaches flags to it from a
 * zip resource. LoadFromStream parses each line into a TCountry, sorts all of them by short name,
 * and indexes the sorted records by upper-case two-letter code. FOwned owns the records, while
 * FList and FByCode hold raw pointers into them, so all three are cleared and refilled together.
 * Flags can only be added after the table is loaded, because LoadFlagsFromStream finds each
 * country through FByCode. CountryTable loads the shared table once, on first use, and does not
 * load flags.
 */
#include "core/countries.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <algorithm>

#include "core/image_utils.h"

// The table and flag archive are generated at build time into the resource
// file core_countries.qrc of this static library.
static void InitCountryResources() { Q_INIT_RESOURCE(core_countries); }

namespace {

const TCountry& EmptyPlaceholder() {
  // Its empty short name and Code2 "xx" make it sort first and own the key "XX" in every loaded
  // table.
  static const TCountry placeholder{0, -1, {}, {}, QStringLiteral("xx"), QStringLiteral("xxx"), QStringLiteral("xx"), {}};
  return placeholder;
}

bool OpenResource(const QString& name, QFile& file) {
  // A function-local static, so the resource is registered once, even when several threads open
  // resources at the same time.
  static const bool init = (InitCountryResources(), true);
  (void)init;
  file.setFileName(QStringLiteral(":/") + name);
  return file.open(QIODevice::ReadOnly);
}

}  // namespace

void TCountryContainer::Clear() {
  FByCode.clear();
  FList.clear();
  FOwned.clear();
}

bool TCountryContainer::LoadFromResource(const QString& name) {
  QFile file;
  return OpenResource(name, file) && LoadFromStream(file);
}

bool TCountryContainer::LoadFromStream(QIODevice& stream) {
  Clear();
  std::vector<std::unique_ptr<TCountry>> read;
  // A copy of the placeholder takes part in the sort. It gets Index 0 and the key "XX", so a file
  // line with code "xx" is dropped later as a duplicate.
  read.push_back(std::make_unique<TCountry>(EmptyPlaceholder()));

  const QString text = QString::fromUtf8(stream.readAll());
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QStringList parts = line.split(QLatin1Char(' '));
    // Four fields plus at least one word of name; shorter lines, such as blank ones, are skipped.
    if (parts.size() < 5) continue;
    bool ok = false;
    const int numeric = parts[3].toInt(&ok, 10);
    if (!ok) continue;
    // The name starts after the four fields and their four single spaces: for "EU AT AUT 40
    // Austria" that is 2+2+3+2+4 = 13, and mid(13) gives "Austria".
    const qsizetype nameAt = parts[0].size() + parts[1].size() + parts[2].size() + parts[3].size() + 4;
    if (nameAt >= line.size() - 1) continue;  // a name of fewer than two characters
    const QString name = line.mid(nameAt);

    auto c = std::make_unique<TCountry>();
    c->Continent = parts[0];
    c->Code2 = parts[1];
    c->Code3 = parts[2];
    c->NumericCode = numeric;
    const qsizetype comma = name.indexOf(QLatin1Char(','));
    c->ShortName = comma < 0 ? name : name.left(comma);
    // "Korea, Republic of" gives the short name "Korea" and the full name "Republic of Korea"; the
    // +2 skips the comma and its space.
    c->FullName = comma < 0 ? name : name.mid(comma + 2) + QLatin1Char(' ') + c->ShortName;
    read.push_back(std::move(c));
  }

  // Stable: of a country listed on two continents the first line wins.
  std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) {
    return QString::compare(a->ShortName, b->ShortName, Qt::CaseInsensitive) < 0;
  });
  // Runs in sorted order, so the first record with a code keeps it. Records skipped here are freed
  // when read goes out of scope.
  for (auto& c : read) {
    const QString key = c->Code2.toUpper();
    if (FByCode.contains(key)) continue;
    c->Index = static_cast<int>(FList.size());
    FByCode.insert(key, c.get());
    FList.push_back(c.get());
    FOwned.push_back(std::move(c));
  }
  // More than one, because the placeholder is always there.
  return FList.size() > 1;
}

bool TCountryContainer::LoadFlagsFromResource(const QString& name) {
  QFile file;
  try {
    // Errors from opening or unzipping the archive are turned into false, so a bad archive leaves
    // the table usable without flags.
    return OpenResource(name, file) && LoadFlagsFromStream(file);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCountryContainer::LoadFlagsFromStream(QIODevice& zipStream) {
  bool any = false;
  for (const TZipEntry& e : UnzipStreamToList(zipStream)) {
    // For "16/at_16.png", mid(5, 7) is "_16.png" and mid(3, 2) is the code "at".
    if (!e.Name.startsWith(QLatin1String("16/")) || e.Name.mid(5, 7) != QLatin1String("_16.png")) continue;
    TCountry* c = FByCode.value(e.Name.mid(3, 2).toUpper());
    if (c == nullptr) continue;
    c->Flag = QImage::fromData(e.Data, "png");
    // A PNG that fails to decode leaves a null flag and does not count as loaded.
    any = any || !c->Flag.isNull();
  }
  return any;
}

const TCountry& TCountryContainer::Find(const QString& code) const {
  // Falls back to the "XX" entry, and to the static placeholder when the table is empty, for
  // example when the resource failed to load.
  if (TCountry* c = FByCode.value(code.toUpper())) return *c;
  if (TCountry* c = FByCode.value(QStringLiteral("XX"))) return *c;
  return EmptyPlaceholder();
}

const TCountry& TCountryContainer::FindByCode3(const QString& code) const {
  // A linear scan in list order; the placeholder's "xxx" can match too.
  for (const TCountry* c : FList)
    if (QString::compare(c->Code3, code, Qt::CaseInsensitive) == 0) return *c;
  return Find(QStringLiteral("XX"));
}

bool TCountryContainer::TryGetName(const QString& code, QString& name) const {
  // Unlike Find this has no fallback, and name is left unchanged on false.
  const TCountry* c = FByCode.value(code.toUpper());
  if (c == nullptr) return false;
  name = c->ShortName;
  return true;
}

QList<std::pair<QString, QString>> TCountryContainer::GetNameList() const {
  QList<std::pair<QString, QString>> names;
  names.reserve(Count());
  for (const TCountry* c : FList) names.append({c->ShortName, c->Code2});
  return names;
}

QList<QImage> TCountryContainer::CreateFlagImageList() const {
  QList<QImage> images;
  images.reserve(Count());
  for (const TCountry* c : FList) {
    // Each flag is scaled to 16 × 11 whatever its source size.
    QImage img(FlagWidth, FlagHeight, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    if (!c->Flag.isNull()) {
      QPainter p(&img);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRect(0, 0, FlagWidth, FlagHeight), c->Flag);
    }
    images.append(img);
  }
  return images;
}

const TCountryContainer& CountryTable() {
  static TCountryContainer table;
  // A failed load is not retried; the table then stays empty and Find returns the placeholder.
  static const bool loaded = table.LoadFromResource(QStringLiteral("CONT_CTRY"));
  (void)loaded;
  return table;
}
