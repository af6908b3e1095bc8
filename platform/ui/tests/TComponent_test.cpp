// The component model: ownership, free notification, the loading protocol and the designer's mark.
#include "platform/ui/Classes.h"

#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "platform/win/Messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

// Outside the anonymous namespace, so that the reader finds them by their plain class names.

// Writes the components it owns as its children, and reads them back as its own.
class TGadgetBox : public TComponent {
public:
    using TComponent::TComponent;
    void GetChildren(TGetChildProc Proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
    TComponent* GetChildOwner() override { return this; }
};

class TGadget : public TComponent {
public:
    using TComponent::TComponent;
};

// Takes up the first gadget that joins its owner, as a component with a link to another does.
class TGadgetUser : public TComponent {
public:
    using TComponent::TComponent;
    TGadget* Gadget = nullptr;
    std::vector<std::string> Heard;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation != TOperation::opInsert) return;
        auto* gadget = dynamic_cast<TGadget*>(component);
        Heard.push_back((gadget ? "gadget " : "component ") + component->Name() +
                        (ComponentState().Contains(TComponentStateItem::csLoading) ? " while loading" : ""));
        if (gadget && !Gadget) Gadget = gadget;
    }
    void Loaded() override {
        TComponent::Loaded();
        Heard.push_back(Gadget ? "loaded with " + Gadget->Name() : "loaded alone");
    }
};

namespace {

std::vector<std::string> trail;
bool traceGoing = false;

class TNoisy : public TComponent {
public:
    TNoisy(TComponent* owner, const std::string& name) : TComponent(owner) { SetName(name); }
    ~TNoisy() override { trail.push_back("delete " + Name()); }
    void BeforeDestruction() override { trail.push_back("before " + Name()); }
    void DestroyingStarted() override {
        if (traceGoing) trail.push_back("going " + Name());
    }
    TComponent* Heard = nullptr;
    using TComponent::SetDesigning;

protected:
    void Loaded() override {
        TComponent::Loaded();
        trail.push_back("loaded " + Name() +
                        (ComponentState().Contains(TComponentStateItem::csLoading) ? " still" : ""));
    }
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove && component != this) Heard = component;
    }
};

TEST(TComponentTest, AnOwnerFreesWhatItOwnsLastCreatedFirst) {
    trail.clear();
    auto* owner = new TNoisy(nullptr, "Form");
    new TNoisy(owner, "A");
    new TNoisy(owner, "B");
    EXPECT_EQ(owner->FindComponent("b"), owner->Components(1));
    EXPECT_EQ(owner->Components(0)->ComponentIndex(), 0);
    delete owner;
    // The derived destructor body runs first, then the owned components go.
    EXPECT_EQ(trail,
              (std::vector<std::string>{"delete Form", "before B", "delete B", "before A", "delete A"}));
}

// Marked as going by their owner's destruction, owned components hear it (once) before anything is
// freed; a component freed by itself is marked only by its base's destructor and hears nothing.
TEST(TComponentTest, OwnedComponentsHearThatTheyGoBeforeAnythingIsFreed) {
    trail.clear();
    traceGoing = true;
    auto* owner = new TNoisy(nullptr, "Form");
    auto* a = new TNoisy(owner, "A");
    new TNoisy(a, "A1");
    new TNoisy(owner, "B");
    delete owner;
    EXPECT_EQ(trail,
              (std::vector<std::string>{"delete Form", "going A1", "going A", "going B", "before B",
                                        "delete B", "before A", "delete A", "before A1", "delete A1"}));
    trail.clear();
    owner = new TNoisy(nullptr, "Form");
    a = new TNoisy(owner, "A");
    delete a;
    delete owner;
    EXPECT_EQ(trail, (std::vector<std::string>{"delete A", "delete Form"}));
    traceGoing = false;
}

TEST(TComponentTest, FreeNotificationTellsThePeerAndCanBeWithdrawn) {
    TNoisy watcher(nullptr, "Watcher");
    auto* port = new TNoisy(nullptr, "Port");
    watcher.FreeNotification(port);
    delete port;
    EXPECT_EQ(watcher.Heard, port);

    watcher.Heard = nullptr;
    auto* other = new TNoisy(nullptr, "Other");
    watcher.FreeNotification(other);
    watcher.RemoveFreeNotification(other);
    delete other;
    EXPECT_EQ(watcher.Heard, nullptr);

    // The link goes both ways: a watcher freed first leaves nothing dangling.
    auto* early = new TNoisy(nullptr, "Early");
    TNoisy target(nullptr, "Target");
    early->FreeNotification(&target);
    delete early;
    EXPECT_EQ(target.Heard, early);
}

