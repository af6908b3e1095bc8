// The application component: one instance across real processes, the end of the session, the
// application's settings and events through it, and what it tells about the machine.
#include "indicator_controls/Mystd.h"

#include "indicator_controls/tests/support/LedTest.h"

#include "platform/gdi/Icon.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Lists.h"
#include "platform/ui/ControlMessages.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/SysInfo.h"
#include "tools/testing/RunHome.h"
#include "tools/testing/SelfPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Prints one line with the prefix "peer:" and flushes at once, so that a process reading this
// run's output gets each report as soon as it is made rather than when the buffer fills.
void Report(const std::string& line) {
    std::printf("peer:%s\n", line.c_str());
    std::fflush(stdout);
}

// A form with the component, loaded as a form built in code is.
class TShowAppForm : public TForm {
public:
    // The handlers are bound between BeginLoading and EndLoading, so they are in place when the
    // component finishes loading. The tests find SecondInstance, SecondCount and
    // Application->Terminated() already settled as soon as this constructor returns.
    explicit TShowAppForm(TComponent* AOwner, bool onlyOne = true, bool bring = true)
        : TForm(AOwner), bring_(bring) {
        // The component is owned by the form, so it goes when the form goes.
        ShowApp = new TvShowApp(this);
        BeginLoading();
        SetBounds(100, 100, 300, 200);
        ShowApp->SetOnlyOneInstance(onlyOne);
        ShowApp->OnAnotherInstance = TNotifyEvent::Bind<&TShowAppForm::Another>(this);
        ShowApp->OnSecondInstance = TOneInstance::Bind<&TShowAppForm::Second>(this);
        ShowApp->OnAskEndSession = TAskEndSession::Bind<&TShowAppForm::AskEnd>(this);
        ShowApp->OnEndSession = TEndSession::Bind<&TShowAppForm::Ended>(this);
        EndLoading();
    }

    // Public so the tests can read the component and the handler counters directly.
    TvShowApp* ShowApp;
    int AnotherCount = 0;
    int SecondCount = 0;
    // The answer AskEnd gives when the session asks whether it may end; the session test flips it
    // per case.
    bool AllowEnd = true;
    int EndedCount = 0;

private:
    void Another(TObject*) { ++AnotherCount; }
    // Counts the call and hands back the bring flag given to the constructor; false asks the
    // component to leave the first run where it is.
    void Second(TObject*, bool& bring) {
        ++SecondCount;
        bring = bring_;
    }
    void AskEnd(bool& doEnd) { doEnd = AllowEnd; }
    void Ended() { ++EndedCount; }
    bool bring_;
};

// Each test's runs meet in a settings home of their own.
class ShowAppTest : public ::testing::Test {
protected:
    // Declared as a member so it lives for the whole test, from before the fixture's first form
    // until after TearDown.
    RunHome home_{false};
    // Application is one object shared by every test. Its forms are freed and its terminated flag
    // is cleared, because a second-instance case terminates it and would otherwise leak into the
    // next test.
    void TearDown() override {
        Application->DestroyForms();
        Application->ResetTerminated();
    }
};

// Every event of the application and the screen that the component sets, by its property name.
struct AppEvents {
    // The seven notify events; the last two belong to Screen, not Application.
    TNotifyEvent activate, deactivate, hint, minimize, restore, activeControl, activeForm;
    TExceptionEvent exception;
    THelpEvent help;
    TIdleEvent idle;
    TMessageEvent message;
    TShowHintEvent showHint;

    // Reads the current handlers straight from Application and Screen, in the same order as the
    // fields, so that brace initialisation fills each field from its own event.
    static AppEvents Now() {
        return {Application->OnActivate,    Application->OnDeactivate, Application->OnHint,
                Application->OnMinimize,    Application->OnRestore,    Screen->OnActiveControlChange,
                Screen->OnActiveFormChange, Application->OnException,  Application->OnHelp,
                Application->OnIdle,        Application->OnMessage,    Application->OnShowHint};
    }
    // Writes every field back to its event; with a snapshot from Now() this restores the events
    // exactly.
    void Install() const {
        Application->OnActivate = activate;
        Application->OnDeactivate = deactivate;
        Application->OnHint = hint;
        Application->OnMinimize = minimize;
        Application->OnRestore = restore;
        Screen->OnActiveControlChange = activeControl;
        Screen->OnActiveFormChange = activeForm;
        Application->OnException = exception;
        Application->OnHelp = help;
        Application->OnIdle = idle;
        Application->OnMessage = message;
        Application->OnShowHint = showHint;
    }
    // The events that differ from other's.
    std::vector<std::string> Differing(const AppEvents& other) const {
        // An empty result means every event matches. Each name pushed is spelled as the
        // component's own setter is, for example OnDeActivate and OnExecption, so a failure names
        // the property to look at.
        std::vector<std::string> names;
        const auto check = [&](bool same, const char* name) {
            if (!same) names.push_back(name);
        };
        check(activate == other.activate, "OnActivate");
        check(deactivate == other.deactivate, "OnDeActivate");
        check(hint == other.hint, "OnHint");
        check(minimize == other.minimize, "OnMinimize");
        check(restore == other.restore, "OnRestore");
        check(activeControl == other.activeControl, "OnActiveControlChange");
        check(activeForm == other.activeForm, "OnActiveFormChange");
        check(exception == other.exception, "OnExecption");
        check(help == other.help, "OnHelp");
        check(idle == other.idle, "OnIdle");
        check(message == other.message, "OnMessage");
        check(showHint == other.showHint, "OnShowHint");
        return names;
    }
};

// A form with handlers of every kind the component's events take. Each call is written into the
// form's own part, which goes before the components it owns: a call into a form that has gone, or is
// going, is a use of freed memory.
class TBoundForm : public TForm {
public:
    using TForm::TForm;
    // Prefixed to every logged call, so the logs of several forms, or the outside handlers, can be
    // told apart.
    std::string Who;
    std::vector<std::string> Calls;

