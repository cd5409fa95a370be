#include "tests/support/CapturedStderr.h"

#include <gtest/gtest.h>

namespace testing_support {

// GoogleTest's capture is internal API: this file is the one place it is used.
CapturedStderr::CapturedStderr() { ::testing::internal::CaptureStderr(); }

CapturedStderr::~CapturedStderr() { text(); }

std::string CapturedStderr::text() {
    if (taken_) return {};
    taken_ = true;
    return ::testing::internal::GetCapturedStderr();
}

}  // namespace testing_support
