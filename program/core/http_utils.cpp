#include "core/http_utils.h"

#include "core/call_queue.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QUrl>
#include <mutex>

#include "core/save_file.h"
#include "binding/ftp_client.h"
#include "binding/streams.h"
#include "binding/web_request.h"
#include "core/log_writer.h"
#include "core/url_container.h"

namespace {

std::mutex SourceMutex;
TProxySettingsSource ProxySource;

constexpr int32_t DefaultTimeoutSec = 10;
constexpr int32_t ProbeTimeoutSec = 3;

bool IsSuccessStatus(int32_t code) noexcept { return code >= 200 && code <= 299; }

thread_local QString LastFailure;

QString Tr(const char* text) { return QCoreApplication::translate("HttpUtils", text); }

}  // namespace

void SetProxySettingsSource(TProxySettingsSource source) {
  std::lock_guard<std::mutex> lock(SourceMutex);
  ProxySource = std::move(source);
}

bool ParseProxyList(const QString& list, QString& address, QString& port) {
  QString entry = list;
  if (const qsizetype at = entry.indexOf(QLatin1String("http=")); at >= 0) {
    entry = entry.mid(at + 5);
    if (const qsizetype end = entry.indexOf(QLatin1Char(';')); end >= 0) entry.truncate(end);
  }
  const qsizetype colon = entry.indexOf(QLatin1Char(':'));
  if (colon < 0) return false;
  address = entry.left(colon);
  port = entry.mid(colon + 1);
  return true;
}

bool GetSystemProxy(QString& address, QString& port) {
  QString value = qEnvironmentVariable("http_proxy");
  if (value.isEmpty()) value = qEnvironmentVariable("HTTP_PROXY");
  if (value.isEmpty()) return false;
  // "http://user:secret@host:3128/": the host and port only.
  if (value.contains(QLatin1String("://"))) {
    const QUrl url(value);
    if (!url.isValid() || url.host().isEmpty() || url.port() < 0) return false;
    address = url.host();
    port = QString::number(url.port());
    return true;
  }
  return ParseProxyList(value, address, port);
}

bool GetProxySettings(QString& address, QString& port, QString& user, QString& password) {
  TProxySettingValues values;
  {
    std::lock_guard<std::mutex> lock(SourceMutex);
    if (!ProxySource || !ProxySource(values)) return false;
  }
  address.clear();
  port.clear();
  user.clear();
  password.clear();
  if (values.ProxyOption == 1) {
    GetSystemProxy(address, port);
  } else if (values.ProxyOption == 2) {
    address = values.ProxyAddress;
    port = values.ProxyPort;
    user = values.ProxyUsername;
    password = values.ProxyPassword;
  }
  return true;
}

void SetRequestProxy(TCWebRequest& request) {
  QString address, portText, user, password;
  GetProxySettings(address, portText, user, password);
  bool ok = false;
  const int port = portText.trimmed().toInt(&ok);
  request.SetProxyData(QString(), address, ok ? port : 0, user, password);
}

void SetFtpProxy(TCFtpClient& client) {
  QString address, portText, user, password;
  GetProxySettings(address, portText, user, password);
  bool ok = false;
  const int port = portText.trimmed().toInt(&ok);
  client.SetProxy(address, ok ? port : 0);
}

QString HttpFailureText(const QString& url, int32_t result, int32_t status) {
  if (status <= 0) {
    const QUrl u(url);
    const QString place = u.port() > 0 ? u.host() + QLatin1Char(':') + QString::number(u.port()) : u.host();
    return Tr("no answer from %1").arg(place.isEmpty() ? url : place);
  }
  if (!IsSuccessStatus(status)) return Tr("the server answered HTTP %1").arg(status);
  if (result != TCWebRequest::kOk) return Tr("the transfer from %1 broke off").arg(QUrl(url).host());
  return Tr("the server sent nothing");
}

QString LastHttpFailure() { return LastFailure; }

