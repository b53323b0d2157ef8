// Calls handed from a worker to the thread an object lives on, in the order
// they were posted. The calls wait in a queue under a std::mutex, and the
// receiving thread is woken by a queued call that carries no data: the
// hand-over is then ordered in a way ThreadSanitizer can check, which it
// cannot for Qt's own queue (Qt's libraries are not built for it).
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class TCallQueue final : public QObject {
  Q_OBJECT

 public:
  explicit TCallQueue(QObject* parent = nullptr);
  ~TCallQueue() override;

  // Queues `call` to run on this object's thread from its event loop. Calls
  // still waiting when the object is destroyed are dropped.
  void Post(std::function<void()> call);
  // Runs `call` on this object's thread and waits for it (at once when
  // called there); an exception of the call is raised here. False when the
  // call was dropped because the object went away first.
  bool PostAndWait(const std::function<void()>& call);
  // Calls waiting now.
  int Pending();

 private:
  Q_INVOKABLE void Drain();

  std::mutex FLock;
  std::deque<std::function<void()>> FCalls;
  bool FWakePending = false;
};

// The queue of the application's thread; made on first use, from any thread,
// once the application object exists (nullptr before that).
TCallQueue* MainThreadCalls();
