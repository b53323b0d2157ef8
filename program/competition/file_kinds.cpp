#include "competition/file_kinds.h"

#include <QBuffer>
#include <limits>

#include "binding/rpost.h"
#include "binding/streams.h"
#include "competition/competition_hooks.h"
#include "competition/pilot.h"

namespace {

// One look-up in the scoring-service client's table. The table needs no
// service, so the client is made without secrets.
QString Answer(bool (TCCompRPost::*look)(int32_t, QString&), int32_t kind) {
  TCCompRPost tables(false, nullptr);
  QString text;
  return (tables.*look)(kind, text) ? text : QString();
}

}  // namespace

// --- File kinds

bool IsAirspaceFileKind(int32_t kind) noexcept { return kind == 2 || kind == 3; }
bool IsWaypointFileKind(int32_t kind) noexcept { return kind >= 4 && kind <= 11; }

QString FileKindMimeType(int32_t kind) { return Answer(&TCCompRPost::ComposeMimeType, kind); }
QString FileKindExtension(int32_t kind) { return Answer(&TCCompRPost::ComposeExtension, kind); }
QString FileKindSubfolder(int32_t kind) { return Answer(&TCCompRPost::ComposeSubfolder, kind); }

int32_t FileKindOfMimeType(const QString& type) {
  TCCompRPost tables(false, nullptr);
  int32_t kind = 0;
  return tables.ParseMimeType(type, kind) ? kind : 0;
}

int FileKindToWpFileKind(int32_t kind) noexcept {
  switch (kind) {
    case 4: return 1;    // .qzp
    case 5: return 2;    // .da4
    case 6: return 7;    // .wpz
    case 7: return 6;    // Cambridge .dat
    case 8: return 8;    // .dbt
    case 9: return 9;    // .ndb
    case 10: return 13;  // WinPilot .dat
    case 11: return 14;  // .gpx
    default: return 0;
  }
}

QString FileNameForKind(const QString& path, int32_t kind) {
  TCCompRPost tables(false, nullptr);
  QString extension;
  if (!tables.ComposeExtension(kind, extension)) return {};
  QString base = BareFileName(path);
  const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) base.truncate(dot);
  QString provider;
  if (!tables.ComposeProvider(kind, provider)) return base + extension;
  if (provider.compare(QLatin1String("lxnav"), Qt::CaseInsensitive) == 0) provider = QStringLiteral("lxnavigation");
  return base + QLatin1Char('_') + provider + extension;
}

QString IdFileName(int32_t kind, int64_t id) { return QString::number(id) + FileKindExtension(kind); }

bool QzbToOpenAirStream(const QByteArray& qzb, std::unique_ptr<QBuffer>& openAir) {
  openAir.reset();
  if (qzb.isEmpty() || qzb.size() > std::numeric_limits<int32_t>::max()) return false;
  TCStreamPtrMemory in;  // attaches the bytes, read from the start
  TCStreamMemory out;
  if (in.SetContentPtr(qzb.constData(), static_cast<int32_t>(qzb.size())) != 0) return false;
  // The conversion belongs to the service client but uses none of its state.
  TCCompRPost converter(false, nullptr);
  if (!converter.ConvertQzbToOpenAir(&in, &out)) return false;
  int32_t size = 0;
  const void* text = out.GetContentPtr(size);
  openAir = std::make_unique<QBuffer>();
  openAir->setData(static_cast<const char*>(text), size);
  openAir->open(QIODevice::ReadWrite);
  return true;
}

TRPFile* FindOrAddFile(const QString& type, TRPFiles& files, bool& isNew, int64_t newId, int64_t sourceFileId,
                       std::unique_ptr<TRPFile>& made) {
  const TDateTime now = ContestNow();
  made.reset();
  for (auto& [id, file] : files) {
    if (file->SourceFileId == sourceFileId && file->Format.compare(type, Qt::CaseInsensitive) == 0) {
      ++file->Header.Revision;
      file->Header.Modified = now;
      isNew = false;
      return file.get();
    }
  }
  made = std::make_unique<TRPFile>();
  InitRecordHeader(made->Header, newId, 1, now, now);
  made->SourceFileId = sourceFileId;
  made->Format = type;
  isNew = true;
  return made.get();
}
