// Wrapper of one HTTP request object of the library (CWebRequest). A request
// is used by one thread at a time. Long jobs set their own time-outs here
// rather than changing the process-wide values of TCWebState.
#pragma once

#include <QString>
#include <cstdint>

#include "binding/wrapper.h"

class TCStreamBase;
class TCHashList;
class THostProgress;

class TCWebRequest : public TCWrapper {
 public:
  // Results of Get, Post and SendMail.
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kFailed = -1;    // transfer error, other status, set-up failure, cancel
  static constexpr int32_t kNoOutput = -2;  // no output stream
  static constexpr int32_t kNoMethod = -3;  // no method, URL or recipient

  // A new request with the process-wide settings; this wrapper owns it.
  TCWebRequest();
  TCWebRequest(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCObjPtr(cObj) {}
  ~TCWebRequest() override;

  HostObj GetCObjPtr() const noexcept { return FCObjPtr; }

  void SetProxyData(const QString& csProxyType, const QString& csProxy, int32_t iProxyPort,
                    const QString& csProxyUser, const QString& csProxyPwd);
  void SetCheckSSL(bool bCheckSSL) noexcept;
  // This request's whole-transfer and connection time-outs, seconds.
  void SetTimeout(int32_t iTimeoutSec) noexcept;
  void SetConTimeout(int32_t iConTimeoutSec) noexcept;

  // GET into strm; the response headers go to hlHeader when given, the HTTP
  // status to code (-1 when none), the content type to csContentType.
  int32_t Get(const QString& csUrl, const QString& csHdr, const TCStreamBase* strm, const TCHashList* hlHeader,
              int32_t& code, QString& csContentType);
  // POST of strmRequest; the body of the answer goes to strmResponse.
  int32_t Post(const QString& csUrl, const QString& csHdr, const TCStreamBase* strmRequest,
               const TCStreamBase* strmResponse, const TCHashList* hlHeader, int32_t& code, QString& csContentType);
  // Get and Post reporting progress (bytes done, total) to callback; an
  // answer of false cancels the transfer, which then fails. A nil callback
  // fails at once and sends nothing. An exception of the callback stops the
  // transfer and is raised when the call has returned.
  int32_t GetProgress(const QString& csUrl, const QString& csHdr, const TCStreamBase* strm,
                      const TCHashList* hlHeader, int32_t& code, QString& csContentType, THostProgress* callback);
  int32_t PostProgress(const QString& csUrl, const QString& csHdr, const TCStreamBase* strmRequest,
                       const TCStreamBase* strmResponse, const TCHashList* hlHeader, int32_t& code,
                       QString& csContentType, THostProgress* callback);
  // Sends one whole message (csContent) through a mail server (csUrl);
  // ssl non-zero asks for TLS.
  int32_t SendMail(const QString& csUrl, int32_t ssl, const QString& csUser, const QString& csPwd,
                   const QString& csFrom, const QString& csTo, const QString& csContent);

 private:
  HostObj FCObjPtr;
};