    void Notify(TObject*) { Calls.push_back(Who + " notify"); }
    void Failed(TObject*, Exception*) { Calls.push_back(Who + " exception"); }
    // Returns true, so a help request always counts as answered by this handler.
    bool Help(WORD, LPARAM, bool&) {
        Calls.push_back(Who + " help");
        return true;
    }
    void Idle(TObject*, bool&) { Calls.push_back(Who + " idle"); }
    void Message(MSG&, bool&) { Calls.push_back(Who + " message"); }
    void ShowingHint(std::string&, bool&, THintInfo&) { Calls.push_back(Who + " show hint"); }

    // Every event bound to this form's handlers.
    AppEvents Events() {
        // One binding serves all seven notify events, so Differing compares each of them with this
        // same bound handler.
        const auto n = TNotifyEvent::Bind<&TBoundForm::Notify>(this);
        return {n,
                n,
                n,
                n,
                n,
                n,
                n,
                TExceptionEvent::Bind<&TBoundForm::Failed>(this),
                THelpEvent::Bind<&TBoundForm::Help>(this),
                TIdleEvent::Bind<&TBoundForm::Idle>(this),
                TMessageEvent::Bind<&TBoundForm::Message>(this),
                TShowHintEvent::Bind<&TBoundForm::ShowingHint>(this)};
    }
};

// A form with the component, every application and screen event set through it to the form's
// handlers (as reading a stored form sets them, through the same properties), loaded as a form built
// in code is.
TBoundForm* MakeBoundForm(const std::string& who) {
    // A form without an owner: the test that makes it decides how it is freed, whether deleted,
    // released, or inserted into the Application.
    auto* form = new TBoundForm(nullptr);
    form->Who = who;
    form->SetBounds(100, 100, 200, 150);
    // Made and named before BeginLoading; the name "ShowApp" is how the handler-lifetime test
    // finds the component and deletes it alone.
    auto* s = new TvShowApp(form);
    s->SetName("ShowApp");
    form->BeginLoading();
    // Every event is set through the component's own setters rather than on Application, so it is
    // the component that takes over the application's events.
    const AppEvents e = form->Events();
    s->SetOnActivate(e.activate);
    s->SetOnDeActivate(e.deactivate);
    s->SetOnHint(e.hint);
    s->SetOnMinimize(e.minimize);
    s->SetOnRestore(e.restore);
    s->SetOnActiveControlChange(e.activeControl);
    s->SetOnActiveFormChange(e.activeForm);
    s->SetOnExecption(e.exception);
    s->SetOnHelp(e.help);
    s->SetOnIdle(e.idle);
    s->SetOnMessage(e.message);
    s->SetOnShowHint(e.showHint);
    form->EndLoading();
    return form;
}

// What reaches the application's and the screen's events: a hint, a minimise and a restore, an
// exception handed to the application, a hint about to show, and the other form activated.
void FireEvents(TForm* other, int& round) {
    // The round number makes each hint text new. Setting an unchanged hint fires no OnHint, so a
    // repeated call with the same text would fire nothing.
    Application->SetHint("hint " + std::to_string(++round));
    Application->Minimize();
    Application->Restore();
    // The exception is thrown and caught so that HandleException runs inside a live catch block,
    // as it would for a real failure; the nullptr sender then goes to OnException.
    try {
        throw Exception("failed");
    } catch (...) {
        Application->HandleException(nullptr);
    }
    std::string text = "shown";
    THintInfo info{};
    // Calls the show-hint path directly, which reaches OnShowHint without moving the mouse.
    Application->ShowingHint(other, text, info);
    // Showing the other form and then pumping messages makes it active, which fires the screen's
    // active-form and active-control events.
    other->Show();
    Application->ProcessMessages();
}

// The application's and the screen's events are put back as they were before each test.
class ShowAppEventsTest : public ShowAppTest {
protected:
    // The events are snapshotted before anything else, then the outside form's handlers are
    // installed. From then on a call logged as "outside" shows that the program's own handler was
    // reached, not a form's.
    void SetUp() override {
        saved_ = AppEvents::Now();
        outside_.Who = "outside";
        outside_.Events().Install();
    }
    // The snapshot is put back before the base TearDown frees the forms, so no event still points
    // at a form while it is being freed.
    void TearDown() override {
        saved_.Install();
        ShowAppTest::TearDown();
    }
    AppEvents saved_;
    // The program's own handlers, in place before any component set the events.
    TBoundForm outside_{nullptr};
};

} // namespace

// The first run: its main form minimised; reports what brought it forward.
TEST(ShowAppPeer, DISABLED_FirstRun) {
    // Disabled, so a plain test run skips it. The later-run test below names it to SelfPeer, and
    // the "peer:" lines that Report prints are what NextReport returns there.
    TShowAppForm* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    form->SetWindowState(wsMinimized);
    // Reports "ready" once this run holds the single instance; "second" would mean another run was
    // already up.
    Report(form->ShowApp->SecondInstance() ? "second" : "ready");
    const std::uint64_t start = MonotonicMs();
    // Waits at most 10000 ms for OnAnotherInstance, pumping messages with waits of 10 ms so the
    // call from the later run is dispatched.
    while (MonotonicMs() - start < 10000 && form->AnotherCount == 0) {
        WaitMessageTimeout(10);
        Application->ProcessMessages();
    }
    Report("another " + std::to_string(form->AnotherCount) +
           (form->WindowState() == wsNormal ? " restored" : " minimized"));
    Application->DestroyForms();
}

