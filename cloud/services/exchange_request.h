// The one request path of the flight-exchange uploads: a new request of
// default settings, its reply capped, its failure lines in rp2.log, and
// the given secrets masked in the traffic log.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/containers.h"
#include "core/cstring.h"
#include "core/web_request.h"
#include "services/cloud_records.h"

namespace cloud {

class CExchangeRequest {
 public:
  // Replies larger than this are no answer of an exchange.
  static constexpr int64_t kReplyLimit = 4LL << 20;

  explicit CExchangeRequest(std::initializer_list<CString> secrets);
  CExchangeRequest(const CExchangeRequest&) = delete;
  CExchangeRequest& operator=(const CExchangeRequest&) = delete;

  void Mask(const CString& secret) { FWeb.AddLogMask(secret); }
  // URL-encoded value.
  CString Escape(const CString& value) { return FWeb.Escape(value); }

  // GET with up to attempts tries; true for a 2xx reply.
  bool Get(const CString& url, int32_t attempts);
  // Multipart POST, one attempt; true for a 2xx reply.
  bool PostForm(const CString& url, const CStringList& names, const CStringList& values, bool suppressExpect);

  // The HTTP status of the last exchange, 0 when no reply came.
  int32_t Status() const noexcept { return FStatus; }
  CStreamBase* Reply() const noexcept { return FReply.stream; }
  CString ReplyText() const;

 private:
  CWebRequest FWeb;
  CReplyStream FReply;
  int32_t FStatus = 0;
};

// The field list's name -> value pairs as form parts, in order.
void AppendFields(const CHashList& fields, CStringList& names, CStringList& values);

// "<name> BEGIN" / "<name> END ret=%d" lines in rp2.log at level 4 or more.
class CExchangeTrace {
 public:
  explicit CExchangeTrace(const char* name);
  ~CExchangeTrace();
  CExchangeTrace(const CExchangeTrace&) = delete;
  CExchangeTrace& operator=(const CExchangeTrace&) = delete;
  bool Done(bool result) noexcept {
    FResult = result;
    return result;
  }

 private:
  const char* FName;
  bool FResult = false;
};

}  // namespace cloud
