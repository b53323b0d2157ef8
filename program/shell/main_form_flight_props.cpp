// The main window's part of the flight properties and photos: "Flight
// Properties", "Task Declaration" and "Import Photos" open the properties
// dialog of the active flight; the "Flight Pictures" panel holds the photo
// strip of the active flight; photo loaders report to this window.
#include <QDesktopServices>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flights/flight_pics.h"
#include "flightviews/flight_win.h"
#include "flightviews/param_list.h"
#include "flightviews/pictures_panel.h"
#include "flightviews/prop_dialog.h"
#include "flightviews/thumb_loader.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"

namespace {

// Loaders made while this window lives report to it; the window's
// destruction (its children go last, after the flights) ends that.
class TPhotoMessagesScope final : public QObject {
 public:
  explicit TPhotoMessagesScope(QObject* window) : QObject(window), FWindow(window) {
    TPicturesPanelThumbLoader::SetMainReceiver(window);
    SetThumbLoaderFactory([](TFlightPics& pics) { return std::make_unique<TPicturesPanelThumbLoader>(pics); });
  }
  ~TPhotoMessagesScope() override {
    if (TPicturesPanelThumbLoader::MainReceiver() != FWindow) return;
    TPicturesPanelThumbLoader::SetMainReceiver(nullptr);
    SetThumbLoaderFactory({});
  }

 private:
  QObject* FWindow;
};

}  // namespace

TPicturesPanelImage* TMainForm::PicturesPanel() const {
  QDockWidget* dock = Panel(tr("Flight Pictures"));
  return dock ? qobject_cast<TPicturesPanelImage*>(dock->widget()) : nullptr;
}

void TMainForm::ShowFlightProperties(int page) {
  TFlightWin* window = ActiveFlightWindow();
  TFlight* flight = window ? window->ActiveFlight() : nullptr;
  if (!flight) return;
  TPropDialog dialog(*flight, FSettings, window, page, this);
  dialog.exec();
}

void TMainForm::AddFlightPropertiesCommands() {
  new TPhotoMessagesScope(this);
  TPropDialog::THooks& hooks = TPropDialog::Hooks();
  hooks.Polars = [this] { return FPolars.get(); };
  hooks.OpenUrl = [this](const QUrl& url) {
    if (Dialogs.OpenUrl) Dialogs.OpenUrl(url); else QDesktopServices::openUrl(url);
  };
  hooks.PhotosChanged = [this] { UpdatePhotosPanel(); };

  // The photo strip takes the panel's place holder.
  if (QDockWidget* dock = Panel(tr("Flight Pictures"))) {
    QWidget* old = dock->widget();
    auto* strip = new TPicturesPanelImage;
    // Room for the strip's main photo and its neighbours.
    strip->setMinimumHeight(80);
    dock->setWidget(strip);
    delete old;
    TPicturesPanelContainer& c = strip->Container();
    c.Hooks.AniPlaying = [this] { return Commands().Replay->AniMode == 0; };
    c.Hooks.SetAniMode = [this](int mode) { Commands().Replay->AniMode = static_cast<uint8_t>(mode); };
    c.Hooks.OpenUrl = hooks.OpenUrl;
    // Short frames: following the replay must not hold the window up.
    c.Hooks.FrameDelayMs = 2;
    c.Hooks.FlightOpen = [this](const TFlight* f) { return FFlightContainer && FFlightContainer->IndexOf(f) >= 0; };
    strip->OnWheel = [strip](int delta) {
      TPicturesPanelContainer& panel = strip->Container();
      panel.OwnMove = true;
      bool done = false;
      panel.StepPicture(delta, done, false);
      panel.GoToPicture();
    };
    TFlightWin::PhotoPanelHook() = [panel = QPointer<TPicturesPanelImage>(strip)](TFlight* flight, int fix) {
      if (!panel) return;
      TPicturesPanelContainer& c = panel->Container();
      c.SetFlight(flight);
      if (panel->isVisible() && !c.OwnMove && !c.Dragging()) c.FollowFix(fix);
      c.OwnMove = false;
    };
  }

  QMenu* flightMenu = findChild<QMenu*>(QStringLiteral("FlightMenu"));
  QList<QPointer<QAction>> needWindow;
  const auto add = [&](const char* name, const QString& text, int page, const char* usage) {
    QAction* a = NewAction(flightMenu, QString::fromLatin1(name), text);
    connect(a, &QAction::triggered, this, [this, page, usage] {
      ShowFlightProperties(page);
      Usage(QStringLiteral("edit"), QString::fromLatin1(usage));
    });
    needWindow << a;
    return a;
  };
  if (flightMenu) flightMenu->addSeparator();
  add("ActionFltProperties", tr("Flight &Properties ..."), TPropDialog::pgFlight, "flight_properties");
  add("ActionFltTask", tr("&Task Declaration ..."), TPropDialog::pgTask, "task_declaration");
  QAction* import = add("ActionFltImportPhotos", tr("Import Photos"), TPropDialog::pgPhotos, "import_photos");
  const auto enable = [area = FMdiArea, needWindow, import = QPointer<QAction>(import)] {
    QMdiSubWindow* w = CurrentChild(area);
    const bool flight = w && qobject_cast<TFlightWin*>(w->widget());
    for (const QPointer<QAction>& a : needWindow)
      if (a) a->setEnabled(flight);
    if (import) import->setVisible(flight);
  };
  connect(FMdiArea, &QMdiArea::subWindowActivated, FMdiArea, enable);
  if (flightMenu) connect(flightMenu, &QMenu::aboutToShow, FMdiArea, enable);
  enable();
}

void TMainForm::UMPhotosChanged(intptr_t wParam) {
  if (TPicturesPanelImage* strip = PicturesPanel()) {
    TFlightWin* window = ActiveFlightWindow();
    if (wParam == 1 || !strip->Container().Flight()) strip->Container().SetFlight(window ? window->ActiveFlight() : nullptr);
    strip->Container().Resize();
  }
  if (wParam == 2)
    if (TPropDialog* dialog = TPropDialog::Current(); dialog && dialog->isVisible()) dialog->RefreshPhotoThumbs();
}
