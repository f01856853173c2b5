#include "protocol/linereader.h"

#include <utility>

namespace parvane {

LineReader::LineReader()
    : LineReader(Options{}) {}

LineReader::LineReader(Options options)
    : m_options(options) {}

LineReader::State LineReader::feed(QByteArrayView bytes) {
    if (isDone())
        return m_state;
    // Qt rounds a growing block up to a power of two with its header included, so a reader
    // holding 16 KiB would take 32 KiB; doubling what is held wastes at most what is held.
    if (const qsizetype needed = m_pending.size() + bytes.size(); needed > m_pending.capacity())
        m_pending.reserve(qMax(needed, 2 * m_pending.size()));
    m_pending.append(bytes.data(), bytes.size());
    // The search resumes one byte early, since a CR may have ended the previous chunk. The
    // limit is checked where each line ends, so the outcome does not depend on the chunks.
    qsizetype start = 0;
    for (qsizetype end = m_pending.indexOf("\r\n", m_scanFrom); end >= 0;
         end = m_pending.indexOf("\r\n", start)) {
        if (m_consumed + end + 2 > m_options.maxBytes)
            return tooLarge();
        endLine(m_pending.mid(start, end - start));
        start = end + 2;
        if (isDone()) {
            m_pending.clear();
            return m_state;
        }
    }
    m_consumed += start;
    m_pending.remove(0, start);
    if (m_consumed + m_pending.size() > m_options.maxBytes)
        return tooLarge();
    m_scanFrom = qMax<qsizetype>(0, m_pending.size() - 1);
    return m_state;
}

LineReader::State LineReader::tooLarge() {
    m_state = State::TooLarge;
    m_pending.clear();
    m_lines.clear();
    return m_state;
}

LineReader::State LineReader::finish() {
    if (isDone())
        return m_state;
    endLine(std::exchange(m_pending, {}));
    m_state = State::Complete;
    return m_state;
}

QByteArrayList LineReader::takeLines() {
    return std::exchange(m_lines, {});
}

void LineReader::endLine(QByteArray line) {
    const bool first = !m_sawFirstLine;
    m_sawFirstLine = true;
    if (line.isEmpty() && !(first && m_options.keepEmptyFirstLine)) {
        m_state = State::Complete;
        return;
    }
    m_lines.append(std::move(line));
}

} // namespace parvane
