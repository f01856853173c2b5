/*
 * Sorts entries by their brackets, so that a question reads one hash bucket and the few entries
 * with surplus brackets. add() and remove() both take an entry's place from shapeOf(), which
 * depends on its bytes alone, so an entry is looked for where it was put.
 */
#include "server/bracketedtexts.h"

#include <string_view>

namespace parvane {

namespace {

enum class Kind { None, Filed, Other };

struct Shape {
    Kind kind;
    QByteArrayView part; // from '(' to ')', for a filed entry
};

// "ann (pc1)" is Filed under "(pc1)", "a(b)(c)" is Other, and ")x(" is None. The result's part
// points into the entry's own bytes and is valid only as long as they are.
Shape shapeOf(const QByteArray& entry) {
    const qsizetype opens = entry.count('(');
    const qsizetype closes = entry.count(')');
    if (opens == 0 || closes == 0)
        return {Kind::None, {}};
    if (opens > 1 || closes > 1)
        return {Kind::Other, {}};
    const qsizetype open = entry.indexOf('(');
    const qsizetype close = entry.indexOf(')');
    if (close < open)
        return {Kind::None, {}};
    return {Kind::Filed, QByteArrayView(entry).sliced(open, close - open + 1)};
}

bool contains(const QByteArray& entry, QByteArrayView text) {
    return std::string_view(entry.constData(), size_t(entry.size()))
               .find(std::string_view(text.data(), size_t(text.size()))) != std::string_view::npos;
}

// Filing and asking must hash with the same seed, or a question would look in the wrong bucket.
size_t keyOf(QByteArrayView part) {
    return qHash(part, QHashSeed::globalSeed());
}

} // namespace

void BracketedTexts::add(const QByteArray& entry) {
    const Shape shape = shapeOf(entry);
    if (shape.kind == Kind::Filed)
        m_filed.insert(keyOf(shape.part), entry);
    else if (shape.kind == Kind::Other)
        m_others.append(entry);
}

void BracketedTexts::remove(const QByteArray& entry) {
    const Shape shape = shapeOf(entry);
    if (shape.kind == Kind::Filed) {
        const size_t key = keyOf(shape.part);
        for (auto it = m_filed.find(key); it != m_filed.end() && it.key() == key; ++it) {
            // Different entries can share a part, or just its hash, so the whole entry is
            // compared. One copy goes: an entry added twice is still there once.
            if (it.value() == entry) {
                m_filed.erase(it);
                return;
            }
        }
    } else if (shape.kind == Kind::Other) {
        m_others.removeOne(entry);
    }
}

QByteArrayList BracketedTexts::containing(QByteArrayView text) const {
    QByteArrayList found;
    const size_t key = keyOf(text);
    const auto [first, last] = m_filed.equal_range(key);
    for (auto it = first; it != last; ++it) {
        // A filed entry's part begins at its one '(' and ends at its one ')', as the text does.
        const QByteArrayView entry(*it);
        const qsizetype open = entry.indexOf('(');
        // Equal hashes do not prove equal parts, so the bytes decide. The length check comes first
        // because sliced() must not reach past the end of an entry that is too short for the text.
        if (open + text.size() <= entry.size() && entry.sliced(open, text.size()) == text)
            found.append(*it);
    }
    for (const QByteArray& entry : m_others) {
        if (contains(entry, text))
            found.append(entry);
    }
    return found;
}

} // namespace parvane
