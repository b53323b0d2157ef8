#include "shell/tools_commands.h"

#include <QAction>
#include <QDockWidget>
#include <QColor>
#include <QCoreApplication>
#include <QMenu>
#include <QUrl>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/app_paths.h"
#include "core/devel_switches.h"
#include "core/url_container.h"
#include "flightviews/instruments.h"
#include "mapviews/wp_task_win.h"
#include "options/mobile_wizard.h"
#include "planning/airspace_container.h"
#include "shell/map_commands.h"
#include "shell/wp_task_commands.h"
#include "shell/main_command_rules.h"
#include "shell/shell_forms.h"
#include "widgets/child_windows.h"
#include "widgets/crash_submit_form.h"
#include "widgets/picture_hint_window.h"
#include "core/main_messages.h"
#include "core/setting.h"
#include "flights/flight_container.h"
#include "flights/flight_settings.h"
#include "mapdata/tile_container.h"
#include "mapviews/map_form.h"
#include "options/options_dlg.h"
#include "services/cloud_frame.h"
#include "shell/cloud_commands.h"
#include "shell/command_modules.h"
#include "shell/file_associations.h"
#include "shell/language.h"
#include "shell/main_form.h"

namespace {

QAction* Hidden(QWidget* owner, const char* name, const QString& text, QKeyCombination key) {
  auto* a = new QAction(text, owner);
  a->setObjectName(QLatin1String(name));
  if (key != QKeyCombination()) a->setShortcut(QKeySequence(key));
  a->setShortcutContext(Qt::ApplicationShortcut);
  a->setProperty("category", QStringLiteral("EasterEgg"));
  owner->addAction(a);
  return a;
}

// The toolbar skins by stored name: the gradient of the bars (top, bottom).
struct TSkin {
  const char* name;
  const char* top;
  const char* bottom;
};
constexpr TSkin kSkins[] = {
    {"Office 2003", "#dde8f8", "#9ebbe8"},        {"Office XP", "#f4f3ee", "#dcdad2"},
    {"Office 2007", "#e3eefb", "#c4daf5"},        {"Office 2007 Blue", "#e3eefb", "#c4daf5"},
    {"Office 2007 Black", "#5a5a5a", "#2e2e2e"},  {"Office 2007 Silver", "#f2f4f7", "#d3d7de"},
    {"Aluminum", "#e6e6e6", "#bdbdbd"},           {"Athen", "#f7f1e3", "#dccfae"},
    {"Dream", "#eae4f7", "#c8bde6"},              {"Eos", "#f0f4f0", "#cfdccf"},
    {"Human", "#f6e9d8", "#e0c39c"},              {"Leopard", "#e9e9e9", "#a8a8a8"},
    {"Xito", "#f9f9f9", "#e2e2e2"},
};

}  // namespace

bool ApplyToolbarSkin(QWidget& window, const QString& name) {
  for (const TSkin& skin : kSkins)
    if (name == QLatin1String(skin.name)) {
      const bool dark = QColor(QLatin1String(skin.bottom)).lightness() < 100;
      window.setStyleSheet(QStringLiteral("QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                                          "stop:1 %2); border: none; }%3")
                               .arg(QLatin1String(skin.top), QLatin1String(skin.bottom),
                                    dark ? QStringLiteral(" QToolBar QToolButton { color: white; }") : QString()));
      return true;
    }
  return false;
}

TToolsCommands::TToolsCommands(TMainForm& main) : TCommandModule(main) {}

TToolsCommands::~TToolsCommands() = default;

void TToolsCommands::AddTroubleshooting(QMenu* help) {
  QAction* trouble = NewAction(help, QStringLiteral("Troubleshooting"), tr("Troubleshooting"));
  trouble->setVisible(false);
  connect(trouble, &QAction::triggered, this, [this] { ShowReportForm(QString()); });
}

void TToolsCommands::AddMobileWizardCommand(QMenu* tools) {
  connect(NewAction(tools, QStringLiteral("ActionStdMobileWizard"), tr("&Mobile Wizard ...")), &QAction::triggered,
          this, &TToolsCommands::MobileWizardCommand);
}

void TToolsCommands::MobileWizardCommand() {
  if (FMobileWizard) {
    FMobileWizard->raise();
    FMobileWizard->activateWindow();
    return;
  }
  TPPcWizard::TSources sources;
  sources.Waypoints = Modules().WpTask->CommandWps();
  sources.Airspace = ActiveAirspaceContainer();
  sources.Maps = Modules().Maps->VectorMaps();
  auto* wizard = new TPPcWizard(FSettings, sources, Main.Window());
  wizard->setAttribute(Qt::WA_DeleteOnClose);
  wizard->setWindowModality(Qt::ApplicationModal);
  FMobileWizard = wizard;
  wizard->show();
}

