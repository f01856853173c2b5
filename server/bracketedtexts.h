#pragma once
// Which of a set of entries contain a given text that opens with '(' and closes with ')' (a
// host in brackets), without looking through every entry. An entry with one '(' and one ')'
// after it, as entries nearly always are, can contain such a text only as the part from its
// '(' to its ')', and is filed under that part; an entry with more brackets is looked through
// on every question; one without both can contain none and is not kept.

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QMultiHash>

namespace parvane {

class BracketedTexts {
public:
    void add(const QByteArray& entry);
    // Forgets an entry added before, matched byte for byte.
    void remove(const QByteArray& entry);
    // The entries that contain `text` anywhere, in no particular order; `text` opens with '('
    // and closes with ')'.
    QByteArrayList containing(QByteArrayView text) const;

private:
    // Filed under the hash of their part, so that nothing is copied; a question compares the
    // parts of those filed under its text's hash.
    QMultiHash<size_t, QByteArray> m_filed;
    QByteArrayList m_others; // those with more than one bracket of a kind
};

} // namespace parvane
