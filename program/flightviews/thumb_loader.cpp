/*
 * Runs one worker thread that, on request, walks the shared photo list and gives each photo that
 * has neither pictures nor a failure mark its pictures, one photo at a time. Restart and Stop only
 * set FState under FMutex and wake the thread. Run and Pass read that state between photos, so a
 * request takes effect after the photo in hand. The list's own lock is held only while the next
 * photo is picked, not while its file is read or decoded. Progress messages go out through the
 * Post hook, by default to the static main receiver.
 */
#include "flightviews/thumb_loader.h"

#include <QFile>
#include <chrono>

#include "core/cthread.h"
#include "core/main_messages.h"
#include "core/vector_state.h"

namespace {

// One receiver is shared by all loaders. It is atomic because the default poster reads it on
// worker threads while the main thread may set it.
std::atomic<QObject*>& Receiver() {
  static std::atomic<QObject*> receiver{nullptr};
  return receiver;
}

QByteArray ReadWholeFile(const QString& path, bool& ok) {
  QFile file(path);
  ok = file.open(QIODevice::ReadOnly);
  return ok ? file.readAll() : QByteArray();
}

}  // namespace

class TPicturesPanelThumbLoader::TWorker final : public TCThread {
 public:
  explicit TWorker(TPicturesPanelThumbLoader& owner) : FOwner(owner) {}
  // Join returns only after Execute, and so Run, has returned, so the loader's members are still
  // alive for the whole thread.
  ~TWorker() override { Join(); }

 protected:
  void Execute() override { FOwner.Run(); }

 private:
  TPicturesPanelThumbLoader& FOwner;
};

void TPicturesPanelThumbLoader::SetMainReceiver(QObject* receiver) { Receiver().store(receiver); }
QObject* TPicturesPanelThumbLoader::MainReceiver() { return Receiver().load(); }

TPicturesPanelThumbLoader::TPicturesPanelThumbLoader(TFlightPics& pics) : TPicturesPanelThumbLoader(pics, THooks()) {}

TPicturesPanelThumbLoader::TPicturesPanelThumbLoader(TFlightPics& pics, THooks hooks)
    : FPics(pics), FHooks(std::move(hooks)) {
  // Hooks left empty get the real file read and the real message post, so callers can replace
  // either one alone.
  if (!FHooks.Read) FHooks.Read = ReadWholeFile;
  if (!FHooks.Post)
    FHooks.Post = [](int w, int l) {
      if (QObject* r = MainReceiver()) PostMainMessage(r, UM_PHOTOSCHANGED, w, l);
    };
  FThread = std::make_unique<TWorker>(*this);
  FThread->start();
}

TPicturesPanelThumbLoader::~TPicturesPanelThumbLoader() {
  {
    const std::lock_guard lock(FMutex);
    // The flag is set under the mutex so that a thread between its check and its wait cannot miss
    // it.
    FTerminated = true;
  }
  FWake.notify_all();
  FThread.reset();  // waits for the thread
}

void TPicturesPanelThumbLoader::Restart() {
  {
    const std::lock_guard lock(FMutex);
    FState = StartRequested;
  }
  FWake.notify_all();
}

void TPicturesPanelThumbLoader::Stop() {
  {
    const std::lock_guard lock(FMutex);
    FState = StopRequested;
  }
  FWake.notify_all();
}

void TPicturesPanelThumbLoader::Run() {
  std::unique_lock lock(FMutex);
  while (!FTerminated) {
    // The count goes up once per turn, including the turn after each pass; a thread asleep in the
    // wait adds nothing.
    ++FTurns;
    if (FState == StartRequested) {
      // The state goes back to Idle before the pass, so a Restart or Stop arriving during the pass
      // shows up as a change that Pause and Pass notice.
      FState = Idle;
      // The mutex is free during the pass, so Restart and Stop never wait for a decode.
      lock.unlock();
      Pass();
      lock.lock();
      continue;
    }
    // Idle or stopped: nothing to do until a restart or the end.
    FWake.wait(lock, [this] { return FTerminated || FState == StartRequested; });
  }
}

bool TPicturesPanelThumbLoader::Pause(int ms) {
  std::unique_lock lock(FMutex);
  // A negative pause counts as zero, which only checks the predicate once. A state change or
  // termination cuts the pause short.
  FWake.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [this] { return FTerminated || FState != Idle; });
  return !FTerminated;
}

void TPicturesPanelThumbLoader::Pass() {
  for (;;) {
    TFlightPicPtr pic;
    int index = -1;
    {
      QMutexLocker lock(&FPics.Lock());
      const auto& items = FPics.Items();
      // The first photo in list order without pictures and without the failure mark is taken. Each
      // handled photo gets one or the other, so the next scan moves past it, and the pass ends
      // when none is left.
      for (size_t i = 0; i < items.size(); ++i)
        if (!items[i]->Failed() && !items[i]->HasPictures()) {
          pic = items[i];
          index = static_cast<int>(i);
          break;
        }
    }
    if (!pic) break;
    {
      const std::lock_guard lock(FMutex);
      if (FTerminated) return;
      // A restart stays StartRequested, so Run begins a new pass from photo 0. A stop is reset to
      // Idle, so Run waits. Both still post the end-of-pass message.
      if (FState != Idle) {
        // A stop ends the pass and waits; a restart begins a new one.
        if (FState == StopRequested) FState = Idle;
        break;
      }
    }
    // The photo stays alive in our hands even when a list lets it go meanwhile.
    const QString path = FlightPicPath(pic->FileName.section(u';', 0, 0).trimmed());
    bool ok = false;
    const QByteArray bytes = FHooks.Read(path, ok);
    QImage preview, thumbnail;
    if (ok && MakePhotoPictures(bytes, path, preview, thumbnail))
      pic->SetPictures(preview, thumbnail);
    else
      pic->SetFailed(true);
    // Scaling the pictures drew with Qt, whose drawing leaves the state in use.
    ClearUpperVectorState();
    // The test uses the photo's position in the list, not a count within this pass. For example,
    // photos at index 4, 9 and 14 each trigger the 2, 0 message.
    if ((index + 1) % 5 == 0) FHooks.Post(2, 0);
    // A false result means termination. The end-of-pass message is not posted then.
    if (!Pause(FHooks.PauseMs)) return;
  }
  FHooks.Post(2, 1);
}
