#include "core/report_sender.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "binding/web_request.h"
#include "binding/web_state.h"
#include "core/http_utils.h"
#include "core/image_utils.h"
#include "core/json_utils.h"
#include "core/scrambler.h"

namespace {

constexpr qint64 kLogRenameSize = 1048576;
constexpr char kHttpLogName[] = "clouddll.log";

void Log(const TReportInput& input, const QString& line) {
  if (input.Log) input.Log(line);
}

QString Clean(const QString& text) {
  QString out = text;
  out.remove(u'\r');
  out.remove(u'\n');
  return out;
}

QByteArray Base64Lines(const QByteArray& data) {
  const QByteArray encoded = data.toBase64();
  QByteArray out;
  for (qsizetype i = 0; i < encoded.size(); i += 76) out += encoded.mid(i, 76) + "\r\n";
  return out;
}

// Moves the file to the first free "<name>-<n>.<ext>" next to it; false
// when it stays.
bool RenameFull(const QString& path) {
  const QFileInfo info(path);
  for (int n = 1; n < 10000; ++n) {
    const QString target =
        info.dir().filePath(QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    if (QFileInfo::exists(target)) continue;
    return QFile::rename(path, target);
  }
  return false;
}

}  // namespace

std::optional<TReportMailSettings> ParseReportMailSettings(const QByteArray& json,
                                                          const std::function<void(const QString&)>& log) {
  const auto say = [&](const QString& line) {
    if (log) log(line);
  };
  // Text that is no JSON object has none of the fields.
  const std::unique_ptr<TJSONObject> root = JsonParseObject(json);
  const TJSONObject none;
  const TJSONObject& o = root ? *root : none;
  TReportMailSettings s;
  const auto field = [&](const char* name, TJSONKind kind, const char* kindText) -> const TJSONValue* {
    const TJSONValue* v = o.Value(QLatin1String(name));
    if (!v) {
      say(QStringLiteral("Failed to parse json, missing %1").arg(QLatin1String(name)));
      return nullptr;
    }
    if (v->Kind() != kind) {
      say(QStringLiteral("Exception while parsing json field %1: %2")
              .arg(QLatin1String(name), QLatin1String(kindText)));
      return nullptr;
    }
    return v;
  };
  const auto text = [&](const char* name, QString& out) {
    const TJSONValue* v = field(name, TJSONKind::String, "not a string");
    if (v) out = static_cast<const TJSONString*>(v)->Value();
    return v != nullptr;
  };
  const auto list = [&](const char* name, QStringList& out) {
    const auto* v = static_cast<const TJSONArray*>(field(name, TJSONKind::Array, "not an array"));
    for (int i = 0; v && i < v->Count(); ++i) {
      QString item;  // an item of another kind counts as empty text
      JsonItemString(v, i, item);
      out << item;
    }
    return v != nullptr;
  };
  QString url, port;
  if (!text("url", url) || !text("port", port) || !text("username", s.Username) || !text("password", s.Password) ||
      !text("from", s.From) || !list("to", s.To) || !list("logs", s.Logs))
    return std::nullopt;
  if (!url.toLower().contains(QLatin1String("smtp://"))) url.prepend(QStringLiteral("smtp://"));
  s.Url = url + u':' + port;
  s.Screenshot = false;
  JsonGetBool(&o, QStringLiteral("screenshot"), s.Screenshot);
  return s;
}

QString EncodeHeaderWord(const QString& text) {
  const QString clean = Clean(text);
  bool plain = true;
  for (QChar c : clean)
    if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == u'=' || c == u'?' || c == u'"') plain = false;
  if (plain) return clean;
  return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(clean.toUtf8().toBase64()) + QStringLiteral("?=");
}

QByteArray QuotedPrintable(const QByteArray& utf8) {
  QByteArray out;
  int column = 0;
  const auto put = [&](const QByteArray& piece) {
    if (column + piece.size() > 75) {
      out += "=\r\n";
      column = 0;
    }
    out += piece;
    column += static_cast<int>(piece.size());
  };
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
      out += "\r\n";
      column = 0;
      ++i;
    } else if (c == '\n') {
      out += "\r\n";
      column = 0;
    } else if ((c >= 33 && c <= 126 && c != '=') || (c == ' ' && i + 1 < utf8.size() && utf8[i + 1] != '\r' && utf8[i + 1] != '\n')) {
      put(QByteArray(1, static_cast<char>(c)));
    } else {
      put("=" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0'));
    }
  }
  return out;
}

