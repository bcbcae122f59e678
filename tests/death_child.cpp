// Leak checking in the children of death tests.
//
// A death test runs its statement in a child process that ends through
// fatal(), which exits at once by design: what the callers of fatal() own is
// not released, and the child's exit-time leak check would print it into the
// stderr that the test matches. The leak sanitizer asks this hook before its
// exit-time check; it says "off" in death-test children only, so every test
// process itself keeps the check. Unused in builds without the sanitizer.

#include <gtest/gtest.h>

extern "C" int __lsan_is_turned_off() { return testing::internal::InDeathTestChild() ? 1 : 0; }
