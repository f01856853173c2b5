#pragma once
// The file relay's log category: the channel's start, its connections and what ends them.

#include <QLoggingCategory>

namespace parvane::files {
Q_DECLARE_LOGGING_CATEGORY(filesLog)
}
