// The anonymous flight upload with a stand-in client: the hash list, the
// packed payload and what is sent when.
#include "services/anon_upload.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>

#include "core/image_utils.h"
#include "flights/flight.h"
#include "pump_until.h"

namespace {

class TFakeAnonClient final : public IAnonClient {
 public:
  bool CheckFlight(const QByteArray& in, QByteArray& out, QString& hash) override {
    ++Checks;
    if (!CheckOk) return false;
    out = "anon:" + in;
    hash = Hash;
    return true;
  }
  bool UploadFlight(const QByteArray& packed, const QString& hash) override {
    std::lock_guard<std::mutex> lock(Mutex);
    Sent.emplace_back(packed, hash);
    return UploadOk;
  }
  size_t SentCount() {
    std::lock_guard<std::mutex> lock(Mutex);
    return Sent.size();
  }

  bool CheckOk = true;
  bool UploadOk = true;
  QString Hash = QStringLiteral("ab12cd");
  int Checks = 0;
  std::mutex Mutex;
  std::vector<std::pair<QByteArray, QString>> Sent;
};

void WaitForUploads() {
  EXPECT_TRUE(PumpUntil([] { return TAnonUpload::RunningUploads() == 0; }));
  PumpEventsOnce();
}

}  // namespace

TEST(AnonUpload, AFlightIsSentOnceAsAZipWithOneEntryData) {
  QTemporaryDir dir;
  const QString hashes = dir.filePath(QStringLiteral("hashes.txt"));
  auto client = std::make_shared<TFakeAnonClient>();
  TFlight flight;
  flight.Lines() << QStringLiteral("AXXX001") << QStringLiteral("B1200004700000N00800000EA0010000100");
  {
    TAnonUpload upload(client, hashes);
    upload.UploadFlight(flight);
    WaitForUploads();
    ASSERT_EQ(client->SentCount(), 1u);
    EXPECT_EQ(client->Sent[0].second, "AB12CD");
    const TZipEntryList entries = UnzipStreamToList(client->Sent[0].first);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "data");
    EXPECT_EQ(entries[0].Data, "anon:AXXX001\r\nB1200004700000N00800000EA0010000100\r\n");
    EXPECT_EQ(upload.Hashes(), QStringList{"AB12CD"});

    upload.UploadFlight(flight);  // the same flight added again
    WaitForUploads();
    EXPECT_EQ(client->SentCount(), 1u);
    EXPECT_EQ(client->Checks, 2);
  }
  QFile saved(hashes);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "AB12CD\r\n");
}

TEST(AnonUpload, ListedHashesInAnyCaseAndFailuresSendNothingMore) {
  QTemporaryDir dir;
  const QString hashes = dir.filePath(QStringLiteral("hashes.txt"));
  {
    QFile file(hashes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ab12cd\r\nFF00\r\n");
  }
  auto client = std::make_shared<TFakeAnonClient>();
  TAnonUpload upload(client, hashes);
  EXPECT_EQ(upload.Hashes(), QStringList({"AB12CD", "FF00"}));
  upload.UploadFlightStream("zip", QStringLiteral("AB12CD"));
  EXPECT_EQ(TAnonUpload::RunningUploads(), 0);
  EXPECT_EQ(client->SentCount(), 0u);

  // A refused upload leaves the list as it was: the flight is offered again.
  client->UploadOk = false;
  upload.UploadFlightStream("zip", QStringLiteral("new1"));
  WaitForUploads();
  EXPECT_EQ(client->SentCount(), 1u);
  EXPECT_EQ(upload.Hashes(), QStringList({"AB12CD", "FF00"}));

  // A refused check sends nothing.
  client->CheckOk = false;
  TFlight flight;
  flight.Lines() << QStringLiteral("AXXX001");
  upload.UploadFlight(flight);
  EXPECT_EQ(TAnonUpload::RunningUploads(), 0);
  EXPECT_EQ(client->SentCount(), 1u);
}

// An upload still running when the instance goes touches nothing freed.
TEST(AnonUpload, AnUploadOutlivingItsInstanceIsDropped) {
  QTemporaryDir dir;
  auto client = std::make_shared<TFakeAnonClient>();
  {
    TAnonUpload upload(client, dir.filePath(QStringLiteral("hashes.txt")));
    upload.UploadFlightStream("zip", QStringLiteral("aa"));
  }
  WaitForUploads();
  EXPECT_EQ(client->SentCount(), 1u);
}
