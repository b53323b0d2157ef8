// One working instance per user. The first process holds a lock file and
// listens on a local socket, both in the user's runtime folder (private to
// the user); a later process sends its command-line parameters there in one
// frame, waits until they were taken and ends.
#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  // folder: where the lock and the socket live; empty = the user's runtime folder.
  explicit TSingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
  ~TSingleInstance() override;

  // The user's runtime folder (XDG_RUNTIME_DIR, owned by the user, mode 0700).
  static QString DefaultFolder();
  QString LockPath() const;
  QString SocketPath() const;

  enum class TRole { First, Second, Alone };
  // Takes the lock. First: this process works and now listens for hand-overs.
  // Second: another instance holds the lock. Alone: the folder cannot hold
  // a lock, so this process works without single-instance protection.
  TRole Acquire();

  // Sends the parameters to the running instance and waits until it has
  // taken them; false when it did not acknowledge them within the time.
  bool HandOver(const QStringList& params, int timeoutMs = 10000);

  // The hand-over frame: kind 1 and the text's byte count (32-bit, little-
  // endian), then the text as UTF-16LE, every parameter followed by CR LF.
  static QByteArray EncodeFrame(const QStringList& params);
  // Takes one frame off the front of the buffer; false while it is incomplete.
  // Frames of another kind come back with `kind` set and no lines.
  static bool DecodeFrame(QByteArray& buffer, uint32_t& kind, QStringList& lines);
  // Lines of the text at CR LF, CR or LF; a final break adds no empty line.
  static QStringList SplitLines(const QString& text);

 Q_SIGNALS:
  // A second instance handed over its parameters (possibly none). Emitted
  // from the event loop after the sender was answered.
  void HandedOver(const QStringList& params);

 private:
  void OnNewConnection();
  void OnReadyRead(QLocalSocket* socket);

  QString FFolder;
  std::unique_ptr<QLockFile> FLock;
  QLocalServer* FServer = nullptr;
};
