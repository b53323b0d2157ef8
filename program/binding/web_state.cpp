/*
 * Forwards each static TCWebState member to the matching class-level export, with no object
 * pointer and no state of its own. Bools cross as 1 or 0 and texts as UTF-8 argument copies.
 */
#include "binding/web_state.h"

#include "binding/host_text.h"
#include "cloud/cloud.h"

using binding::TInOutText;
using binding::TUtf8Arg;

void TCWebState::SetCurrentConnection(int32_t iConnectionType) noexcept {
  Host_CWebState_SetCurrentConnection(iConnectionType);
}
int32_t TCWebState::GetCurrentConnection() noexcept { return Host_CWebState_GetCurrentConnection(); }
// Any non-zero answer of the export counts as true.
bool TCWebState::CanDownload(int32_t mask) noexcept { return Host_CWebState_CanDownload(mask) != 0; }
void TCWebState::SetLogFile(const QString& csLog) { Host_CWebState_SetLogFile(TUtf8Arg(csLog)); }
void TCWebState::FlushLog() noexcept { Host_CWebState_FlushLog(); }
void TCWebState::ReopenLog() noexcept { Host_CWebState_ReopenLog(); }
int32_t TCWebState::GetConnectionTimeout() noexcept { return Host_CWebState_GetConnectionTimeout(); }
void TCWebState::SetConnectionTimeout(int32_t iTimeoutSec) noexcept { Host_CWebState_SetConnectionTimeout(iTimeoutSec); }
int32_t TCWebState::GetTimeout() noexcept { return Host_CWebState_GetTimeout(); }
void TCWebState::SetTimeout(int32_t iTimeoutSec) noexcept { Host_CWebState_SetTimeout(iTimeoutSec); }
void TCWebState::CheckSSL(bool bCheckSSL) noexcept { Host_CWebState_CheckSSL(bCheckSSL ? 1 : 0); }

void TCWebState::AddURL(QString& key, QString& value) {
  // Copies made and copied back in parameter order.
  TInOutText keyText(key);
  TInOutText valueText(value);
  // Both slots are in/out, so the library may rewrite key and value. The CopyBack calls below hand
  // its texts back to the caller's QStrings.
  Host_CWebState_AddURL(keyText.Slot(), valueText.Slot());
  keyText.CopyBack();
  valueText.CopyBack();
}
