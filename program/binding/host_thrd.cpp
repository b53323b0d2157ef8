/*
 * Registers the calling thread when constructed; destruction removes it through the library's
 * delete export.
 */
#include "binding/host_thrd.h"

TCHostThrd::TCHostThrd() : TCHostThrd(NewCObj(Host_new_CHostThrd()), true) {}

TCHostThrd::~TCHostThrd() { DisposeLevel(FCObjPtr, Host_delete_CHostThrd); }
