/*
 * Keeps entries in two parallel lists ordered by case-folded key, so find() can search by halves
 * and ignore letter case while the entry keeps its spelling. Each change goes to both lists and
 * the bracket index, and raises m_revision.
 */
#include "server/registry.h"

#include "server/textcase.h"

#include <algorithm>

namespace parvane {

qsizetype Registry::lowerBound(const QByteArray& key) const {
    return std::lower_bound(m_keys.cbegin(), m_keys.cend(), key) - m_keys.cbegin();
}

qsizetype Registry::find(const QByteArray& entry) const {
    const QByteArray key = foldCase1251(entry);
    const qsizetype index = lowerBound(key);
    return (index < m_keys.size() && m_keys.at(index) == key) ? index : -1;
}

// Does not look for an equal key: a caller that wants none twice asks find() first.
void Registry::insert(const QByteArray& entry) {
    QByteArray key = foldCase1251(entry);
    const qsizetype index = lowerBound(key);
    m_keys.insert(index, std::move(key));
    m_entries.insert(index, entry);
    m_bracketed.add(entry);
    ++m_revision;
}

void Registry::removeAt(qsizetype index) {
    // Comes first, while the entry's bytes can still be read from the list.
    m_bracketed.remove(m_entries.at(index));
    m_keys.removeAt(index);
    m_entries.removeAt(index);
    ++m_revision;
}

} // namespace parvane
