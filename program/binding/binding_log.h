// The log category of the binding (refused ownerships).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBinding)
