#pragma once
// Google Test's view of a Result: success, or a failure that shows its message.

#include "core/result.h"

#include <gtest/gtest.h>

namespace vexlo::testing {

template <class T>::testing::AssertionResult Succeeded(const Result<T>& result) {
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed: " << result.error();
}

// The message of a failure, or "(succeeded)".
template <class T> std::string ErrorOf(const Result<T>& result) {
    return result ? std::string("(succeeded)") : result.error();
}

} // namespace vexlo::testing
