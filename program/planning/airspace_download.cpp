#include "planning/airspace_download.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <mutex>

#include "binding/host_thrd.h"
#include "core/app_paths.h"
#include "core/call_queue.h"
#include "core/http_utils.h"
#include "core/log_writer.h"
#include "core/save_file.h"
#include "planning/airspace_container.h"
#include "planning/airspace_qzb.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Airspace", text); }

const QString kErrorLog = QStringLiteral("error.log");

QDate NameDate(const QString& name) {
  const QString d = name.mid(name.size() - 14, 10);
  return QDate(d.left(4).toInt(), d.mid(5, 2).toInt(), d.mid(8, 2).toInt());
}

// Writes a list group; an empty one keeps a marker so that it still exists
// (a missing checked list means "everything known is checked").
void WriteNumbered(QSettings& store, const QString& group, const QString& prefix, const QStringList& values,
                   int firstNumber) {
  store.remove(group);
  store.beginGroup(group);
  for (qsizetype n = 0; n < values.size(); ++n)
    if (!values[n].isNull()) store.setValue(prefix + QString::number(n + firstNumber), values[n]);
  if (store.childKeys().isEmpty()) store.setValue(QStringLiteral("None"), QString());
  store.endGroup();
}

}  // namespace

bool IsAirspaceUpdateName(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._-]+_\\d{4}-\\d{2}-\\d{2}\\.qzb$"));
  return re.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

QString AirspaceBaseName(const QString& fileName) {
  const QString name = QFileInfo(fileName).fileName();
  return IsAirspaceUpdateName(name) ? name.left(name.size() - 15) : name;
}

void RemoveOutdatedAirspaces(QStringList& list) {
  qsizetype i = 0;
  while (i < list.size()) {
    bool removedI = false;
    if (IsAirspaceUpdateName(list[i])) {
      const QString base = AirspaceBaseName(list[i]);
      const QString date = list[i].right(14).left(10);
      for (qsizetype j = 0; j < i; ++j) {
        if (!IsAirspaceUpdateName(list[j]) || AirspaceBaseName(list[j]) != base) continue;
        if (list[j].right(14).left(10) == date) continue;
        if (NameDate(list[i]) > NameDate(list[j])) {
          list.removeAt(j);
        } else {
          list.removeAt(i);
        }
        removedI = true;  // examine the same index again
        break;
      }
    }
    if (!removedI) ++i;
  }
}

bool LooksLikeQzb(const QByteArray& bytes) {
  return bytes.size() >= kQzbHeaderSize && static_cast<uint8_t>(bytes[0]) == 0xC2 && bytes.mid(1, 3) == "QZB";
}

TAirspaceUpdater::TAirspaceUpdater(TAirspaceContainer& container, QSettings& store, IAirspaceUpdateUi* ui,
                                   QObject* parent)
    : QObject(parent), AirspaceDir(GetAirspaceDir()), FContainer(container), FStore(store), FUi(ui) {}

TAirspaceUpdater::~TAirspaceUpdater() { WaitForDownload(); }

void TAirspaceUpdater::WaitForDownload() {
  if (FRunning) FRunning->wait();
}

void TAirspaceUpdater::CancelDownload() {
  if (FRunning) FRunning->requestInterruption();
}

void TAirspaceUpdater::GetOnlineList() {
  if (!OnlineManual && AsDownload == 2) return;
  OnlineBusy = true;
  QPointer<TAirspaceUpdater> self(this);
  ExecuteAsyncHttpRequest(BaseUrl + QStringLiteral("airspaces.txt"), [self](bool success, QBuffer& stream) {
    if (self) self->ListReceived(success, stream.data());
  });
}

void TAirspaceUpdater::ListReceived(bool success, const QByteArray& list) {
  QStringList online;
  if (success) {
    for (QString line : QString::fromUtf8(list).split(u'\n')) {
      line = line.trimmed();
      if (!line.isEmpty()) online << line;
    }
  }
  const bool automatic = AsDownload == 0 && !OnlineManual;
  RemoveOutdatedAirspaces(online);
  // A failed request says nothing about what is offered: the maintained
  // list stays as it was.
  if (success) {
    const std::lock_guard guard(FContainer.Lock);
    QSettings& store = FStore;
    store.remove(QStringLiteral("AirspaceMaintained"));
    store.beginGroup(QStringLiteral("AirspaceMaintained"));
    for (qsizetype i = 0; i < online.size(); ++i)
      if (IsAirspaceUpdateName(online[i])) store.setValue(QStringLiteral("MAS_") + QString::number(i), online[i]);
    store.endGroup();
    store.sync();
  }
  TAirspaceOffer offer;
  for (const TAirspaceFile& f : FContainer.KnownFiles) offer.KnownPaths << f.Path;
  for (const QString& name : online) {
    if (!IsAirspaceUpdateName(name)) continue;
    const bool known = std::any_of(offer.KnownPaths.begin(), offer.KnownPaths.end(),
                                   [&name](const QString& p) { return QFileInfo(p).fileName() == name; });
    if (known) continue;
    offer.NewFiles << name;
    offer.Selected.push_back(true);
  }
  if (offer.NewFiles.isEmpty()) {
    OnlineBusy = false;
    if (OnlineManual && FUi) FUi->ShowLatestAirspace();
    return;
  }
  if (automatic) {
    StartDownload(offer);
    return;
  }
  // Free before the offer: its dialog may start the download at once.
  OnlineBusy = false;
  if (FUi) FUi->OfferAirspaceUpdate(offer, OnlineManual);
}

