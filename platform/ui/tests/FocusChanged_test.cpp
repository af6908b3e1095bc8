// Every control on a form hears CM_FOCUSCHANGED with the control that took the focus, nested ones
// too.
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "tools/testing/Wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Records the control carried in the LParam of each CM_FOCUSCHANGED it receives, then passes every
// message on so the base class still handles it as usual.
class TListener : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    // Holds the controls in the order their notifications arrived, including repeats.
    std::vector<const TControl*> Heard;
    void Dispatch(TMessage& Message) override {
        if (Message.Msg == CM_FOCUSCHANGED)
            Heard.push_back(reinterpret_cast<const TControl*>(Message.LParam));
        // Forwarding after recording keeps normal message handling intact for the listener.
        TGraphicControl::Dispatch(Message);
    }
};

TEST(CM_FOCUSCHANGED, ReachesEveryControlOfTheForm) {
    std::unique_ptr<TForm> form(new TForm(nullptr));
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    auto* nested = new TListener(form.get());
    nested->SetParent(panel);
    auto* top = new TListener(form.get());
    top->SetParent(form.get());
    auto* a = new TEdit(form.get());
    a->SetParent(form.get());
    auto* b = new TEdit(form.get());
    b->SetParent(panel);
    form->Show();
    // Whatever focus notifications Show produced are dropped, so only the SetFocus calls below are
    // counted.
    top->Heard.clear();
    nested->Heard.clear();
    a->SetFocus();
    b->SetFocus();
    b->SetFocus(); // no change, nothing heard
    // One entry per real change: a, then b, and nothing for the repeated call on b. The listener
    // nested in the panel must hear exactly the same as the one on the form.
    const std::vector<const TControl*> expected{a, b};
    EXPECT_EQ(top->Heard, expected);
    EXPECT_EQ(nested->Heard, expected);
}

} // namespace

namespace {

TEST(SetFocusOfAWindow, FocusesItEvenOnAFormNotShownYet) {
    std::unique_ptr<TForm> form(new TForm(nullptr));
    auto* a = new TEdit(form.get());
    a->SetParent(form.get());
    auto* b = new TEdit(form.get());
    b->SetParent(form.get());
    b->SetTop(40);
    // The focus comes with the window's activation, from the event loop.
    auto focused = [](TWinControl* c) {
        return testing_wait::Until([c] {
            Application->ProcessMessages();
            return c->Focused();
        });
    };
    // Before Show the form is hidden, so CanFocus is false, yet the raw call below still takes the
    // request.
    ASSERT_FALSE(b->CanFocus()); // the class library would refuse it
    // SetFocus returns the window that had the focus before, and no window had it yet.
    EXPECT_EQ(SetFocus(b->Handle()), HWND(0));
    form->Show();
    EXPECT_TRUE(focused(b));
    // The previous focus, b, comes back as the return value.
    EXPECT_EQ(SetFocus(a->Handle()), b->Handle());
    EXPECT_TRUE(focused(a));
    EXPECT_FALSE(b->Focused());
    const HWND gone = b->Handle();
    delete b;
    // A destroyed handle returns 0 and leaves the focus where it was.
    EXPECT_EQ(SetFocus(gone), HWND(0));
    EXPECT_TRUE(a->Focused());
}

} // namespace
