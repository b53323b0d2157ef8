// Exports of the string list, the hash lists and the pointer array.
// The lists made here are unsorted, so their operations never throw CNExcept;
// allocation failures are still caught by Shielded. A null object pointer
// gives the failure result instead of a crash.
#include "core/containers.h"
#include "core/export_util.h"

using namespace cloud;

namespace {

// Releases a counted object; the program may hold the last reference.
void ReleaseObject(HostObj object) noexcept {
  if (object) FromHandle<CNBase>(object)->Release();
}

}  // namespace

// ---------------- CStringList ----------------

HOST_EXPORT HostObj Host_new_CStringList(void) {
  return Shielded<HostObj>(nullptr, [] { return ToHandle(new CStringList(true, 0)); });
}

HOST_EXPORT void Host_delete_CStringList(HostObj list) { ReleaseObject(list); }

HOST_EXPORT HostObj Host_CStringList_Upcast(HostObj list) { return list; }

HOST_EXPORT int32_t Host_CStringList_GetSize(HostObj list) {
  return list ? FromHandle<CStringList>(list)->GetSize() : 0;
}

HOST_EXPORT int32_t Host_CStringList_Add(HostObj list, const char* text) {
  if (!list) return -1;
  return Shielded<int32_t>(-1, [&] { return FromHandle<CStringList>(list)->Add(InText(text)); });
}

HOST_EXPORT int32_t Host_CStringList_AddWithObj(HostObj list, const char* text, void* object) {
  if (!list) return -1;
  return Shielded<int32_t>(-1, [&] { return FromHandle<CStringList>(list)->Add(InText(text), object); });
}

HOST_EXPORT char* Host_CStringList_GetAt(HostObj list, int32_t index) {
  return OutText(list ? FromHandle<CStringList>(list)->GetAt(index) : CString());
}

HOST_EXPORT void* Host_CStringList_GetObjAt(HostObj list, int32_t index) {
  return list ? FromHandle<CStringList>(list)->GetObjAt(index) : nullptr;
}

HOST_EXPORT int32_t Host_CStringList_Split(HostObj list, const char* text) {
  if (!list) return 0;
  return Shielded<int32_t>(0, [&] { return FromHandle<CStringList>(list)->Split(text, 0); });
}

HOST_EXPORT char* Host_CStringList_Combine(HostObj list) {
  if (!list) return OutText(CString());
  return Shielded<char*>(nullptr, [&] { return OutText(FromHandle<CStringList>(list)->Combine()); });
}

HOST_EXPORT void Host_CStringList_RemoveAll(HostObj list) {
  if (list) FromHandle<CStringList>(list)->RemoveAll();
}

// Drops the stored pointers. They were handed in by the caller, who keeps
// them: the list allocated none of them, so it frees none of them.
HOST_EXPORT void Host_CStringList_ReleaseObj(HostObj list) {
  if (!list) return;
  auto* strings = FromHandle<CStringList>(list);
  for (int32_t i = 0; i < strings->GetSize(); ++i) strings->SetObjAt(i, nullptr);
}

// ---------------- CHashList ----------------

HOST_EXPORT HostObj Host_new_CHashList(void) {
  return Shielded<HostObj>(nullptr, [] { return ToHandle(new CHashList(true, true, 0)); });
}

HOST_EXPORT void Host_delete_CHashList(HostObj list) { ReleaseObject(list); }

HOST_EXPORT HostObj Host_CHashList_Upcast(HostObj list) { return list; }

HOST_EXPORT int32_t Host_CHashList_GetSize(HostObj list) {
  return list ? FromHandle<CHashList>(list)->GetSize() : 0;
}

HOST_EXPORT int32_t Host_CHashList_Add(HostObj list, const char* newKey, const char* newValue) {
  if (!list) return -1;
  return Shielded<int32_t>(-1, [&] { return FromHandle<CHashList>(list)->Add(InText(newKey), InText(newValue)); });
}

HOST_EXPORT void Host_CHashList_RemoveAll(HostObj list) {
  if (list) FromHandle<CHashList>(list)->RemoveAll();
}

HOST_EXPORT char* Host_CHashList_GetValue__SWIG_0(HostObj list, const char* key) {
  if (!list) return OutText(CString());
  return Shielded<char*>(nullptr, [&] { return OutText(FromHandle<CHashList>(list)->GetValue(InText(key))); });
}

HOST_EXPORT char* Host_CHashList_GetValue__SWIG_1(HostObj list, int32_t index) {
  return OutText(list ? FromHandle<CHashList>(list)->GetValueAt(index) : CString());
}

HOST_EXPORT char* Host_CHashList_GetKey(HostObj list, int32_t index) {
  return OutText(list ? FromHandle<CHashList>(list)->GetKey(index) : CString());
}

// ---------------- CExHashList ----------------

HOST_EXPORT HostObj Host_new_CExHashList(void) {
  return Shielded<HostObj>(nullptr, [] { return ToHandle(new CExHashList(true, true, 0)); });
}

HOST_EXPORT void Host_delete_CExHashList(HostObj list) { ReleaseObject(list); }

HOST_EXPORT HostObj Host_CExHashList_Upcast(HostObj list) { return list; }

HOST_EXPORT void Host_CExHashList_SetSelected(HostObj list, int32_t index, HostBool selected) {
  if (list) FromHandle<CExHashList>(list)->SetSelected(index, selected != 0);
}

HOST_EXPORT HostBool Host_CExHashList_GetSelected(HostObj list, int32_t index) {
  return list && FromHandle<CExHashList>(list)->GetSelected(index) ? 1 : 0;
}

HOST_EXPORT int32_t Host_CExHashList_GetNextSelectedIndex__SWIG_0(HostObj list, int32_t start) {
  return list ? FromHandle<CExHashList>(list)->GetNextSelectedIndex(start) : -1;
}

HOST_EXPORT int32_t Host_CExHashList_GetNextSelectedIndex__SWIG_1(HostObj list) {
  return list ? FromHandle<CExHashList>(list)->GetNextSelectedIndex() : -1;
}

// ---------------- CVoidArray ----------------

// The pointer array is deleted, not released: it is handed over only whole.
HOST_EXPORT HostObj Host_new_CVoidArray(void) {
  return Shielded<HostObj>(nullptr, [] { return ToHandle(new CVoidArray()); });
}

HOST_EXPORT void Host_delete_CVoidArray(HostObj array) { delete FromHandle<CVoidArray>(array); }

HOST_EXPORT int32_t Host_CVoidArray_GetSize(HostObj array) {
  return array ? FromHandle<CVoidArray>(array)->GetSize() : 0;
}
