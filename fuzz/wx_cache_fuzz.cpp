// Rows of the weather grid cache (a file of the data folder that an older
// program, a crash or a user may have left in any state): a grid row of both
// providers and a download-time row whose values take any SQLite type, read
// as the cache is opened, then as grids, as an area's rectangle and as the
// range of valid times. The input gives the values column by column.
#include <QDir>
#include <QTemporaryDir>

#include "core/sqlite_db.h"
#include "core/streams.h"
#include "sql_values.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"

using namespace cloud;

namespace {

const CString& File() {
  static QTemporaryDir folder;
  static const CString file(QDir(folder.path()).filePath(QStringLiteral("WX.db")).toUtf8().constData());
  return file;
}

CWxContainer& Weather() {
  static CWxContainer* wx = [] {
    auto* w = new CWxContainer();
    w->SetNow(45413.5, 45413.5);  // 2024-05-01 12:00
    w->CreateBlankDatabase(File());
    w->LoadFromFile(File(), false);
    return w;
  }();
  return *wx;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)Weather();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return -1;
  fuzz::TSqlInput in{data, size};
  // product_field, area, valid, init, data, arrdata; the last takes the rest.
  int64_t key[3] = {0, 0, 0}, unused = 0;
  QStringList grid;
  for (int64_t& v : key) grid << in.Literal(v);
  grid << in.Literal(unused) << in.Literal(unused) << in.Literal(unused);
  // product_fields, area, valid_day, download_datetime.
  QStringList status;
  for (int k = 0; k < 4; ++k) status << in.Literal(unused);
  {
    CSQLiteDatabase db;
    if (!db.LoadFromFile(File())) return 0;
    CString errors;
    // Each table holds the one row given.
    const auto fill = [&](const char* table, const QStringList& values) {
      db.Execute(CString::Formatted("DELETE FROM %s;", table), errors);
      const QString insert = QStringLiteral("INSERT INTO %1 VALUES(%2);").arg(QLatin1String(table), values.join(u','));
      db.Execute(CString(insert.toUtf8().constData()), errors);
    };
    for (const char* table : {"Grid", "SkySightGrid"}) fill(table, grid);
    for (const char* table : {"Status", "SkySightStatus"}) fill(table, status);
  }
  CWxContainer& wx = Weather();
  wx.LoadFromFile(File(), false);
  const int32_t field = static_cast<int32_t>(key[0]), area = static_cast<int32_t>(key[1]);
  for (int32_t provider = 0; provider < 2; ++provider)
    if (std::unique_ptr<CWxGRID> g = wx.LoadGridForDt(provider, field, area, key[2] / 24.0)) (void)g->values.size();
  CWxRect rect;
  wx.LoadAreaRect(area, rect);
  double first = 0, last = 0;
  int32_t needSync = 0;
  CWxContainer::GetMinMaxDate(File(), first, last, needSync);
  return 0;
}
