/*
 * Keeps the open flights, each with the windows that show it, and forwards each flight's change
 * codes to those windows as posted events and its progress to the progress display. Open reads the
 * file data once, settles the flight index (asking the chooser for a file of several flights),
 * returns an item already holding that path and index or loads a new one, then may start
 * optimisation and request terrain. Owners are held as QPointers; when RemoveOwner takes away the
 * last one, the item is freed through Delete, which first stops a run on that flight and clears
 * FLastRequest. When a run ends by itself, OptimizationTerminated starts the next flight that is
 * neither the last request nor optimised. The integrity server is made on first start and stopped
 * on destruction.
 */
#include "flights/flight_container.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

#include "core/app_error.h"
#include "core/file_types.h"
#include "core/log_writer.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "flights/flight_integrity_server.h"
#include "flights/flight_loader.h"

namespace {

// Defaults that FChooser and FProgress fall back to, so these pointers are never null.
TNoFlightChooser NoChooser;
IProgressDisplay NoProgress;

// Each call appends one line to "Optimize.log".
void OptLog(const char* line) { AppendToLog(QStringLiteral("Optimize.log"), QLatin1String(line)); }

}  // namespace

TFlightContainer::TFlightContainer() : FChooser(&NoChooser), FProgress(&NoProgress) {}

// The run is stopped before Clear frees any flight.
TFlightContainer::~TFlightContainer() {
  StopIntegrityServer();
  StopOptimization();
  Clear();
}

// Passing nullptr restores the default rather than storing null.
void TFlightContainer::SetChooser(IFlightChooser* chooser) noexcept { FChooser = chooser ? chooser : &NoChooser; }
void TFlightContainer::SetProgressDisplay(IProgressDisplay* display) noexcept {
  FProgress = display ? display : &NoProgress;
}

TFlight* TFlightContainer::GetFlights(int index) const noexcept {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)]->Flight.get() : nullptr;
}

std::vector<QObject*> TFlightContainer::GetOwners(int index) const {
  std::vector<QObject*> owners;
  if (index < 0 || index >= Count()) return owners;
  // Windows already destroyed are skipped, so the result can be shorter than Owners.
  for (const QPointer<QObject>& o : FItems[static_cast<size_t>(index)]->Owners)
    if (o) owners.push_back(o.data());
  return owners;
}

int TFlightContainer::IndexOf(const TFlight* flight) const noexcept {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)]->Flight.get() == flight) return i;
  return -1;
}

void TFlightContainer::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  TFlight* flight = FItems[static_cast<size_t>(index)]->Flight.get();
  // The optimisation never works on a freed flight.
  if (FOptimizer && FOptimizer->RunningFlight() == flight) StopOptimization();
  // FLastRequest is a raw pointer that OptimizationTerminated compares later, so it must not keep
  // the address of a freed flight.
  if (FLastRequest == flight) FLastRequest = nullptr;
  FItems.erase(FItems.begin() + index);
}

void TFlightContainer::Clear() {
  // Deleting from the back keeps the indices of the items still to visit unchanged.
  for (int i = Count() - 1; i >= 0; --i) Delete(i);
}

void TFlightContainer::TellError(const QString& message) { PromptTell(TPromptKind::Error, message); }

int TFlightContainer::ChooseFlightInFile(const QString& path) {
  return ChooseFlightInFile(path, ReadFlightFileData(path));
}

int TFlightContainer::ChooseFlightInFile(const QString& path, const TFlightFileData& file) {
  const int kind = file.Kind;
  // Every other kind holds a single flight: 1 becomes flight index 0 once Open subtracts one.
  if (kind != ffkLo4 && kind != ffkLog73836 && kind != ffkLog74136 && kind != ffkGpx) return 1;
  const std::vector<TListedFlight> flights = ListFlightsInFile(path, file);
  // Object is returned plus one, and Open subtracts one again: an only flight with Object 2
  // returns 3 and opens index 2.
  if (flights.size() == 1) return flights.front().Object + 1;
  // The chooser's answer is passed on as is; an answer of 0 or less makes Open return nullptr.
  if (flights.size() > 1) return FChooser->ChooseFlight(path, flights);
  PromptTell(TPromptKind::Information, QCoreApplication::translate("TFlight", "File %1 contains no flight data.")
                                           .arg(QFileInfo(path).fileName()));
  return -1;
}

