// Small pieces shared by the competition client and the statistics upload:
// reply limits, the readers of the service's number and link members, JSON
// escaping, and the log lines of rp2.log.
#pragma once

#include <cstdint>

#include "core/cstring.h"
#include "core/json_model.h"
#include "core/json_tree.h"

namespace cloud {

class CStreamBase;
class CStringList;
struct CWebUpload;

// Largest bodies taken into memory: JSON replies, one flight, a competition
// file (or any other file the service hands out).
constexpr int64_t kCompJsonLimit = 16LL << 20;
constexpr int64_t kCompFlightLimit = 64LL << 20;
constexpr int64_t kCompFileLimit = 256LL << 20;

bool IsHalType(const CString& contentType) noexcept;

// A JSON integer, or a string of decimal digits (an optional "-" first).
bool JsonDecimal(yajl_val node, int64_t& out) noexcept;
// object -> key -> "href" as a string; false when any step is missing.
bool JsonHref(yajl_val object, const CString& key, CString& out);
// The text as the inside of a JSON string (quotes, backslashes and control
// characters escaped; nothing else changed).
CString JsonEscapeText(const CString& text);

// A signed header text with the value of its Signature field as "***".
CString MaskSignature(const CString& header);

// Appends the form part "file" carrying fileName and the upload (which the
// caller keeps until the form is sent).
void AddFormFile(CStringList& names, CStringList& values, const char* fileName, CWebUpload& upload);

// One line in rp2.log when the library's log level is at least level.
void CompLog(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// An array of records of one reply, released with the holder.
struct CJsonArrayHolder {
  CJsonArray* array;
  CJsonArrayHolder() : array(new CJsonArray()) {}
  ~CJsonArrayHolder() { array->Release(); }
  CJsonArrayHolder(const CJsonArrayHolder&) = delete;
  CJsonArrayHolder& operator=(const CJsonArrayHolder&) = delete;
};

// The whole content of a stream from its start; its position is kept.
CString StreamContent(CStreamBase* stream);

}  // namespace cloud
