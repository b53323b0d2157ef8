// libcurl's verbose output written to the traffic log as its own default form
// does ("* " info, "> " sent headers, "< " received headers; no body data),
// one line at a time with credentials masked.
#pragma once

#include <curl/curl.h>

namespace cloud {

// The CURLOPT_DEBUGDATA of CurlDebugHook; none (nullptr) for HTTP.
struct CurlDebugState {
  bool mail = false;        // SMTP: the AUTH exchange is masked
  bool ftp = false;         // FTP: the PASS command is masked
  bool inSmtpAuth = false;  // between "AUTH" and the server's final answer
};

int CurlDebugHook(CURL*, curl_infotype type, char* data, size_t size, void* user);

}  // namespace cloud
