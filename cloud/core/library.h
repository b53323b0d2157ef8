// Process-wide state of the library that exists from load to unload: the
// HTTP library's global initialisation, the HTTP traffic log and the URL
// table. Load and unload run from a static object of library.cpp; the two
// functions are public so tests can run an unload and load again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cloud {

class CHashList;
class CCS;

// Initialises libcurl (all features) and creates the URL table; repeated
// calls while loaded do nothing.
void LibraryLoad() noexcept;
// Stops and joins the library's worker threads (waiting at most a bounded
// time), tears libcurl down unless a thread or transfer is still running,
// closes the traffic log and frees the URL table. Returns true when libcurl
// was torn down.
bool LibraryUnload() noexcept;

// Transfers in progress on any thread; unload leaves libcurl alone while
// one runs.
void BeginTransfer() noexcept;
void EndTransfer() noexcept;
int32_t ActiveTransfers() noexcept;

// The URL table (sorted, keys stored as given, found ignoring case) and the
// section that guards it. Null after an unload.
CHashList* UrlTable() noexcept;
CCS& UrlTableLock() noexcept;

// The HTTP traffic log (a text file, truncated on open). All access is
// serialised, so a request may write while another thread closes it.
bool TrafficLogOpen(const char* path) noexcept;  // closes the old one first; "" or null: none
void TrafficLogClose() noexcept;
bool TrafficLogIsOpen() noexcept;
void TrafficLogWrite(const char* text, size_t length) noexcept;
void TrafficLogFlush() noexcept;
// Closes the open log and opens its path again for appending, so that a file
// moved away is left complete and a new one starts; nothing while closed.
void TrafficLogReopen() noexcept;

}  // namespace cloud
