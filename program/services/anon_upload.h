// The anonymous flight upload: every flight added to a flight window (while
// FlightAnonData is on) is checked by the cloud library's anonymous-upload
// client, which yields an anonymised copy and its hash; a flight whose hash
// is not yet listed is packed into a zip with one entry "data" and uploaded
// on a worker. The list of uploaded hashes (upper case) lives in hashes.txt
// and is saved when the instance is destroyed.
//
// Threads: the check and every change of the hash list run on the main
// thread; uploads run on anonymous worker jobs that share the client and
// reach the list only through a queued call guarded by a pointer that the
// instance's destruction clears, so a job still running at shutdown touches
// nothing freed. Failures are silent and leave the list as it was.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class TFlight;

// What the upload needs of the library's client; the default is the library's.
class IAnonClient {
 public:
  virtual ~IAnonClient() = default;
  // The anonymised flight of in into out and its hash; false when refused.
  virtual bool CheckFlight(const QByteArray& in, QByteArray& out, QString& hash) = 0;
  // Sends a packed flight (any thread); true when it was accepted.
  virtual bool UploadFlight(const QByteArray& packed, const QString& hash) = 0;
};

// The library's anonymous-upload client with a new secrets object and the
// proxy values given (port 0 when not a number; no address: no proxy).
struct TAnonProxy {
  QString Type, Address, Port, User, Password;
};
std::shared_ptr<IAnonClient> NewLibraryAnonClient(const TAnonProxy& proxy);

class TAnonUpload : public QObject {
 public:
  // Loads hashesPath when it exists (lines upper-cased).
  TAnonUpload(std::shared_ptr<IAnonClient> client, const QString& hashesPath);
  // Saves the list (also when empty).
  ~TAnonUpload() override;

  // Checks the flight's IGC text and uploads it when its hash is new.
  void UploadFlight(const TFlight& flight);
  // The client's verdict; on success out holds the anonymised copy.
  bool CheckFlight(const QByteArray& in, QByteArray& out, QString& hash);
  // Starts the background upload unless the hash is listed.
  void UploadFlightStream(const QByteArray& packed, const QString& hash);

  const QStringList& Hashes() const noexcept { return FHashes; }
  // Upload jobs that have not handed their result back yet (all instances).
  static int RunningUploads() noexcept;

 private:
  std::shared_ptr<IAnonClient> FClient;
  QString FHashesPath;
  QStringList FHashes;
};
