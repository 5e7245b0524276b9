// The GoogleTest adapter of the test support: its trouble fails the current test, as
// ADD_FAILURE does, and the test goes on. Linked into every test program as an object file,
// so that its initializer runs before main.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

void failCurrentTest(const std::string& message) { ADD_FAILURE() << message; }

[[maybe_unused]] const bool installed = (testing_support::setTroubleHandler(failCurrentTest), true);

}  // namespace
