// One of the tile container's worker threads: takes tiles from the shared
// queue, newest first, and downloads, renders or vectorises them.
#pragma once

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/cthread.h"
#include "mapdata/tile_types.h"

class TCWebRequest;
class TTileContainer;
struct TTileWorkerSnapshot;

class TTileWorker final : public TCThread {
 public:
  // Starts at once.
  explicit TTileWorker(TTileContainer& container);
  // Stops the thread and waits for it.
  ~TTileWorker() override;

  void Stop() noexcept { FStop.store(true); }
  bool Stopping() const noexcept { return FStop.load(); }

  // GETs a URL: the body when the server answered 2xx with a non-empty
  // body, else nothing. A stop request cancels a running transfer.
  bool DownloadURL(const QString& url, QByteArray& body);

  int SleepMs = 100;  // pause after every loop

 protected:
  void Execute() override;

 private:
  void Serve(TTile& tile, const TTileWorkerSnapshot& snapshot);
  bool DownloadTile(TTileSource src, QByteArray& data, int64_t x, int64_t y, int64_t z);
  bool GenerateTile(TTileSource src, QImage& bitmap, int64_t x, int64_t y, int64_t z,
                    const TTileWorkerSnapshot& snapshot);

  TTileContainer& FContainer;
  std::atomic<bool> FStop{false};
  std::unique_ptr<TCWebRequest> FWeb;
  int FProxyGeneration = -1;
  void* FGenFrame = nullptr;
  bool FResetFrame = false;
};