void TToolsCommands::AddOptionsCommand(QMenu* tools) {
  connect(NewAction(tools, QStringLiteral("ActionStdOptions"), tr("&Options ...")), &QAction::triggered, this,
          &TToolsCommands::OptionsCommand);
  // The dialog edits the stored settings object: without one there is nothing to edit.
  TSetting* setting = Main.Environment().Setting;
  if (!setting) return;
  Main.Dialogs.Options = [this, setting](int page, int scale) {
    TOptionsDlg dialog(*setting, OptionsHost(), scale, page, Window());
    dialog.exec();
  };
}

TOptionsHost TToolsCommands::OptionsHost() {
  TOptionsHost host;
  host.Store = &Store();
  host.Flights = FFlightContainer;
  host.VectorMaps = Modules().Maps->VectorMaps();
  host.MainWindowObject = &Main;
  host.Post = [this](TMainMessage message, intptr_t wParam, intptr_t lParam) { Post(message, wParam, lParam); };
  host.ApplySettingsToModules = [this] { Main.ApplySettingsToModules(); };
  host.LanguageName = [](int index) { return LanguageName(LanguageCodeByIndex(index)); };
  host.CurrentLanguageIndex = [] { return LanguageIndex(language::CurrentLanguage()); };
  host.ChangeLanguage = [this](int index) {
    ChangeRunningLanguage(Main, LanguageCodeByIndex(index));
    for (IMapChild* child : ChildrenOf<IMapChild>(true)) child->LanguageChanged();
  };
  // The cloud panel is a dock of its own: it is translated again by name.
  host.RetranslateCloudPanel = RetranslateCloudPanel ? RetranslateCloudPanel : [this] {
    if (TCloudFrame* panel = CloudPanelOf(Main)) panel->Retranslate();
  };
  host.SetAniSpeed = [this](int rate) { Modules().Replay->SetAniSpeed(rate); };
  host.IsIgcAssociated = [] { return TFileAssociations(QCoreApplication::applicationFilePath()).IsIgcAssociated(); };
  host.SetIgcAssociation = [](bool on) {
    TFileAssociations associations(QCoreApplication::applicationFilePath());
    if (on)
      associations.Register(TFileAssociations::agIgc);
    else
      associations.Unregister(TFileAssociations::agIgc);
  };
  host.ProxySettingsChanged = [this] { Modules().Maps->ProxySettingsChanged(); };
  host.SetSkin = [this](const QString& name) { return ApplyToolbarSkin(*Window(), name); };
  host.UnitsApplied = [this] {
    // The replay dials and the weather layers of the waypoint windows take the new units.
    if (QDockWidget* dock = Panel(QStringLiteral("TwCockpitPanel")))
      if (auto* cockpit = qobject_cast<TCockpitPanel*>(dock->widget())) {
        const TFix& units = FSettings.UnitVal;
        cockpit->Instruments().SetUnits(units.aa, units.w, units.gsp);
      }
    for (TWpTaskWin* window : ChildrenOf<TWpTaskWin>(true)) window->TMTrackChange();
  };
  host.RecolourFlightWindows = [this] {
    for (IFlightChild* flight : ChildrenOf<IFlightChild>(true)) flight->ApplyDisplaySettings();
  };
  return host;
}

void TToolsCommands::AddHelpCommands(QMenu* help) {
  QAction* contents = NewAction(nullptr, QStringLiteral("ActionHelpContents"), tr("Volantis &Help"), QKeySequence(Qt::Key_F1));
  help->insertAction(help->actions().value(0), contents);
  connect(contents, &QAction::triggered, this, &TToolsCommands::HelpCommand);
  QAction* web = NewAction(nullptr, QStringLiteral("ActionHelpWeb"), tr("Volantis on the &Web"));
  help->insertAction(help->actions().value(1), web);
  connect(web, &QAction::triggered, this, [this] {
    const QUrl url(TUrlContainer().GetValue(QStringLiteral("WHATSNEW_REDIRECT")));
    if (Main.Dialogs.OpenUrl) Main.Dialogs.OpenUrl(url);
    Usage(QStringLiteral("help"), QStringLiteral("other_help_item"));
  });
}

void TToolsCommands::AddAboutCommand(QMenu* help) {
  connect(NewAction(help, QStringLiteral("HelpAbout"), tr("&About...")), &QAction::triggered, this, [this] {
    TTitleForm form(Window());
    form.exec();
    Usage(QStringLiteral("help"), QStringLiteral("other_help_item"));
  });
}

void TToolsCommands::OptionsCommand() {
  TMapForm* map = ActiveMapWindow();
  const TChildKind kind = ActiveChildKind();
  auto* wp = qobject_cast<TWpTaskWin*>(map);
  const bool taskPage = wp && wp->PageKind() == 2;
  const int page = OptionsPageFor(kind, map ? map->View() : 0, taskPage);
  const int scale = map && !taskPage ? OptionsScale(map->PixelsPerInch(), map->Numbers().Ky) : 0;
  if (Main.Dialogs.Options) Main.Dialogs.Options(page, scale);
  Usage(QStringLiteral("tools"), QStringLiteral("options"));
}