TFlight* TFlightContainer::Open(const QString& path, int flightIndex) {
  // The kind is decided and a dump read once, for the choice and the load.
  TFlightFileData file;
  try {
    file = ReadFlightFileData(path);
    if (flightIndex < 0) flightIndex = ChooseFlightInFile(path, file) - 1;
  } catch (const EAppError& e) {
    TellError(e.Message());
    return nullptr;
  }
  if (flightIndex < 0) return nullptr;
  // The same path and index give back the flight already held, without loading it again; the
  // caller still registers itself through AddOwner.
  for (const auto& item : FItems)
    if (item->Flight->FilePath() == path && item->Flight->FlightIndex() == flightIndex) return item->Flight.get();

  auto item = std::make_unique<TFlightContainerItem>();
  item->Flight = std::make_unique<TFlight>();
  TFlight* flight = item->Flight.get();
  // NotifyOwners ignores a flight not yet in FItems, so change codes raised while loading are not
  // posted, but progress reaches the display.
  flight->SetOnChange([this](TFlight& f, int code) { NotifyOwners(&f, code); });
  flight->SetOnProgress(
      [this](TFlight& f, int percent, const QString& text) { FProgress->ShowProgress(&f, percent, text); });
  try {
    // The set-up runs before the load, so the flight can use what it attaches while reading.
    if (FSetUp) FSetUp(*flight);
    flight->LoadFromFile(path, flightIndex, ffOpenAll, file);
    // The item joins the list only after a successful load.
    FItems.push_back(std::move(item));
    // While another flight is being optimised, nothing starts here; the new flight waits for
    // OptimizationTerminated.
    if (FOptions.OptAutoStart && !(FOptimizer && FOptimizer->RunningFlight())) StartOptimization(flight);
    if (FOptions.TerrainAutoDownload && FTerrainRequest && flight->Count() > 0) {
      const TFix& lo = flight->MinFix();
      const TFix& hi = flight->MaxFix();
      // The rectangle takes MinFix's longitude, MaxFix's latitude, MaxFix's longitude, then
      // MinFix's latitude, narrowed to float; a flight without fixes sends no request.
      FTerrainRequest(LoLaRect(static_cast<float>(lo.lo), static_cast<float>(hi.la), static_cast<float>(hi.lo),
                               static_cast<float>(lo.la)));
    }
    return flight;
  } catch (const EAppError& e) {
    FProgress->ShowProgress(flight, 0, QString());
    // The item is in FItems only when the failure came after push_back; otherwise the local item
    // frees the flight on return.
    const int at = IndexOf(flight);
    if (at >= 0) Delete(at);
    TellError(e.Message());
  } catch (const std::exception& e) {
    FProgress->ShowProgress(flight, 0, QString());
    const int at = IndexOf(flight);
    if (at >= 0) Delete(at);
    TellError(QString::fromUtf8(e.what()));
  }
  return nullptr;
}

bool TFlightContainer::AddOwner(QObject* window, TFlight* flight) {
  const int at = IndexOf(flight);
  // An unknown flight or a null window adds nothing.
  if (at < 0 || !window) return false;
  auto& owners = FItems[static_cast<size_t>(at)]->Owners;
  if (std::any_of(owners.begin(), owners.end(), [&](const QPointer<QObject>& o) { return o == window; }))
    return false;
  owners.emplace_back(window);
  return true;
}

void TFlightContainer::RemoveOwner(QObject* window, TFlight* flight) {
  for (int i = Count() - 1; i >= 0; --i) {
    TFlightContainerItem& item = *FItems[static_cast<size_t>(i)];
    if (item.Flight.get() != flight) continue;
    // Windows already gone leave with it.
    std::erase_if(item.Owners, [&](const QPointer<QObject>& o) { return o.isNull() || o == window; });
    // The last owner leaving frees the flight, stopping its optimisation first if it is running.
    if (item.Owners.empty()) Delete(i);
    return;
  }
}

void TFlightContainer::NotifyOwners(const TFlight* sender, int code) {
  const int at = IndexOf(sender);
  // Codes that map to no event type are dropped.
  if (at < 0 || TFlightChangeEvent::TypeOf(code) == QEvent::None) return;
  TFlight* flight = FItems[static_cast<size_t>(at)]->Flight.get();
  for (const QPointer<QObject>& o : FItems[static_cast<size_t>(at)]->Owners)
    if (o) QCoreApplication::postEvent(o.data(), new TFlightChangeEvent(code, flight));
}

