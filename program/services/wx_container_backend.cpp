// The library's weather container behind IWxBackend: archives come out of
// the library's string list as byte blocks, and products go back in as
// memory streams that live until the save call has returned.
#include <QFileInfo>
#include <QStringList>

#include "binding/seven_zip_mem.h"
#include "core/app_paths.h"

#include "binding/hash_list.h"
#include "binding/json_records.h"
#include "binding/streams.h"
#include "binding/string_list.h"
#include "binding/weather.h"
#include "binding/wx_tasks.h"
#include "core/owned_results.h"
#include "planning/wx_plan_binding.h"
#include "services/wx_backend.h"

namespace {

// The list's items with their attached streams' content, then the streams
// handed back to the library.
TWxBlobs TakeBlobs(TCWxContainer& c, const TCStringList& list) {
  TWxBlobs blobs;
  for (int32_t i = 0; i < list.GetSize(); ++i) {
    QByteArray bytes;
    // An item without an attached stream, or with empty content, keeps its name with an empty
    // block.
    if (void* obj = list.GetObjAt(i)) {
      TCStreamBase stream(obj, false);
      int32_t size = 0;
      // QByteArray copies the content here, before ReleaseStreams hands the streams back.
      if (const void* data = stream.GetContentPtr(size); data && size > 0)
        bytes = QByteArray(static_cast<const char*>(data), size);
    }
    blobs.emplace_back(list.GetAt(i), bytes);
  }
  // Runs only after every item's content has been copied into the blocks.
  c.ReleaseStreams(&list);
  return blobs;
}

// A list of streams over the blocks, which they borrow without a copy: the
// blocks must outlive the list.
struct TStreamList {
  // Holds each stream's library object under its block's name; the stream objects themselves are
  // kept alive by Streams.
  TCStringList List;
  // Owning the streams here ties their life to the list's, since the library sees them only
  // through GetCObjPtr.
  std::vector<std::unique_ptr<TCStreamPtrMemory>> Streams;
  explicit TStreamList(const TWxBlobs& blobs) {
    for (const auto& [name, bytes] : blobs) {
      auto stream = std::make_unique<TCStreamPtrMemory>();
      // Points the stream at the block's own bytes; nothing is copied.
      stream->SetContentPtr(bytes.constData(), static_cast<int32_t>(bytes.size()));
      List.AddWithObj(name, stream->GetCObjPtr());
      Streams.push_back(std::move(stream));
    }
  }
};

class TWxContainerBackend final : public IWxBackend {
 public:
  // Takes ownership of the library container; every member forwards to it.
  explicit TWxContainerBackend(std::unique_ptr<TCWxContainer> c) : C(std::move(c)) {}

