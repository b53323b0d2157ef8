/*
 * Forwards the static TCAppLog calls to the host library, passing the folder QString as a UTF-8
 * argument.
 */
#include "binding/app_log.h"

#include "binding/host_text.h"
#include "cloud/cloud.h"

void TCAppLog::SetLogFolder(const QString& csFolder) { Host_CAppLog_SetLogFolder(binding::TUtf8Arg(csFolder)); }
int32_t TCAppLog::SetLevel(int32_t iLevel) noexcept { return Host_CAppLog_SetLevel(iLevel); }
int32_t TCAppLog::GetLevel() noexcept { return Host_CAppLog_GetLevel(); }
