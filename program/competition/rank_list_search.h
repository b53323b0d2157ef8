// Looking pilots up in the public IGC pilot ranking list: by id or by (part
// of) the full name. Blocks on the network; callers run it on a worker.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

class TCWebRequest;

// The URL-table key of the ranking-list service's base address.
inline constexpr char kRankListUrlKey[] = "IGC_RANKING_LIST";

struct TRankListPilot {
  int64_t PilotId = 0;
  QString FirstName, Surname;
  QString Nationality;  // three letters
  QString HomeClub;
  QString DateOfBirth;  // "yyyy-mm-dd" as sent
  bool FoundByFullName = false;
};

// The path and query asked for the text: "/rest/api/rlpilot?id=<digits>" for
// a whole number, else "/rest/api/rlpilot?partialFullname=<text>" with the
// text percent-encoded (a blank as "%20"; one already written so is kept).
QString RankListQuery(const QString& text);

// Appends the pilots of a reply {"status":200,"data":[...]}; false (nothing
// appended) for anything else or an empty "data".
bool ParseRankListReply(const QByteArray& body, bool foundByFullName, std::vector<TRankListPilot>& results);

// GETs baseUrl + RankListQuery(text) through the caller's request and appends
// what the reply holds; false on any failure.
bool SearchRankList(TCWebRequest* request, const QString& baseUrl, const QString& text, bool foundByFullName,
                    std::vector<TRankListPilot>& results);
