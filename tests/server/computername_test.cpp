#include "server/computername.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace parvane {
namespace {

// The variable is matched by its whole name in any letter case; others that begin alike or
// merely hold the name are not it.
TEST(ComputerName, IsTheVariableOfThatNameInAnyCase) {
    struct Case {
        const char* variable;
        const char* value;
        QByteArray expected;
    };
    const Case cases[] = {
        {"computername", "PC1", "PC1"}, {"COMPUTERNAME", "Бухгалтерия", "Бухгалтерия"},
        {"ComputerName", "", ""},       {"computernames", "PC1", ""},
        {"computernam", "PC1", ""},     {"OTHER", "computername=PC1", ""},
    };
    for (const char* name : {"computername", "COMPUTERNAME", "ComputerName"})
        ::unsetenv(name); // the test's own environment decides
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        ASSERT_EQ(::setenv(c.variable, c.value, 1), 0);
        EXPECT_EQ(computerNameFromEnvironment(), c.expected);
        ::unsetenv(c.variable);
    }
}

} // namespace
} // namespace parvane
