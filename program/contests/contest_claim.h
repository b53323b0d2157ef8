// Online-contest claim data of a contest group: the servers and regions a
// result can be claimed to (lists in the settings store, defaults written on
// first use), the user's selected server and region, and the claim query of
// a result.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "contests/contest_results.h"

class QSettings;
class TFlight;
struct TSettingValues;

// What a claim says about the flight besides its route.
struct TOptSubmit {
  QString IgcFilePath;
  bool SingleSeat = true;
  QString GliderType;
  QString Identification;
  QString SecondIdentification;
  int Class = 0;
  QString PilotFirstName;
  QString PilotSurname;
  double PilotBirthDate = 0;  // days since 1899-12-30
  QString CoPilotFirstName;
  QString CoPilotSurname;
  double CoPilotBirthDate = 0;
  QString TakeOffPlace;
  QString CoPilotLine;
  double FlightDate = 0;  // days since 1899-12-30
  int32_t TakeOffTime = 0;  // s
  int32_t StartTime = 0, FinishTime = 0, BStartTime = 0, BFinishTime = 0;  // s
  int32_t Unused = 0;
};

// Every character but an ASCII letter or digit as "%" + its code in
// upper-case hex, at least two digits.
QString ClaimEncode(const QString& text);
// "hh:mm:ss" of the absolute value, "-" in front of a negative one.
QString ClaimTime(int32_t seconds);
// "dd.mm.yy".
QString ClaimDate(double date);
// Days since 1601-01-01 of a date (days since 1899-12-30, rounded).
int64_t ClaimDayNumber(double date);
// The route point's fields with the prefix ("&w", "&dew").
QString ClaimPoint(const QString& prefix, int index, const TOptPt& point);
// The claim query of a result; DMSt kinds take their group's hidden result.
// gliderIndexPath: the glider list that names the matched type.
QString GetClaimQuery(const TOpt& result, const TOptSubmit& claim, const QString& gliderIndexPath);

// The platform's comma text: entries with blanks, commas or quotes quoted.
QString CommaText(const QStringList& entries);

// The 245 countries of the hang-glider and paraglider contest: display name
// and code.
struct TClaimCountry {
  const char* Name;
  const char* Code;
};
const std::vector<TClaimCountry>& ClaimCountries();

// What BuildClaimUrl hands back.
struct TClaimUrl {
  QString ServerCode;
  QString ClaimText;  // empty without the flag or without a result
};

// The claim operations of one group. The lists live in store as ordered
// arrays of {name, code}; the selections in settings.
class TOptGroupClaim {
 public:
  TOptGroupClaim(const TOptGroup& group, TSettingValues& settings, QSettings& store)
      : FGroup(group), FSettings(settings), FStore(store) {}

  QString GetServer() const;
  void SetServer(const QString& server);
  QString GetRegion() const;
  void SetRegion(const QString& region);
  // Display names as comma text; fills ServerCodes. Empty for groups without a list.
  QString GetServerList();
  // Display names of the server's regions as comma text; fills RegionCodes.
  QString GetRegionList(int serverIndex);
  TClaimUrl BuildClaimUrl(const TOptSubmit& claim, int serverIndex, const TFlight& flight, int regionIndex,
                          bool withClaim, const TContestSettings& contest,
                          const QString& gliderIndexPath) const;

  QStringList ServerCodes;
  QStringList RegionCodes;

 private:
  // Reads an array, writing the defaults first when it is missing; names
  // become display names.
  QStringList ReadList(const QString& key, QStringList& codes, bool writeDefaults);

  const TOptGroup& FGroup;
  TSettingValues& FSettings;
  QSettings& FStore;
};

// A stored value name as shown: the quoted part translated, after the text
// before the quote; empty without a quote.
QString ClaimDisplayName(const QString& valueName);
