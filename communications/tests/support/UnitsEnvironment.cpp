// Every test program of the library starts it as a program does.
#include "communications/CommunicationsUnits.h"

#include <gtest/gtest.h>

namespace {

class UnitsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitializeCommunicationsUnits(); }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

} // namespace
