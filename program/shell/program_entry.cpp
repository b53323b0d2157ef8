#include "shell/program_entry.h"

#include <dlfcn.h>

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <cfenv>
#include <cstdio>
#include <memory>

#include "cloud/cloud.h"
#include "core/app_error.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/unit_settings.h"
#include "flights/flight_settings.h"
#include "planning/gpx_stream.h"
#include "planning/planning_settings.h"
#include "planning/wp_file_hooks.h"
#include "shell/main_form.h"
#include "shell/single_instance.h"

void MaskFloatingPointExceptions() noexcept {
  // A set bit of the enabled set traps; clearing only these two leaves the rest.
  fedisableexcept(FE_INVALID | FE_DIVBYZERO);
}

QString CloudLibraryVersion() {
  // Looked up by name in the loaded library: a library without the version
  // export is one built from this same tree, so it counts as this version.
  using TVersionFn = char* (*)();
  const auto fn = reinterpret_cast<TVersionFn>(dlsym(RTLD_DEFAULT, "Host_CCloud_GetVersionInfo"));
  if (!fn) return QString::fromLatin1(kProgramVersion);
  char* text = fn();
  const QString version = QString::fromUtf8(text);
  Host_NStr_Free(text);
  return version;
}

bool IsAcceptedLibraryVersion(const QString& version) {
  return version.compare(QLatin1String(kProgramVersion), Qt::CaseInsensitive) == 0;
}

void InstallModuleSettings(const TSettingValues& settings) {
  UnitSettings() = TUnitSettings::From(settings);
  FlightSettings() = TFlightSettings::From(settings);
  PlanningSettings() = TPlanningSettings::From(settings);
  WpFileOptions() = WpFileOptionsFrom(settings);
}

int RunProgram(const QStringList& params, const TEntryOptions& options) {
  MaskFloatingPointExceptions();
  TSingleInstance instance(options.instanceFolder);
  const TSingleInstance::TRole role = instance.Acquire();
  if (role == TSingleInstance::TRole::Second) {
    // Another instance works: it takes the parameters and comes to the front.
    if (instance.HandOver(params)) return 0;
    std::fprintf(stderr, "volantis: the running instance did not answer\n");
    return 1;
  }
  try {
    QApplication::setApplicationDisplayName(QStringLiteral("Volantis"));
    if (!IsAcceptedLibraryVersion(options.libraryVersion())) {
      const QString message = QCoreApplication::translate("TMainForm", "Fatal error: DLL version incorrect!");
      std::fprintf(stderr, "volantis: %s\n", qPrintable(message));
      PromptTell(TPromptKind::Error, message);
      return 0;
    }
    // The one settings object of the run; the windows keep a reference.
    const auto store = options.settingsFile.isEmpty()
                           ? std::make_unique<QSettings>(QStringLiteral("Pelmora"), QStringLiteral("Volantis"))
                           : std::make_unique<QSettings>(options.settingsFile, QSettings::IniFormat);
    TSetting settings(*store);
    InstallModuleSettings(settings);
    InstallGpxTrackReader();
    // The waypoint formats change the save folder and the ILEC header: the settings keep them.
    SetWpFileOptionsChanged([&settings](const TWpFileOptions& o) { StoreWpFileOptions(o, settings); });
    struct TUnhook {
      ~TUnhook() { SetWpFileOptionsChanged({}); }
    } unhook;
    auto form = std::make_unique<TMainForm>(settings, params);
    form->SetRegisterAssociations(options.registerAssociations);
    QObject::connect(&instance, &TSingleInstance::HandedOver, form.get(), &TMainForm::HandOver);
    form->show();
    if (options.started) options.started(*form);
    return options.runLoop ? QApplication::exec() : 0;
  } catch (const EAppError& error) {
    PromptTell(TPromptKind::Error, error.Message());
  } catch (const std::exception& error) {
    PromptTell(TPromptKind::Error, QString::fromLocal8Bit(error.what()));
  }
  return 0;
}