TEST(TComponentTest, LoadingMarksTheTreeAndLoadedRunsOwnedComponentsFirst) {
    trail.clear();
    TNoisy form(nullptr, "Form");
    auto* a = new TNoisy(&form, "A");
    form.BeginLoading();
    EXPECT_TRUE(a->ComponentState().Contains(TComponentStateItem::csLoading));
    form.EndLoading();
    EXPECT_EQ(trail, (std::vector<std::string>{"loaded A", "loaded Form"}));
    EXPECT_FALSE(form.ComponentState().Contains(TComponentStateItem::csLoading));
}

bool Designing(const TComponent& c) {
    return c.ComponentState().Contains(TComponentStateItem::csDesigning);
}

// The mark goes down the ownership tree, now or when a component joins a designing owner.
TEST(TComponentTest, TheDesignersMarkReachesOwnedComponents) {
    TNoisy form(nullptr, "Form");
    auto* a = new TNoisy(&form, "A");
    auto* b = new TNoisy(a, "B");
    form.SetDesigning(true, false);
    EXPECT_TRUE(Designing(form));
    EXPECT_FALSE(Designing(*a)) << "only the form";
    form.SetDesigning(true);
    EXPECT_TRUE(Designing(*a));
    EXPECT_TRUE(Designing(*b));
    auto* late = new TNoisy(b, "Late");
    EXPECT_TRUE(Designing(*late)) << "inserted into a designing owner";
    TNoisy loose(nullptr, "Loose");
    form.SetDesigning(false);
    EXPECT_FALSE(Designing(*late));
    new TNoisy(&loose, "Plain");
    EXPECT_FALSE(Designing(*loose.Components(0)));
}

// A component made on an owner is heard of as what it is, once its constructor has returned: in
// code when the thread pumps or its owner's loading ends, in a stream as soon as it is made; only
// the components that were there before it hear of it, and one that is gone is not heard of.
TEST(TComponentTest, ComponentsJoiningAnOwnerAreHeardOfOnceWhole) {
    {
        TComponent owner(nullptr);
        auto* user = new TGadgetUser(&owner);
        auto* gone = new TGadget(&owner);
        gone->SetName("Gone");
        auto* gadget = new TGadget(&owner);
        gadget->SetName("G");
        auto* late = new TGadgetUser(&owner);
        delete gone;
        ProcessMessages();
        EXPECT_EQ(user->Gadget, gadget);
        EXPECT_EQ(user->Heard, (std::vector<std::string>{"gadget G", "component "}));
        EXPECT_EQ(late->Gadget, nullptr) << "it came after the gadget";
        auto* second = new TGadget(&owner);
        second->SetName("Second");
        ProcessMessages();
        EXPECT_EQ(user->Gadget, gadget) << "the first is kept";
        EXPECT_EQ(late->Gadget, second);
    }
    {
        // Built in code inside the loading bracket: heard of before Loaded runs, without a pump.
        TComponent form(nullptr);
        form.BeginLoading();
        auto* user = new TGadgetUser(&form);
        user->BeginLoading();
        auto* gadget = new TGadget(&form);
        gadget->SetName("G");
        form.EndLoading();
        EXPECT_EQ(user->Gadget, gadget);
        EXPECT_EQ(user->Heard, (std::vector<std::string>{"gadget G while loading", "loaded with G"}));
    }
    {
        // Streamed: the reader makes the user, then the gadget, which the user hears of while it loads.
        RegisterClass<TGadgetBox>();
        RegisterClass<TGadget>();
        RegisterClass<TGadgetUser>();
        TGadgetBox box(nullptr);
        (new TGadgetUser(&box))->SetName("User");
        (new TGadget(&box))->SetName("G");
        TMemoryStream stream;
        TWriter(&stream).WriteRootComponent(&box);
        stream.SetPosition(0);
        std::unique_ptr<TComponent> read(TReader(&stream).ReadRootComponent(nullptr));
        auto* user = dynamic_cast<TGadgetUser*>(read->FindComponent("User"));
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->Gadget, read->FindComponent("G"));
        EXPECT_EQ(user->Heard, (std::vector<std::string>{"gadget  while loading", "loaded with G"}));
    }
}

// A thread that ends without pumping again takes its waiting notices with it: a thread started
// later, which the system may give the same id, delivers none of them.
TEST(TComponentTest, NoticesOfAThreadThatEndedAreNotDeliveredByALaterOne) {
    TComponent owner(nullptr);
    TGadgetUser* user = nullptr;
    std::thread::id first;
    std::thread([&] {
        first = std::this_thread::get_id();
        user = new TGadgetUser(&owner);
        (new TGadget(&owner))->SetName("G");
    }).join();
    bool sameId = false;
    std::thread([&] {
        sameId = std::this_thread::get_id() == first;
        TComponent other(nullptr);
        new TComponent(&other);
        ProcessMessages();
    }).join();
    ProcessMessages();
    EXPECT_EQ(user->Gadget, nullptr) << (sameId ? "the later thread had the same id" : "another id");
    EXPECT_TRUE(user->Heard.empty());
}

} // namespace
