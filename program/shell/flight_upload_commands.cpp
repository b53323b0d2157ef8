// The online-contest upload commands of the Flight menu ("Upload to ..."),
// also offered by the flight windows' context menus.
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include "flightviews/flight_win.h"
#include "flights/flight.h"
#include "services/exchange.h"
#include "shell/flight_commands.h"
#include "shell/main_form.h"

namespace {

// One row per contest command: the action's object name, its untranslated caption, the exchange
// target handed to UploadActiveFlight, and the usage key.
struct TUploadCommand {
  const char* Name;
  const char* Caption;
  int Target;
  const char* UsageAction;
};

// QT_TRANSLATE_NOOP only marks the captions; they are translated with tr() when the actions are
// made.
const TUploadCommand kUploadCommands[] = {
    {"ActionUploadToXContest", QT_TRANSLATE_NOOP("TFlightCommands", "Upload to XContest"), etXContest,
     "upload_to_xcontest"},
    {"ActionUploadToXCGlobe", QT_TRANSLATE_NOOP("TFlightCommands", "Upload to XCGlobe"), etXCGlobe,
     "upload_to_xcglobe"},
    {"ActionUploadToOLC", QT_TRANSLATE_NOOP("TFlightCommands", "Upload to OLC"), etOLC, "upload_to_olc"},
    {"ActionUploadToDHVXC", QT_TRANSLATE_NOOP("TFlightCommands", "Upload To DHVXC"), etDHVXC, "upload_to_dhvxc"},
};

}  // namespace

// The actions are made even when there is no Flight menu. Each action counts its usage before
// uploading. The hook gives flight windows these same actions, found by object name under the main
// window, so their context menus share them.
void TFlightCommands::AddUploadCommands() {
  QMenu* flightMenu = Menu(QStringLiteral("FlightMenu"));
  auto* submenu = new QMenu(tr("Upload to ..."), Window());
  submenu->setObjectName(QStringLiteral("UploadToMainMenu"));
  if (flightMenu) {
    flightMenu->addSeparator();
    flightMenu->addMenu(submenu);
  }
  for (const TUploadCommand& command : kUploadCommands) {
    QAction* a = NewAction(submenu, QString::fromLatin1(command.Name), tr(command.Caption));
    connect(a, &QAction::triggered, this, [this, command] {
      Usage(QStringLiteral("edit"), QString::fromLatin1(command.UsageAction));
      UploadActiveFlight(command.Target);
    });
  }
  // Only a flight window has a flight to send.
  connect(submenu, &QMenu::aboutToShow, this, [this, submenu] {
    const bool window = ActiveFlightWindow() != nullptr;
    for (QAction* a : submenu->actions()) a->setEnabled(window);
  });
  // The QPointer makes the hook return an empty set once the main window is gone.
  TFlightWin::UploadActionsHook() = [main = QPointer<QWidget>(Window())] {
    TFlightWin::TUploadActions actions;
    if (!main) return actions;
    // The cloud panel's command, when the program has one.
    actions.Cloud = main->findChild<QAction*>(QStringLiteral("ActionUploadToCloud"));
    for (const TUploadCommand& command : kUploadCommands)
      actions.Contests.push_back(main->findChild<QAction*>(QString::fromLatin1(command.Name)));
    return actions;
  };
}

// Only a file that still exists is sent; the exchange dialog runs modally with the flight's path
// and the chosen target.
void TFlightCommands::UploadActiveFlight(int target) {
  TFlightWin* window = ActiveFlightWindow();
  TFlight* flight = window ? window->ActiveFlight() : nullptr;
  // A flight whose file is gone has nothing to send.
  if (!flight || flight->FilePath().isEmpty() || !QFileInfo::exists(flight->FilePath())) return;
  TExchange exchange(Window(), target, flight->FilePath());
  exchange.ShowModal();
}