TEST_F(ShowAppTest, ALaterRunEndsItselfAndBringsTheFirstForward) {
    SelfPeer first("ShowAppPeer.DISABLED_FirstRun");
    // Blocks until the first run reports, so the single instance is held before this process makes
    // its own form.
    ASSERT_EQ(first.NextReport(), "ready");

    // OnSecondInstance keeps the first run where it is.
    {
        // Made with bring false, so OnSecondInstance asks the component not to call the first run
        // forward.
        auto* form = new TShowAppForm(Application, true, false);
        EXPECT_TRUE(form->ShowApp->SecondInstance());
        EXPECT_EQ(form->SecondCount, 1);
        EXPECT_TRUE(Application->Terminated());
        // A second run moves its form off the screen: with this form, Left ends up at minus the
        // width minus 10.
        EXPECT_EQ(form->Left(), -form->Width() - 10) << "moved off the screen";
        // The registered instance message id must be at least 0xC000.
        EXPECT_GE(form->ShowApp->InstanceMessage(), 0xC000u);
        // Waits 300 ms for a report that must not come; an empty string means the first run saw no
        // call.
        EXPECT_EQ(first.NextReport(300), "") << "nothing reached the first run";
        Application->DestroyForms();
        // This run was terminated by the block above, so the flag is cleared before the next form
        // is made.
        Application->ResetTerminated();
    }

    TShowAppForm* form = nullptr;
    // Made with the default bring true, so this time the first run is called forward.
    Application->CreateForm(form);
    EXPECT_TRUE(form->ShowApp->SecondInstance());
    EXPECT_EQ(form->SecondCount, 1);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(first.NextReport(), "another 1 restored");
    // The first run exits with 0 after its report.
    EXPECT_EQ(first.Wait(), 0);
    Application->ProcessMessages();
    // The broadcast has been sent by now; messages are pumped so any copy that reached this
    // process would have been counted.
    EXPECT_EQ(form->AnotherCount, 0) << "a second instance ignores its own broadcast";
}

