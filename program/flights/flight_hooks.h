// What a flight asks of the parts of the program that are built on top of it:
// its declared task, its photos, its contest results and badges (owned by the
// flight, one each), and the program-wide services terrain, wind store, polar
// list and security validation. Every default does nothing and answers
// "nothing known", so a flight works on its own.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class TFlight;
class TPolar;

// The task declared in a log.
class IDeclaredTask {
 public:
  virtual ~IDeclaredTask() = default;
  virtual void Clear() {}
  virtual int PointCount() const { return 0; }
  // One task line of the log (a C record, or the task part of an L record)
  // with the tag of its source ("" for the recorder's C records, "QZ:" for
  // the program's own, "VOL", or a recorder code); raises EAppError for a
  // line it cannot use.
  virtual void ReadIGCLine(const QString& line, const QString& sourceTag) {}
  // Appends the task as IGC lines: C records with cPrefix, the rest with linePrefix.
  virtual void SaveToIGCStrings(QStringList& lines, const QString& cPrefix, const QString& linePrefix) const {}
  // Recomputes the task (default zones for unknown ones) and scores the flight against it.
  virtual void RecalcAndEvaluate(TFlight& flight) {}
};

// The photos of a flight.
class IFlightPhotos {
 public:
  virtual ~IFlightPhotos() = default;
  // A photo record of the log ("LQZ::P...").
  virtual void ReadIgcRecord(const QString& line) {}
  // After reading: sorts the photos by fix and starts making thumbnails.
  virtual void SortAndLoadThumbnails() {}
  // Places every photo on the recalculated track (time or position).
  virtual void PlaceOnTrack(TFlight& flight) {}
  // Shifts the times of photos bound to fixes after a recalculation.
  virtual void UpdateTimes(TFlight& flight) {}
  // Appends the photo records, each as prefix + letter + data.
  virtual void WriteIgcRecords(QStringList& lines, const QString& prefix, const QString& letter) const {}
  // The file of every photo that still has one, in list order.
  virtual QStringList FilePaths() const { return {}; }
};

// Results computed from a flight by later stages.
class IFlightResults {
 public:
  virtual ~IFlightResults() = default;
  // The contest optimisation results no longer fit the flight.
  virtual void DiscardOptimisation() {}
  virtual void EvaluateBadges(TFlight& flight) {}
  // The largest altitude gain inside the soaring window.
  virtual void FindMaxGain(TFlight& flight) {}
};

// Terrain elevation in metres at a position (radians); -16384 when unknown.
class IElevationSource {
 public:
  virtual ~IElevationSource() = default;
  virtual float GetElevation(bool precise, double lonRad, double latRad) const { return -16384.0f; }
};

// The program's store of winds estimated before.
class IWindStore {
 public:
  virtual ~IWindStore() = default;
  // Makes the winds stored for the flight (by its fingerprint) available.
  virtual void LoadFlightWinds(const TFlight& flight) {}
  // Wind (east and north components of where it blows from, m/s) at an
  // altitude in metres, a date-time (days) and a position (radians).
  virtual bool WindAt(float altM, double dateTime, double latRad, double lonRad, float& wx, float& wy) const {
    return false;
  }
};

// The program's list of glider polars.
class IPolarFinder {
 public:
  virtual ~IPolarFinder() = default;
  // Copies the polar that best matches a glider type into `polar`; false when none does.
  virtual bool FindByName(const QString& gliderType, TPolar& polar) const { return false; }
};

// The security-record check of a log file.
class IFlightValidator {
 public:
  using TProgress = std::function<void(int percent, const QString& text)>;
  virtual ~IFlightValidator() = default;
  // 0 not validated, 1 "OK", 2 "FAILED!", 3 "Not checked.".
  virtual uint8_t Validate(const QString& path, const QString& makerCode, bool allowDosProgram,
                           const TProgress& progress) {
    return 0;
  }
};

// The program-wide services a flight uses; not owned. A null pointer stands
// for the service that knows nothing.
struct TFlightServices {
  const IElevationSource* Terrain = nullptr;
  IWindStore* WindStore = nullptr;
  const IPolarFinder* Polars = nullptr;
  IFlightValidator* Validator = nullptr;

  // The services that know nothing.
  static TFlightServices None() noexcept;
  // These services with every null pointer replaced by the one that knows nothing.
  TFlightServices Completed() const noexcept;
};

// The program's services, set at start-up (main thread); None() until then.
TFlightServices& ProgramFlightServices() noexcept;
