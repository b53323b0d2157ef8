// Glider polars: one polar (sink rate as a quadratic function of the
// airspeed), the list a user chooses from with its file "Volantis.plr", and
// the least-squares fit the editor computes a polar with.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/app_error.h"
#include "core/unit_settings.h"
#include "flights/flight_hooks.h"

// A numeric failure (too few points, singular system) with its message.
class EMathError : public EAppError {
 public:
  using EAppError::EAppError;
};

class TPolar {
 public:
  TPolar();

  // Copies the polar's data (not the list selection flag).
  void Assign(const TPolar& other);

  // Sink rate in m/s (positive downwards) at the airspeed in m/s for the load
  // factor n: the polar moved by sqrt(n) (n itself up to 1) in speed and sink.
  double GetSink(double n, double airspeedMps) const noexcept;
  // Best glide ratio; 9999 when the coefficients give none.
  double GetMaxLD() const noexcept;
  // Least sink rate, m/s.
  double GetMinSink() const noexcept;
  // The speed above which a flight's speed excess counts as energy altitude:
  // the larger of sqrt(C / A) and Vmin when C > 0, else Vmin.
  double ReferenceSpeed() const noexcept;
  // Same coefficients (names, stall speed and loading are not compared).
  static bool SamePolar(const TPolar& p1, const TPolar& p2) noexcept;

  // One line of the polar file: name, wing loading and stall speed with
  // their units (the user's), then A, B and C.
  QString ToText(const TUnitSettings& units = UnitSettings()) const;
  // Reads a line of the polar file over the defaults; fields missing at the
  // end keep them, an unreadable coefficient keeps its default. An
  // unreadable wing loading or stall speed raises EConvertError.
  void FromText(const QString& line);

  // A, B and C from equally many airspeeds and sink rates (m/s); false, and
  // the polar unchanged, when the lengths differ or the fit fails.
  bool FitPoints(std::span<const double> speedsMps, std::span<const double> sinksMps);

  uint8_t Selected = 0;  // row selection kept by the polar list view
  QString Name;          // glider type
  // w = A*V^2 + B*V + C with V the airspeed in units of 100 km/h.
  double A = 1.65;
  double B = -2.55;
  double C = 1.58;
  double Vmin = 20;  // stall speed, m/s
  double Load = 30;  // minimum wing loading, kg/m2
};

// The polars a user chooses from: the built-in list, or the user's own from
// the polar file. Main thread only.
class TPolarList final : public IPolarFinder {
 public:
  // Sort modes.
  enum : int { psName = 1, psStallSpeed = 2, psLoad = 3, psMaxLD = 4 };

  TPolarList() = default;
  TPolarList(const TPolarList&) = delete;
  TPolarList& operator=(const TPolarList&) = delete;

  int Count() const noexcept { return static_cast<int>(FPolars.size()); }
  // nullptr outside the list.
  TPolar* GetPolar(int index) const noexcept;
  int IndexOf(const TPolar* polar) const noexcept;
  // Appends and takes ownership; the index.
  int Add(std::unique_ptr<TPolar> polar);
  int AddValues(const QString& name, double a, double b, double c, double vminMps, double loadKgM2);
  // An index outside the list is ignored.
  void Delete(int index);
  void Clear() noexcept { FPolars.clear(); }

  // Appends the 139 built-in polars in their order.
  void LoadBuiltIn();
  // The file's polars, one per line (an empty line is the default polar);
  // the built-in ones when the file is missing or has no line. An
  // unreadable stall speed or wing loading ends the reading with
  // EConvertError, the polars before it kept.
  void LoadFromFile(const QString& path);
  // The same over the file's bytes.
  void LoadFromBytes(const QByteArray& bytes);
  // One line per polar in list order (temporary file and rename); raises
  // EAppError when the file cannot be written, the old one untouched.
  void SaveToFile(const QString& path, const TUnitSettings& units = UnitSettings()) const;

  // Direction: the sign of the given number; then sorted.
  void SetSort(int mode, int direction);
  void Sort();
  int SortMode() const noexcept { return FSortMode; }
  // Shared by every polar list.
  static int SortDirection() noexcept;

  // The polar that best matches a glider type (the list is sorted by name
  // first); nullptr when no name is similar at all.
  TPolar* FindByName(const QString& gliderType);
  // --- IPolarFinder: the same match, copied; the list order is left alone.
  bool FindByName(const QString& gliderType, TPolar& polar) const override;

  // Only A-Z, a-z, digits and "-" kept, upper-cased ("LS 8-18" -> "LS8-18").
  static QString NormalizeName(const QString& name);
  // Similarity 0..1 of two normalised names.
  static double NameScore(const QString& a, const QString& b);

 private:
  // The best match among the polars in the order given.
  static const TPolar* BestMatch(const std::vector<const TPolar*>& ordered, const QString& gliderType);

  std::vector<std::unique_ptr<TPolar>> FPolars;
  int FSortMode = psName;
};

// Least-squares fit of y = sum c[j] x^j with m terms over n points (x and y
// hold at least n values); c gets m values, r the correlation. Raises
// EMathError (and sets *singular for a singular system).
void PolyFit(std::span<const double> x, std::span<const double> y, int m, int n, std::vector<double>& c,
             double& r, bool* singular = nullptr);
