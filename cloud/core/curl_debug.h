// libcurl's verbose output written to the traffic log as its own default form
// does ("* " info, "> " sent headers, "< " received headers; no body data),
// one line at a time with credentials masked.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace cloud {

// The CURLOPT_DEBUGDATA of CurlDebugHook (may be null for HTTP).
struct CurlDebugState {
  bool mail = false;        // SMTP: the AUTH exchange is masked
  bool ftp = false;         // FTP: the PASS command is masked
  bool inSmtpAuth = false;  // between "AUTH" and the server's final answer
  // Further texts written as "***" wherever they appear in a line (values a
  // URL carries in its path, or under query names the masking does not know).
  const std::vector<std::string>* masks = nullptr;
};

// Every occurrence of each non-empty mask text in line becomes "***".
void MaskTexts(std::string& line, const std::vector<std::string>* masks);

int CurlDebugHook(CURL*, curl_infotype type, char* data, size_t size, void* user);

}  // namespace cloud
