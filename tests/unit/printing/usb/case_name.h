#pragma once
// Names parameterised cases after the `name` member of their table row.

#include <gtest/gtest.h>

#include <string>

namespace usb_test {

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

}  // namespace usb_test
