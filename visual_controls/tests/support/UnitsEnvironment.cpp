// Every test program of the library starts it as a program does, and ends it.
#include "visual_controls/VisualUnits.h"

#include <gtest/gtest.h>

namespace {

class UnitsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitializeVisualUnits(); }
    void TearDown() override { FinalizeVisualUnits(); }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

} // namespace
