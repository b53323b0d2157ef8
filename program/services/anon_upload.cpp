/*
 * Sends anonymised flights through the cloud library and skips flights whose hash was uploaded
 * before. TAnonUpload loads the uploaded hashes from a text file when built and writes them back
 * when destroyed. UploadFlight joins the flight lines, has the client check and anonymise them,
 * zips the result as a "data" entry and sends it on a background thread. A successful send records
 * its hash back on the application's thread. A counter shared by all uploaders tracks the sends in
 * progress.
 */
#include "services/anon_upload.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <atomic>

#include "binding/cloud_secrets.h"
#include "binding/rpost.h"
#include "binding/streams.h"
#include "core/cthread.h"
#include "core/image_utils.h"
#include "flights/flight.h"

namespace {

// Counts sends started but not yet finished across all uploaders; it rises before the thread
// starts and falls inside it.
std::atomic<int> Running{0};

QByteArray Content(const TCStreamBase& stream) {
  int32_t size = 0;
  const void* data = stream.GetContentPtr(size);
  // A null pointer or a size of zero or less gives an empty array.
  return data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

class TLibraryAnonClient final : public IAnonClient {
 public:
  explicit TLibraryAnonClient(const TAnonProxy& proxy) {
    // The library keeps its own reference to the secrets.
    std::unique_ptr<TICloudSecrets> secrets = TICloudSecrets::CreateNew();
    FHandler = std::make_unique<TCAnonHandler>(secrets.get());
    bool ok = false;
    // A port that does not parse as a number is passed as 0.
    const int port = proxy.Port.toInt(&ok);
    FHandler->SetProxyData(proxy.Type, proxy.Address, ok ? port : 0, proxy.User, proxy.Password);
  }
  bool CheckFlight(const QByteArray& in, QByteArray& out, QString& hash) override {
    TCStreamMemory input;
    input.SetContentPtr(in.constData(), static_cast<int32_t>(in.size()));
    TCStreamMemory output;
    if (!FHandler->CheckFlightStream(&input, &output, hash)) return false;
    out = Content(output);
    return true;
  }
  bool UploadFlight(const QByteArray& packed, const QString& hash) override {
    TCStreamMemory stream;
    stream.SetContentPtr(packed.constData(), static_cast<int32_t>(packed.size()));
    return FHandler->UploadAnonFlightStream(&stream, hash);
  }

 private:
  std::unique_ptr<TCAnonHandler> FHandler;
};

}  // namespace

std::shared_ptr<IAnonClient> NewLibraryAnonClient(const TAnonProxy& proxy) {
  return std::make_shared<TLibraryAnonClient>(proxy);
}

int TAnonUpload::RunningUploads() noexcept { return Running.load(); }

TAnonUpload::TAnonUpload(std::shared_ptr<IAnonClient> client, const QString& hashesPath)
    : FClient(std::move(client)), FHashesPath(hashesPath) {
  QFile file(FHashesPath);
  if (!file.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : file.readAll().split('\n')) {
    // Hashes are trimmed, which also drops a trailing carriage return, and upper-cased to match
    // the keys UploadFlightStream compares. Blank lines are skipped.
    const QString hash = QString::fromLocal8Bit(line).trimmed().toUpper();
    if (!hash.isEmpty()) FHashes.append(hash);
  }
}

TAnonUpload::~TAnonUpload() {
  QSaveFile file(FHashesPath);
  if (!file.open(QIODevice::WriteOnly)) return;
  for (const QString& hash : FHashes) file.write(hash.toLocal8Bit() + "\r\n");
  // A failed write keeps the old list: the flights are offered again.
  if (!file.commit()) file.cancelWriting();
}

bool TAnonUpload::CheckFlight(const QByteArray& in, QByteArray& out, QString& hash) {
  return FClient && FClient->CheckFlight(in, out, hash);
}

void TAnonUpload::UploadFlight(const TFlight& flight) {
  QByteArray text;
  for (const QString& line : flight.Lines()) text += line.toLatin1() + "\r\n";
  QByteArray anonymised;
  QString hash;
  // A flight the check rejects is neither uploaded nor recorded.
  if (!CheckFlight(text, anonymised, hash)) return;
  UploadFlightStream(ZipListToStream({{QStringLiteral("data"), anonymised}}), hash);
}

void TAnonUpload::UploadFlightStream(const QByteArray& packed, const QString& hash) {
  const QString key = hash.toUpper();
  // A recorded hash or a missing client means no thread is started.
  if (FHashes.contains(key) || !FClient) return;
  ++Running;
  TCThread* job = TCThread::CreateAnonymousThread(
      [client = FClient, packed, key, self = QPointer<TAnonUpload>(this)] {
        const bool sent = client->UploadFlight(packed, key);
        if (sent) {
          if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [self, key] {
                  if (self && !self->FHashes.contains(key)) self->FHashes.append(key);
                },
                Qt::QueuedConnection);
          }
        }
        // The counter falls whether or not the send succeeded.
        --Running;
      });
  job->start();
}
