// Wrappers of the library's weather classes: the display settings record
// (CWxConfig), the product set and the weather container (grid cache,
// product status, clock, areas, downloads). Providers, areas, days, wind
// levels, PFD kinds and product fields cross as the library's numbers.
//
// Threads: the weather manager calls the container from background jobs and
// from the main thread; the container locks itself. The two lookup callbacks
// run on whatever thread calls the container.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "binding/wrapper.h"
#include "cloud/progress.h"

class TCJTopMeteoQuery;
class TCStreamBase;
class TCStringList;
class TCVirtualCanvas;
class TCWxTaskProcessor;
class THostProgress;

// What the weather layer shows, for which hour and how.
class TCWxConfig : public TCWrapper {
 public:
  // A new, zero-filled record owned by this wrapper.
  TCWxConfig();
  TCWxConfig(HostObj cObj, bool ownObj) noexcept;
  ~TCWxConfig() override;

  HostObj GetCObjPtr() const noexcept { return FCWxConfigPtr; }

  // Hours after the container clock: the displayed forecast, the plans and
  // the PFD, wind and wave layers (the program keeps them together).
  int32_t GetHour() const noexcept;
  void SetHour(int32_t value) noexcept;
  int32_t GetPlanHour() const noexcept;
  void SetPlanHour(int32_t value) noexcept;
  int32_t GetPfdHour() const noexcept;
  void SetPfdHour(int32_t value) noexcept;
  // Opacity of the PFD and wave colours, per cent.
  int32_t GetTransparency() const noexcept;
  void SetTransparency(int32_t value) noexcept;
  double GetPilotFactor() const noexcept;
  void SetPilotFactor(double value) noexcept;
  // Lowest convection height the planner accepts, m.
  double GetMinConvHgt() const noexcept;
  void SetMinConvHgt(double value) noexcept;
  // 0 TopMeteo, 1 SkySight.
  int32_t GetProvider() const noexcept;
  void SetProvider(int32_t value) noexcept;
  // Wind level 1..6.
  int32_t GetWindType() const noexcept;
  void SetWindType(int32_t value) noexcept;
  // Convection-height field: 12 hourly, 17 daily maximum.
  int32_t GetHeightType() const noexcept;
  void SetHeightType(int32_t value) noexcept;
  // PFD field: 13..16 hourly, 18..21 daily.
  int32_t GetPfdType() const noexcept;
  void SetPfdType(int32_t value) noexcept;
  bool GetAnimateWind() const noexcept;
  void SetAnimateWind(bool value) noexcept;
  bool GetDrawWind() const noexcept;
  void SetDrawWind(bool value) noexcept;
  bool GetDrawPfd() const noexcept;
  void SetDrawPfd(bool value) noexcept;
  bool GetDrawHeight() const noexcept;
  void SetDrawHeight(bool value) noexcept;
  bool GetDrawWaves() const noexcept;
  void SetDrawWaves(bool value) noexcept;
  bool GetHeightInFeet() const noexcept;
  void SetHeightInFeet(bool value) noexcept;

  // Replaces an out-of-range wind level (6), PFD field (18) or height field
  // (17) by its default.
  void CheckArgs() noexcept;

 private:
  HostObj FCWxConfigPtr;
};

// The product fields a day needs to count as complete.
class TCWxProductSet : public TCWrapper {
 public:
  // A new, empty set owned by this wrapper.
  TCWxProductSet();
  TCWxProductSet(HostObj cObj, bool ownObj) noexcept;
  ~TCWxProductSet() override;

  HostObj GetCObjPtr() const noexcept { return FCWxProductSetPtr; }

  // Adds a field; one already present is ignored.
  void Add(int32_t eField) noexcept;

 private:
  HostObj FCWxProductSetPtr;
};

// The weather container. Status reads outside the tables give 9 and the
// error (8) and lock (7) writes there do nothing. Downloads return false on
// failure with the HTTP status of their last exchange (or -1 no account
// record, -2 no archive password) in code and the reason in csErrors.
class TCWxContainer : public TCWrapper {
 public:
  // A new, empty container owned by this wrapper.
  TCWxContainer();
  TCWxContainer(HostObj cObj, bool ownObj) noexcept;
  ~TCWxContainer() override;

  HostObj GetCObjPtr() const noexcept { return FCWxContainerPtr; }

  // --- Grid cache
  // Creates the cache file csFile (the library may rewrite the name).
  bool CreateBlankDatabase(QString &csFile);
  // Opens the cache, deleting expired rows, and refreshes the status.
  bool LoadFromFile(QString &csFile);
  // Earliest and latest validity time in a cache file (day serials), and
  // whether it needs a synchronisation.
  bool GetMinMaxDate(QString &csFile, double &dtMin, double &dtMax, int32_t &iNeedSync);
  bool RefreshStatus() noexcept;
  // Resets the status and error records.
  void DisableUpdate() noexcept;