// Another run's call brings the first forward as the user left it: the form that was active last
// ends above the main form and active, each of them shown normal when it was minimised.
TEST_F(ShowAppTest, AnotherRunsCallBringsTheLastActiveFormForward) {
    TShowAppForm* main = nullptr;
    Application->CreateForm(main);
    main->Show();
    // A nonzero id shows that the single-instance setting registered the message; sending it
    // directly to the application window stands in for another run's call.
    const UINT instance = main->ShowApp->InstanceMessage();
    ASSERT_NE(instance, 0u);
    struct Case {
        const char* what;
        bool mainMinimized, secondMinimized, secondShown;
        // Whether the second form, rather than the main form, must end up as the screen's active
        // form.
        bool secondOnTop;
    };
    const Case cases[] = {
        {"a second form active", false, false, true, true},
        {"both minimised", true, true, true, true},
        {"only the second minimised", false, true, true, true},
        {"the second form hidden again", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Freed at the end of each pass, so each case starts with a new second form.
        std::unique_ptr<TForm> second(new TForm(nullptr));
        second->SetBounds(150, 150, 200, 100);
        second->Show();
        // The second form must be active before any minimising, so it is the form that was active
        // last.
        ASSERT_EQ(Screen->ActiveForm(), second.get());
        if (c.secondMinimized) second->SetWindowState(wsMinimized);
        if (c.mainMinimized) main->SetWindowState(wsMinimized);
        if (!c.secondShown) second->Hide();
        const int another = main->AnotherCount;

        // SendMessage is synchronous: OnAnotherInstance and the restore are done when it returns.
        SendMessage(Application->Handle(), instance, 0, 0);
        EXPECT_EQ(main->AnotherCount, another + 1);
        EXPECT_EQ(main->WindowState(), wsNormal);
        EXPECT_TRUE(main->Visible());
        // A hidden second form does not take the top place; the main form does.
        EXPECT_EQ(Screen->ActiveForm(), c.secondOnTop ? static_cast<TCustomForm*>(second.get()) : main);
        if (c.secondShown) {
            EXPECT_EQ(second->WindowState(), wsNormal);
        }
        EXPECT_EQ(second->Visible(), c.secondShown);
    }
}

// After a minimised start, the first restore restores and shows the form the component is on, which
// need not be the main form, and puts the application's own OnRestore back.
TEST_F(ShowAppTest, TheTemporaryRestoreShowsTheOwningForm) {
    // A local subclass only lifts the protected TempRestore into public view, so the test can call
    // it as the first restore would.
    struct TRestoringShowApp : TvShowApp {
        using TvShowApp::TvShowApp;
        using TvShowApp::TempRestore;
    };
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->SetWindowState(wsMinimized);
    std::unique_ptr<TForm> owning(new TForm(nullptr));
    auto* s = new TRestoringShowApp(owning.get());
    owning->SetWindowState(wsMinimized);
    // Cleared here so that the check below shows TempRestore setting it back to true.
    Application->ShowMainForm = false;
    s->TempRestore(nullptr);
    EXPECT_TRUE(Application->ShowMainForm);
    EXPECT_EQ(owning->WindowState(), wsNormal);
    EXPECT_TRUE(owning->Visible());
    // The main form was minimised too and is still minimised: only the owning form is restored.
    EXPECT_EQ(main->WindowState(), wsMinimized) << "the main form is not the component's";
    EXPECT_FALSE(main->Visible());
}

TEST_F(ShowAppTest, TheFirstRunAndRunsWithoutTheSettingGoOn) {
    for (bool onlyOne : {true, false}) {
        SCOPED_TRACE(onlyOne ? "only one instance" : "any number");
        // A new home on each pass, so the two passes do not meet each other's instances.
        RunHome home(false);
        auto* first = new TShowAppForm(Application, onlyOne);
        EXPECT_FALSE(first->ShowApp->SecondInstance());
        EXPECT_FALSE(Application->Terminated());
        // The instance message is registered only when OnlyOneInstance is set.
        EXPECT_EQ(first->ShowApp->InstanceMessage() != 0, onlyOne);
        auto* second = new TShowAppForm(Application, onlyOne);
        // Both forms are in this one process; with the setting on, the second one's component
        // finds the first holding the single instance.
        EXPECT_EQ(second->ShowApp->SecondInstance(), onlyOne) << "the semaphore is held by the first";
        EXPECT_EQ(Application->Terminated(), onlyOne);
        EXPECT_EQ(second->SecondCount, onlyOne ? 1 : 0);
        Application->DestroyForms();
        Application->ResetTerminated();
    }
}

TEST_F(ShowAppTest, TheSessionAsksTheMainFormsComponent) {
    TShowAppForm* main = nullptr;
    Application->CreateForm(main);
    // A second form with its own component, owned by Application but not the main form.
    auto* other = new TShowAppForm(Application, false);
    other->AllowEnd = false; // not the main form's: never asked

    struct Case {
        bool allow;
        bool mayEnd;
        int ended;
    };
    // allow true: QueryEndSession returns true and OnEndSession runs once. allow false: the
    // session is refused and OnEndSession never runs.
    for (const Case& c : {Case{true, true, 1}, Case{false, false, 0}}) {
        main->AllowEnd = c.allow;
        // Cleared per case so that each case counts only its own OnEndSession.
        main->EndedCount = 0;
        // The answer comes from the main form's OnAskEndSession alone; the other form's false
        // answer has no effect.
        EXPECT_EQ(Application->QueryEndSession(), c.mayEnd);
        EXPECT_EQ(main->EndedCount, c.ended) << "OnEndSession only when the session ends";
        EXPECT_EQ(other->EndedCount, 0);
    }
}

TEST_F(ShowAppTest, HooksRunInOrderUntilOneHandles) {
    struct Hooks {
        std::string seen;
        bool HandleFirst = false;
        // Writes 7 into the result whether or not it handles, so a returned 7 shows that its
        // handled flag stopped the chain with this result.
        bool First(TMessage& m) {
            seen += "1";
            m.Result = 7;
            return HandleFirst;
        }
        bool Second(TMessage&) {
            seen += "2";
            return false;
        }
    } hooks;
    const auto first = TWindowHook::Bind<&Hooks::First>(&hooks);
    const auto second = TWindowHook::Bind<&Hooks::Second>(&hooks);
    Application->HookMainWindow(first);
    Application->HookMainWindow(second);
    // Adding a hook that is already there does not add it again, so the seen log below is "12",
    // not "121".
    Application->HookMainWindow(first); // once only
    // With no hook handling, the window's own answer is returned, which is 0 for this user
    // message.
    EXPECT_EQ(SendMessage(Application->Handle(), WM_USER + 9, 0, 0), 0)
        << "not handled: the window's own answer";
    EXPECT_EQ(hooks.seen, "12");
    hooks.HandleFirst = true;
    hooks.seen.clear();
    // Once the first hook handles, its result is returned and the second hook is never called.
    EXPECT_EQ(SendMessage(Application->Handle(), WM_USER + 9, 0, 0), 7);
    EXPECT_EQ(hooks.seen, "1");
    Application->UnhookMainWindow(first);
    Application->UnhookMainWindow(second);
    hooks.seen.clear();
    // With both hooks gone, the window answers 1 to WM_QUERYENDSESSION.
    EXPECT_EQ(SendMessage(Application->Handle(), WM_QUERYENDSESSION, 0, 0), 1) << "the session may end";
    EXPECT_EQ(hooks.seen, "");
}

TEST_F(ShowAppTest, SettingsAndEventsAreTheApplicationsAndTheScreens) {
    TShowAppForm* form = nullptr;
    Application->CreateForm(form);
    TvShowApp* s = form->ShowApp;
    struct Log {
        std::string events;
        void Hint(TObject*) { events += "hint "; }
        void Minimize(TObject*) { events += "minimize "; }
        void Restore(TObject*) { events += "restore "; }
        void FormChange(TObject*) { events += "form "; }
    } log;
    // Each setter writes straight through to the Application, as the checks below show.
    s->SetHint("a hint");
    s->SetHelpFile("dorvex.hlp");
    s->SetHintColor(clYellow);
    s->SetHintPause(100);
    s->SetHintHidePause(900);
    s->SetShowHint(false);
    s->SetTitle("Shown app");
    s->SetShowMainForm(false);
    EXPECT_EQ(Application->Hint, "a hint");
    EXPECT_EQ(Application->HelpFile, "dorvex.hlp");
    EXPECT_EQ(Application->HintColor, clYellow);
    EXPECT_EQ(Application->HintPause, 100);
    EXPECT_EQ(Application->HintHidePause, 900);
    EXPECT_FALSE(Application->ShowHint);
    EXPECT_EQ(Application->Title(), "Shown app");
    EXPECT_FALSE(Application->ShowMainForm);

    s->SetOnHint(TNotifyEvent::Bind<&Log::Hint>(&log));
    s->SetOnMinimize(TNotifyEvent::Bind<&Log::Minimize>(&log));
    s->SetOnRestore(TNotifyEvent::Bind<&Log::Restore>(&log));
    s->SetOnActiveFormChange(TNotifyEvent::Bind<&Log::FormChange>(&log));
    // The component's getters read Application's and Screen's events, so they compare equal to
    // what was just set.
    EXPECT_TRUE(Application->OnHint == s->OnHint());
    EXPECT_TRUE(Screen->OnActiveFormChange == s->OnActiveFormChange());
    s->SetHint("another hint");
    // The second call changes nothing, so log.events holds only one "hint ".
    s->SetHint("another hint"); // unchanged: no event
    // Showing the form fires the active-form change, which is logged as "form " after the hint.
    form->Show();
    Application->Minimize();
    EXPECT_EQ(form->WindowState(), wsMinimized);
    Application->Restore();
    EXPECT_EQ(form->WindowState(), wsNormal);
    // One entry per event, in the order fired: hint, form change, minimise, restore.
    EXPECT_EQ(log.events, "hint form minimize restore ");

    // A copy of the icon, owned by the application.
    TIcon icon;
    // A 4 by 4 icon, so the width check proves it was the icon that was set.
    icon.SetHandle(SolidIcon(4, 4, RGB(1, 2, 3)));
    s->SetIcon(&icon);
    EXPECT_EQ(Application->Icon()->Width(), 4);
    // A different handle shows the application holds its own copy, not the local icon, which is
    // destroyed at the end of the test.
    EXPECT_NE(Application->Icon()->Handle(), icon.Handle());

    // Application is shared by every test: the handlers pointing at the local log, and the
    // settings changed above, are put back before the log goes out of scope.
    s->SetOnHint(nullptr);
    s->SetOnMinimize(nullptr);
    s->SetOnRestore(nullptr);
    s->SetOnActiveFormChange(nullptr);
    s->SetHint("");
    s->SetShowHint(true);
    s->SetShowMainForm(true);
    s->SetTitle("");
}

TEST_F(ShowAppTest, TheDesignerKeepsTheApplicationsSettingsInTheComponent) {
    auto* form = new TShowAppForm(Application, false);
    TvShowApp* s = form->ShowApp;
    // From here the component counts as designing, and its settings stay in the component.
    DesignComponent(s);
    // Snapshots of the application's values, to show below that designing changes none of them.
    const std::string title = Application->Title();
    const int pause = Application->HintPause;
    const int iconWidth = Application->Icon()->Width();

    // Defaults of a designing component: empty texts, hint pauses of 500 and 2500, both flags on,
    // and an icon object with no image.
    EXPECT_EQ(s->HelpFile(), "");
    EXPECT_EQ(s->Hint(), "");
    EXPECT_EQ(s->Title(), "");
    EXPECT_EQ(s->HintColor(), static_cast<TColor>(0x80000018));
    EXPECT_EQ(s->HintPause(), 500);
    EXPECT_EQ(s->HintHidePause(), 2500);
    EXPECT_TRUE(s->ShowHint());
    EXPECT_TRUE(s->ShowMainForm());
    ASSERT_NE(s->Icon(), nullptr);
    EXPECT_TRUE(s->Icon()->Empty());

    s->SetHelpFile("design.hlp");
    s->SetHint("design hint");
    s->SetTitle("Designed");
    s->SetHintColor(clAqua);
    s->SetHintPause(10);
    s->SetHintHidePause(20);
    s->SetShowHint(false);
    s->SetShowMainForm(false);
    TIcon icon;
    icon.SetHandle(SolidIcon(6, 6, RGB(1, 2, 3)));
    s->SetIcon(&icon);

    EXPECT_EQ(s->HelpFile(), "design.hlp");
    EXPECT_EQ(s->Hint(), "design hint");
    EXPECT_EQ(s->Title(), "Designed");
    EXPECT_EQ(s->HintColor(), clAqua);
    EXPECT_EQ(s->HintPause(), 10);
    EXPECT_EQ(s->HintHidePause(), 20);
    EXPECT_FALSE(s->ShowHint());
    EXPECT_FALSE(s->ShowMainForm());
    EXPECT_EQ(s->Icon()->Width(), 6);
    // The component keeps a copy of the icon, with its own handle.
    EXPECT_NE(s->Icon()->Handle(), icon.Handle()) << "a copy";

    // The application itself is left alone.
    EXPECT_NE(Application->HelpFile, "design.hlp");
    EXPECT_NE(Application->Hint, "design hint");
    EXPECT_EQ(Application->Title(), title);
    EXPECT_NE(Application->HintColor, clAqua);
    EXPECT_EQ(Application->HintPause, pause);
    EXPECT_TRUE(Application->ShowHint);
    EXPECT_TRUE(Application->ShowMainForm);
    EXPECT_EQ(Application->Icon()->Width(), iconWidth);
}

namespace {

class TPlainForm : public TForm {
public:
    using TForm::TForm;
};

bool Contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

} // namespace

// Made on a form that is being designed, the component keeps its settings to itself and puts no hook
// on the program's main window; made at run time it does both, and takes its hook with it even when
// it is marked designing later.
TEST_F(ShowAppTest, MadeInTheDesignerItLeavesTheApplicationAlone) {
    TPlainForm* main = nullptr;
    Application->CreateForm(main);
    struct Log {
        int asked = 0;
        void AskEnd(bool& doEnd) {
            ++asked;
            doEnd = false;
        }
    } log;
    // Run time first, then designing, on the same main form.
    for (bool designing : {false, true}) {
        SCOPED_TRACE(designing ? "designing" : "run time");
        log.asked = 0;
        // Cleared each pass: at run time the component's default ShowMainForm reaches the
        // Application and sets it back to true; a designing component leaves it false.
        Application->ShowMainForm = false;
        if (designing) DesignComponent(main);
        auto* s = new TvShowApp(main);
        // A component made on a designing form is designing itself.
        ASSERT_EQ(s->ComponentState().Contains(TComponentStateItem::csDesigning), designing);
        s->OnAskEndSession = TAskEndSession::Bind<&Log::AskEnd>(&log);
        EXPECT_EQ(Application->ShowMainForm, !designing);
        // True either way: the designing component keeps its own default, and the run-time one
        // reads the Application's value, which it has just set.
        EXPECT_TRUE(s->ShowMainForm()) << "the designer's, or the application's";
        // At run time the component hooks the main window, so its handler is asked and refuses the
        // end. Designing, there is no hook and the end is allowed.
        EXPECT_EQ(Application->QueryEndSession(), designing) << "the main form's component is asked";
        EXPECT_EQ(log.asked, designing ? 0 : 1);
        if (designing) {
            ASSERT_NE(s->Icon(), nullptr);
            EXPECT_TRUE(s->Icon()->Empty());
        } else {
            // Marked designing only after its hook is in place, so the delete below must still
            // take that hook down.
            DesignComponent(s);
        }
        delete s;
        // A true answer and an unchanged count together show that the freed component's hook is no
        // longer called.
        EXPECT_TRUE(Application->QueryEndSession()) << "no hook of the freed component is left";
        EXPECT_EQ(log.asked, designing ? 0 : 1);
    }
    Application->ShowMainForm = true;
}

// A form binds every application and screen event to itself through its component. However
// the form or the component goes, the events are the program's own again before anything of the form
// is taken down: what fires next (the screen activating the next form as this one goes, a hint, a
// minimise, an exception) calls nothing of it.
TEST_F(ShowAppEventsTest, TheFormsHandlersGoWithItHoweverItIsFreed) {
    // The four ways the form or its component can go; each leaves the events as the outside
    // handlers.
    enum How { ComponentAlone, FormDeleted, FormReleased, FormsFreedByTheApplication };
    struct Case {
        const char* what;
        How how;
    };
    for (const Case& c : {Case{"the component alone", ComponentAlone}, Case{"the form deleted", FormDeleted},
                          Case{"the form released", FormReleased},
                          Case{"the application's forms freed", FormsFreedByTheApplication}}) {
        SCOPED_TRACE(c.what);
        // Owned by Application, so it survives the first three cases and is freed with the rest in
        // the fourth.
        auto* other = new TPlainForm(Application);
        other->SetBounds(400, 100, 200, 150);
        other->Show();
        TBoundForm* form = MakeBoundForm("form");
        // Only in the last case is the bound form owned by Application, so that DestroyForms frees
        // it.
        if (c.how == FormsFreedByTheApplication) Application->InsertComponent(form);
        form->Show();
        // The bound form is active, so its going makes the screen activate another form while the
        // form is being freed.
        ASSERT_EQ(Screen->ActiveForm(), form);
        EXPECT_EQ(AppEvents::Now().Differing(form->Events()), std::vector<std::string>{})
            << "every event bound to the form by name";
        form->Calls.clear();
        // A new hint reaches the form's handler, which shows the binding is live before it is
        // taken down.
        Application->SetHint("bound");
        EXPECT_EQ(form->Calls, std::vector<std::string>{"form notify"});
        form->Calls.clear();
        outside_.Calls.clear();

        switch (c.how) {
        case ComponentAlone:
            // Finds the component by the name MakeBoundForm gave it; the form itself stays and is
            // deleted below.
            delete form->FindComponent("ShowApp");
            break;
        case FormDeleted:
            delete form;
            form = nullptr;
            break;
        case FormReleased:
            // Release frees the form later, on a posted message; pumping messages is what frees
            // it.
            form->Release();
            Application->ProcessMessages();
            form = nullptr;
            break;
        case FormsFreedByTheApplication:
            Application->DestroyForms();
            form = nullptr;
            // DestroyForms freed the other form too, so a new one is made below before events are
            // fired.
            other = nullptr;
            break;
        }
        EXPECT_EQ(AppEvents::Now().Differing(outside_.Events()), std::vector<std::string>{})
            << "each event is the program's own again";
        if (!other) other = new TPlainForm(Application);
        int round = 0;
        FireEvents(other, round);
        // Notify, exception and show-hint are the calls FireEvents is sure to reach; each must
        // land on the outside handlers.
        for (const char* call : {"outside notify", "outside exception", "outside show hint"})
            EXPECT_TRUE(Contains(outside_.Calls, call)) << call;
        if (form) {
            // Only the component was freed here: the form still exists and must have logged
            // nothing.
            EXPECT_EQ(form->Calls, std::vector<std::string>{});
            delete form;
        }
        Application->DestroyForms();
    }
}

// Two forms, each with the component: the later one's handlers stand on the earlier one's.
// Freed in either order, the events go to the form that is left, then back to the program's own.
TEST_F(ShowAppEventsTest, TwoFormsWithTheComponentFreedInEitherOrder) {
    for (bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "the first made goes first" : "the last made goes first");
        // The form that FireEvents activates; it is freed with the rest by DestroyForms at the end
        // of each pass.
        auto* other = new TPlainForm(Application);
        TBoundForm* first = MakeBoundForm("first");
        TBoundForm* second = MakeBoundForm("second");
        // The later form's handlers stand on top of the earlier form's.
        EXPECT_EQ(AppEvents::Now().Differing(second->Events()), std::vector<std::string>{});
        TBoundForm* left = firstGoesFirst ? second : first;
        // Deletes the first or the second form, depending on the pass; left is the one that stays.
        delete (firstGoesFirst ? first : second);
        EXPECT_EQ(AppEvents::Now().Differing(left->Events()), std::vector<std::string>{})
            << "the events are the remaining form's";
        int round = 0;
        FireEvents(other, round);
        // The exception handler is named exactly because its call is sure to happen in FireEvents.
        EXPECT_TRUE(Contains(left->Calls, left->Who + " exception"));
        // While a bound form remains, the outside handlers get nothing.
        EXPECT_EQ(outside_.Calls, std::vector<std::string>{});
        delete left;
        // With both gone, every event is the outside handler again.
        EXPECT_EQ(AppEvents::Now().Differing(outside_.Events()), std::vector<std::string>{});
        FireEvents(other, round);
        EXPECT_TRUE(Contains(outside_.Calls, "outside exception"));
        // Cleared so that the next pass's check that outside got nothing starts empty.
        outside_.Calls.clear();
        Application->DestroyForms();
    }
}

