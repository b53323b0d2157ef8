// The airspace update's outside bytes: the online list "airspaces.txt"
// through the check's completion (names taken or dropped, versions reduced,
// the maintained list written), and a downloaded file through the gate that
// decides whether it is written and the reader that loads it afterwards.
#include <QSettings>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "planning/airspace_container.h"
#include "planning/airspace_download.h"
#include "planning/airspace_qzb.h"

namespace {

class TQuietUi : public IAirspaceUpdateUi {
 public:
  void ShowLatestAirspace() override {}
  void OfferAirspaceUpdate(const TAirspaceOffer& offer, bool) override {
    for (const QString& name : offer.NewFiles)
      if (!IsAirspaceUpdateName(name)) __builtin_trap();  // only plain dated names may be offered
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  const QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    static QTemporaryDir dir;
    QSettings store(dir.filePath("store.ini"), QSettings::IniFormat);
    TAirspaceContainer c(&store);
    TQuietUi ui;
    TAirspaceUpdater updater(c, store, &ui);
    updater.OnlineManual = true;
    updater.ListReceived(true, bytes);
  } else if (LooksLikeQzb(bytes)) {
    TAirspaceContainer c(nullptr);
    LoadQzbBytes(c, bytes);
  }
  return 0;
}