bool TFlightContainer::ReloadFlight(TFlight* flight) {
  if (IndexOf(flight) < 0 || !flight->Reload()) return false;
  NotifyOwners(flight, UM_ALTITUDECHANGED);
  return true;
}

void TFlightContainer::StartOptimization(TFlight* flight) {
  // The request is recorded even with no optimiser or a null flight, and OptimizationTerminated
  // skips it when choosing the next flight.
  FLastRequest = flight;
  if (!FOptimizer) return;
  if (flight && FOptimizer->RunningFlight() == flight) {
    OptLog("OptThread assigned, flight is same, exiting");
    return;
  }
  if (!flight) return;
  if (FOptimizer->IsOptimized(*flight)) {
    OptLog("Flight is already optimized, exiting");
    return;
  }
  OptLog("Attempting to end thread");
  // At most one run exists, so the current one is stopped before the new one starts.
  StopOptimization();
  OptLog("Thread ended");
  OptLog("Creating thread");
  FOptimizer->Start(*flight, [this] { OptimizationTerminated(); });
  OptLog("Thread created");
}

void TFlightContainer::StopOptimization() {
  // Stop is called only while a run is active.
  if (FOptimizer && FOptimizer->RunningFlight()) FOptimizer->Stop();
}

void TFlightContainer::OptimizationTerminated() {
  TFlight* next = nullptr;
  for (const auto& item : FItems) {
    TFlight* f = item->Flight.get();
    // The first flight in opening order that is neither the last request nor optimised is chosen:
    // with A optimised, B last requested and C not yet optimised, C runs next.
    if (f != FLastRequest && !(FOptimizer && FOptimizer->IsOptimized(*f))) {
      next = f;
      break;
    }
  }
  // With no candidate, next is nullptr and StartOptimization only clears FLastRequest.
  if (FOptions.OptAutoStart) StartOptimization(next);
}

// --- Airspaces met by a flight

TAsListItem& TAsList::Add(std::unique_ptr<TAsListItem> item) {
  // A null item is replaced by a default one; the reference points into the list.
  FItems.push_back(item ? std::move(item) : std::make_unique<TAsListItem>());
  return *FItems.back();
}

void TAsList::Delete(int index) {
  if (index >= 0 && index < Count()) FItems.erase(FItems.begin() + index);
}

void TAsList::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

void TAsList::Sort() {
  // The span is compared in single precision, as the list was always sorted.
  auto span = [](const std::unique_ptr<TAsListItem>& i) { return static_cast<float>(i->ExitTime - i->EntryTime); };
  // Spans are compared so that the longer comes first: entry 100 and exit 400 (300 s) precede
  // entry 0 and exit 100 (100 s); two times of -1 give a span of 0.
  std::stable_sort(FItems.begin(), FItems.end(), [&](const auto& a, const auto& b) { return span(a) > span(b); });
}

void TFlightContainer::ApplySettings(const TFlightSettings& settings) {
  for (const auto& item : FItems) {
    item->Flight->SetSettings(settings);
    // Each flight has its new settings before its owners are told.
    NotifyOwners(item->Flight.get(), UM_FLIGHTSETTINGSCHANGED);
  }
}

// --- Flight-integrity server ------------------------------------------------------

bool TFlightContainer::StartIntegrityServer(int port, int maxConnections, const QString& workFolder, int timeoutSec,
                                            const QString& address, QString* error) {
  // Made on the first start and kept, so a later start reuses the same server.
  if (!FIntegrityServer) FIntegrityServer = std::make_unique<TFlightIntegrityServer>();
  return FIntegrityServer->Start(port, maxConnections, workFolder, timeoutSec, address, error);
}

void TFlightContainer::StopIntegrityServer() {
  if (FIntegrityServer) FIntegrityServer->Stop();
}

bool TFlightContainer::IsIntegrityServerActive() const noexcept {
  return FIntegrityServer && FIntegrityServer->IsActive();
}

// Returns 0 when the server was never made.
int TFlightContainer::IntegrityServerPort() const noexcept { return FIntegrityServer ? FIntegrityServer->Port() : 0; }
