#include "shell/command_module.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QToolBar>

#include "shell/main_form.h"

TCommandModule::TCommandModule(TMainForm& main)
    : QObject(nullptr), Main(main), FSettings(*main.Settings()), FMdiArea(main.mdiArea()),
      FFlightContainer(&main.FlightContainer()) {}

TCommandModule::~TCommandModule() = default;

QAction* TCommandModule::NewAction(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key) const {
  return Main.NewAction(menu, name, text, key);
}

QAction* TCommandModule::Action(const QString& name) const { return Main.Action(name); }
QMenu* TCommandModule::Menu(const QString& name) const { return Main.findChild<QMenu*>(name); }
QDockWidget* TCommandModule::Panel(const QString& name) const { return Main.Panel(name); }
QToolBar* TCommandModule::Toolbar(TBarItem item) const { return Main.Toolbar(item); }
QWidget* TCommandModule::Window() const { return &Main; }
QSettings& TCommandModule::Store() const { return *Main.SettingsStore(); }
void TCommandModule::Usage(const QString& group, const QString& action) const { Main.Usage(group, action); }
void TCommandModule::Post(TMainMessage message, intptr_t wParam, intptr_t lParam) const {
  Main.Post(message, wParam, lParam);
}
void TCommandModule::OnMessage(TMainMessage message, std::function<void(const TMainEvent&)> handler) const {
  Main.OnMessage(message, std::move(handler));
}
TMapForm* TCommandModule::ActiveMapWindow() const { return Main.ActiveMapWindow(); }
TFlightWin* TCommandModule::ActiveFlightWindow() const { return Main.ActiveFlightWindow(); }
TChildKind TCommandModule::ActiveChildKind() const { return Main.ActiveChildKind(); }
TCommandModules& TCommandModule::Modules() const { return Main.Commands(); }
QMdiSubWindow* TCommandModule::CurrentChild() const { return TMainForm::CurrentChild(FMdiArea); }
