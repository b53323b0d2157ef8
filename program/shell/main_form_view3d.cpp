// The flight windows' 3D pages and the main window: the replay clock fades
// the tracks, pauses on a both-buttons press and follows a drag replay; the
// ground's satellite tiles are counted over the tile container.
#include <QPointer>
#include <cmath>

#include "core/geo_rect.h"
#include "core/projection.h"
#include "flights/flight.h"
#include "flightviews/flight_win.h"
#include "mapdata/tile_container.h"
#include "shell/ani_clock.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"

std::pair<int, int> TMainForm::Count3dTiles(const TLoLaRect& box, double radPerPixel) {
  if (!FTiles || !(radPerPixel > 0) || !(box.r > box.l) || !(box.t > box.b)) return {0, 0};
  const double ky = -1.0 / radPerPixel, kx = -ky * std::cos((double(box.t) + box.b) / 2);
  const TQZTransform proj(kx, ky, -kx * box.l, -ky * box.t, 96);
  int needed = 0;
  const std::vector<TTile*> there =
      FTiles->GetPaintList(box, proj, tsSatellite, false, true, false, false, false, needed);
  return {static_cast<int>(there.size()), needed};
}

void TMainForm::Install3dViewHooks() {
  const QPointer<TMainForm> self(this);
  const QPointer<TReplayCommands> replay(Commands().Replay.get());
  TFlightWin::Replay3dHook() = [replay] { return replay && replay->AniClock().Mode() != kAniStop; };
  TFlightWin::PauseReplayHook() = [replay] {
    if (replay) replay->SetAniMode(kAniPause);
  };
  // Only the replayed window moves the clock; the others' drags stay theirs.
  TFlightWin::ReplayClockHook() = [replay](TFlightWin& window, TFlight& flight) {
    if (!replay || !replay->AniClock().Window() || replay->AniClock().Window() != replay->AniTargetFor(&window)) return;
    if (flight.Count() == 0) return;
    replay->SetAniClock(flight.CurrentFix().tsec - window.State().ShiftOf(&flight));
  };
  TFlightWin::TileCountHook() = [self](const TLoLaRect& box, double radPerPixel) {
    return self ? self->Count3dTiles(box, radPerPixel) : std::pair<int, int>{0, 0};
  };
}
