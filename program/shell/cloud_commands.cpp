#include "shell/cloud_commands.h"

#include <QAction>
#include <QDesktopServices>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include "core/app_paths.h"
#include "flightviews/flight_win.h"

#include "core/http_utils.h"
#include "core/setting.h"
#include "core/url_container.h"
#include "services/cloud_frame.h"
#include "shell/main_form.h"

namespace {

QDockWidget* CloudDock(const TMainForm& main) { return main.findChild<QDockWidget*>(QStringLiteral("twCloud")); }

// Shows the dock and signs in when the panel is still signed out.
void ShowCloudDock(TMainForm& main) {
  QDockWidget* dock = CloudDock(main);
  if (!dock) return;
  dock->show();
  dock->raise();
  if (QAction* view = main.Action(QStringLiteral("ActionViewVolantisCloud"))) view->setChecked(true);
}

}  // namespace

bool DropCloudRows(TMainForm& main, const QObject* source, const QMimeData* data, bool drop) {
  TCloudFrame* panel = TCloudFrame::DragSourceFrame(source, data);
  if (!panel) return false;
  if (drop) OpenCloudRows(main, *panel);
  return true;
}

void OpenCloudRows(TMainForm& main, TCloudFrame& panel, TFlightWin* into) {
  QPointer<TFlightWin> target = into;
  const bool join = into != nullptr;
  panel.SaveFlights(GetTempDir(), [&main, target, join](const QStringList& paths) {
    if (paths.isEmpty()) return;
    if (!join) {
      // One batch: the flights share one new window.
      main.SetFlightTarget(nullptr);
      main.OpenFileList(paths, false);
    } else if (target) {
      target->OpenDroppedFiles(paths, false);
    }
  });
}

QWidget* CreateCloudPanel(TMainForm& main) {
  TCloudItf* cloud = CloudItf();
  if (!cloud) {
    auto* placeholder = new QLabel(QObject::tr("Volantis Cloud"));
    placeholder->setObjectName(QStringLiteral("CloudPanel"));
    placeholder->setAlignment(Qt::AlignCenter);
    return placeholder;
  }
  auto* frame = new TCloudFrame(*cloud, main.Settings(), main.SettingsStore());
  frame->OnOpenFiles = [&main](const QStringList& paths) { main.OpenFileList(paths, false); };
  frame->OnOpenLink = [](const QString& key) {
    QDesktopServices::openUrl(QUrl(TUrlContainer().GetValue(key)));
  };
  main.Dialogs.CloudPanel = [&main] { ShowCloudDock(main); };
  TFlightWin::ForeignRowsHook() = [&main](TFlightWin& window, const QObject* source, const QMimeData* data, bool drop) {
    TCloudFrame* panel = TCloudFrame::DragSourceFrame(source, data);
    if (!panel) return false;
    if (drop) OpenCloudRows(main, *panel, &window);
    return true;
  };
  // The hook names this window: it goes with it.
  QObject::connect(frame, &QObject::destroyed, [] { TFlightWin::ForeignRowsHook() = nullptr; });
  return frame;
}

TCloudFrame* CloudPanelOf(const TMainForm& main) {
  QDockWidget* dock = CloudDock(main);
  return dock ? dynamic_cast<TCloudFrame*>(dock->widget()) : nullptr;
}

void AddCloudCommands(TMainForm& main, QMenu* file) {
  auto* upload = new QAction(QObject::tr("Upload to Cloud"), &main);
  upload->setObjectName(QStringLiteral("ActionUploadToCloud"));
  QObject::connect(upload, &QAction::triggered, &main, [&main] {
    TCloudFrame* frame = CloudPanelOf(main);
    if (!frame) return;
    ShowCloudDock(main);
    if (frame->IsLoggedIn()) frame->ActionCloudUploadExecute();
  });
  file->addAction(upload);
}

void ApplyCloudProxy() {
  TCloudItf* cloud = CloudItf();
  QString host, port, user, password;
  if (cloud && GetProxySettings(host, port, user, password)) cloud->SetProxy(host, port, user, password);
}

void StartCloud(TMainForm& main) {
  TCloudFrame* frame = CloudPanelOf(main);
  TCloudItf* cloud = CloudItf();
  if (!frame || !cloud) return;
  ApplyCloudProxy();
  frame->ShowLogin();
  // Tests and offline runs never reach the service at start-up.
  if (!main.Environment().CloudSignIn) return;
  QDockWidget* dock = CloudDock(main);
  if (dock && main.Settings()->VolantisCloudVisible) frame->Login();
  if (dock)
    QObject::connect(dock, &QDockWidget::visibilityChanged, frame, [frame](bool visible) {
      if (visible && !frame->IsLoggedIn() && !frame->IsSigningIn()) frame->Login();
    });
}
