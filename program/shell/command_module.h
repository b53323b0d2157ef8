// The base of the main window's command modules, one per menu area. A module
// creates its actions (stable object names; children of the main window, so
// that their shortcuts work while the menu bar is hidden and the language
// change reaches them), owns their handlers, its state and the hooks that
// later windows fill, and registers the private messages of its subsystem
// with the main window. Modules live exactly as long as the main window's
// frame; their connections end with them.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/main_messages.h"
#include "shell/toolbar_states.h"

class QAction;
class QDockWidget;
class QMenu;
class QSettings;
class QToolBar;
class QWidget;
class TFlightContainer;
class TFlightWin;
class TMainForm;
class TMapForm;
struct TCommandModules;
struct TSettingValues;

class TCommandModule : public QObject {
  Q_OBJECT
 public:
  explicit TCommandModule(TMainForm& main);
  ~TCommandModule() override;
  // The active child or a state the commands show changed: the module's
  // actions follow (called by the main window's UpdateToolbars).
  virtual void UpdateActions() {}

 protected:
  // A new action of the main window with its object name, in menu (null: none).
  QAction* NewAction(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key = {}) const;
  // An action or a menu of the main window by object name; null when there is none.
  QAction* Action(const QString& name) const;
  QMenu* Menu(const QString& name) const;
  // A dock of the main window by object name.
  QDockWidget* Panel(const QString& name) const;
  QToolBar* Toolbar(TBarItem item) const;
  // The main window as the parent of the module's dialogs and menus.
  QWidget* Window() const;
  QSettings& Store() const;
  void Usage(const QString& group, const QString& action) const;
  void Post(TMainMessage message, intptr_t wParam = 0, intptr_t lParam = 0) const;
  // The module handles a private message of its subsystem (registered with the main window).
  void OnMessage(TMainMessage message, std::function<void(const TMainEvent&)> handler) const;
  TMapForm* ActiveMapWindow() const;
  TFlightWin* ActiveFlightWindow() const;
  TChildKind ActiveChildKind() const;
  // The other modules.
  TCommandModules& Modules() const;
  // The children of the area that are T: all of them, or the current one.
  template <class T>
  QList<T*> ChildrenOf(bool all) const {
    QList<T*> found;
    const QList<QMdiSubWindow*> windows = all ? FMdiArea->subWindowList() : QList<QMdiSubWindow*>{CurrentChild()};
    for (QMdiSubWindow* w : windows)
      if (w)
        if (auto* child = dynamic_cast<T*>(w->widget())) found.append(child);
    return found;
  }
  QMdiSubWindow* CurrentChild() const;

  TMainForm& Main;
  TSettingValues& FSettings;
  QMdiArea* const FMdiArea;
  TFlightContainer* const FFlightContainer;
};
