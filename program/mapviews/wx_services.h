// What the map views use of the weather container of the cloud library and
// of the weather manager. Until those are bound the program installs none:
// the weather panel then shows the configuration and downloads nothing.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class TCWxConfig;
class IWxForecaster;

// The weather container (forecast hours, areas, colour schemes).
class IWxContainer {
 public:
  virtual ~IWxContainer() = default;
  // Number of forecast hours held.
  virtual int GetHourSpan() const = 0;
  // The container's current time (days).
  virtual double Now() const = 0;
  // Hours from the UTC hour to the area's next midnight, 1..24.
  virtual int GetMidnightOffset(int utcHour, int area) const = 0;
  // The box (radians) lies on the area (0..13) for the provider.
  virtual bool IsOnArea(int provider, int area, double north, double east, double south, double west) const = 0;
  // The forecast day index of the configuration's hour.
  virtual int GetDay(const TCWxConfig& config) const = 0;
  // Value range of the colour scheme of the layer the configuration draws
  // (km of flight distance, or m/s of wave); false when unknown.
  virtual bool GetSchemeDetails(const TCWxConfig& config, double& minimum, double& maximum) const = 0;
  // Colours as 0x00BBGGRR (red lowest).
  virtual uint32_t GetPfdColor(const TCWxConfig& config, double km) const = 0;
  virtual uint32_t GetWaveColor(const TCWxConfig& config, double mps) const = 0;
  // Frames of the wind animation, at least 1.
  virtual int GetFrameCount() const { return 1; }
};

// The weather manager (downloads, texts).
class IWxManager {
 public:
  virtual ~IWxManager() = default;
  // The text of a forecast hour (track position).
  virtual QString FormatForecastTime(int hour, bool longForm) const = 0;
  virtual bool IsAreaEnabled(int area) const = 0;
  virtual bool NeedsWindDownload(int provider, int area, int windType, int day) = 0;
  virtual void StartDownloadWind(int provider, int area, int windType, int day) = 0;
  virtual bool NeedsPfdDownload(int provider, int area, int pfdClass, int day) = 0;
  virtual void StartDownloadPfd(int provider, int area, int pfdClass, int day) = 0;
  virtual bool NeedsPlanDataDownload(int provider, int area, int day) = 0;
  virtual void StartDownloadPlanData(int provider, int area, int day) = 0;
  // The forecast validity shown in the map's corner; empty for none.
  virtual QString ForecastOverlayText() const { return {}; }
  // Opens the manager's window (the provider logo's click).
  virtual void Show() {}
};

// The program's weather objects (main thread; not owned; none until bound).
struct TWxServices {
  IWxContainer* Container = nullptr;
  IWxManager* Manager = nullptr;
  IWxForecaster* Forecaster = nullptr;
  // Drops the night-shading tiles from the tile cache (hour steps).
  std::function<void()> ClearNightTiles;
};
TWxServices& WxServices() noexcept;
