// Desktops: named layouts of the open flight windows, kept in the settings
// store under "Desktops", one group per desktop with one 584-byte record
// "Win_<k>" per flight window. The records themselves are the flight
// window's; this keeps the list, the groups and the placement rules the
// records share.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class QSettings;

class TDesktopStore {
 public:
  static constexpr int kMaxDesktops = 8;
  static constexpr int kRecordSize = 584;

  explicit TDesktopStore(QSettings& store) : FStore(store) {}

  // The desktop list, in the store's order (at most kMaxDesktops shown).
  const QStringList& Names() const noexcept { return FNames; }
  void SetNames(const QStringList& names) { FNames = names; }
  // Rebuilds the list from the stored groups.
  void LoadDesktopList();
  // Replaces the desktop's group by the records ("Win_0" ...) and puts the
  // name at the top of the list. False (nothing written) when the list is
  // full and the name is new.
  bool Save(const QString& name, const QList<QByteArray>& records);
  // The records of a stored desktop, paired by the numeric order of their
  // "Win_k" names; nullopt when the desktop is not stored.
  std::optional<QList<QByteArray>> Records(const QString& name) const;
  // Removes every stored desktop that is not in the list.
  void PurgeDeletedDesktops();

  // The group of a desktop name: "%", "/" and "\" are escaped so that a
  // name never nests a group.
  static QString GroupName(const QString& name);
  static QString NameOfGroup(const QString& group);

 private:
  QSettings& FStore;
  QStringList FNames;
};

// Where a window saved at stored (inside a client area storedClient) goes in
// a client area of clientSize: scaled by the ratio of the sizes, a window
// that touched the right or bottom edge keeps touching it. An empty stored
// client area leaves the rectangle as stored.
QRect DesktopPlacement(const QRect& stored, const QRect& storedClient, const QSize& clientSize);
// A stored window state: 0 normal, 1 minimised, 2 maximised; others normal.
int DesktopWindowState(int stored);
// The zoom text to store: a fit zoom is stored by its English source text
// whatever language shows it; others as shown.
QString DesktopZoomToStore(const QString& shown);
// The zoom text to apply: the stored text through the message catalogue.
QString DesktopZoomToShow(const QString& stored);
