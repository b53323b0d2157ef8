// Every command of the main window has a stable object name (tests, toolbar
// customisation and the command modules find them by it, never by a
// caption that a translation changes) and the user can reach it: from a
// menu, a toolbar or its shortcut.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <QWidgetAction>

#include "core/setting.h"
#include "shell/main_form.h"

namespace {

// Every menu below the menu bar, depth first.
void WalkMenu(QMenu* menu, QList<QMenu*>& menus, QSet<QAction*>& inMenus) {
  menus << menu;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    if (QMenu* sub = a->menu())
      WalkMenu(sub, menus, inMenus);
    else
      inMenus.insert(a);
  }
}

TEST(MenuWalk, EveryCommandHasAnObjectNameAndIsReachable) {
  TSettingValues settings;
  TMainForm form(settings);
  QList<QMenu*> menus;
  QSet<QAction*> inMenus;
  for (QAction* top : form.menuBar()->actions())
    if (top->menu()) WalkMenu(top->menu(), menus, inMenus);
  ASSERT_GT(menus.size(), 5);
  for (QMenu* menu : menus) EXPECT_FALSE(menu->objectName().isEmpty()) << menu->title().toStdString();

  QSet<QAction*> onBars;
  for (QToolBar* bar : form.findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a)) onBars.insert(a);

  // The commands: what the menus and toolbars show and every action the
  // window owns (the toolbars' and panels' own show/hide items are Qt's).
  QSet<QAction*> commands = inMenus | onBars;
  for (QAction* a : form.findChildren<QAction*>(Qt::FindDirectChildrenOnly))
    if (!a->isSeparator() && !a->menu()) commands.insert(a);
  ASSERT_GT(commands.size(), 100);
  for (QAction* a : commands) {
    const std::string what = QString(a->text() + " [" + a->objectName() + "]").toStdString();
    EXPECT_FALSE(a->objectName().isEmpty()) << what;
    const bool reachable = inMenus.contains(a) || onBars.contains(a) || !a->shortcut().isEmpty();
    // The weather manager's provider actions are triggered by the weather windows.
    const bool byOtherWindows = a->objectName() == "ActionTopMeteo" || a->objectName() == "ActionSkySight";
    EXPECT_TRUE(reachable || byOtherWindows) << what;
  }
}

}  // namespace