  // --- Status cells
  int32_t Status(int32_t eProvider, int32_t eArea, int32_t eDay) const noexcept;
  int32_t StatusWind(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t eWind) const noexcept;
  int32_t StatusPfd(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t ePfd) const noexcept;
  int32_t StatusPlanData(int32_t eProvider, int32_t eArea, int32_t eDay) const noexcept;
  void Error(int32_t eProvider, int32_t eArea, int32_t eDay) noexcept;
  void ErrorWind(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t eWind) noexcept;
  void ErrorPfd(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t ePfd) noexcept;
  void ErrorPlanData(int32_t eProvider, int32_t eArea, int32_t eDay) noexcept;
  void LockDownloadWind(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t eWind) noexcept;
  void LockDownloadPfd(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t ePfd) noexcept;
  void LockDownloadPlanData(int32_t eProvider, int32_t eArea, int32_t eDay) noexcept;

  // --- Settings
  void SetProxyData(const QString &csProxyType, const QString &csProxy, int32_t iProxyPort, const QString &csProxyUser,
                    const QString &csProxyPwd);
  // The clock: UTC and local time (day serials). A wrapper without a
  // container is refused by the library (one line in orphan.log).
  void SetNow(double dtUtcNow, double dtLocalNow) noexcept;
  void SetMinimumProductSet(const TCWxProductSet *minSet) noexcept;
  void SetItemsPerTile(int32_t iIptWind, int32_t iIptHgt, int32_t iPpt) noexcept;
  // Stored by the library (null ignored) and called on the thread that calls
  // the container.
  void SetGetAltAtCallback(HostGetAltAtCallback pCallback) noexcept;
  void SetGetUTCOffsetCallback(HostGetUTCOffsetCallback pCallback) noexcept;
  // The account record of the first or second weather service; the library
  // keeps a reference of its own.
  void SetTopMeteoQuery(const TCJTopMeteoQuery *query) noexcept;
  void SetSkySightQuery(const TCJTopMeteoQuery *query) noexcept;

  // --- Time and areas
  double Now() const noexcept;
  // Now plus the container's UTC offset.
  double LocalNow() const noexcept;
  double LastGenerated() const noexcept;
  int32_t GetHourSpan() const noexcept;
  // Hours from iUtcHour to the end of the local day of the area's zone
  // group, that hour included.
  int32_t GetMidnightOffset(int32_t iUtcHour, int32_t eArea) const noexcept;
  // Whether the rectangle (radians) overlaps the area's box.
  bool IsOnArea(int32_t eProvider, int32_t eArea, double dMinLon, double dMinLat, double dMaxLon,
                double dMaxLat) const noexcept;
  // Always false; iArea stays as it is.
  bool GetClosestArea(int32_t &iArea) const noexcept;
  int32_t GetParentArea(int32_t child) const noexcept;
  // Widens the area's box by a region given in degrees.
  void AddRegion(int32_t eProvider, int32_t eArea, double dLatTop, double dLonLeft, double dLatBottom,
                 double dLonRight) noexcept;
  // Empties the boxes of the first provider's areas.
  void ClearRegions() noexcept;
  // The container's region list, borrowed: not to outlive the container.
  std::unique_ptr<TCStringList> GetRegions() const;

  // --- Downloads
  bool DownloadServerUTCTime(double &dtUtcNow, int32_t &code, QString &csErrors);
  bool DownloadUpdates(int32_t provider, int32_t &code, QString &csErrors);
  bool DownloadRegions(int32_t provider, int32_t &code, QString &csErrors);
  // The product archives of an area and day into slProducts. Progress gets
  // per cent and a step marker and cannot cancel. Without a progress object
  // the call fails at once, both texts as they came.
  bool DownloadAreaProgress(int32_t provider, const TCStringList *slProducts, int32_t eArea, int32_t eDay,
                            QString &csPassword, int32_t &code, QString &csErrors, THostProgress *callback);
  bool DownloadWindProgress(int32_t provider, const TCStringList *slProducts, int32_t eArea, int32_t eDay,
                            int32_t eWind, QString &csPassword, int32_t &code, QString &csErrors,
                            THostProgress *callback);
  bool DownloadPfdProgress(int32_t provider, const TCStringList *slProducts, int32_t eArea, int32_t eDay, int32_t ePfd,
                           QString &csPassword, int32_t &code, QString &csErrors, THostProgress *callback);
  bool DownloadPlanDataProgress(int32_t provider, const TCStringList *slProducts, int32_t eArea, int32_t eDay,
                                QString &csPassword, int32_t &code, QString &csErrors, THostProgress *callback);

