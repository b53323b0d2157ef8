// The loader of the photo pictures: one worker thread per photo list makes,
// for each photo still without them, the 300-pixel-wide preview of the
// photo strip and the 64 × 64 thumbnail of the properties dialog from one
// decode, and tells the main window as it goes (UM_PHOTOSCHANGED 2, 0
// after every fifth photo; 2, 1 when a pass ends). A photo whose file
// cannot be read or decoded is marked failed, so later photos still get
// their pictures.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "flights/flight_pics.h"

class QObject;
class TCThread;

class TPicturesPanelThumbLoader final : public IPicturesThumbLoader {
 public:
  // The file's bytes; ok false when it cannot be read.
  using TReader = std::function<QByteArray(const QString& path, bool& ok)>;
  // Posts UM_PHOTOSCHANGED with the two parameters (any thread).
  using TPoster = std::function<void(int wParam, int lParam)>;
  struct THooks {
    TReader Read;       // null: the file itself
    TPoster Post;       // null: to MainReceiver()
    int PauseMs = 300;  // between two photos, so the main thread keeps up
  };

  // The thread starts at once, idle until Restart.
  explicit TPicturesPanelThumbLoader(TFlightPics& pics);
  TPicturesPanelThumbLoader(TFlightPics& pics, THooks hooks);
  ~TPicturesPanelThumbLoader() override;
  TPicturesPanelThumbLoader(const TPicturesPanelThumbLoader&) = delete;
  TPicturesPanelThumbLoader& operator=(const TPicturesPanelThumbLoader&) = delete;

  // A pass from photo 0 makes what is missing; a running pass ends after
  // the photo in hand and a new one begins.
  void Restart() override;
  // The running pass ends after the photo in hand; the thread then waits
  // for the next Restart.
  void Stop() override;

  // Turns of the thread's loop so far (a waiting thread makes none).
  int64_t LoopTurns() const noexcept { return FTurns.load(); }

  // The window that receives the default loaders' messages (null: none).
  static void SetMainReceiver(QObject* receiver);
  static QObject* MainReceiver();

 private:
  enum : int { StartRequested = 0, StopRequested = 1, Idle = 2 };
  class TWorker;
  void Run();
  void Pass();
  // Waits up to ms for a state change or the end; true when the pass goes on.
  bool Pause(int ms);

  TFlightPics& FPics;
  THooks FHooks;
  std::mutex FMutex;
  std::condition_variable FWake;
  int FState = Idle;
  bool FTerminated = false;
  std::atomic<int64_t> FTurns{0};
  std::unique_ptr<TWorker> FThread;
};
