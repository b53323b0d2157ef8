/*
 * Keeps named window layouts ("desktops") in the settings store. Each desktop is a group under
 * "Desktops", named with escaping, holding one byte record "Win_<k>" per window. An in-memory name
 * list sits beside the stored groups: LoadDesktopList rebuilds it from the store, Save moves a
 * name to its front, and after SetNames, PurgeDeletedDesktops drops the groups no longer listed.
 * The free functions turn stored placement, window state and zoom text back into what a window can
 * apply.
 */
#include "shell/desktop_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <algorithm>

namespace {

const QString kDesktopsGroup = QStringLiteral("Desktops");
const QString kWinPrefix = QStringLiteral("Win_");

// The fit zooms, by their source texts (the zoom box's translation context).
constexpr const char* kFitZooms[] = {QT_TRANSLATE_NOOP("TMainForm", "Fit Task"), QT_TRANSLATE_NOOP("TMainForm", "Fit Flight"),
                                     QT_TRANSLATE_NOOP("TMainForm", "Fit Flights")};

}  // namespace

// Each character is handled on its own, so "A/B%" becomes "A%2FB%25". Escaping "%" as well keeps
// NameOfGroup's decoding unambiguous: a literal "%2F" in a name comes back as "%252F" and decodes
// to "%2F", not "/".
QString TDesktopStore::GroupName(const QString& name) {
  QString out;
  for (QChar c : name) {
    if (c == u'%')
      out += QStringLiteral("%25");
    else if (c == u'/')
      out += QStringLiteral("%2F");
    else if (c == u'\\')
      out += QStringLiteral("%5C");
    else
      out += c;
  }
  return out;
}

QString TDesktopStore::NameOfGroup(const QString& group) {
  QString out;
  for (qsizetype i = 0; i < group.size(); ++i) {
    // Only a "%" with at least two characters after it is decoded, and the code is compared in
    // upper case, so "%2f" decodes too. An unknown code such as "%41" is copied as it is, one
    // character at a time.
    if (group[i] == u'%' && i + 2 < group.size()) {
      const QString code = group.mid(i + 1, 2).toUpper();
      const QChar c = code == QLatin1String("25")   ? QChar(u'%')
                      : code == QLatin1String("2F") ? QChar(u'/')
                      : code == QLatin1String("5C") ? QChar(u'\\')
                                                    : QChar();
      if (!c.isNull()) {
        out += c;
        i += 2;
        continue;
      }
    }
    out += group[i];
  }
  return out;
}

void TDesktopStore::LoadDesktopList() {
  FNames.clear();
  FStore.beginGroup(kDesktopsGroup);
  // The list is whatever groups the store holds, decoded. The save order kept in memory by Save is
  // not rebuilt here.
  for (const QString& group : FStore.childGroups()) FNames << NameOfGroup(group);
  FStore.endGroup();
}

bool TDesktopStore::Save(const QString& name, const QList<QByteArray>& records) {
  // An existing name may always be replaced, even with kMaxDesktops (8) names listed. Only a ninth
  // new name is refused.
  if (!FNames.contains(name) && FNames.size() >= kMaxDesktops) return false;
  const QString group = kDesktopsGroup + u'/' + GroupName(name);
  // A former layout with more windows leaves nothing behind.
  FStore.remove(group);
  FStore.beginGroup(group);
  // An empty desktop still exists as a group.
  if (records.isEmpty()) FStore.setValue(QStringLiteral(".empty"), true);
  for (qsizetype k = 0; k < records.size(); ++k) FStore.setValue(kWinPrefix + QString::number(k), records[k]);
  FStore.endGroup();
  FStore.sync();
  // The name moves to the front once. removeAll first keeps it from appearing twice.
  FNames.removeAll(name);
  FNames.prepend(name);
  return true;
}

std::optional<QList<QByteArray>> TDesktopStore::Records(const QString& name) const {
  const QString group = kDesktopsGroup + u'/' + GroupName(name);
  FStore.beginGroup(kDesktopsGroup);
  // Existence is checked among the escaped child groups of "Desktops". A desktop saved with no
  // windows has only its ".empty" key, so it still counts as stored and yields an empty list, not
  // nullopt.
  const bool exists = FStore.childGroups().contains(GroupName(name));
  FStore.endGroup();
  if (!exists) return std::nullopt;
  FStore.beginGroup(group);
  std::vector<std::pair<int, QString>> keys;
  for (const QString& key : FStore.childKeys()) {
    // Keys without the prefix, such as ".empty", and suffixes that are not non-negative integers,
    // such as "Win_x", are ignored.
    if (!key.startsWith(kWinPrefix)) continue;
    bool ok = false;
    const int k = key.mid(kWinPrefix.size()).toInt(&ok);
    if (ok && k >= 0) keys.emplace_back(k, key);
  }
  // "Win_10" follows "Win_9", not "Win_1".
  std::sort(keys.begin(), keys.end());
  QList<QByteArray> records;
  for (const auto& [k, key] : keys) records << FStore.value(key).toByteArray();
  FStore.endGroup();
  return records;
}

void TDesktopStore::PurgeDeletedDesktops() {
  FStore.beginGroup(kDesktopsGroup);
  for (const QString& group : FStore.childGroups())
    if (!FNames.contains(NameOfGroup(group))) FStore.remove(group);
  FStore.endGroup();
  FStore.sync();
}

QRect DesktopPlacement(const QRect& stored, const QRect& storedClient, const QSize& clientSize) {
  const int sw = storedClient.width(), sh = storedClient.height();
  // A zero stored width or height would make the divisions below divide by zero, so the rectangle
  // is returned unscaled.
  if (sw == 0 || sh == 0) return stored;
  const int cw = clientSize.width(), ch = clientSize.height();
  // The product is taken in 64 bits so that large coordinates times a large client size cannot
  // overflow int. Example: x 100 in a stored width of 800, new width 1600, gives 100*1600/800 =
  // 200.
  int left = static_cast<int>(static_cast<qint64>(stored.x()) * cw / sw);
  int top = static_cast<int>(static_cast<qint64>(stored.y()) * ch / sh);
  int width = static_cast<int>(static_cast<qint64>(stored.width()) * cw / sw);
  int height = static_cast<int>(static_cast<qint64>(stored.height()) * ch / sh);
  // Rounding down could leave a gap at the edge, so a touching window is widened to the new edge.
  // Example: x 500, width 300 in 800, new width 1600: left 1000, width 1600-1000 = 600.
  if (stored.x() + stored.width() == sw) width = cw - left;
  if (stored.y() + stored.height() == sh) height = ch - top;
  return QRect(left, top, width, height);
}

// Only 0, 1 and 2 pass through. For example 3 or -1 both become 0.
int DesktopWindowState(int stored) { return stored >= 0 && stored <= 2 ? stored : 0; }

QString DesktopZoomToStore(const QString& shown) {
  // The shown text may be either the current translation or the English source text. Both match
  // without regard to case, and the source text is returned.
  for (const char* fit : kFitZooms)
    if (shown.compare(QCoreApplication::translate("TMainForm", fit), Qt::CaseInsensitive) == 0 ||
        shown.compare(QLatin1String(fit), Qt::CaseInsensitive) == 0)
      return QLatin1String(fit);
  return shown;
}

QString DesktopZoomToShow(const QString& stored) {
  // Only fit zooms are translated. A percentage such as "150%" is returned unchanged.
  for (const char* fit : kFitZooms)
    if (stored.compare(QLatin1String(fit), Qt::CaseInsensitive) == 0) return QCoreApplication::translate("TMainForm", fit);
  return stored;
}