void TToolsCommands::HelpCommand() {
  if (TMyHintWindow* hint = Main.HintWindow()) hint->CancelHint();
  const QUrl url = QUrl::fromLocalFile(GetHelpFilePath());
  if (Main.Dialogs.OpenUrl) Main.Dialogs.OpenUrl(url);
  Usage(QStringLiteral("help"), QStringLiteral("other_help_item"));
}

void TToolsCommands::ShowReportForm(const QString& text) {
  if (Periphery.ReportForm)
    Periphery.ReportForm(text);
  else
    ShowCrashSubmitForm(text, Window());
}

void TToolsCommands::AddDeveloperCommands() {
  constexpr auto kShiftAlt = Qt::SHIFT | Qt::ALT;
  QWidget* const window = Window();
  auto refresh = [this] { Post(UM_REFRESHMAPS); };
  auto tell = [this](const QString& text) {
    if (Modules().File->Periphery.Message)
      Modules().File->Periphery.Message(QString(), text, TPromptKind::Information, pbOk);
    else
      PromptTell(TPromptKind::Information, text);
  };

  connect(Hidden(window, "ActionEasterEggOnTheFlyShades", QStringLiteral("ActionEasterEggOnTheFlyShades"),
                 kShiftAlt | Qt::Key_M),
          &QAction::triggered, this, [this, refresh] {
            if (TTileContainer* tiles = Modules().Maps->Tiles()) tiles->Devel_ToggleShades();
            refresh();
          });
  connect(Hidden(window, "ActionEasterEggSetShadeParams", QString(), kShiftAlt | Qt::Key_N), &QAction::triggered, this,
          [this] {
            if (Periphery.ShadesDialog) Periphery.ShadesDialog(Window());
          });
  connect(Hidden(window, "ActionEasterEggTileVerboseMode", QStringLiteral("ActionEasterEggTileVerboseMode"),
                 kShiftAlt | Qt::Key_T),
          &QAction::triggered, this, [this, refresh] {
            FSettings.TileVerboseMode = !FSettings.TileVerboseMode;
            if (TTileContainer* tiles = Modules().Maps->Tiles()) tiles->VerboseMode = FSettings.TileVerboseMode;
            for (TTileSource source : {tsVectorMap, tsSatellite}) {
              if (Periphery.ClearTileCache)
                Periphery.ClearTileCache(source);
              else if (TTileContainer* tiles = Modules().Maps->Tiles())
                tiles->ClearCache(source);
            }
            refresh();
          });
  connect(Hidden(window, "ActionEasterEggCustomTiles", QStringLiteral("ActionEasterEggCustomTiles"), kShiftAlt | Qt::Key_U),
          &QAction::triggered, this, [refresh] {
            DevelSwitches().CustomTilesOn = !DevelSwitches().CustomTilesOn;
            refresh();
          });
  connect(Hidden(window, "ActionEasterEggDisableWindCalc", QStringLiteral("ActionEasterEggDisableWindCalc"),
                 kShiftAlt | Qt::Key_W),
          &QAction::triggered, this, [this, tell] {
            const int mode = (DevelSwitches().WindSourceMode + 1) % 3;
            DevelSwitches().WindSourceMode = mode;
            // Flights take the mode at their next recalculation.
            FlightSettings().WindMode = mode;
            if (FFlightContainer) FFlightContainer->ApplySettings(FlightSettings());
            static const char* const kTexts[] = {"Wind calc enabled", "Wind from L record, calculated",
                                                 "Wind from L record, container"};
            tell(QLatin1String(kTexts[mode]));
          });
  connect(Hidden(window, "ActionEasterEggOldVecMaps", QStringLiteral("ActionEasterEggOldVecMaps"), kShiftAlt | Qt::Key_V),
          &QAction::triggered, this, [this, refresh] {
            if (TMapForm* map = ActiveMapWindow()) map->setProperty("OldVecMaps", !map->property("OldVecMaps").toBool());
            refresh();
          });
  connect(Hidden(window, "ActionEasterEggContestOverride", tr("&3D Viewer"), kShiftAlt | Qt::Key_F), &QAction::triggered,
          this, [this, tell] {
            QMdiSubWindow* sub = CurrentChild();
            QWidget* child = sub ? sub->widget() : nullptr;
            if (!child || ActiveChildKind() != TChildKind::Contest) return;
            const bool on = !child->property("UploadPerPartes").toBool();
            child->setProperty("UploadPerPartes", on);
            tell(on ? QStringLiteral("Competition upload per partes mode: on")
                    : QStringLiteral("Competition upload per partes mode: off"));
          });
  connect(Hidden(window, "ActionEasterEggAsGeojson", QStringLiteral("ActionEasterEggAsGeojson"), kShiftAlt | Qt::Key_Z),
          &QAction::triggered, this, [tell] {
            const bool on = !DevelSwitches().AirspaceAsGeoJson;
            DevelSwitches().AirspaceAsGeoJson = on;
            tell(on ? QStringLiteral("Airspace will be exported in geojson format.")
                    : QStringLiteral("Airspace will be expored in qzb format."));
          });
}