void TAirspaceUpdater::StartDownload(const TAirspaceOffer& offer, IAirspaceDownloadView* view, QObject* viewContext) {
  WaitForDownload();
  QStringList reference;
  const TAirspaceContainer* active = ActiveAirspaceContainer();
  for (const TAirspaceFile& f : (active ? active : &FContainer)->CheckedFiles) reference << f.Path;
  OnlineBusy = true;
  auto* thread = new TAirspaceDownload(*this, offer, reference, view, viewContext);
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  FRunning = thread;
  thread->start();
}

TAirspaceDownload::TAirspaceDownload(TAirspaceUpdater& owner, const TAirspaceOffer& offer,
                                     const QStringList& referenceChecked, IAirspaceDownloadView* view,
                                     QObject* viewContext)
    : FOwner(&owner),
      FContainer(owner.FContainer),
      FOffer(offer),
      FReferenceChecked(referenceChecked),
      FBaseUrl(owner.BaseUrl),
      FDir(owner.AirspaceDir),
      FStoreFile(owner.FStore.fileName()),
      FStoreFormat(owner.FStore.format()),
      FView(view),
      FViewContext(viewContext) {
  if (FView && !FViewContext) FView = nullptr;  // a view is told only through its context
}

void TAirspaceDownload::Post(std::function<void()> call, QObject* context) {
  // Through the main thread's call queue, whose lock the race checker sees;
  // a call whose context is gone by then is dropped, as a queued call would be.
  TCallQueue* main = context ? MainThreadCalls() : nullptr;
  if (!main) return;
  main->Post([guard = QPointer<QObject>(context), call = std::move(call)] {
    if (guard) call();
  });
}

bool TAirspaceDownload::Fetch(int k, const QString& name, QStringList& known) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  IAirspaceDownloadView* view = FView;
  QObject* context = FViewContext.data();
  const TProgressProc progress = [this, k, view, context](int64_t done, int64_t total) {
    if (view && total > 0) {
      const int percent = static_cast<int>(done * 100 / total);
      Post([view, k, percent] { view->AirspaceDownloadProgress(k, percent); }, context);
    }
  };
  QString error;
  if (!HttpGetToStream(FBaseUrl + name, buffer, nullptr, false, progress)) {
    error = Tr("The file could not be downloaded.");
  } else if (!LooksLikeQzb(bytes)) {
    error = Tr("The file is not an airspace file.");
  } else {
    QDir().mkpath(FDir);
    QSaveFile file(QDir(FDir).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitWhole(file))
      error = file.errorString();
  }
  if (!error.isEmpty()) {
    AppendToLog(kErrorLog, FBaseUrl + name + QStringLiteral(": ") + error);
    return false;
  }
  const QString prefix = AirspaceBaseName(name) + u'_';
  known.erase(std::remove_if(known.begin(), known.end(),
                             [&prefix](const QString& p) { return QFileInfo(p).fileName().startsWith(prefix); }),
              known.end());
  known << QDir(FDir).filePath(name);
  return true;
}

void TAirspaceDownload::Execute() {
  const TCHostThrd host;  // the library knows the thread while it runs requests
  TAirspaceUpdater* owner = FOwner;
  const QStringList startKnown = FOffer.KnownPaths;
  QStringList known = FOffer.KnownPaths;
  QDir().mkpath(FDir);
  int written = 0;
  const int count = static_cast<int>(FOffer.NewFiles.size());
  const auto fireProgress = [this, owner](int percent, const QString& text) {
    Post([owner, percent, text] {
      if (owner->OnDownloadProgress) owner->OnDownloadProgress(percent, text);
    }, owner);
  };
  for (int k = 0; k < count && !isInterruptionRequested(); ++k) {
    const QString& name = FOffer.NewFiles[k];
    if (k < static_cast<int>(FOffer.Selected.size()) && FOffer.Selected[static_cast<size_t>(k)] &&
        IsAirspaceUpdateName(name) && Fetch(k, name, known))
      ++written;
    if (FView) Post([view = FView, k] { view->AirspaceDownloadProgress(k, 100); }, FViewContext.data());
    fireProgress((k + 1) * 100 / count, Tr("Downloading Airspace Data"));
  }
  if (written > 0 && !isInterruptionRequested()) {
    {
      const std::lock_guard guard(FContainer.Lock);
      QSettings store(FStoreFile, FStoreFormat);
      WriteNumbered(store, QStringLiteral("Airspace"), QStringLiteral("Car_"), known, 1);
      QStringList referenceBases, startBases;
      for (const QString& p : FReferenceChecked) referenceBases << AirspaceBaseName(p);
      for (const QString& p : startKnown) startBases << AirspaceBaseName(p);
      QStringList checked;
      for (const QString& p : known) {
        const QString base = AirspaceBaseName(p);
        checked << (referenceBases.contains(base) || !startBases.contains(base) ? p : QString());
      }
      WriteNumbered(store, QStringLiteral("AirspaceChecked"), QStringLiteral("CAS_"), checked, 1);
      store.sync();
    }
    if (FView) Post([view = FView] { view->AirspaceDownloadDone(); }, FViewContext.data());
    Post([owner] {
      if (owner->OnUpdated) owner->OnUpdated();
    }, owner);
  } else if (FView) {
    Post([view = FView] { view->AirspaceDownloadClosed(); }, FViewContext.data());
  }
  owner->OnlineBusy = false;
  fireProgress(0, QString());
}
