/* The flat C interface of the cloud library.
 *
 * Every export is declared once, in the family lists under cloud/exports/
 * (HOST_FN(result, name, (arguments))). This header expands them into
 * declarations; the export test expands the same lists into names and compares
 * them with the symbols the built library really exports.
 *
 * Conventions: texts are NUL-terminated UTF-8; a text result is a heap copy the
 * caller frees with Host_NStr_Free; an in/out text (char**) is read, freed with
 * free() and replaced by a new heap copy; truth values cross as one byte;
 * dates are days since 1899-12-30; -16384 means "no value". */
#ifndef CLOUD_CLOUD_H
#define CLOUD_CLOUD_H

#include <stddef.h>
#include <stdint.h>

#include "cloud/progress.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(CLOUD_BUILDING)
#define HOST_API __attribute__((visibility("default")))
#else
#define HOST_API
#endif

/* Opaque handles: every library object is passed as its own address. */
typedef void* HostObj;
typedef unsigned char HostBool; /* 1 = true, 0 = false */

#define HOST_FN(ret, name, args) HOST_API ret name args;
#include "cloud/exports/all.inc"
#undef HOST_FN

#ifdef __cplusplus
}
#endif

#endif