  bool CreateBlankDatabase(QString& file) override { return C->CreateBlankDatabase(file); }
  bool LoadFromFile(QString& file) override { return C->LoadFromFile(file); }
  bool GetMinMaxDate(QString& file, double& first, double& last) override {
    // The library's extra sync output is dropped.
    int32_t sync = 0;
    return C->GetMinMaxDate(file, first, last, sync);
  }
  void DisableUpdate() override { C->DisableUpdate(); }
  bool RefreshStatus() override { return C->RefreshStatus(); }
  void SetNow(double utc, double local) override { C->SetNow(utc, local); }
  double Now() const override { return C->Now(); }
  double LocalNow() const override { return C->LocalNow(); }
  double LastGenerated() const override { return C->LastGenerated(); }
  int Status(int p, int a, int d) const override { return C->Status(p, a, d); }
  int ProductStatus(TWxProduct k, int p, int a, int d, int s) const override {
    switch (k) {
      case TWxProduct::Wind: return C->StatusWind(p, a, d, s);
      case TWxProduct::Pfd: return C->StatusPfd(p, a, d, s);
      // Plan data has no selector, so s is not passed.
      case TWxProduct::PlanData: return C->StatusPlanData(p, a, d);
    }
    // Reached only for a value outside the three kinds, which then reads as status 9.
    return 9;
  }
  void Error(int p, int a, int d) override { C->Error(p, a, d); }
  void ProductError(TWxProduct k, int p, int a, int d, int s) override {
    switch (k) {
      case TWxProduct::Wind: C->ErrorWind(p, a, d, s); break;
      case TWxProduct::Pfd: C->ErrorPfd(p, a, d, s); break;
      case TWxProduct::PlanData: C->ErrorPlanData(p, a, d); break;
    }
  }
  void LockProduct(TWxProduct k, int p, int a, int d, int s) override {
    switch (k) {
      case TWxProduct::Wind: C->LockDownloadWind(p, a, d, s); break;
      case TWxProduct::Pfd: C->LockDownloadPfd(p, a, d, s); break;
      case TWxProduct::PlanData: C->LockDownloadPlanData(p, a, d); break;
    }
  }
  void SetProxyData(const QString& address, int port, const QString& user, const QString& password) override {
    // The library's first proxy argument is passed empty.
    C->SetProxyData(QString(), address, port, user, password);
  }
  void SetItemsPerTile(int wind, int height, int ppt) override { C->SetItemsPerTile(wind, height, ppt); }
  void SetMinimumProductSet(const std::vector<int>& fields) override {
    TCWxProductSet set;
    // The field numbers are gathered in one library product set before the single call.
    for (int f : fields) set.Add(f);
    C->SetMinimumProductSet(&set);
  }
  void SetQuery(int provider, const TTopMeteoQuery& q) override {
    // Only TopMeteo (0) and SkySight (1) have queries; other providers are ignored.
    if (provider != 0 && provider != 1) return;
    TCJTopMeteoQuery record;
    record.SetUsername(q.Username);
    record.SetStatus(q.Status);
    record.SetLastUpdated(q.LastUpdated);
    record.SetRootUri(q.RootUri);
    record.SetLastError(q.LastError);
    TCStringList regions;
    // The record's joined texts go back into library lists: UserRegions split into keys and
    // Passwords into key and password pairs, with items that PasswordsFromText skips left out.
    for (const QString& key : SplitUserRegions(q.UserRegions)) regions.Add(key);
    record.SetUserRegions(&regions);
    TCHashList passwords;
    for (const auto& [key, password] : PasswordsFromText(q.Passwords)) passwords.Add(key, password);
    record.SetPasswords(&passwords);
    if (provider == 0)
      C->SetTopMeteoQuery(&record);
    else
      C->SetSkySightQuery(&record);
  }
  bool SingleHourPfdField(int pfdField, int& single) const override {
    int32_t pfd = 0, s = 0, daily = 0;
    // Two lookups: the pfd of the product field, then that pfd's single-hour and daily fields,
    // with the daily field unused; single is set only when both succeed.
    if (!C->GetPfdFromProductField(pfdField, pfd) || !C->GetProductFieldsForPfd(pfd, s, daily)) return false;
    single = s;
    return true;
  }
  void ClearRegions() override { C->ClearRegions(); }
  void AddRegion(int p, int a, double top, double left, double bottom, double right) override {
    C->AddRegion(p, a, top, left, bottom, right);
  }
  // An absent list gives an empty text; otherwise JoinList joins the items, so an empty list
  // becomes "\"\"".
  QString RegionsText() const override {
    const std::unique_ptr<TCStringList> list = C->GetRegions();
    if (!list) return {};
    QStringList items;
    for (int32_t i = 0; i < list->GetSize(); ++i) items << list->GetAt(i);
    return JoinList(items);
  }
  bool GetClosestArea(int& area) const override {
    // area passes in and out through the library's 32-bit type and is written back even when the
    // call fails.
    int32_t a = area;
    const bool ok = C->GetClosestArea(a);
    area = a;
    return ok;
  }
  bool DownloadServerUTCTime(double& utc, TWxCallError& e) override {
    // The library writes its code and reason straight into e.
    return C->DownloadServerUTCTime(utc, e.Code, e.Text);
  }
  bool DownloadRegions(int p, TWxCallError& e) override { return C->DownloadRegions(p, e.Code, e.Text); }
  bool DownloadUpdates(int p, TWxCallError& e) override { return C->DownloadUpdates(p, e.Code, e.Text); }
  bool DownloadArea(int p, int a, int d, TWxBlobs& archives, QString& password, TWxCallError& e,
                    THostProgress* progress) override {
    TCStringList list;
    const bool ok = C->DownloadAreaProgress(p, &list, a, d, password, e.Code, e.Text, progress);
    // TakeBlobs runs whatever ok says, so whatever the call left in the list is copied and its
    // streams released on failure too.
    archives = TakeBlobs(*C, list);
    return ok;
  }
  bool DownloadProduct(TWxProduct k, int p, int a, int d, int s, TWxBlobs& archives, QString& password,
                       TWxCallError& e, THostProgress* progress) override {
    TCStringList list;
    bool ok = false;
    switch (k) {
      case TWxProduct::Wind: ok = C->DownloadWindProgress(p, &list, a, d, s, password, e.Code, e.Text, progress); break;
      case TWxProduct::Pfd: ok = C->DownloadPfdProgress(p, &list, a, d, s, password, e.Code, e.Text, progress); break;
      case TWxProduct::PlanData:
        ok = C->DownloadPlanDataProgress(p, &list, a, d, password, e.Code, e.Text, progress);
        break;
    }
    // As in DownloadArea, the archives are taken and their streams released on failure too.
    archives = TakeBlobs(*C, list);
    return ok;
  }
  bool SaveArea(const TWxBlobs& products, int p, int a, int d, QString& error, THostProgress* progress) override {
    // streams borrows the blocks of products and is destroyed only after the save call has
    // returned.
    TStreamList streams(products);
    return C->SaveStreamsProgress(&streams.List, p, a, d, error, progress);
  }
  bool SaveProduct(TWxProduct k, const TWxBlobs& products, int p, int a, int d, int s, QString& error,
                   THostProgress* progress) override {
    TStreamList streams(products);
    switch (k) {
      case TWxProduct::Wind: return C->SaveWindStreamsProgress(&streams.List, p, a, d, s, error, progress);
      case TWxProduct::Pfd: return C->SavePfdStreamsProgress(&streams.List, p, a, d, s, error, progress);
      case TWxProduct::PlanData: return C->SavePlanDataStreamsProgress(&streams.List, p, a, d, error, progress);
    }
    // Reached only for a value outside the three kinds.
    return false;
  }
  bool ComputeDailyArea(int p, int a, int d, QString& error, THostProgress* progress) override {
    return C->ComputeDailyAreaProgress(p, a, d, error, progress);
  }
  bool ComputeProduct(TWxProduct k, int p, int a, int d, int s, QString& error, THostProgress* progress) override {
    switch (k) {
      // Wind needs no computation, so it succeeds without a library call.
      case TWxProduct::Wind: return true;
      case TWxProduct::Pfd: return C->ComputePfdProgress(p, a, d, s, error, progress);
      case TWxProduct::PlanData: return C->ComputePlanDataProgress(p, a, d, error, progress);
    }
    return false;
  }

