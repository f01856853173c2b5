#pragma once
// The log category of the client's transfers.

#include <QLoggingCategory>

namespace parvane::transfers {
Q_DECLARE_LOGGING_CATEGORY(lcTransfers)
} // namespace parvane::transfers
