#include "OstrelKelto/KeltoUninstallState.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(KeltoUninstallState, Placeholder) {
    EXPECT_EQ(rawValue(KeltoApplicationSort::nameAscending), "Name (A\u2013Z)");
}

} // namespace
} // namespace ostrel
