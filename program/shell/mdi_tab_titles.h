// Tab texts of a tabbed multiple-document area. The area copies each window's
// title into its tab, where the tab bar reads "&" as a mnemonic marker: "My
// Waypoints & Tasks" would lose its "&" and underline the blank after it.
// This keeps every tab text literal, whenever the area sets it again.
#pragma once

#include <QObject>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QTabBar;

class TMdiTabTitles final : public QObject {
 public:
  // Watches the area for its life (a child of it).
  explicit TMdiTabTitles(QMdiArea* area);
  // The tab text of a window: its title as written ("[*]" as the area shows it).
  static QString TabText(const QMdiSubWindow& window);
  // Sets every tab's text again.
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Watch(QMdiSubWindow* window);
  void RefreshLater();
  QTabBar* TabBar() const;
  QMdiArea* FArea;
  bool FPending = false;
};
