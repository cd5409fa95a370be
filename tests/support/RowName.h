#pragma once
// Names the cases of a parameterised suite after their table row's `name`.

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

struct RowName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& row) const {
        return std::string(row.param.name);
    }
};

}  // namespace testing_support
