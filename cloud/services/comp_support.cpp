#include "services/comp_support.h"

#include <cstdarg>
#include <cstring>

#include "core/applog.h"
#include "core/containers.h"
#include "core/streams.h"
#include "core/web_request.h"

namespace cloud {

bool IsHalType(const CString& contentType) noexcept {
  return std::strncmp(contentType.c_str(), "application/hal+json", 20) == 0;
}

bool JsonDecimal(yajl_val node, int64_t& out) noexcept {
  if (!node) return false;
  if (YAJL_IS_INTEGER(node)) {
    out = YAJL_GET_INTEGER(node);
    return true;
  }
  if (!YAJL_IS_STRING(node)) return false;
  const char* text = YAJL_GET_STRING(node);
  if (!text) return false;
  const bool negative = *text == '-';
  const char* p = negative ? text + 1 : text;
  if (!*p) return false;
  uint64_t value = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (value > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) return false;  // beyond 64 bits
    value = value * 10 + digit;
  }
  out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

bool JsonHref(yajl_val object, const CString& key, CString& out) {
  yajl_val link = JsonTreeFind(object, key.c_str());
  return link && YAJL_IS_OBJECT(link) && JsonTreeGetString(link, "href", out);
}

CString JsonEscapeText(const CString& text) {
  // The generator's string value without its quotes.
  CJsonGen gen;
  if (yajl_gen_string(gen, reinterpret_cast<const unsigned char*>(text.c_str()), static_cast<size_t>(text.Size())) !=
      yajl_gen_status_ok)
    return CString();
  const std::string_view quoted = gen.Text();
  return quoted.size() >= 2 ? CString(quoted.substr(1, quoted.size() - 2)) : CString();
}

CString MaskSignature(const CString& header) {
  const char* const kField = "Signature=";
  const int32_t at = header.Find(kField);
  if (at < 0) return header;
  int32_t start = at + static_cast<int32_t>(std::strlen(kField));
  // The value is quoted; in the packed header form its quotes are doubled.
  while (start < header.Size() && header[start] == '"') ++start;
  int32_t end = start;
  while (end < header.Size() && header[end] != '"' && header[end] != ',') ++end;
  return header.Left(start) + "***" + header.Mid(end);
}

void AddFormFile(CStringList& names, CStringList& values, const char* fileName, CWebUpload& upload) {
  names.Add(CString("file"));
  values.Add(CString(fileName), &upload);
}

void CompLog(int32_t level, const char* format, ...) {
  if (CAppLog::GetLevel() < level) return;
  CString line;
  va_list args;
  va_start(args, format);
  line.FormatV(format, args);
  va_end(args);
  CAppLog::Write(CString("rp2.log"), line);
}

CString StreamContent(CStreamBase* stream) {
  if (!stream) return CString();
  int32_t position = 0;
  stream->Seek(0, 1, &position);
  stream->Seek(0, 0, nullptr);
  void* block = nullptr;
  int32_t length = 0;
  CStreamBase* holder = GetStreamBuffer(stream, &block, &length);
  CString content;
  if (holder && block && length > 0) content = CString(static_cast<const char*>(block), length);
  if (holder) holder->Release();
  stream->Seek(position, 0, nullptr);
  return content;
}

}  // namespace cloud
