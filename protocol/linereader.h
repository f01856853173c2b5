#pragma once
// Sans-I/O line framing of one request: fed the bytes of a connection in any chunks, it
// collects the lines ended by CR LF. The first empty line ends the request; at the end of the
// data the pending bytes are the last line. A lone CR or LF stays in the text.

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

namespace parvane {

class LineReader {
public:
    enum class State {
        Reading,  // more bytes may follow
        Complete, // an empty line or the end of the data ended the request
        TooLarge, // more bytes than the limit before the request ended; lines are dropped
    };

    struct Options {
        // The relay takes its first line whatever it is, so an empty first line or a
        // connection without data still gives one (empty) line.
        bool keepEmptyFirstLine = false;
        qsizetype maxBytes = 1 << 20;
    };

    LineReader();
    explicit LineReader(Options options);

    // Consumes bytes; ignores everything once the request is complete or too large.
    State feed(QByteArrayView bytes);
    // The end of the data: pending bytes become the last line.
    State finish();

    State state() const { return m_state; }
    bool isDone() const { return m_state != State::Reading; }
    const QByteArrayList& lines() const { return m_lines; }
    QByteArrayList takeLines();

private:
    void endLine(QByteArray line);
    State tooLarge();

    Options m_options;
    State m_state = State::Reading;
    QByteArray m_pending;
    qsizetype m_scanFrom = 0;
    qsizetype m_consumed = 0; // bytes before m_pending, line ends included
    bool m_sawFirstLine = false;
    QByteArrayList m_lines;
};

} // namespace parvane
