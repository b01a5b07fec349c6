#pragma once
// Names each case of a parameterised test after its `label` member.

#include <gtest/gtest.h>

#include <string>

namespace windows_test {

struct CaseLabel {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& case_info) const {
        return case_info.param.label;
    }
};

}  // namespace windows_test