bool HttpGetToStream(const QString& url, QIODevice& target, TCWebRequest* request, bool sync,
                     const TProgressProc& progress) {
  LastFailure.clear();
  try {
    std::unique_ptr<TCWebRequest> own;
    if (!request) {
      own = std::make_unique<TCWebRequest>();
      own->SetTimeout(DefaultTimeoutSec);
      SetRequestProxy(*own);
      request = own.get();
    }
    std::unique_ptr<TCProgress> bridge;
    if (progress) bridge = std::make_unique<TCProgress>(progress, sync);
    TCStreamMemory body;
    int32_t code = -1;
    QString contentType;
    const int32_t result =
        bridge ? request->GetProgress(url, QString(), &body, nullptr, code, contentType, bridge.get())
               : request->Get(url, QString(), &body, nullptr, code, contentType);
    if (result != TCWebRequest::kOk || !IsSuccessStatus(code)) {
      LastFailure = HttpFailureText(url, result, code);
      return false;
    }
    int32_t size = 0;
    const void* bytes = body.GetContentPtr(size);
    if (!bytes || size <= 0) {
      LastFailure = HttpFailureText(url, result, code);
      return false;
    }
    if (target.write(static_cast<const char*>(bytes), size) == size) return true;
    LastFailure = target.errorString();
    return false;
  } catch (const std::exception& e) {
    LastFailure = QString::fromLocal8Bit(e.what());
    return false;
  }
}

bool HttpGetToFile(const QString& url, const QString& fileName, TCWebRequest* request, bool sync,
                   const TProgressProc& progress) {
  try {
    // Written beside the target and renamed over it only when complete: a
    // failed or cut download leaves the old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!HttpGetToStream(url, file, request, sync, progress)) {
      file.cancelWriting();
      return false;
    }
    return CommitWhole(file);
  } catch (...) {
    return false;
  }
}

void ExecuteAsyncHttpRequest(const QString& url, THttpCompletion completion, TProgressProc progress, bool sync) {
  if (!QCoreApplication::instance()) return;  // no main thread to hand the result to
  TCThread::CreateAnonymousThread([url, completion = std::move(completion), progress = std::move(progress), sync] {
    QByteArray received;
    bool ok = false;
    {
      QBuffer stream(&received);
      stream.open(QIODevice::WriteOnly);
      ok = HttpGetToStream(url, stream, nullptr, sync, progress);
    }
    TCallQueue* main = MainThreadCalls();
    if (!main) return;
    main->Post([ok, why = LastFailure, received = std::move(received), completion]() mutable {
          if (ApplicationClosing() || !completion) return;
          QBuffer stream(&received);
          stream.open(QIODevice::ReadOnly);
          // The completion reads why its own request failed.
          LastFailure = why;
          try {
            completion(ok, stream);
          } catch (const std::exception& e) {
            // Nothing may leave an event handler of the main loop.
            WriteLog(QStringLiteral("error.log"),
                     QStringLiteral("ExecuteAsyncHttpRequest EXCEPTION msg=%1").arg(QString::fromLocal8Bit(e.what())));
          } catch (...) {
            WriteLog(QStringLiteral("error.log"), QStringLiteral("ExecuteAsyncHttpRequest EXCEPTION"));
          }
        });
  })->start();
}

bool IsCloudReachable(const QString& cloudApiBase) {
  if (cloudApiBase.isEmpty()) return false;
  TCWebRequest request;
  request.SetTimeout(ProbeTimeoutSec);
  request.SetConTimeout(0);
  SetRequestProxy(request);
  QByteArray scratch;
  QBuffer stream(&scratch);
  stream.open(QIODevice::WriteOnly);
  QString base = cloudApiBase;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return HttpGetToStream(base + QStringLiteral("/static/updates/list.json"), stream, &request);
}

uint16_t GetLatestVersion(const QString& cloudApiBase) {
  const QString base =
      cloudApiBase.isEmpty() ? TUrlContainer().GetValue(QStringLiteral("CLOUD_DEFAULT_SERVER")) : cloudApiBase;
  return IsCloudReachable(base) ? kLatestVersionReached : kLatestVersionFailed;
}
