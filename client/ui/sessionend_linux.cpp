/*
 * Passes SIGTERM, SIGHUP and SIGINT on as ending(). If they cannot be caught, the object is still
 * made and a warning is logged.
 */
#include "client/ui/sessionend.h"

#include "client/ui/uilog.h"
#include "net/unixsignals.h"

#include <csignal>

namespace parvane::ui {

struct SessionEnd::Watch {
    UnixSignals terminating{SIGTERM, SIGHUP, SIGINT};
};

SessionEnd::SessionEnd(QObject* parent)
    : QObject(parent)
    , m_watch(std::make_unique<Watch>()) {
    if (!m_watch->terminating.isInstalled())
        qCWarning(lcClientUi,
                  "SIGTERM, SIGHUP and SIGINT will end the client without its close "
                  "sequence: %s",
                  qUtf8Printable(m_watch->terminating.errorString()));
    connect(&m_watch->terminating, &UnixSignals::received, this, &SessionEnd::ending);
}

// Defined here, where Watch is a complete type: the unique_ptr needs that to delete it.
SessionEnd::~SessionEnd() = default;

} // namespace parvane::ui
