#include "client/transfers/transferrate.h"

#include <cmath>

namespace parvane::transfers {

TransferRate::TransferRate(Clock::duration window)
    : m_window(window) {}

void TransferRate::record(Clock::time_point now, quint64 position) {
    if (!m_samples.empty() && position < m_samples.back().position)
        m_samples.clear();
    m_samples.push_back({now, position});
    // The oldest sample kept is the last one at or before the window's start.
    while (m_samples.size() > 2 && m_samples[1].at <= now - m_window)
        m_samples.pop_front();
}

void TransferRate::restart() {
    m_samples.clear();
}

double TransferRate::bytesPerSecond() const {
    if (m_samples.size() < 2)
        return 0;
    const std::chrono::duration<double> elapsed = m_samples.back().at - m_samples.front().at;
    if (elapsed.count() <= 0)
        return 0;
    return double(m_samples.back().position - m_samples.front().position) / elapsed.count();
}

std::optional<std::chrono::seconds> TransferRate::timeLeft(quint64 remaining) const {
    const double rate = bytesPerSecond();
    if (rate <= 0)
        return std::nullopt;
    return std::chrono::seconds(qint64(std::ceil(double(remaining) / rate)));
}

} // namespace parvane::transfers
