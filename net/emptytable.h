#pragma once
// An empty hash table's memory goes back once a burst has grown it: a large table would pin
// the memory freed around it. A small one is kept, so that light traffic, where a table
// empties after every request, does not make it anew each time.

#include <QtGlobal>

namespace parvane {

template <class Table> void giveBackIfEmpty(Table& table) {
    constexpr qsizetype KeptCapacity = 256;
    if (table.isEmpty() && table.capacity() > KeptCapacity)
        table = {};
}

} // namespace parvane
