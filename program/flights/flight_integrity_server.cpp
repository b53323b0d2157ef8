#include "flights/flight_integrity_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>

#include "binding/streams.h"
#include "binding/web_request.h"
#include "core/app_paths.h"
#include "core/json_utils.h"
#include "core/log_writer.h"
#include "flights/igc_validation.h"

namespace {

const QString LogName = QStringLiteral("integrity.log");

QString IntegrityName(uint8_t code) {
  switch (code) {
    case 1: return QStringLiteral("ok");
    case 2: return QStringLiteral("bad");
    case 3: return QStringLiteral("not_approved");
    default: return QStringLiteral("unknown");
  }
}

// The file name the download is stored under: the address's last segment
// as a plain name.
QString LocalName(const QUrl& url) {
  const QString name = url.fileName();
  return IsPlainFileName(name) ? name : QStringLiteral("flight.igc");
}

}  // namespace

TFlightIntegrityServer::TFlightIntegrityServer() = default;

TFlightIntegrityServer::~TFlightIntegrityServer() { Stop(); }

bool TFlightIntegrityServer::Start(int port, int maxConnections, const QString& workFolder, int timeoutSec,
                                   const QString& address, QString* error) {
  if (FServer) return true;
  maxConnections = std::max(1, maxConnections);
  auto server = std::make_unique<httplib::Server>();
  const size_t threads = static_cast<size_t>(maxConnections);
  server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server->set_payload_max_length(MaxBodyBytes);
  // Address reuse only: with SO_REUSEPORT (the library's default) a second
  // server would share a busy port instead of being told it is taken.
  server->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server->set_read_timeout(timeoutSec, 0);
  server->set_write_timeout(timeoutSec, 0);
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) { HandleRequest(req, res); };
  server->Get(".*", handler);
  server->Post(".*", handler);
  const std::string host = (address.isEmpty() ? QStringLiteral("127.0.0.1") : address).toStdString();
  int bound = port;
  if (port == 0) {
    bound = server->bind_to_any_port(host);
  } else if (!server->bind_to_port(host, port)) {
    bound = -1;
  }
  if (bound <= 0) {
    if (error) *error = QStringLiteral("Cannot listen on %1:%2.").arg(QString::fromStdString(host)).arg(port);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    FWorkFolder = workFolder;
    FStopping = false;
    for (int i = 0; i < maxConnections; ++i) {
      auto request = std::make_unique<TCWebRequest>();
      request->SetTimeout(timeoutSec);
      request->SetConTimeout(timeoutSec);
      FPool.push_back(std::move(request));
    }
  }
  QDir().mkpath(workFolder);
  FServer = std::move(server);
  FPort = bound;
  FThread = std::thread([s = FServer.get()] { s->listen_after_bind(); });
  // Stop can only end a loop that has begun: wait (bounded) until it runs.
  for (int i = 0; i < 500 && !FServer->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return true;
}

void TFlightIntegrityServer::Stop() {
  if (!FServer) return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
  }
  FServer->stop();
  if (FThread.joinable()) FThread.join();
  FServer.reset();  // waits for the requests in progress
  std::lock_guard<std::mutex> lock(FLock);
  FPool.clear();
  FPort = 0;
}

bool TFlightIntegrityServer::IsActive() const { return FServer != nullptr; }

int TFlightIntegrityServer::Port() const { return FPort; }

std::unique_ptr<TCWebRequest> TFlightIntegrityServer::TakeRequest() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FStopping) return nullptr;
      if (!FPool.empty()) {
        std::unique_ptr<TCWebRequest> request = std::move(FPool.back());
        FPool.pop_back();
        return request;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TFlightIntegrityServer::GiveBack(std::unique_ptr<TCWebRequest> request) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FStopping) FPool.push_back(std::move(request));
}

void TFlightIntegrityServer::HandleRequest(const httplib::Request& request, httplib::Response& response) {
  const std::unique_ptr<TJSONObject> in = JsonParseObject(QByteArray::fromStdString(request.body));
  if (!in) {
    response.status = 400;
    return;
  }
  auto reply = std::make_unique<TJSONObject>();
  const auto answer = [&reply](const char* key, const QString& text) {
    JsonAddString(*reply, QLatin1String(key), text);
  };
  try {
    QString uri, tlc;
    if (!JsonGetString(in.get(), QStringLiteral("uri"), uri)) {
      answer("error_msg", QStringLiteral("missing uri"));
    } else if (!JsonGetString(in.get(), QStringLiteral("tlc"), tlc)) {
      answer("error_msg", QStringLiteral("missing tlc"));
    } else {
      {
        std::lock_guard<std::mutex> lock(FLock);
        AppendToLog(LogName, GetLogTimestamp() + QStringLiteral("URI: ") + uri);
      }
      const QUrl url(uri, QUrl::StrictMode);
      const QString scheme = url.scheme().toLower();
      int32_t status = -1;
      QByteArray data;
      bool fetched = false;
      if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        std::unique_ptr<TCWebRequest> web = TakeRequest();
        if (web) {
          TCStreamMemory stream;
          QString contentType;
          const int32_t result = web->Get(uri, QString(), &stream, nullptr, status, contentType);
          int32_t size = 0;
          const void* bytes = stream.GetContentPtr(size);
          fetched = result == TCWebRequest::kOk && status >= 200 && status <= 299;
          if (fetched && bytes && size > 0) data = QByteArray(static_cast<const char*>(bytes), size);
          GiveBack(std::move(web));
        }
      }
      if (!fetched) {
        answer("error_msg", QStringLiteral("request failed (%1) for %2").arg(status).arg(uri));
      } else {
        // A folder of its own: requests for files of one name never meet.
        QTemporaryDir folder(QDir(FWorkFolder).filePath(QStringLiteral("req-XXXXXX")));
        const QString local = folder.isValid() ? folder.filePath(LocalName(url)) : QString();
        QFile file(local);
        if (local.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
          answer("error_msg", QStringLiteral("failed to delete existing file (%1)").arg(LocalName(url)));
        } else {
          file.close();
          try {
            uint8_t code = 0;
            ValidateFlightFile(local, tlc, false, {}, code, false);
            answer("integrity", IntegrityName(code));
          } catch (const std::exception& e) {
            answer("error_msg", QStringLiteral("exception: ") + QString::fromUtf8(e.what()));
          }
        }
      }
    }
  } catch (const std::exception& e) {
    const QString message = QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    AppendToLog(LogName, message);
    reply = std::make_unique<TJSONObject>();
    answer("error_msg", message);
  }
  response.status = 200;
  response.set_content(reply->ToJSON().toStdString(), "application/json");
}
