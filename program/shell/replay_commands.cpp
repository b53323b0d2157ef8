#include "shell/replay_commands.h"

#include <QAction>
#include <QActionGroup>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include "core/setting.h"
#include "devices/nmea_channel.h"
#include "flights/flight_container.h"
#include "flightviews/flight_win.h"
#include "shell/ani_clock.h"
#include "shell/main_form.h"
#include "shell/status_progress.h"
#include "widgets/interval_timer.h"

namespace {

// The flight window as the replay clock sees it; the window may go first.
class TFlightWinAni final : public IAniWindow {
 public:
  explicit TFlightWinAni(TFlightWin* window) : FWindow(window) {}
  const TFlightViewState& AniState() const override { return FWindow ? FWindow->State() : FEmpty; }
  void AniSynchronize() override {
    if (FWindow) FWindow->Synchronize(FWindow->State().SyncMode);
  }
  void SetAnimated(bool on) override {
    if (FWindow) FWindow->SetAnimated(on);
  }
  TFlightWin* Window() const { return FWindow; }

 private:
  QPointer<TFlightWin> FWindow;
  TFlightViewState FEmpty;
};

constexpr int kSpeedItems[] = {1, 10, 20, 40, 100, 200};

}  // namespace

TReplayCommands::TReplayCommands(TMainForm& main) : TCommandModule(main) {}

TReplayCommands::~TReplayCommands() = default;

IAniWindow* TReplayCommands::AniTargetFor(TFlightWin* window) {
  if (!window) return nullptr;
  // The animated window keeps its target until the replay stops.
  if (FAniTarget && static_cast<TFlightWinAni*>(FAniTarget.get())->Window() == window) return FAniTarget.get();
  if (FAni->Window()) return nullptr;
  FAniTarget = std::make_unique<TFlightWinAni>(window);
  IAniWindow* target = FAniTarget.get();
  connect(window, &QObject::destroyed, this, [this, target] {
    if (FAni) FAni->WindowGone(target);
  });
  return target;
}

void TReplayCommands::SetAniMode(uint8_t mode) {
  TFlightWin* window = ActiveFlightWindow();
  if (!window) return;
  // Another window than the animated one may only stop it.
  IAniWindow* target = AniTargetFor(window);
  if (!target) target = FAni->Window();
  FAni->SetMode(mode, target);
}

void TReplayCommands::SetAniClock(double tsec) { FAni->SetClock(tsec); }

void TReplayCommands::AniTimerTimer() { FAni->Tick(); }

int TReplayCommands::GetAniSpeed() const { return FAni->Speed(); }

void TReplayCommands::SetAniSpeed(int factor) {
  FAni->SetSpeed(factor);
  const int speed = FAni->Speed();
  if (QAction* a = Action(QStringLiteral("ActionAniSpeed")))
    a->setToolTip(tr("Animation rate") + QStringLiteral(" %1x").arg(speed));
  if (FAniSpeedMenu)
    for (QAction* item : FAniSpeedMenu->actions()) item->setChecked(item->data().toInt() == speed);
}

void TReplayCommands::UpdateAniActions() {
  AniMode = FAni->Mode();
  TFlightWin* active = ActiveFlightWindow();
  auto* target = static_cast<TFlightWinAni*>(FAni->Window());
  const bool ownWindow = active && (!target || target->Window() == active);
  const bool flight = active != nullptr;
  const std::pair<const char*, bool> states[] = {
      {"ActionAniPlay", ownWindow},      {"ActionAniPause", ownWindow},  {"ActionAniStop", flight},
      {"ActionPrevThermal", flight},     {"ActionPrevPos", flight},      {"ActionNextPos", flight},
      {"ActionNextThermal", flight},
  };
  for (const auto& [name, enabled] : states)
    if (QAction* a = Action(QString::fromLatin1(name))) a->setEnabled(enabled);
  if (QAction* a = Action(QStringLiteral("ActionAniPlay"))) a->setChecked(AniMode == kAniPlay);
  if (QAction* a = Action(QStringLiteral("ActionAniPause"))) a->setChecked(AniMode == kAniPause);
  if (QAction* a = Action(QStringLiteral("ActionAniStop"))) a->setChecked(AniMode == kAniStop);
}