// A handler the program puts in after the component's own stays when the component goes.
TEST_F(ShowAppEventsTest, AHandlerSetSinceStays) {
    TBoundForm* form = MakeBoundForm("form");
    TBoundForm later(nullptr);
    later.Who = "later";
    // Set on Application directly after the component took the event, replacing the component's
    // own handler.
    Application->OnHint = TNotifyEvent::Bind<&TBoundForm::Notify>(&later);
    delete form;
    // Only OnHint differs from the outside handlers: deleting the component left alone the handler
    // set after its own.
    EXPECT_EQ(AppEvents::Now().Differing(outside_.Events()), std::vector<std::string>{"OnHint"});
    EXPECT_TRUE(Application->OnHint == TNotifyEvent::Bind<&TBoundForm::Notify>(&later));
    // Put back before later, a stack object, goes out of scope, so OnHint never points at a freed
    // form.
    Application->OnHint = TNotifyEvent::Bind<&TBoundForm::Notify>(&outside_);
}

TEST_F(ShowAppTest, TheApplicationWindowsPlaceGoesToTheMainForm) {
    TShowAppForm* form = nullptr;
    Application->CreateForm(form);
    // A WINDOWPOS is sent to the application window; when its hwnd is that window, the place is
    // passed on to the main form.
    const HWND app = Application->Handle();
    struct Case {
        const char* what;
        TFormBorderStyle border;
        HWND wnd;
        int cx, cy;
        UINT flags;
        bool minimized;
        TRect expected;
    };
    // The form starts at 100,100 with size 300x200. A sizeable border takes place and size, 40,50
    // and 320x240, giving right 360 and bottom 290. A fixed border takes only the place, giving
    // 340,250. SWP_NOMOVE keeps the place and takes the size, giving 420,340. Another window's
    // hwnd, a zero width or height, or a minimised form leave the bounds alone.
    const Case cases[] = {
        {"sizeable: place and size", bsSizeable, app, 320, 240, 0, false, {40, 50, 360, 290}},
        {"sizeable: a size it was told to keep",
         bsSizeable,
         app,
         320,
         240,
         SWP_NOSIZE,
         false,
         {40, 50, 360, 290}},
        {"fixed border: place only", bsSingle, app, 320, 240, 0, false, {40, 50, 340, 250}},
        {"no move asked", bsSizeable, app, 320, 240, SWP_NOMOVE, false, {100, 100, 420, 340}},
        {"another window", bsSizeable, 0, 320, 240, 0, false, {100, 100, 400, 300}},
        {"no width", bsSizeable, app, 0, 240, 0, false, {100, 100, 400, 300}},
        {"no height", bsSizeable, app, 320, 0, 0, false, {100, 100, 400, 300}},
        {"minimized", bsSizeable, app, 320, 240, 0, true, {100, 100, 400, 300}},
    };
    for (const Case& c : cases) {
        // Each case starts from a normal state, the case's border and the same bounds, so earlier
        // cases leave no trace.
        form->SetWindowState(wsNormal);
        form->SetBorderStyle(c.border);
        form->SetBounds(100, 100, 300, 200);
        if (c.minimized) form->SetWindowState(wsMinimized);
        WINDOWPOS pos;
        // A zero wnd in the table stands for the form's own window, not the application's.
        pos.hwnd = c.wnd == 0 ? form->Handle() : c.wnd;
        pos.x = 40;
        pos.y = 50;
        pos.cx = c.cx;
        pos.cy = c.cy;
        pos.flags = c.flags;
        SendMessage(app, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        // Back to normal before reading, so BoundsRect shows the normal bounds in the minimised
        // case too.
        form->SetWindowState(wsNormal);
        EXPECT_EQ(form->BoundsRect(), c.expected) << c.what;
    }
}

TEST_F(ShowAppTest, TaskBarButtonAndShortDate) {
    const std::string saved = FormatSettings.ShortDateFormat;
    // Set before the form is made, so this is the format the component finds when it loads.
    FormatSettings.ShortDateFormat = "dd.MM.yy";
    TShowAppForm* form = nullptr;
    Application->CreateForm(form);
    TvShowApp* s = form->ShowApp;
    // A four-digit year widens "yy" to "yyyy"; two digits narrow "yyyy" back to "yy".
    s->SetShortDate(sdf4DigitYear);
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.MM.yyyy");
    s->SetShortDate(sdf2DigitYear);
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.MM.yy");
    // A format set after loading is narrowed all the same: "d/M/yyyy" becomes "d/M/yy".
    FormatSettings.ShortDateFormat = "d/M/yyyy";
    s->SetShortDate(sdf2DigitYear);
    EXPECT_EQ(FormatSettings.ShortDateFormat, "d/M/yy");
    // sdfDontTouch puts back the format found at load time, "dd.MM.yy", not the one set since.
    s->SetShortDate(sdfDontTouch);
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.MM.yy") << "the format it found";
    // FormatSettings is global, so the test's own format is put back.
    FormatSettings.ShortDateFormat = saved;

    // The application's window is the task bar button: hidden without ShowOnStatusBar, and a tool
    // window on top with ShowNonOnStatusBar as well.
    struct Case {
        bool onBar, nonOnBar;
        bool button, onTop;
        DWORD exStyle;
    };
    const HWND app = Application->Handle();
    // Both flags on: a plain visible button. Both off: the application window is hidden. Only the
    // second flag on: hidden, and marked a topmost tool window.
    for (const Case& c : {Case{true, true, true, false, 0}, Case{false, false, false, false, 0},
                          Case{false, true, false, true, WS_EX_TOOLWINDOW | WS_EX_TOPMOST}}) {
        s->SetShowOnStatusBar(c.onBar);
        s->SetShowNonOnStatusBar(c.nonOnBar);
        // Loading runs again so that the component applies the two settings just set.
        form->BeginLoading();
        form->EndLoading();
        EXPECT_EQ((static_cast<DWORD>(GetWindowLong(app, GWL_STYLE)) & WS_VISIBLE) != 0, c.button);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLong(app, GWL_EXSTYLE)), c.exStyle);
        EXPECT_EQ(Application->TaskBarButton(), c.button);
        EXPECT_EQ(Application->TaskBarToolOnTop(), c.onTop);
        // The window's style is put back after each case so the next case starts from a visible
        // window with no extended style.
        ShowWindow(app, SW_SHOW);
        SetWindowLong(app, GWL_EXSTYLE, 0);
    }
}

