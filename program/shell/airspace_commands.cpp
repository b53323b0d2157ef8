/*
 * Owns the program's airspace container, its map layer and painter scope, and the airspace dialogs
 * built over them. The shell module's callbacks create these in SetUpAirspace, reload the
 * container, and tear them down in reverse in FreeAirspace. Files opened by the user pass through
 * AddAirspaceFile, which keeps one pending dialog for the whole opening; ShowPendingAirspaceDialog
 * then shows or discards it and may open a map that frames all loaded airspace. Load progress and
 * reports of unreadable lines go from the container's callback to the status bar.
 */
#include "shell/airspace_commands.h"

#include <QAction>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

#include "core/app_error.h"
#include "core/distance.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "mapviews/airspace_dialog.h"
#include "mapviews/airspace_layer.h"
#include "mapviews/map_form.h"
#include "mapviews/map_layers.h"
#include "planning/airspace_container.h"
#include "shell/airspace_update_ui.h"
#include "shell/main_form.h"
#include "shell/status_progress.h"
#include "widgets/child_windows.h"

TAirspaceCommands::TAirspaceCommands(TMainForm& main) : TCommandModule(main) {}

TAirspaceCommands::~TAirspaceCommands() = default;

void TAirspaceCommands::AddAirspaceCommands(QMenu* tools) {
  QAction* airspace = NewAction(tools, QStringLiteral("AirspaceCommand"), tr("&Airspace"));
  connect(airspace, &QAction::triggered, this, &TAirspaceCommands::AirspaceCommand);
}

TShellModule TAirspaceCommands::AirspaceModule() {
  // The first lambda creates the container and the second reloads it through FAirspace, so the
  // second depends on the first having run; the last frees everything.
  return {QStringLiteral("Airspace"), QStringLiteral("Airspaces"), QStringLiteral("Airspace load"),
          [this] { SetUpAirspace(); }, [this] { FAirspace->Reload(); }, {}, {}, [this] { FreeAirspace(); }};
}

void TAirspaceCommands::SetUpAirspace() {
  FAirspace = std::make_unique<TAirspaceContainer>();
  FAirspace->Styles = TAirspaceStyles(FSettings.AsOptionsExt2);
  // An empty text marks the end of a load: the status is cleared and any unreadable lines not yet
  // reported are reported once.
  FAirspace->OnLoadProgress = [this](int percent, const QString& text) {
    Main.ShowStatus(text.isEmpty() ? QString() : text + QStringLiteral(" %1%").arg(percent));
    if (text.isEmpty()) TellAirspaceReadErrors();
  };
  // Counting from the log's current size means lines logged before set-up are never reported.
  FLinesTold = static_cast<int>(FAirspace->LoadLog.size());
  SetActiveAirspaceSource([this] { return FAirspace.get(); });
  FAirspaceLayer = std::make_unique<TAirspaceLayer>();
  // The painter scope is given the raw layer pointer, which is why FreeAirspace resets the scope
  // before the layer.
  FAirspacePainter = std::make_unique<TMapPainterScope>(mlAirspace, FAirspaceLayer.get());
}

void TAirspaceCommands::TellAirspaceReadErrors() {
  // The load log holds the run's unreadable lines after its first line;
  // each load that added some says so once, in the airspace panel.
  const QStringList& log = FAirspace->LoadLog;
  const int count = static_cast<int>(log.size());
  if (count <= FLinesTold) return;
  QString text = log[FLinesTold];
  if (const int more = count - FLinesTold - 1; more > 0)
    text += QStringLiteral(" ") + tr("(%n more in airspace.log)", nullptr, more);
  FLinesTold = count;
  Main.StatusPanels().SetText(5, text);
}

void TAirspaceCommands::FreeAirspace() {
  // The updater goes first, while the container it works on still exists; the painter scope and
  // the active source go before the layer and container they point at.
  FreeAirspaceUpdater();
  FAirspacePainter.reset();
  SetActiveAirspaceSource(nullptr);
  FAirspaceLayer.reset();
  FAirspace.reset();
}

