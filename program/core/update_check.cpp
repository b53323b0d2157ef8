#include "core/update_check.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>

std::optional<double> UpdateVersionNumber(const QString& text) {
  const QByteArray bytes = text.trimmed().toLatin1();
  if (bytes.isEmpty() || text.trimmed().size() != bytes.size()) return std::nullopt;
  double value = 0;
  const char* end = bytes.constData() + bytes.size();
  const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<TUpdateOffer> EvaluateUpdateList(const QByteArray& body, const QString& ownVersion) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const std::optional<double> own = UpdateVersionNumber(ownVersion);
  if (!own) return std::nullopt;

  QString candidateText, candidateUri;
  double candidate = 0;
  bool dateKnown = false, found = false;
  for (const QJsonValue& product : doc.object().value(QLatin1String("products")).toArray()) {
    const QJsonObject p = product.toObject();
    if (p.value(QLatin1String("key")).toString() != QLatin1String("volantis")) continue;
    for (const QJsonValue& channel : p.value(QLatin1String("channels")).toArray()) {
      const QJsonObject c = channel.toObject();
      if (c.value(QLatin1String("key")).toString() != QLatin1String("release")) continue;
      for (const QJsonValue& version : c.value(QLatin1String("versions")).toArray()) {
        const QJsonObject v = version.toObject();
        const QJsonValue active = v.value(QLatin1String("is_active"));
        if (!active.isBool() || !active.toBool()) continue;
        const QString text = v.value(QLatin1String("version")).toString();
        if (const std::optional<double> number = UpdateVersionNumber(text)) {
          candidateText = text;
          candidate = *number;
        }
        const QDateTime created = QDateTime::fromString(v.value(QLatin1String("created_at")).toString(),
                                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (created.isValid()) dateKnown = true;
        const QString uri = v.value(QLatin1String("uri")).toString();
        if (!uri.isEmpty() && !candidateText.isEmpty()) {
          found = true;
          candidateUri = uri;
        }
        if (dateKnown && found) break;
      }
    }
  }
  TUpdateOffer offer;
  offer.Offered = dateKnown && found && candidate > *own;
  if (offer.Offered) {
    offer.VersionText = candidateText;
    offer.Uri = candidateUri;
  }
  return offer;
}