TEST_F(ShowAppTest, Information) {
    TShowAppForm* form = nullptr;
    Application->CreateForm(form);
    TvShowApp* s = form->ShowApp;
    // 32 bits per pixel make 2 to the 32nd, 4294967296, colours.
    EXPECT_EQ(s->BitsPerColor(), 32);
    EXPECT_EQ(s->NumberOfColors(), 4294967296.0L);
    // Built from the component's own version numbers, so the check fixes only the text's format.
    EXPECT_EQ(s->WindowsString(), "Windows NT " + std::to_string(s->WinVerMajor()) + "." +
                                      std::to_string(s->WinVerMinor()) +
                                      " (Build: " + std::to_string(s->WinVerBuild()) + ")");
    // Both IP fields answer with the same placeholder text.
    EXPECT_EQ(s->IPHostName(), "-Unknown-");
    EXPECT_EQ(s->IPHostAddress(), "-Unknown-");
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(s->ComputerName(), host) << "the whole host name";
    EXPECT_FALSE(s->UserName().empty());
    EXPECT_EQ(s->CPUType(), CpuID());
    EXPECT_EQ(s->CPUString(), CPUStringOf(ProcessorRecord(), CpuID()));

    ASSERT_TRUE(s->SetEnvironmentString("VEXO_SHOWAPP_TEST", "a=b"));
    EXPECT_EQ(s->GetEnvironmentString("VEXO_SHOWAPP_TEST"), "a=b");
    EXPECT_GE(s->EnvironmentLines()->IndexOfName("VEXO_SHOWAPP_TEST"), 0);
    // An empty name is refused.
    EXPECT_FALSE(s->SetEnvironmentString("", "x"));
    ::unsetenv("VEXO_SHOWAPP_TEST");
    // The environment list is read again only on UpdateEnvironment, so the name removed from the
    // environment goes only after this call.
    s->UpdateEnvironment();
    EXPECT_LT(s->EnvironmentLines()->IndexOfName("VEXO_SHOWAPP_TEST"), 0);
    const char* tmp = std::getenv("TMPDIR");
    ::setenv("TMPDIR", "/tmp/", 1);
    EXPECT_EQ(s->TempDir(), "/tmp");
    if (tmp)
        ::setenv("TMPDIR", tmp, 1);
    else
        ::unsetenv("TMPDIR");
}

