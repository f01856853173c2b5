#include "tests/support/wine.h"

namespace parvane::test {

bool runsUnderWine() {
    return false;
}

} // namespace parvane::test
