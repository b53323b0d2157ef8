#include "shell/program_entry.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <cfenv>
#include <cstdio>
#include <memory>

#include "binding/cloud_client.h"
#include "services/cloud_itf.h"
#include "widgets/crash_submit_form.h"
#include "core/app_error.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/unit_settings.h"
#include "flights/flight_settings.h"
#include "planning/gpx_stream.h"
#include "planning/planning_settings.h"
#include "planning/wp_file_hooks.h"
#include "shell/airspace_update_ui.h"
#include "shell/anon_upload_module.h"
#include "shell/file_commands.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "shell/single_instance.h"
#include "core/app_paths.h"
#include "core/process_utils.h"
#include "core/data_package_worker.h"
#include "mapdata/vm2_container.h"
#include "core/url_container.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

void MaskFloatingPointExceptions() noexcept {
  // A set bit of the enabled set traps; clearing only these two leaves the rest.
  fedisableexcept(FE_INVALID | FE_DIVBYZERO);
}

QString CloudLibraryVersion() { return TCCloud::GetVersionInfo(); }

bool IsAcceptedLibraryVersion(const QString& version) {
  return version.compare(QLatin1String(kProgramVersion), Qt::CaseInsensitive) == 0;
}

void InstallModuleSettings(const TSettingValues& settings) {
  UnitSettings() = TUnitSettings::From(settings);
  FlightSettings() = TFlightSettings::From(settings);
  PlanningSettings() = TPlanningSettings::From(settings);
  WpFileOptions() = WpFileOptionsFrom(settings);
}

TAutomaticDownloads StartupDataPackages() {
  return {adVali, adModels, adCon, adPts, adPlr, adGdx, adContest, adLabels0};
}

TUpdateNoticeSink MainWindowNoticeSink(std::shared_ptr<QPointer<TMainForm>> form) {
  return [form = std::move(form)](const QString& header, const QString& text, int delayMs) {
    if (TMainForm* window = form ? form->data() : nullptr) window->ShowAlert(header, text, 0, delayMs);
  };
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
    // The cloud client of the whole run, made before the settings exist.
    TCloudItf cloud;
    SetCloudItf(&cloud);
    struct TUnsetCloud {
      ~TUnsetCloud() { SetCloudItf(nullptr); }
    } unsetCloud;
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
    TShellEnvironment env;
    env.FullLifeCycle = options.fullLifeCycle;
    env.MapDataDownloads = options.startDownloads;
    env.CloudSignIn = options.startDownloads;
    env.ScoringServiceLink = options.startDownloads;
    env.Setting = &settings;
    env.Store = store.get();
    // A run with an instance scope of its own (tests, portable runs) leaves
    // other processes alone.
    if (options.instanceFolder.isEmpty()) env.KillZombies = KillZombiesOfThisSession;
    SetOnlineAirspaceCheck(options.instanceFolder.isEmpty());
    // The start-up problems go into the report form's text.
    env.ShowReport = [](const QString&, const QString& report) { ShowCrashSubmitForm(report); };
    // The main window, once made: a new labels package reaches its vector maps.
    auto mainForm = std::make_shared<QPointer<TMainForm>>();
    if (options.startDownloads) {
      TShellModule downloads;
      downloads.Name = QStringLiteral("AutoDownloader");
      downloads.CreateStep = QStringLiteral("AutoDownloader");
      downloads.Create = [mainForm] {
        // The downloader frees itself when done; its late notice is dropped
        // once the program is closing.
        TUrlContainer urls;
        urls.Load(GetUrlContainerPath());
        auto* downloader =
            new TAutomaticDownloader(StartupDataPackages(), DataPackageSite(urls), MainWindowNoticeSink(mainForm));
        downloader->RegisterCalback(adLabels0, [mainForm](TAutomaticDownloader*) {
          // Called on the downloader's thread; the labels are read again on the main thread.
          QMetaObject::invokeMethod(
              qApp,
              [mainForm] {
                if (TMainForm* form = *mainForm; form && form->Commands().Maps->VectorMaps())
                  form->Commands().Maps->VectorMaps()->Labels0Callback();
              },
              Qt::QueuedConnection);
        });
        downloader->Start();
      };
      env.Modules.push_back(std::move(downloads));
    }
    // Flights go out anonymously only from the user's own runs.
    if (options.startDownloads) env.Modules.push_back(AnonUploadModule());
    // The quiet update check belongs to the user's own runs.
    SetStartupUpdateCheck(options.startDownloads && options.instanceFolder.isEmpty());
    auto form = std::make_unique<TMainForm>(settings, std::move(env), params);
    *mainForm = form.get();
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

namespace {

// Clock ticks after boot at which the process started; -1 when unknown.
long long StartTicksOf(const QString& statPath) {
  QFile stat(statPath);
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // The fields after the command name, which may hold blanks, start past its ")".
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  bool ok = false;
  const long long ticks = fields.value(19).toLongLong(&ok);
  return ok ? ticks : -1;
}

QByteArray RuntimeDirOf(const QByteArray& environ) {
  for (const QByteArray& entry : environ.split('\0'))
    if (entry.startsWith("XDG_RUNTIME_DIR=")) return entry.mid(16);
  return {};
}

}  // namespace

void KillZombiesOfThisSession() {
  const QString self = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
  const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
  const pid_t me = getpid();
  const long long myStart = StartTicksOf(QStringLiteral("/proc/self/stat"));
  for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const pid_t pid = static_cast<pid_t>(e.toLong(&ok));
    if (!ok || pid == me) continue;
    const QString dir = QStringLiteral("/proc/") + e;
    struct stat st {};
    if (stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != getuid()) continue;
    if (QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget() != self) continue;
    // Only an older process is a zombie: a later one is a second start on
    // its way to hand over its files.
    const long long start = StartTicksOf(dir + QStringLiteral("/stat"));
    if (start < 0 || myStart < 0 || start >= myStart) continue;
    QFile environ(dir + QStringLiteral("/environ"));
    if (!environ.open(QIODevice::ReadOnly) || RuntimeDirOf(environ.readAll()) != ownRuntime) continue;
    kill(pid, SIGTERM);
  }
}
