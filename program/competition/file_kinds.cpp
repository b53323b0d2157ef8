#include "competition/file_kinds.h"

#include <QBuffer>
#include <limits>

#include "binding/streams.h"
#include "cloud/cloud.h"
#include "competition/competition_hooks.h"
#include "competition/pilot.h"

namespace {

// The scoring service's type texts: subfolder "/" extension word, then "_"
// and the provider when there is one.
struct TKindText {
  int32_t Kind;
  const char* Type;
};
constexpr TKindText KindTexts[] = {
    {2, "airspace/qzb"},          {3, "airspace/txt_openair"},   {4, "waypoint/qzp"},
    {5, "waypoint/da4_lxnav"},    {6, "waypoint/wpz_zander"},    {7, "waypoint/dat_cambridge"},
    {8, "waypoint/dbt_volkslogger"}, {9, "waypoint/ndb_ilec"},   {10, "waypoint/dat_winpilot"},
    {11, "waypoint/gpx_garmin"},
};

const char* TypeOf(int32_t kind) {
  for (const TKindText& k : KindTexts)
    if (k.Kind == kind) return k.Type;
  return nullptr;
}

QString Answer(bool (*look)(int32_t, QString&), int32_t kind) {
  QString text;
  return look(kind, text) ? text : QString();
}

}  // namespace

// --- The service client's table

bool TServiceFileKinds::ComposeMimeType(int32_t kind, QString& type) {
  const char* t = TypeOf(kind);
  if (!t) return false;
  type = QString::fromLatin1(t);
  return true;
}

bool TServiceFileKinds::ComposeExtension(int32_t kind, QString& extension) {
  QString type;
  if (!ComposeMimeType(kind, type)) return false;
  const QString word = type.mid(type.indexOf(QLatin1Char('/')) + 1);
  extension = QLatin1Char('.') + word.left(word.indexOf(QLatin1Char('_')));
  return true;
}

bool TServiceFileKinds::ComposeSubfolder(int32_t kind, QString& subfolder) {
  QString type;
  if (!ComposeMimeType(kind, type)) return false;
  subfolder = type.left(type.indexOf(QLatin1Char('/')));
  return true;
}

bool TServiceFileKinds::ComposeProvider(int32_t kind, QString& provider) {
  QString type;
  if (!ComposeMimeType(kind, type)) return false;
  const qsizetype underscore = type.indexOf(QLatin1Char('_'));
  if (underscore < 0) return false;
  provider = type.mid(underscore + 1);
  return true;
}

bool TServiceFileKinds::ParseMimeType(const QString& type, int32_t& kind) {
  for (const TKindText& k : KindTexts)
    if (type.compare(QLatin1String(k.Type), Qt::CaseInsensitive) == 0) {
      kind = k.Kind;
      return true;
    }
  return false;
}

// --- File kinds

bool IsAirspaceFileKind(int32_t kind) noexcept { return kind == 2 || kind == 3; }
bool IsWaypointFileKind(int32_t kind) noexcept { return kind >= 4 && kind <= 11; }

QString FileKindMimeType(int32_t kind) { return Answer(&TServiceFileKinds::ComposeMimeType, kind); }
QString FileKindExtension(int32_t kind) { return Answer(&TServiceFileKinds::ComposeExtension, kind); }
QString FileKindSubfolder(int32_t kind) { return Answer(&TServiceFileKinds::ComposeSubfolder, kind); }

int32_t FileKindOfMimeType(const QString& type) {
  int32_t kind = 0;
  return TServiceFileKinds::ParseMimeType(type, kind) ? kind : 0;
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
  QString extension;
  if (!TServiceFileKinds::ComposeExtension(kind, extension)) return {};
  QString base = BareFileName(path);
  const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) base.truncate(dot);
  QString provider;
  if (!TServiceFileKinds::ComposeProvider(kind, provider)) return base + extension;
  if (provider.compare(QLatin1String("lxnav"), Qt::CaseInsensitive) == 0) provider = QStringLiteral("lxnavigation");
  return base + QLatin1Char('_') + provider + extension;
}

QString IdFileName(int32_t kind, int64_t id) { return QString::number(id) + FileKindExtension(kind); }

bool QzbToOpenAirStream(const QByteArray& qzb, std::unique_ptr<QBuffer>& openAir) {
  openAir.reset();
  if (qzb.isEmpty() || qzb.size() > std::numeric_limits<int32_t>::max()) return false;
  TCStreamMemory in, out;
  if (in.SetContentPtr(qzb.constData(), static_cast<int32_t>(qzb.size())) != 0) return false;
  Host_CStreamBase_Seek(in.GetCObjPtr(), 0, 0);
  // The conversion belongs to the service client but uses none of its state.
  if (!Host_CCompRPost_ConvertQzbToOpenAir(nullptr, in.GetCObjPtr(), out.GetCObjPtr())) return false;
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
