// Settings of the online-service clients: service addresses, the Hashids
// salt of account ids and the upload webhook. Each is read from the
// library's configuration file (CloudConfigPath) when it names one, else the
// built-in default holds:
//
//   <cloud><services>
//     <api>...</api> <api_test>...</api_test>             scoring service, production and test
//     <statistics>...</statistics>                        statistics upload
//     <account>...</account> <account_dev>...</account_dev>   cloud account site
//     <flights>...</flights> <flights_dev>...</flights_dev>   cloud flights service
//     <webhook>...</webhook> <hashids_salt>...</hashids_salt>
//     <xcglobe>...</xcglobe> <dhvxc>...</dhvxc>            flight exchanges: scheme and host
//     <xcontest>...</xcontest> <olc>...</olc>
//     <xcontest_key>...</xcontest_key> <xcontest_secret>...</xcontest_secret> <olc_key>...</olc_key>
//   </services></cloud>
//
// Service addresses always travel over https: an "http://" address is used
// with "https://"; one of another scheme is ignored. The exchange addresses
// keep the scheme they are given (http or https; https by default), since a
// peer may serve only one of them. Trailing "/" are dropped. The exchange
// keys and secret are issued to the program by each exchange; they are
// never logged.
#pragma once

#include "core/cstring.h"

namespace cloud {

struct CServiceConfig {
  CString api;          // scoring service (competition production)
  CString apiTest;      // scoring service (competition test)
  CString statistics;   // statistics upload
  CString account;      // cloud account site, production
  CString accountDev;   // cloud account site, development
  CString flights;      // cloud flights service, production
  CString flightsDev;   // cloud flights service, development
  CString webhook;      // address the service calls when an upload changes state
  CString hashidsSalt;  // salt of the account ids
  CString xcGlobe;        // XC Globe flight exchange
  CString dhvXc;          // DHV-XC flight exchange
  CString xContest;       // XContest gate
  CString olc;            // OLC pre-upload
  CString xContestKey;    // XContest client key (sent in every gate URL)
  CString xContestSecret; // XContest client secret (only mixed into hashes)
  CString olcKey;         // OLC client key (only mixed into the signature)

  // The built-in values.
  static CServiceConfig Defaults();
  // The built-in values overlaid with the configuration file; never fails
  // (an unreadable file leaves the defaults and one line in clouddll.log).
  static CServiceConfig Load();
};

// "http://..." (any case) as "https://..."; other texts unchanged.
CString ForceHttps(const CString& url);
// True when url has the scheme, host and port of base (letter case of
// scheme and host ignored). Credentials go only to such addresses.
bool SameOrigin(const CString& url, const CString& base);

}  // namespace cloud