void TReplayCommands::AddReplayCommands(QMenu* before) {
  FAni = std::make_unique<TAniClock>(FSettings);
  FAniTimer = Main.Environment().Timers();
  FAniTimer->SetInterval(40);
  FAniTimer->SetEnabled(false);
  FAniTimer->OnTimer = [this] { AniTimerTimer(); };
  FAni->TickMs = [this] { return static_cast<int64_t>(Main.TickMs()); };
  FAni->SetTimerEnabled = [this](bool on) { FAniTimer->SetEnabled(on); };
  FAni->ShowClock = [this](const QString& text) {
    Main.StatusPanels().SetText(2, text);
    if (text.isEmpty()) Main.StatusPanels().SetText(1, QString());
  };
  FAni->RefreshMaps = [this] { Post(UM_REFRESHMAPS); };
  FAni->ModeChanged = [this] { UpdateAniActions(); };
  FAni->OpenOutput = [this] { return OpenNmeaOutput(); };
  FAni->CloseOutput = [this] { CloseNmeaOutput(); };
  FAni->OutputQueue = [this] { return static_cast<int64_t>(NmeaOutputPending()); };
  FAni->WriteOutput = [this](const QByteArray& bytes) { return FNmea && FNmea->Write(bytes); };
  FAni->FlightReloaded = [this](TFlight& flight) {
    FFlightContainer->NotifyOwners(&flight, UM_ALTITUDECHANGED);
    Post(UM_REFRESHFLIGHTS, 0, 0);
  };

  QMenu* menu = new QMenu(tr("&Animate"), Window());
  menu->setObjectName(QStringLiteral("AnimateMenu"));
  Main.menuBar()->insertMenu(before ? before->menuAction() : nullptr, menu);
  QToolBar* bar = Toolbar(tbAnimate);

  QAction* play = NewAction(menu, QStringLiteral("ActionAniPlay"), tr("&Play"), QKeySequence(Qt::CTRL | Qt::Key_A));
  QAction* pause = NewAction(menu, QStringLiteral("ActionAniPause"), tr("Pa&use"));
  QAction* stop = NewAction(menu, QStringLiteral("ActionAniStop"), tr("&Stop"));
  for (QAction* a : {play, pause, stop}) a->setCheckable(true);
  connect(play, &QAction::triggered, this, [this] { SetAniMode(FAni->Mode() == kAniPlay ? kAniPause : kAniPlay); });
  connect(pause, &QAction::triggered, this, [this] { SetAniMode(kAniPause); });
  connect(stop, &QAction::triggered, this, [this] { SetAniMode(kAniStop); });
  menu->addSeparator();
  const auto step = [this](bool thermal, bool next) {
    IAniWindow* target = AniTargetFor(ActiveFlightWindow());
    if (!target) target = FAni->Window();
    if (thermal)
      FAni->StepThermal(target, next);
    else
      FAni->StepPosition(target, next);
  };
  QAction* prevThermal = NewAction(menu, QStringLiteral("ActionPrevThermal"), tr("Previous &Thermal"));
  QAction* prevPos = NewAction(menu, QStringLiteral("ActionPrevPos"), tr("P&revious Position"));
  QAction* nextPos = NewAction(menu, QStringLiteral("ActionNextPos"), tr("&Next Position"));
  QAction* nextThermal = NewAction(menu, QStringLiteral("ActionNextThermal"), tr("Next T&hermal"));
  connect(prevThermal, &QAction::triggered, this, [step] { step(true, false); });
  connect(prevPos, &QAction::triggered, this, [step] { step(false, false); });
  connect(nextPos, &QAction::triggered, this, [step] { step(false, true); });
  connect(nextThermal, &QAction::triggered, this, [step] { step(true, true); });
  menu->addSeparator();
  QAction* speed = NewAction(menu, QStringLiteral("ActionAniSpeed"), tr("Animation &speed"),
                             QKeySequence(Qt::CTRL | Qt::Key_Q));
  // Ctrl+Q is the replay speed here; Exit keeps its menu item.
  for (QAction* other : Main.findChildren<QAction*>())
    if (other != speed && other->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q)) other->setShortcut({});
  FAniSpeedMenu = new QMenu(Window());
  FAniSpeedMenu->setObjectName(QStringLiteral("AniSpeedMenu"));
  auto* speeds = new QActionGroup(FAniSpeedMenu);
  const char* const captions[] = {"1 x", "10 x", "20 x ", "40 x", "100 x", "200 x"};
  for (int i = 0; i < 6; ++i) {
    QAction* item = FAniSpeedMenu->addAction(QString::fromLatin1(captions[i]));
    item->setObjectName(QStringLiteral("AniSpeed%1").arg(kSpeedItems[i]));
    item->setCheckable(true);
    item->setData(kSpeedItems[i]);
    speeds->addAction(item);
    connect(item, &QAction::triggered, this, [this, f = kSpeedItems[i]] { SetAniSpeed(f); });
  }
  speed->setMenu(FAniSpeedMenu);
  connect(speed, &QAction::triggered, this, [this] {
    int checked = 0;
    for (QAction* item : FAniSpeedMenu->actions())
      if (item->isChecked()) checked = item->data().toInt();
    SetAniSpeed(TAniClock::NextSpeed(checked));
  });
  // The rate and synchronisation dialogs of the Flight menu belong here too.
  for (const char* name : {"AnimationRate", "Synchronization"})
    if (QAction* a = Action(QString::fromLatin1(name))) menu->addAction(a);
  if (QAction* rate = Action(QStringLiteral("AnimationRate")))
    connect(rate, &QAction::triggered, this, [this] { SetAniSpeed(FSettings.AniSpeed); });

  for (QAction* a : {play, pause, stop}) bar->addAction(a);
  bar->addSeparator();
  for (QAction* a : {prevThermal, prevPos, nextPos, nextThermal}) bar->addAction(a);
  // Holding a position button repeats its command every 80 ms.
  for (QAction* a : {prevPos, nextPos})
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
      button->setAutoRepeat(true);
      button->setAutoRepeatDelay(80);
      button->setAutoRepeatInterval(80);
    }
  bar->addSeparator();
  bar->addAction(speed);
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(speed)))
    button->setPopupMode(QToolButton::MenuButtonPopup);

  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateAniActions(); });
  SetAniSpeed(FSettings.AniSpeed);
  UpdateAniActions();
}

void TReplayCommands::StopReplay() {
  if (FAni && FAni->Mode() != kAniStop) FAni->SetMode(kAniStop, FAni->Window());
}

bool TReplayCommands::OpenNmeaOutput() {
  // One output for every flight of the replay; a flight's own outputs are
  // the replay's business.
  if (!FSettings.SingleNmea) return false;
  if (!FNmea) FNmea = std::make_unique<TNmeaChannel>();
  if (FNmea->IsOpen()) return true;
  return FNmea->Open(FSettings.NmeaPort, FSettings.NmeaFilePath, FSettings.MainBaudRate);
}

void TReplayCommands::CloseNmeaOutput() {
  if (FNmea) FNmea->Close();
}

qint64 TReplayCommands::NmeaOutputPending() const {
  if (!FSettings.NmeaFilePath.isEmpty() || !FNmea) return 0;
  return FNmea->QueueLength();
}
