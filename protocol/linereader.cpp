#include "protocol/linereader.h"

#include <cstring>
#include <utility>

namespace parvane {

LineReader::LineReader()
    : LineReader(Options{}) {}

LineReader::LineReader(Options options)
    : m_options(options) {}

namespace {

// Where the next CR LF begins, from `from` on; -1 when there is none.
qsizetype lineEndIn(QByteArrayView text, qsizetype from) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* cr = begin + from; cr < end;) {
        cr = static_cast<const char*>(std::memchr(cr, '\r', size_t(end - cr)));
        if (!cr || cr + 1 == end)
            return -1;
        if (cr[1] == '\n')
            return cr - begin;
        ++cr;
    }
    return -1;
}

} // namespace

LineReader::State LineReader::feed(QByteArrayView bytes) {
    if (isDone())
        return m_state;
    // Bytes after nothing pending are read where they are, as most requests come in one piece;
    // only what follows the last line end is kept.
    QByteArrayView text = bytes;
    qsizetype scanFrom = 0;
    const bool held = !m_pending.isEmpty();
    if (held) {
        // Qt rounds a growing block up to a power of two with its header included, so a
        // reader holding 16 KiB would take 32 KiB; doubling what is held wastes at most what
        // is held.
        if (const qsizetype needed = m_pending.size() + bytes.size(); needed > m_pending.capacity())
            m_pending.reserve(qMax(needed, 2 * m_pending.size()));
        m_pending.append(bytes.data(), bytes.size());
        text = m_pending;
        // The search resumes one byte early, since a CR may have ended the previous chunk.
        scanFrom = m_scanFrom;
    }
    // The limit is checked where each line ends, so the outcome does not depend on the chunks.
    qsizetype start = 0;
    for (qsizetype end = lineEndIn(text, scanFrom); end >= 0; end = lineEndIn(text, start)) {
        if (m_consumed + end + 2 > m_options.maxBytes)
            return tooLarge();
        endLine(text.sliced(start, end - start).toByteArray());
        start = end + 2;
        if (isDone()) {
            m_pending.clear();
            return m_state;
        }
    }
    m_consumed += start;
    if (held)
        m_pending.remove(0, start);
    else
        m_pending = text.sliced(start).toByteArray();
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
    if (first)
        m_lines.reserve(4); // a message has three lines
    if (line.isEmpty() && !(first && m_options.keepEmptyFirstLine)) {
        m_state = State::Complete;
        return;
    }
    m_lines.append(std::move(line));
}

} // namespace parvane
