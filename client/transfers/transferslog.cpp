#include "client/transfers/transferslog.h"

namespace parvane::transfers {
Q_LOGGING_CATEGORY(lcTransfers, "parvane.transfers")
} // namespace parvane::transfers
