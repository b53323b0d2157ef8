/* A stand-in of the cloud library with every export but one: a program
 * linked against the real library must refuse to start with it. The bodies
 * are never run; only the names matter to the dynamic loader. */
#define Host_CStringList_GetSize Host_CStringList_GetSize_left_out
#define HOST_FN(ret, name, args) __attribute__((visibility("default"))) void name(void) {}
#include "cloud/exports/all.inc"
