#include "shell/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include "core/binary_record.h"
#include "core/ansi_text.h"

namespace {

constexpr uint32_t kParamsKind = 1;
constexpr qsizetype kHeaderSize = 8;
// A frame larger than this is not a command line: the connection is dropped.
constexpr uint32_t kMaxTextBytes = 16u << 20;
const char kLockName[] = "VOLANTIS20BYTORVEL.lock";
const char kSocketName[] = "VOLANTIS.socket";

}  // namespace

TSingleInstance::TSingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), FFolder(folder.isEmpty() ? DefaultFolder() : folder) {}

TSingleInstance::~TSingleInstance() {
  if (FServer) FServer->close();
}

QString TSingleInstance::DefaultFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString TSingleInstance::LockPath() const { return QDir(FFolder).filePath(QLatin1String(kLockName)); }
QString TSingleInstance::SocketPath() const { return QDir(FFolder).filePath(QLatin1String(kSocketName)); }

TSingleInstance::TRole TSingleInstance::Acquire() {
  FLock = std::make_unique<QLockFile>(LockPath());
  // Held for the whole run: never stale by age, only when its process is gone.
  FLock->setStaleLockTime(0);
  if (!FLock->tryLock(0)) {
    const bool held = FLock->error() == QLockFile::LockFailedError;
    FLock.reset();
    return held ? TRole::Second : TRole::Alone;
  }
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by a crashed instance would block the name.
  QLocalServer::removeServer(SocketPath());
  if (!FServer->listen(SocketPath())) {
    qWarning("Hand-over socket %s: %s", qPrintable(SocketPath()), qPrintable(FServer->errorString()));
    return TRole::First;
  }
  connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
  return TRole::First;
}

void TSingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    socket->setParent(this);
    // Once the sender is gone the socket is never touched again: only this
    // deletes it, and the read slot below goes with it.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    if (socket->bytesAvailable() > 0) OnReadyRead(socket);
  }
}

void TSingleInstance::OnReadyRead(QLocalSocket* socket) {
  QByteArray buffer = socket->property("handOverBuffer").toByteArray() + socket->readAll();
  if (buffer.size() >= kHeaderSize && TRecordReader(buffer).Get<uint32_t>(4) > kMaxTextBytes) {
    socket->abort();
    return;
  }
  uint32_t kind = 0;
  QStringList lines;
  QList<QStringList> taken;
  while (DecodeFrame(buffer, kind, lines)) {
    if (kind == kParamsKind) taken.append(lines);
    // The sender waits for this byte: it may end once the parameters are here.
    socket->write("\x01", 1);
  }
  socket->flush();
  socket->setProperty("handOverBuffer", buffer);
  // Opening the files may ask the user and keep a dialog open for as long as
  // the user likes; the sender has its answer already, and the socket may be
  // gone by then. So the parameters go on from the event loop, never from
  // inside this socket's slot.
  for (const QStringList& params : taken)
    QMetaObject::invokeMethod(this, [this, params] { Q_EMIT HandedOver(params); }, Qt::QueuedConnection);
}

bool TSingleInstance::HandOver(const QStringList& params, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  QLocalSocket socket;
  // The first instance may still be starting: try again until the time is up.
  for (;;) {
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(qMax(1, timeoutMs - static_cast<int>(timer.elapsed())))) break;
    if (timer.elapsed() >= timeoutMs) return false;
    QThread::msleep(100);
  }
  socket.write(EncodeFrame(params));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // The first instance answers as soon as it has the parameters, before it
  // opens the files.
  while (socket.bytesAvailable() < 1) {
    const int left = timeoutMs - static_cast<int>(timer.elapsed());
    if (left <= 0 || !socket.waitForReadyRead(left)) break;
  }
  char answer = 0;
  const bool acknowledged = socket.read(&answer, 1) == 1 && answer == '\x01';
  socket.disconnectFromServer();
  return acknowledged;
}

QByteArray TSingleInstance::EncodeFrame(const QStringList& params) {
  QString text;
  for (const QString& p : params) text += p + QStringLiteral("\r\n");
  QByteArray frame(kHeaderSize + text.size() * 2, '\0');
  TRecordWriter w(frame);
  w.Put<uint32_t>(0, kParamsKind);
  w.Put<uint32_t>(4, static_cast<uint32_t>(text.size() * 2));
  for (qsizetype i = 0; i < text.size(); ++i) w.Put<char16_t>(kHeaderSize + 2 * i, text.at(i).unicode());
  return frame;
}

bool TSingleInstance::DecodeFrame(QByteArray& buffer, uint32_t& kind, QStringList& lines) {
  const TRecordReader r(buffer);
  if (!r.Has(0, kHeaderSize)) return false;
  kind = r.Get<uint32_t>(0);
  const uint32_t bytes = r.Get<uint32_t>(4);
  if (!r.Has(kHeaderSize, bytes)) return false;
  QString text(static_cast<qsizetype>(bytes / 2), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) text[i] = QChar(r.Get<char16_t>(kHeaderSize + 2 * i));
  buffer.remove(0, kHeaderSize + bytes);
  lines = kind == kParamsKind ? SplitLines(text) : QStringList();
  return true;
}

QStringList TSingleInstance::SplitLines(const QString& text) { return SplitTextLines(text); }
