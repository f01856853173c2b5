#pragma once
// Whether the tests run under Wine, whose Windows falls short in places: a test that meets one
// skips and names it.

namespace parvane::test {

bool runsUnderWine();

} // namespace parvane::test