QByteArray ZipReportLogs(const TReportInput& input, const QStringList& logs) {
  TZipEntryList list;
  QStringList full;
  for (const QString& name : logs) {
    QString path;
    if (name == QLatin1String("error.log")) {
      path = input.CrashFile;
    } else {
      // Only a plain name of a file directly in the logs folder.
      const bool plain = !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String("..") &&
                         name != QLatin1String(".");
      if (!plain) {
        Log(input, QStringLiteral("Skipping log %1").arg(name));
        continue;
      }
      path = QDir(input.LogsDir).filePath(name);
    }
    // The library's HTTP log stays as the user has it, on or off; what it
    // still buffers is written out so the attached file is whole.
    if (name == QLatin1String(kHttpLogName)) TCWebState::FlushLog();
    if (!path.isEmpty() && QFileInfo(path).isFile() && AddFileToZipList(path, &list, QFileInfo(path).fileName())) {
      if (QFileInfo(path).size() > kLogRenameSize) full << path;
    }
    Log(input, QStringLiteral("Attaching log %1").arg(name));
  }
  for (const QString& path : full) {
    // The library would go on writing into the moved file: it starts a new one.
    if (RenameFull(path) && QFileInfo(path).fileName() == QLatin1String(kHttpLogName)) TCWebState::ReopenLog();
  }
  return ZipListToStream(list);
}

QByteArray BuildReportMessage(const TReportInput& input, const TReportMailSettings& settings, const QByteArray& logsZip) {
  const QByteArray boundary = "=_volantis_" + QUuid::createUuid().toByteArray(QUuid::Id128);
  QByteArray m;
  m += "From: " + (EncodeHeaderWord(input.Name) + QStringLiteral(" <") + Clean(settings.From) + u'>').toUtf8() + "\r\n";
  m += "Reply-To: " + Clean(input.Email).toUtf8() + "\r\n";
  QStringList to;
  for (const QString& t : settings.To) to << Clean(t);
  m += "To: " + to.join(QStringLiteral(", ")).toUtf8() + "\r\n";
  const QDate d = input.BuildDate;
  m += "Subject: " +
       QStringLiteral("Volantis %1 %2.%3.%4 Usage Report").arg(QStringLiteral("10.76")).arg(d.year()).arg(d.month()).arg(d.day()).toUtf8() +
       "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  m += "--" + boundary + "\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
  const QString text = QStringLiteral("Bugreport by: ") + Clean(input.Name) + QStringLiteral(" (") + Clean(input.Email) +
                       QStringLiteral(")\r\n\r\n") + input.Text;
  m += QuotedPrintable(text.toUtf8()) + "\r\n";
  m += "--" + boundary + "\r\n";
  m += "Content-Type: application/zip; name=\"Logs.zip\"\r\nContent-Transfer-Encoding: base64\r\n"
       "Content-Disposition: attachment; filename=\"Logs.zip\"\r\n\r\n";
  m += Base64Lines(logsZip);
  if (settings.Screenshot && !input.ScreenshotJpeg.isEmpty()) {
    m += "--" + boundary + "\r\n";
    m += "Content-Type: image/jpeg; name=\"Screenshot.jpg\"\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"Screenshot.jpg\"\r\n\r\n";
    m += Base64Lines(input.ScreenshotJpeg);
  }
  m += "--" + boundary + "--\r\n";
  return m;
}

int SendReport(const TReportInput& input) {
  TCWebRequest request;
  SetRequestProxy(request);
  request.SetTimeout(30);
  Log(input, QStringLiteral("Preparing to send report"));
  QByteArray body;
  QBuffer stream(&body);
  stream.open(QIODevice::WriteOnly);
  // The settings carry an account: never over plain http.
  if (!input.MetaUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
      !HttpGetToStream(input.MetaUrl, stream, &request)) {
    Log(input, QStringLiteral("Failed to recieve sending info (%1)").arg(-1));
    return -1;
  }
  Log(input, QStringLiteral("Sending info recieved, decoding info"));
  if (body.isEmpty()) {
    Log(input, QStringLiteral("Failed decoding, buffer is empty"));
    return -1;
  }
  Log(input, QStringLiteral("Parsing json"));
  const QByteArray json = DecryptStr(body.trimmed(), TScramblerKeyUse::ReportSettings);
  const std::optional<TReportMailSettings> settings = ParseReportMailSettings(json, input.Log);
  if (!settings) return -1;
  for (const QString& to : settings->To) Log(input, QStringLiteral("Sending to %1").arg(to));
  const QByteArray logs = ZipReportLogs(input, settings->Logs);
  if (settings->Screenshot && !input.ScreenshotJpeg.isEmpty()) Log(input, QStringLiteral("Adding a screenshot"));
  const QByteArray message = BuildReportMessage(input, *settings, logs);
  Log(input, QStringLiteral("Sending mail ..."));
  QStringList to;
  for (const QString& t : settings->To) to << Clean(t);
  return request.SendMail(settings->Url, input.MailTls ? 1 : 0, settings->Username, settings->Password,
                          Clean(settings->From), to.join(u';'), QString::fromUtf8(message));
}
