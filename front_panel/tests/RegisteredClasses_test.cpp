// A program linked as the panel is, once it has started the three libraries, can read every
// component class their published-interface tables list from a stream: each is registered, under
// its own name, whether or not the program's own code names it.
#include "communications/tests/support/PublishedClasses.h"
#include "indicator_controls/tests/support/PublishedClasses.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "visual_controls/tests/support/PublishedClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

template <std::size_t N> std::vector<std::string> Names(const char* const (&list)[N]) {
    return std::vector<std::string>(std::begin(list), std::end(list));
}

} // namespace

TEST(RegisteredClasses, EveryClassOfTheThreeTablesIsRegisteredAfterTheLibrariesStart) {
    std::set<std::string> registered;
    for (const TRegisteredClass& c : GetRegisteredClasses()) registered.insert(c.Name);
    const std::vector<std::string> unregistered = Names(kVisualUnregisteredClasses);

    std::vector<std::string> expected;
    for (const auto& list : {Names(kCommunicationsPublishedClasses), Names(kVisualPublishedClasses),
                             Names(kIndicatorPublishedClasses)})
        for (const std::string& name : list)
            if (std::find(unregistered.begin(), unregistered.end(), name) == unregistered.end())
                expected.push_back(name);

    std::vector<std::string> missing;
    for (const std::string& name : expected)
        if (!registered.count(name)) missing.push_back(name);
    EXPECT_TRUE(missing.empty()) << "not registered: " << ::testing::PrintToString(missing);

    // The name a stream carries makes an object of that class (on a form, as a reader makes it).
    TForm form(nullptr);
    for (const std::string& name : expected) {
        if (!registered.count(name)) continue;
        std::unique_ptr<TComponent> made(FindClass(name)(&form));
        EXPECT_EQ(made->ClassName(), name);
    }
}
