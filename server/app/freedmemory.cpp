#include "server/app/freedmemory.h"

#include "server/app/heaptrim.h"
#include "server/relayserver.h"

namespace parvane {

FreedMemory::FreedMemory(QObject* parent)
    : QObject(parent) {
    m_quiet.setSingleShot(true);
    m_late.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        trim();
        m_late.start(Late);
    });
    connect(&m_late, &QTimer::timeout, this, &FreedMemory::trim);
    m_sinceTrim.start();
}

void FreedMemory::follow(const RelayServer& relay) {
    connect(&relay, &RelayServer::countsChanged, this, &FreedMemory::worked);
}

void FreedMemory::worked() {
    // Changes under a second apart keep pushing m_quiet back, so a long burst is trimmed from
    // here.
    if (m_sinceTrim.elapsed() >= Busy.count())
        trim();
    m_quiet.start(Quiet);
}

void FreedMemory::trim() {
    m_sinceTrim.start();
    returnFreedHeapPages();
}

} // namespace parvane