TEST(MystdUnit, ProcessorNames) {
    // Left as constructed: only the family passed with it picks the name.
    TvProcessorRecord none;
    TvProcessorRecord intel;
    intel.CpuidPresent = true;
    std::memcpy(intel.Vendor, "GenuineIntel", 12);
    TvProcessorRecord amd = intel;
    std::memcpy(amd.Vendor, "AuthenticAMD", 12);
    TvProcessorRecord cyrix = intel;
    std::memcpy(cyrix.Vendor, "CyrixInstead", 12);
    // Copies the record with a new signature, so the vendor records above stay unchanged.
    auto with = [](TvProcessorRecord r, int signature) {
        r.Signature = signature;
        return r;
    };
    struct Case {
        TvProcessorRecord record;
        int family;
        const char* name;
    };
    // The same signature can give different names by vendor, for example 0x0430 with Intel against
    // AMD. Family 15 has no name and gives an empty string.
    const Case cases[] = {
        {none, 3, "80386"},
        {none, 6, "PentiumPro"},
        {none, 7, "P7"},
        {with(intel, 0x0430), 4, "80486 DX2"},
        {with(intel, 0x1480), 4, "80486 Overdrive DX4"},
        {with(intel, 0x0460), 4, "80486"},
        {with(amd, 0x0430), 4, "AMD Am486/Am5x86"},
        {with(cyrix, 0x0440), 4, "Cyrix MediaGX"},
        {with(intel, 0x0543), 5, "Pentium MMX 166/200 MHz"},
        {with(intel, 0x1520), 5, "Pentium Overdrive 75-200 MHz"},
        {with(cyrix, 0x0540), 5, "Cyrix Gxm"},
        {with(cyrix, 0x0520), 5, "Cyrix 6x86"},
        {with(amd, 0x0560), 5, "AMD K5/K6"},
        {with(intel, 0x0630), 6, "Intel Pentium II"},
        {with(intel, 0x1660), 6, "Intel Celeron (Model 6) Overdrive"},
        {with(amd, 0x06A0), 6, "Intel Pentium P6"},
        {with(cyrix, 0x0600), 6, "Cyrix 6x86MX"},
        {with(intel, 0x0F00), 15, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CPUStringOf(c.record, c.family), c.name) << c.name;
}

TEST(MystdUnit, DialogUnits) {
    // The system font's base units are 8 by 16.
    struct Case {
        // Base units of 8 by 16 give twice the units in pixels on both axes, and half the pixels
        // back in units, cut down: 7 gives 14 pixels and 3 units. All values are 16 bits, so 40000
        // units give 80000 pixels, which wraps to 80000 - 65536 = 14464, while 40000 pixels give
        // 20000 units.
        std::uint16_t in, x, y, backX, backY;
    };
    for (const Case& c : {Case{0, 0, 0, 0, 0}, Case{4, 8, 8, 2, 2}, Case{7, 14, 14, 3, 3},
                          Case{100, 200, 200, 50, 50}, Case{40000, 14464, 14464, 20000, 20000}})
        EXPECT_EQ((std::vector<int>{DlgUnitsToPixelsX(c.in), DlgUnitsToPixelsY(c.in), PixelsToDlgUnitsX(c.in),
                                    PixelsToDlgUnitsY(c.in)}),
                  (std::vector<int>{c.x, c.y, c.backX, c.backY}))
            << c.in;
}
