// The one list of open flights. Every window that shows a flight gets it
// here by file name and flight index, registers as one of its owners and
// unregisters when it closes; the last owner leaving frees the flight. The
// flight's change codes reach its owners as posted events, in registration
// order. The container also chains the contest optimisation from flight to
// flight through the optimiser the program installs.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/geo_rect.h"
#include "flights/flight.h"
#include "flights/flight_ui.h"

class TFlightIntegrityServer;

// One airspace met by a flight.
struct TAsListItem {
  uint8_t Style = 0;        // style entry of the airspace's type and class
  int32_t EntryTime = -1;   // s of day of the fix entering it; -1 none
  int32_t ExitTime = -1;    // s of day of the fix leaving it; -1 none
  // The airspace's vertical extent over the stay: (time s, altitude m).
  std::vector<std::pair<double, double>> Profile;
};

// The airspaces met by a flight, owning its items.
class TAsList {
 public:
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TAsListItem* GetItem(int index) const noexcept {
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
  }
  TAsListItem& Add(std::unique_ptr<TAsListItem> item);
  void Delete(int index);
  void Clear();
  // Longest stay first; equal stays in no defined order.
  void Sort();

 private:
  std::vector<std::unique_ptr<TAsListItem>> FItems;
};

// The contest optimisation as the container drives it: at most one run.
class IFlightOptimizer {
 public:
  virtual ~IFlightOptimizer() = default;
  // Starts a run for the flight; `terminated` is called on the main thread
  // when the run ends by itself (never after Stop).
  virtual void Start(TFlight& flight, std::function<void()> terminated) = 0;
  // Stops the run, waits for its end; nothing when none runs.
  virtual void Stop() = 0;
  // The flight of the running run; nullptr when none runs.
  virtual TFlight* RunningFlight() const = 0;
  // The flight has its results.
  virtual bool IsOptimized(const TFlight& flight) const = 0;
};

// The settings the container reads.
struct TFlightContainerOptions {
  bool OptAutoStart = true;  // "Start optimization, when flight is opened"
  bool TerrainAutoDownload = true;
};

// One open flight and the windows showing it (not owned).
struct TFlightContainerItem {
  std::unique_ptr<TFlight> Flight;
  std::vector<QPointer<QObject>> Owners;
};

class TFlightContainer {
 public:
  // Called with the bounds (radians) of each opened flight, for the terrain
  // tiles that cover it.
  using TTerrainRequest = std::function<void(const TLoLaRect& rect)>;

  TFlightContainer();
  ~TFlightContainer();
  TFlightContainer(const TFlightContainer&) = delete;
  TFlightContainer& operator=(const TFlightContainer&) = delete;

  // --- Services (not owned; nullptr restores the default)
  void SetChooser(IFlightChooser* chooser) noexcept;
  void SetProgressDisplay(IProgressDisplay* display) noexcept;
  // The optimiser must outlive the container (or be replaced before it goes).
  void SetOptimizer(IFlightOptimizer* optimizer) noexcept { FOptimizer = optimizer; }
  void SetTerrainRequest(TTerrainRequest request) { FTerrainRequest = std::move(request); }
  void SetOptions(const TFlightContainerOptions& options) noexcept { FOptions = options; }
  // Runs for each new flight before it loads: the program attaches what the
  // flight cannot make itself (its declared task, its photos).
  using TFlightSetUp = std::function<void(TFlight& flight)>;
  void SetFlightSetUp(TFlightSetUp setUp) { FSetUp = std::move(setUp); }
  // Hands the settings to every open flight and posts UM_FLIGHTSETTINGSCHANGED
  // to its owners.
  void ApplySettings(const TFlightSettings& settings);
  const TFlightContainerOptions& Options() const noexcept { return FOptions; }

  // --- The list, in opening order
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TFlight* GetFlights(int index) const noexcept;
  std::vector<QObject*> GetOwners(int index) const;
  int IndexOf(const TFlight* flight) const noexcept;
  // Frees the item (stopping an optimisation of its flight first).
  void Delete(int index);
  void Clear();

  // The flight of the file with that index (negative: ask which flight of a
  // multi-flight file). An open flight is returned as it is; otherwise the
  // file is loaded (all parse flags) and appended. nullptr when nothing was
  // chosen or the file could not be loaded (its error is told to the user).
  TFlight* Open(const QString& path, int flightIndex);
  // The number (+1) of the flight to open in the file: 1 for single-flight
  // kinds, the only flight or the chosen one of a multi-flight file; -1 when
  // none (after telling "File %s contains no flight data." for an empty one).
  int ChooseFlightInFile(const QString& path);
  int ChooseFlightInFile(const QString& path, const TFlightFileData& file);

  // False when the flight is not held or the window already owns it.
  bool AddOwner(QObject* window, TFlight* flight);
  // Removes every occurrence of the window; the flight is freed with its last owner.
  void RemoveOwner(QObject* window, TFlight* flight);
  // Posts the code to every owner of the flight, in registration order; a
  // sender the container does not hold is ignored.
  void NotifyOwners(const TFlight* sender, int code);
  // Reloads a flight that grew and tells its owners (UM_ALTITUDECHANGED).
  bool ReloadFlight(TFlight* flight);

  // --- Optimisation chaining (lines in "Optimize.log")
  void StartOptimization(TFlight* flight);
  void StopOptimization();
  // The running optimisation ended by itself: the next flight not yet
  // optimised gets its turn when automatic optimisation is on.
  void OptimizationTerminated();
  TFlight* LastOptimizationRequest() const noexcept { return FLastRequest; }

  // --- The flight-integrity server (flights/flight_integrity_server.h)
  // False, with the reason in error, when the port cannot be bound.
  bool StartIntegrityServer(int port, int maxConnections, const QString& workFolder, int timeoutSec,
                            const QString& address = QStringLiteral("127.0.0.1"), QString* error = nullptr);
  void StopIntegrityServer();
  bool IsIntegrityServerActive() const noexcept;
  // The port listened on; 0 while stopped.
  int IntegrityServerPort() const noexcept;

 private:
  void TellError(const QString& message);

  std::vector<std::unique_ptr<TFlightContainerItem>> FItems;
  IFlightChooser* FChooser;
  IProgressDisplay* FProgress;
  IFlightOptimizer* FOptimizer = nullptr;
  TTerrainRequest FTerrainRequest;
  TFlightSetUp FSetUp;
  TFlightContainerOptions FOptions;
  TFlight* FLastRequest = nullptr;
  std::unique_ptr<TFlightIntegrityServer> FIntegrityServer;
};