  // --- Storing (progress: per cent and a step marker; it cannot cancel;
  // without a progress object the call fails at once, csErrors as it came)
  // The extracted product streams of slStreams stored as hourly grids.
  bool SaveStreamsProgress(const TCStringList *slStreams, int32_t provider, int32_t eArea, int32_t eDay,
                           QString &csErrors, THostProgress *callback);
  bool SaveWindStreamsProgress(const TCStringList *slStreams, int32_t provider, int32_t eArea, int32_t eDay,
                               int32_t eWind, QString &csErrors, THostProgress *callback);
  bool SavePfdStreamsProgress(const TCStringList *slStreams, int32_t provider, int32_t eArea, int32_t eDay,
                              int32_t ePfd, QString &csErrors, THostProgress *callback);
  bool SavePlanDataStreamsProgress(const TCStringList *slStreams, int32_t provider, int32_t eArea, int32_t eDay,
                                   QString &csErrors, THostProgress *callback);
  // The daily and derived grids of an area and day.
  bool ComputeDailyAreaProgress(int32_t provider, int32_t eArea, int32_t eDay, QString &csErrors,
                                THostProgress *callback);
  bool ComputePfdProgress(int32_t provider, int32_t eArea, int32_t eDay, int32_t ePfd, QString &csErrors,
                          THostProgress *callback);
  bool ComputePlanDataProgress(int32_t provider, int32_t eArea, int32_t eDay, QString &csErrors,
                               THostProgress *callback);
  // Hands the extracted streams of the list back to the library.
  bool ReleaseStreams(const TCStringList *slStreams) noexcept;

  // --- Colours of the configuration's scheme
  // The forecast day of the configuration's hour, 1 = today.
  int32_t GetDay(const TCWxConfig *dConfig) const noexcept;
  // ARGB colours of a value on the PFD (km) or wave (m/s) scale.
  int32_t GetPfdColor(double dValue, const TCWxConfig *dDetails) const noexcept;
  int32_t GetWaveColor(double dValue, const TCWxConfig *dDetails) const noexcept;
  // The active scale's range; false (outputs untouched) when none applies.
  bool GetSchemeDetails(const TCWxConfig *dDetails, double &dMinVal, double &dMaxVal) const noexcept;

  // --- Vector tiles
  // Builds or refreshes the drawing data of tile X, Y at zoom Z into the
  // library-owned handle pWeather (nil at first).
  void FillVectorTile(int32_t X, int32_t Y, int32_t Z, const TCWxConfig *dConfig, HostObj &pWeather) noexcept;
  // Records the tile's drawing into the canvas for the pixel rectangle.
  void PaintVectorTile(const TCVirtualCanvas *vcnv, HostObj pWeather, const TCWxConfig *dConfig, int32_t clr,
                       int32_t iLeft, int32_t iTop, int32_t iRight, int32_t iBottom) noexcept;
  // Records animation frame iFrame with the transform x' = kx * x + nx,
  // y' = ky * y + ny.
  void PaintVectorTileFrame(const TCVirtualCanvas *vcnv, HostObj pWeather, const TCWxConfig *dConfig, int32_t iFrame,
                            int32_t clr, double kx, double nx, double ky, double ny) noexcept;
  // Frames of the wind animation.
  int32_t GetFrameCount() const noexcept;
  // Frees the tile data and clears the handle; a cleared handle does nothing.
  void FreeVectorTile(HostObj &pWeather) noexcept;

  // --- Product fields
  // The hourly and daily fields of a PFD kind.
  bool GetProductFieldsForPfd(int32_t ePfd, int32_t &ePfdSingle, int32_t &ePfdDaily) const noexcept;
  // The PFD kind of a PFD field.
  bool GetPfdFromProductField(int32_t ePfPfd, int32_t &ePfd) const noexcept;

  // --- Planning
  // A new planner over the .qzp task text in stream, or over the weather
  // service's plans document, with the display settings; borrowing (take it
  // over at once, core/owned_results.h), nil on failure.
  std::unique_ptr<TCWxTaskProcessor> ProcessTasks(const TCStreamBase *stream, const TCWxConfig *dDetails);
  std::unique_ptr<TCWxTaskProcessor> ProcessServerPlans(const TCStreamBase *stream, const TCWxConfig *dDetails);

 private:
  HostObj FCWxContainerPtr;
};
