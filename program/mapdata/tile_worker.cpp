#include "mapdata/tile_worker.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <cmath>

#include "binding/host_progress.h"
#include "binding/streams.h"
#include "binding/web_request.h"
#include "core/app_error.h"
#include "core/http_utils.h"
#include "core/map_data_failures.h"
#include "core/projection.h"
#include "core/vector_state.h"
#include "mapdata/tile_container.h"

namespace {
// A tile server that stops answering holds a worker no longer than this;
// shutdown cancels a running transfer at once.
constexpr int kTimeoutSec = 20;
constexpr int kConnectTimeoutSec = 8;
// Error pages and empty tiles are no tiles.
constexpr int kMinTileBytes = 1000;
}  // namespace

TTileWorker::TTileWorker(TTileContainer& container) : FContainer(container) { start(); }

TTileWorker::~TTileWorker() {
  Stop();
  Join();
}

void TTileWorker::Execute() {
  FWeb = std::make_unique<TCWebRequest>();
  FWeb->SetTimeout(kTimeoutSec);
  FWeb->SetConTimeout(kConnectTimeoutSec);
  while (!Stopping()) {
    // Proxy changes are applied between tiles.
    if (const int generation = FContainer.ProxyGeneration(); generation != FProxyGeneration) {
      FProxyGeneration = generation;
      SetRequestProxy(*FWeb);
      FResetFrame = true;
    }
    const std::shared_ptr<const TTileWorkerSnapshot> snapshot = FContainer.Snapshot();
    if (FResetFrame) {
      if (FGenFrame && snapshot->FreeFrame) snapshot->FreeFrame(FGenFrame);
      FGenFrame = nullptr;
      FResetFrame = false;
    }
    if (std::unique_ptr<TTile> tile = FContainer.TakeQueuedTile()) {
      try {
        Serve(*tile, *snapshot);
      } catch (...) {
        // A failing tile never ends the worker.
      }
      // Rendering a tile paints with Qt, whose drawing leaves the state in use.
      ClearUpperVectorState();
    }
    for (int waited = 0; waited < SleepMs && !Stopping(); waited += 10) QThread::msleep(10);
  }
  if (FGenFrame) {
    const auto snapshot = FContainer.Snapshot();
    if (snapshot->FreeFrame) snapshot->FreeFrame(FGenFrame);
    FGenFrame = nullptr;
  }
  FWeb.reset();
}

void TTileWorker::Serve(TTile& tile, const TTileWorkerSnapshot& snapshot) {
  if (tile.Z == kUnwantedListZoom) {
    QByteArray body;
    if (!snapshot.UnwantedListUrl.isEmpty() && DownloadURL(snapshot.UnwantedListUrl, body))
      FContainer.HandleTileDownloaded(tile.X, tile.Y, tile.Z, tile.Src, body);
    return;
  }
  switch (tile.Src) {
    case tsWeather: {
      if (!snapshot.Vectorise) return;
      void* data = snapshot.Vectorise(tile.X, tile.Y, tile.Z);
      FContainer.HandleTileVectorised(tile.X, tile.Y, tile.Z, tile.Src, data);
      return;
    }
    case tsVectorMap: {
      QImage bitmap;
      if (GenerateTile(tile.Src, bitmap, tile.X, tile.Y, tile.Z, snapshot))
        FContainer.HandleTileGenerated(tile.X, tile.Y, tile.Z, tile.Src, &bitmap);
      return;
    }
    default: {
      QByteArray data;
      if (DownloadTile(tile.Src, data, tile.X, tile.Y, tile.Z)) {
        FContainer.HandleTileDownloaded(tile.X, tile.Y, tile.Z, tile.Src, data);
      } else if (tile.Src == tsShades) {
        // The server lacks it: recorded as not found, blended as neutral grey.
        FContainer.HandleTileGenerated(tile.X, tile.Y, tile.Z, tile.Src, nullptr);
      }
      return;
    }
  }
}

bool TTileWorker::DownloadURL(const QString& url, QByteArray& body) {
  if (!FWeb) return false;
  try {
    TCStreamMemory stream;
    THostProgressFn progress([this](int64_t, int64_t) { return !Stopping(); });
    int32_t code = -1;
    QString contentType;
    const int32_t rc = FWeb->GetProgress(url, QString(), &stream, nullptr, code, contentType, &progress);
    // A tile the server lacks is no failure of the download; no answer or a
    // server error is, unless the worker is being stopped.
    if ((rc != TCWebRequest::kOk || code >= 500) && !Stopping())
      ReportMapDataFailure(QCoreApplication::translate("MapData", "map tiles"), HttpFailureText(url, rc, code));
    if (rc != TCWebRequest::kOk) return false;
    if (code < 200 || code > 299) return false;
    int32_t size = 0;
    const void* content = stream.GetContentPtr(size);
    if (!content || size <= 0) return false;
    body = QByteArray(static_cast<const char*>(content), size);
    return true;
  } catch (const EAppError&) {
    return false;
  }
}

bool TTileWorker::DownloadTile(TTileSource src, QByteArray& data, int64_t x, int64_t y, int64_t z) {
  if (!IsValidTileAddress(x, y, z)) return false;
  const QString url = FContainer.BuildTileUrl(x, y, z, src);
  if (url.isEmpty()) return false;
  return DownloadURL(url, data) && data.size() > kMinTileBytes;
}

bool TTileWorker::GenerateTile(TTileSource src, QImage& bitmap, int64_t x, int64_t y, int64_t z,
                               const TTileWorkerSnapshot& snapshot) {
  if (src != tsVectorMap || !snapshot.Generate || !IsValidTileAddress(x, y, z)) return false;
  bitmap = QImage(kTilePixels, kTilePixels, QImage::Format_ARGB32);
  bitmap.fill(Qt::white);
  // Centred on the north-west corner of the tile's child (2x+1, 2y+1).
  const TLoLaRect centre = TileBounds(2 * x + 1, 2 * y + 1, z + 1);
  const TMercTransform proj(std::ldexp(1.0, static_cast<int>(z)) * kTilePixels, centre.l, centre.t, kTilePixels,
                            kTilePixels, 96);
  bool success = false;
  try {
    success = snapshot.Generate(bitmap, proj, true, FGenFrame);
  } catch (...) {
    success = false;
  }
  if (!success) bitmap = QImage();
  return success;
}
