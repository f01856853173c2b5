#pragma once
// The relay's list of registered user entries, kept in ascending order without regard to
// letter case. No two entries are equal without regard to case. It also answers which entries
// contain a host in brackets, which every request asks.

#include "server/bracketedtexts.h"

#include <QByteArray>
#include <QByteArrayList>

namespace parvane {

class Registry {
public:
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QByteArray& at(qsizetype index) const { return m_entries.at(index); }
    const QByteArrayList& entries() const { return m_entries; }

    // The index of the entry equal to the text without regard to letter case, or -1.
    qsizetype find(const QByteArray& entry) const;
    // Inserts at the sorted place; the caller has made sure that find() gives -1.
    void insert(const QByteArray& entry);
    void removeAt(qsizetype index);

    // The entries that contain `text` ("(host)") anywhere, in no particular order.
    QByteArrayList containing(QByteArrayView text) const { return m_bracketed.containing(text); }

    // Grows with every insertion and removal, so observers can tell whether to copy the list.
    quint64 revision() const { return m_revision; }

private:
    qsizetype lowerBound(const QByteArray& key) const;

    QByteArrayList m_entries;
    QByteArrayList m_keys; // the entries case-folded, same order
    BracketedTexts m_bracketed;
    quint64 m_revision = 0;
};

} // namespace parvane
