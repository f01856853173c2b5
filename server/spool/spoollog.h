#pragma once
// The spool's log category: files stored, delivered, removed and refused, and disk faults.

#include <QLoggingCategory>

namespace parvane::spool {
Q_DECLARE_LOGGING_CATEGORY(spoolLog)
}
