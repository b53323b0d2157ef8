// The few HTTP helpers of the program: every request goes through the cloud
// library's request object. They configure a request with the user's proxy,
// fetch a URL into a stream or a file, fetch on a background job and hand the
// result to the main thread, and probe whether the cloud can be reached.
// Certificate checking is left as the process-wide setting has it: only the
// user's own setting switches it off. No function here raises.
#pragma once

#include <QBuffer>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/cthread.h"

class QIODevice;
class TCFtpClient;
class TCWebRequest;

// The proxy settings: ProxyOption 0 none, 1 the system proxy, 2 the values
// below; other options behave as 0.
struct TProxySettingValues {
  int ProxyOption = 0;
  QString ProxyAddress;
  QString ProxyPort;  // as typed; not a number counts as 0
  QString ProxyUsername;
  QString ProxyPassword;
};

// Reads the user's proxy settings; false when there is no settings object yet.
using TProxySettingsSource = std::function<bool(TProxySettingValues& values)>;
// Installed by the settings object; an empty one means "no settings yet".
void SetProxySettingsSource(TProxySettingsSource source);

// Address and port from a proxy list: "host:port", or entries "scheme=host:port"
// separated by ";" of which the "http=" one counts. False, outputs untouched,
// when no ":" follows the host.
bool ParseProxyList(const QString& list, QString& address, QString& port);
// The platform's proxy of the current user (the http_proxy environment
// variable, or HTTP_PROXY), parsed as above; outputs untouched without one.
bool GetSystemProxy(QString& address, QString& port);
// False, outputs untouched, when there is no settings object; otherwise
// clears and fills them as ProxyOption says.
bool GetProxySettings(QString& address, QString& port, QString& user, QString& password);
// Gives the request the user's proxy.
void SetRequestProxy(TCWebRequest& request);
// Gives the FTP client the proxy address and port of the user's settings
// (a port that is not a number counts as 0; no address: no proxy).
void SetFtpProxy(TCFtpClient& client);

// GETs the URL; on status 2xx with a non-empty body the body is written at
// the target's current position and the result is true. Otherwise the target
// is left as it was. Without a request a new one with a 10 s time-out and the
// user's proxy is used. progress, when set, gets (bytes done, total), on the
// main thread when sync is set.
bool HttpGetToStream(const QString& url, QIODevice& target, TCWebRequest* request = nullptr, bool sync = false,
                     const TProgressProc& progress = {});
// HttpGetToStream into the file, replaced only by a complete download: after a
// failure the file is as it was before (absent when it did not exist).
bool HttpGetToFile(const QString& url, const QString& fileName, TCWebRequest* request = nullptr, bool sync = false,
                   const TProgressProc& progress = {});

// (success, the received bytes at position 0); must not keep the stream.
using THttpCompletion = std::function<void(bool success, QBuffer& stream)>;
// Returns at once; the completion later runs on the main thread, unless the
// program is closing by then. Needs the application object.
void ExecuteAsyncHttpRequest(const QString& url, THttpCompletion completion, TProgressProc progress = {},
                             bool sync = false);

// Why a GET failed, for the user and the logs: "no answer from host:port"
// (no HTTP status: no network, refused, timed out), "the server answered
// HTTP n" (a status outside 2xx) or "the server sent nothing".
QString HttpFailureText(const QString& url, int32_t result, int32_t status);
// Why the calling thread's last HttpGetToStream failed; empty after a
// success. A completion of ExecuteAsyncHttpRequest reads its own request's.
QString LastHttpFailure();

// True when the cloud API's update list (cloudApiBase + the fixed path) can
// be fetched within 3 s.
bool IsCloudReachable(const QString& cloudApiBase);
// The connection probe of the competition window: 0xBB when the update list
// (of cloudApiBase; empty: the URL table's cloud server) answers within 3 s,
// 0xAA00 otherwise. Connected is (result & 0xBB) != 0. Any thread.
inline constexpr uint16_t kLatestVersionReached = 0xBB, kLatestVersionFailed = 0xAA00;
uint16_t GetLatestVersion(const QString& cloudApiBase = QString());
