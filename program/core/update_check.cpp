#include "core/update_check.h"

#include <QDateTime>
#include <charconv>
#include <vector>

#include "core/json_utils.h"

std::optional<double> UpdateVersionNumber(const QString& text) {
  const QByteArray bytes = text.trimmed().toLatin1();
  if (bytes.isEmpty() || text.trimmed().size() != bytes.size()) return std::nullopt;
  double value = 0;
  const char* end = bytes.constData() + bytes.size();
  const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

namespace {

// The member's text; empty when it is missing or no string.
QString Text(const TJSONObject* object, const QString& key) {
  QString value;
  JsonGetString(object, key, value);
  return value;
}

// The objects of the array member; none when it is missing or no array.
std::vector<const TJSONObject*> Objects(const TJSONObject* object, const QString& key) {
  std::vector<const TJSONObject*> items;
  const TJSONArray* array = nullptr;
  JsonGetArray(object, key, array);
  for (int i = 0; array && i < array->Count(); ++i)
    if (const TJSONObject* item = nullptr; JsonItemObject(array, i, item)) items.push_back(item);
  return items;
}

}  // namespace

std::optional<TUpdateOffer> EvaluateUpdateList(const QByteArray& body, const QString& ownVersion) {
  const std::unique_ptr<TJSONObject> root = JsonParseObject(body);
  if (!root) return std::nullopt;
  const std::optional<double> own = UpdateVersionNumber(ownVersion);
  if (!own) return std::nullopt;

  QString candidateText, candidateUri;
  double candidate = 0;
  bool dateKnown = false, found = false;
  for (const TJSONObject* p : Objects(root.get(), QStringLiteral("products"))) {
    if (Text(p, QStringLiteral("key")) != QLatin1String("volantis")) continue;
    for (const TJSONObject* c : Objects(p, QStringLiteral("channels"))) {
      if (Text(c, QStringLiteral("key")) != QLatin1String("release")) continue;
      for (const TJSONObject* v : Objects(c, QStringLiteral("versions"))) {
        bool active = false;
        if (!JsonGetBool(v, QStringLiteral("is_active"), active) || !active) continue;
        const QString text = Text(v, QStringLiteral("version"));
        if (const std::optional<double> number = UpdateVersionNumber(text)) {
          candidateText = text;
          candidate = *number;
        }
        const QDateTime created =
            QDateTime::fromString(Text(v, QStringLiteral("created_at")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (created.isValid()) dateKnown = true;
        const QString uri = Text(v, QStringLiteral("uri"));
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
