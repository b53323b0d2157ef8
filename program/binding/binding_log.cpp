/*
 * Defines the lcBinding logging category that binding_log.h declares for other files.
 */
#include "binding/binding_log.h"

Q_LOGGING_CATEGORY(lcBinding, "volantis.binding")