std::unique_ptr<TAirspaceDialog> TAirspaceCommands::MakeDialog(TAirspaceContainer& container) {
  auto dialog = std::make_unique<TAirspaceDialog>(container, FSettings, &Main, false, nullptr, Window());
  // Settings are saved from the dialog only when the environment has a Setting.
  if (Main.Environment().Setting) dialog->OnSaveSettings = [this] { Main.SaveSettings(); };
  dialog->OnCheckUpdates = [this](TAirspaceContainer& c, QObject*) { CheckAirspaceUpdatesNow(Main, c, FSettings); };
  return dialog;
}

void TAirspaceCommands::AirspaceCommand() {
  TAirspaceContainer* container = ActiveAirspaceContainer();
  if (!container) return;
  try {
    auto dialog = MakeDialog(*container);
    dialog->IsGlobalContainer = container == FAirspace.get();
    dialog->exec();
  } catch (const EAppError& error) {
    PromptTell(TPromptKind::Error, error.Message());
  }
}

TOpenResult TAirspaceCommands::AddAirspaceFile(const QString& path) {
  if (!FAirspace) return TOpenResult::Failed;  // start-up could not make the container
  TAirspaceContainer& airspace = *FAirspace;
  // One dialog serves every file of an opening; it stays pending until ShowPendingAirspaceDialog
  // takes it.
  if (!FPendingAirspace) FPendingAirspace = MakeDialog(airspace);
  const bool known = std::any_of(airspace.KnownFiles.begin(), airspace.KnownFiles.end(),
                                 [&path](const TAirspaceFile& f) { return f.Path == path; });
  if (known) return TOpenResult::Opened;
  const int before = airspace.Count();
  FPendingAirspace->AddFile(path);
  if (airspace.Count() == before) {
    // Nothing read: the file is not offered as loaded airspace.
    const auto drop = [&path](std::vector<TAirspaceFile>& files) {
      files.erase(std::remove_if(files.begin(), files.end(), [&path](const TAirspaceFile& f) { return f.Path == path; }),
                  files.end());
    };
    drop(airspace.KnownFiles);
    drop(airspace.CheckedFiles);
    PromptTell(TPromptKind::Error, tr("No airspace found in %1.").arg(QFileInfo(path).fileName()));
    return TOpenResult::Failed;
  }
  return TOpenResult::Opened;
}

void TAirspaceCommands::ShowPendingAirspaceDialog(bool show) {
  std::unique_ptr<TAirspaceDialog> dialog = std::move(FPendingAirspace);
  if (!dialog || !show) return;
  const bool accepted = dialog->exec() == QDialog::Accepted;
  dialog.reset();  // unchecked airspace goes with it
  // A declined dialog or an empty container opens no map, and neither does an existing map window
  // (checked below).
  if (!accepted || FAirspace->Count() == 0) return;
  for (QMdiSubWindow* s : FMdiArea->subWindowList())
    if (dynamic_cast<IMapChild*>(s->widget())) return;
  // A map to see the airspace on, framing everything loaded.
  TMapForm* map = Main.NewMapWindow();
  TLoLaRect box = FAirspace->Item(0)->Box;
  for (int i = 1; i < FAirspace->Count(); ++i) {
    const TLoLaRect& b = FAirspace->Item(i)->Box;
    // Union of the boxes, with t above b: left and bottom take the minimum, top and right the
    // maximum.
    box = {std::min(box.l, b.l), std::max(box.t, b.t), std::max(box.r, b.r), std::min(box.b, b.b)};
  }
  map->FCenter.la = (box.t + box.b) / 2.0;
  map->FCenter.lo = (box.l + box.r) / 2.0;
  // The zoom text gives the view's width; the box's height must fit too.
  const QSize client = map->ClientSize();
  const double aspect = client.height() > 0 ? static_cast<double>(client.width()) / client.height() : 1;
  const double widthM =
      std::max((box.r - box.l) * std::cos(map->FCenter.la), (box.t - box.b) * aspect) * EarthRadiusM * 1.2;
  // Never below 1 km: a width of 500 m gives the text "1.0km".
  map->SetZoom(QString::number(std::max(widthM / 1000, 1.0), 'f', 1) + QStringLiteral("km"), true);
}
