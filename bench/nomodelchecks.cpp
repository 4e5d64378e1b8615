// Linked into every benchmark (zuvo_bench): the tests' model checker
// (QAbstractItemModelTester, see testsupport.h) is attached to no model of a
// benchmark, which measures the program and not the checker.

#include "testsupport.h"

namespace {
const bool g_off = [] {
    SetModelChecks(false);
    return true;
}();
} // namespace
