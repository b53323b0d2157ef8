// Tools and help: Tools > Options, the help commands (contents, the web
// site, Troubleshooting with the problem report form, About) and the hidden
// developer commands reached only by their shortcuts.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "shell/command_module.h"

struct TOptionsHost;
class QWidget;

// The toolbar skin of that stored name ("Office XP", ...) as the window's
// toolbar style; false, nothing changed, for a name that is not a skin.
bool ApplyToolbarSkin(QWidget& window, const QString& name);

class TToolsCommands final : public TCommandModule {
  Q_OBJECT
 public:
  explicit TToolsCommands(TMainForm& main);
  ~TToolsCommands() override;

  // Help > Troubleshooting (hidden until start-up shows it): the report form.
  void AddTroubleshooting(QMenu* help);
  // Tools > Options.
  void AddOptionsCommand(QMenu* tools);
  // Tools > the handheld upload wizard, one open at a time.
  void AddMobileWizardCommand(QMenu* tools);
  void MobileWizardCommand();
  // Help: the contents and the web site, before the other items.
  void AddHelpCommands(QMenu* help);
  // Help > About.
  void AddAboutCommand(QMenu* help);
  // The hidden developer commands (Shift+Alt+M/N/T/U/W/V/F/Z).
  void AddDeveloperCommands();

  // The options dialog on the page of the active window, with its map scale.
  void OptionsCommand();
  void HelpCommand();
  // The problem report form with a text.
  void ShowReportForm(const QString& text);

  struct TToolsHooks {
    // The shading parameters dialog (Shift+Alt+N; null: none).
    std::function<void(QWidget* parent)> ShadesDialog;
    // Clears one cache of the tile container (null: the program's tiles).
    std::function<void(int source)> ClearTileCache;
    // The problem report form with a text (null: TCrashSubmitForm).
    std::function<void(const QString& text)> ReportForm;
  };
  TToolsHooks Periphery;
  // Translates the cloud panel again after the options dialog changed the
  // language (null: the main window's cloud panel, when there is one).
  std::function<void()> RetranslateCloudPanel;

 private:
  // What the options dialog needs of the running program.
  TOptionsHost OptionsHost();
  QPointer<QWidget> FMobileWizard;
};