  std::unique_ptr<IWxTaskProcessor> ProcessTasks(const QByteArray& fileText, const TCWxConfig& config) override {
    TCStreamMemory stream;
    // The stream borrows fileText, which outlives the call; WxTaskProcessorOver wraps the
    // library's result.
    stream.SetContentPtr(fileText.constData(), static_cast<int32_t>(fileText.size()));
    return WxTaskProcessorOver(ProcessWxTasksOwned(C.get(), &stream, &config));
  }

  std::unique_ptr<IWxServerPlans> ProcessServerPlans(const QByteArray& reply, const TCWxConfig& config) override;

  std::unique_ptr<TCWxContainer> C;
};

namespace {

class TLibraryServerPlans final : public IWxServerPlans {
 public:
  // Owns the library's task processor made from one plans reply.
  explicit TLibraryServerPlans(std::unique_ptr<TCWxTaskProcessor> processor) : FProcessor(std::move(processor)) {}
  bool MatchServerPlans(const QByteArray& tasksText, double toleranceRad) override {
    TCStreamMemory stream;
    // The stream borrows tasksText for this call only.
    stream.SetContentPtr(tasksText.constData(), static_cast<int32_t>(tasksText.size()));
    return FProcessor->MatchServerPlans(&stream, toleranceRad);
  }
  int GetServerProviderCount() const override { return FProcessor->GetServerProviderCount(); }
  int GetServerPlanCount() const override { return FProcessor->GetServerPlanCount(); }
  std::unique_ptr<IWxTaskPlan> GetServerPlan(int day, int provider, int index, int& containerIndex) const override {
    std::unique_ptr<TCWxTaskPlan> plan = GetServerPlanOwned(FProcessor.get(), day, provider, index);
    // -1 when day, provider and index give no plan.
    containerIndex = plan ? plan->GetContainerIndex() : -1;
    return WxTaskPlanOver(std::move(plan));
  }

 private:
  std::unique_ptr<TCWxTaskProcessor> FProcessor;
};

}  // namespace

std::unique_ptr<IWxServerPlans> TWxContainerBackend::ProcessServerPlans(const QByteArray& reply,
                                                                       const TCWxConfig& config) {
  TCStreamMemory stream;
  stream.SetContentPtr(reply.constData(), static_cast<int32_t>(reply.size()));
  // A reply the library cannot read gives no processor and so no plans.
  std::unique_ptr<TCWxTaskProcessor> processor = ProcessServerPlansOwned(C.get(), &stream, &config);
  if (!processor) return nullptr;
  return std::make_unique<TLibraryServerPlans>(std::move(processor));
}

// The library's 7-Zip extraction; the plugin is the one Get7zDllPath names.
class TLibraryExtractor final : public IWxExtractor {
 public:
  TLibraryExtractor() {
    QString path = Get7zDllPath();
    // The library is told the plugin path even when no file is there; Loaded then reports false.
    TCSevenZipMem::SetLibPath(path);
    // Loaded tests only that the file exists.
    FLoaded = QFileInfo::exists(path);
  }
  bool Loaded() const override { return FLoaded; }
  // The archive is borrowed and every item goes straight into its own
  // block: the archive and the items are the only copies of the data.
  bool Extract(const QByteArray& archive, const QString& password, TWxBlobs& items, QString& error) override {
    TCStreamPtrMemory source;
    source.SetContentPtr(archive.constData(), static_cast<int32_t>(archive.size()));
    TCSevenZipMem zip;
    // On failure the library's last error becomes the reason.
    if (!zip.ExtractItems(&source, password, items)) {
      error = zip.GetLastError();
      return false;
    }
    return true;
  }

 private:
  bool FLoaded = false;
};

}  // namespace

std::unique_ptr<IWxBackend> MakeWxContainerBackend(std::unique_ptr<TCWxContainer> container) {
  return std::make_unique<TWxContainerBackend>(std::move(container));
}

std::unique_ptr<IWxExtractor> MakeLibraryExtractor() { return std::make_unique<TLibraryExtractor>(); }
