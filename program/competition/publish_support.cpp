#include "competition/publish_support.h"

#include <QLocale>

#include "binding/web_state.h"
#include "core/call_queue.h"

bool OnMainThread(const std::function<void()>& call) {
  TCallQueue* main = MainThreadCalls();
  if (!main) {
    call();
    return true;
  }
  return main->PostAndWait(call);
}

TConnectionTimeout::TConnectionTimeout(int32_t seconds) : FOld(TCWebState::GetConnectionTimeout()) {
  TCWebState::SetConnectionTimeout(seconds);
}

TConnectionTimeout::~TConnectionTimeout() { TCWebState::SetConnectionTimeout(FOld); }

QString PublishProgramVersion() { return QStringLiteral("10.76"); }

bool ProgramVersionOutdated(const QString& minimum, bool& parsed) {
  const double required = QLocale::c().toDouble(minimum.trimmed(), &parsed);
  return parsed && QLocale::c().toDouble(PublishProgramVersion()) < required;
}

QString PasswordForLog(const QString& password) {
  return password.isEmpty() ? QStringLiteral("(empty)") : QStringLiteral("(set)");
}
