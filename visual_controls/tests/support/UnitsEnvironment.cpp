// Every test program of the library starts it as a program does. Its lists stay published; the
// application object and the container it started are ended again at once, since many tests start
// and end those units themselves, in a home folder of their own.
#include "visual_controls/VisualUnits.h"

#include <gtest/gtest.h>

namespace {

class UnitsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InitializeVisualUnits();
        FinalizeVisualUnits();
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

} // namespace
