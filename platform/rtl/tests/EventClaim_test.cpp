// Claims on one event: what the event holds as they are given back in every order, a claim that takes
// the event over again, and a handler put in from elsewhere meanwhile.
#include "platform/rtl/EventClaim.h"
#include "platform/rtl/Method.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using TEvent = TMethod<void(int)>;

struct Handler {
    void Call(int) {}
};

// Named handlers, and the name of the one an event holds.
class Handlers {
public:
    TEvent operator[](const std::string& name) { return TEvent::Bind<&Handler::Call>(&handlers_[name]); }
    std::string Holding(const TEvent& event) {
        if (!event) return "none";
        for (auto& [name, h] : handlers_)
            if (event == TEvent::Bind<&Handler::Call>(&h)) return name;
        return "?";
    }

private:
    std::map<std::string, Handler> handlers_;
};

} // namespace

TEST(EventClaim, EachGivesBackWhatStandsBelowItInEveryOrder) {
    struct Case {
        const char* order;      // the claims a, b, c (set in that order) given back in this order
        const char* holders[3]; // what the event holds after each
    };
    const Case cases[] = {
        {"abc", {"c", "c", "outside"}}, {"acb", {"c", "b", "outside"}}, {"bac", {"c", "c", "outside"}},
        {"bca", {"c", "a", "outside"}}, {"cab", {"b", "b", "outside"}}, {"cba", {"b", "a", "outside"}},
    };
    for (const Case& c : cases) {
        Handlers h;
        TEvent event = h["outside"];
        std::map<char, std::unique_ptr<TEventClaim<TEvent>>> claims;
        for (char name : std::string("abc")) {
            claims[name] = std::make_unique<TEventClaim<TEvent>>(event);
            claims[name]->Set(h[std::string(1, name)]);
        }
        for (int i = 0; i < 3; ++i) {
            claims[c.order[i]].reset();
            EXPECT_EQ(h.Holding(event), c.holders[i]) << c.order << " after " << c.order[i];
        }
    }
}

TEST(EventClaim, TakenOverAgainAndSetFromElsewhere) {
    Handlers h;
    TEvent event = h["outside"];
    {
        // Set twice: the first value it replaced comes back.
        TEventClaim<TEvent> a(event);
        a.Set(h["a1"]);
        a.Set(h["a2"]);
        EXPECT_EQ(h.Holding(event), "a2");
    }
    EXPECT_EQ(h.Holding(event), "outside");
    {
        // a takes the event back from b: b's stands below a's, the program's below b's.
        TEventClaim<TEvent> a(event), b(event);
        a.Set(h["a"]);
        b.Set(h["b"]);
        a.Set(h["a"]);
        a.GiveBack();
        EXPECT_EQ(h.Holding(event), "b");
        b.GiveBack();
        EXPECT_EQ(h.Holding(event), "outside");
    }
    {
        // A handler put in from elsewhere stays, and is what a later claim gives back.
        TEventClaim<TEvent> a(event), b(event);
        a.Set(h["a"]);
        b.Set(h["b"]);
        event = h["elsewhere"];
        b.GiveBack();
        EXPECT_EQ(h.Holding(event), "elsewhere");
        a.Set(h["a"]);
        a.GiveBack();
        EXPECT_EQ(h.Holding(event), "elsewhere");
    }
    {
        // An empty handler is a claim's own too.
        TEventClaim<TEvent> a(event);
        a.Set(nullptr);
        EXPECT_EQ(h.Holding(event), "none");
        a.GiveBack();
        EXPECT_EQ(h.Holding(event), "elsewhere");
    }
}
