#include "competition/rank_list_search.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cmath>

#include "core/http_utils.h"

QString RankListQuery(const QString& text) {
  bool whole = false;
  text.toLongLong(&whole);
  if (whole && !text.trimmed().isEmpty() && text == text.trimmed())
    return QStringLiteral("/rest/api/rlpilot?id=") + QString::fromLatin1(QUrl::toPercentEncoding(text));
  // Escaped so that the text cannot add or change a parameter of the query.
  QString plain = text;
  plain.replace(QStringLiteral("%20"), QStringLiteral(" "));
  return QStringLiteral("/rest/api/rlpilot?partialFullname=") + QString::fromLatin1(QUrl::toPercentEncoding(plain));
}

bool ParseRankListReply(const QByteArray& body, bool foundByFullName, std::vector<TRankListPilot>& results) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject()) return false;
  const QJsonObject root = doc.object();
  const QJsonValue status = root.value(QStringLiteral("status"));
  if (!status.isDouble() || status.toDouble() != 200 || !root.value(QStringLiteral("data")).isArray()) return false;
  const QJsonArray data = root.value(QStringLiteral("data")).toArray();
  for (const QJsonValue& item : data) {
    if (!item.isObject()) continue;
    const QJsonObject o = item.toObject();
    TRankListPilot p;
    p.FirstName = o.value(QStringLiteral("firstname")).toString();
    p.Surname = o.value(QStringLiteral("surname")).toString();
    const QJsonValue id = o.value(QStringLiteral("pilotid"));
    if (id.isDouble() && std::fabs(id.toDouble()) < 9.0e15 && id.toDouble() == std::trunc(id.toDouble()))
      p.PilotId = static_cast<int64_t>(id.toDouble());
    else if (id.isString()) {
      bool ok = false;
      const qlonglong v = id.toString().trimmed().toLongLong(&ok);
      if (ok) p.PilotId = v;
    }
    p.Nationality = o.value(QStringLiteral("nationality")).toString();
    p.HomeClub = o.value(QStringLiteral("homeclub")).toString();
    p.DateOfBirth = o.value(QStringLiteral("dob")).toString();
    p.FoundByFullName = foundByFullName;
    results.push_back(std::move(p));
  }
  return !data.isEmpty();
}

bool SearchRankList(TCWebRequest* request, const QString& baseUrl, const QString& text, bool foundByFullName,
                    std::vector<TRankListPilot>& results) {
  QBuffer body;
  body.open(QIODevice::ReadWrite);
  QString base = baseUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  if (!HttpGetToStream(base + RankListQuery(text), body, request)) return false;
  return ParseRankListReply(body.data(), foundByFullName, results);
}
