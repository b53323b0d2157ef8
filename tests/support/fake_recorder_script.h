// Talking to the scripted fake recorder driver module of the tests through
// a handle of the loaded module: what it answers, and what it saw.
#pragma once

#include <dlfcn.h>

#include <string>

inline void FakeDriverSet(void* module, const char* key, const char* value) {
  reinterpret_cast<void (*)(const char*, const char*)>(::dlsym(module, "FakeDriverScript"))(key, value);
}

inline std::string FakeDriverGet(void* module, const char* key) {
  char out[8192] = {};
  reinterpret_cast<int (*)(const char*, char*, int)>(::dlsym(module, "FakeDriverQuery"))(key, out, sizeof out);
  return out;
}
