/*
 * Checks the timer pool, the application object and the component helpers of the unit. The timer
 * tests drive a pool by sending WM_TIMER to its window by hand. Each handler records the pool's
 * shared tick counter at the moment it is called, so an expected vector of tick numbers shows both
 * an item's period and its phase. Tests on the application object use a fixture that makes a
 * temporary home and brackets each test with InitLuxclass and DoneLuxclass, so LuxApplication
 * exists only in between. Tests that change a global (Application->OnException, FormatSettings)
 * save it and put it back before asserting.
 */
#include "visual_controls/Luxclass.h"

#include "platform/registry/Registry.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/win/Messages.h"
#include "tools/testing/TempHome.h"
#include "visual_controls/LuxIniCtrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the file in binary mode so that the log's "\r\n" pairs reach the comparison unchanged; a
// file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records the pool's tick number at every call; throws on the calls listed in throwOn.
class Recorder : public TObject {
public:
    // Keeps the pool so that each call can read the counter that is current while the handler
    // runs.
    explicit Recorder(TLuxTimerPool* pool) : pool_(pool) {}
    void Tick(TObject*) {
        // Records the counter before any throw, so a call that raises is still counted.
        ticks.push_back(pool_->TickCounter());
        // throwOn counts calls from 1: a value of 1 raises on the first call, and 0 never matches
        // because the vector holds at least one entry at this point.
        if (ticks.size() == throwOn) throw Exception("handler failed");
    }
    // Has the signature of an Application->OnException handler and keeps only the message text.
    void Failed(TObject*, Exception* e) { errors.push_back(e->Message); }
    // The event is bound to this object, so the Recorder must outlive every tick the pool
    // delivers.
    TNotifyEvent Event() { return TNotifyEvent::Bind<&Recorder::Tick>(this); }
    std::vector<int> ticks;
    std::vector<std::string> errors;
    std::size_t throwOn = 0;

private:
    TLuxTimerPool* pool_;
};

// The window timer's ticks, delivered by hand.
void Ticks(TLuxTimerPool& pool, int n) {
    // SendMessage is synchronous, so every handler for the n ticks has run before Ticks returns.
    for (int i = 0; i < n; ++i) SendMessage(pool.Handle(), WM_TIMER, 1, 0);
}

// A pool whose main timer can never be set, used to reach the EOutOfResources path of AddTimer.
class NoTimerPool : public TLuxTimerPool {
public:
    using TLuxTimerPool::TLuxTimerPool;

protected:
    // Answering false stands for the system refusing a timer.
    bool SetMainTimer(UINT) override { return false; }
};

// A temporary home and the unit started in it.
class LuxclassTest : public ::testing::Test {
protected:
    // Members are built before SetUp and destroyed after TearDown, so the temporary home exists
    // both when the unit starts and when it ends.
    void SetUp() override { InitLuxclass(); }
    void TearDown() override { DoneLuxclass(); }
    TempHome home;
};

} // namespace

TEST(TLuxTimerPool, FiresOnTheSharedTickCounter) {
    // MinInterval is 50 ms; every interval must be a positive multiple of it.
    TLuxTimerPool pool(nullptr, 50);
    Recorder rec(&pool);
    // AddTimer answers 0 when the timer was added.
    EXPECT_EQ(pool.AddTimer(1, 700, rec.Event()), 0);
    // The divisor is interval over MinInterval: 700 / 50 = 14.
    EXPECT_EQ(pool.GetTimer(1)->Divisor(), 14);
    EXPECT_TRUE(pool.Active());
    // Adding the first timer activates the pool and starts the counter at 1.
    EXPECT_EQ(pool.TickCounter(), 1);
    Ticks(pool, 42);
    // Each tick calls the items whose divisor divides the current counter and then advances it.
    // Over 42 ticks the counter runs 1..42, so a divisor of 14 fires at 14, 28 and 42.
    EXPECT_EQ(rec.ticks, (std::vector<int>{14, 28, 42}));
    try {
        pool.AddTimer(2, 725, rec.Event());
        FAIL() << "725 ms is no multiple of 50";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Interval not compatible with MinInterval property!");
    }
    try {
        // The ident is checked before the interval: 100 is a valid multiple of 50, yet ident 1 is
        // refused because it is already in use.
        pool.AddTimer(1, 100, rec.Event());
        FAIL() << "ident 1 is taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "List index out of bounds (%d)");
    }
    EXPECT_THROW(pool.AddTimer(3, 20, rec.Event()), Exception) << "below MinInterval";
    // None of the refused additions left an item behind.
    EXPECT_EQ(pool.GetCount(), 1);
}

TEST(TLuxTimerPool, CallCountEndsAfterItsLastCall) {
    TLuxTimerPool pool(nullptr, 50);
    Recorder rec(&pool);
    // Ident 7, one tick per call (50 / 50), a CallCount of 3, enabled.
    pool.AddTimerExt(7, 50, 3, true, rec.Event());
    Ticks(pool, 5);
    // Five ticks are sent but the item stops after its third call.
    EXPECT_EQ(rec.ticks.size(), 3u) << "the third call still runs";
    TLuxTimerItem* item = pool.GetTimer(7);
    EXPECT_FALSE(item->Enabled());
    // Counter holds the number of calls made, which is 3 here.
    EXPECT_EQ(item->Counter(), 3);
    item->SetCallCount(0);
    item->SetEnabled(true);
    EXPECT_FALSE(item->Enabled()) << "CallCount 0 cannot be enabled";
    item->SetCallCount(-5);
    // Any negative CallCount is stored as -1.
    EXPECT_EQ(item->CallCount(), -1);
    item->SetInterval(75);
    // An interval that is not a multiple of MinInterval is ignored and the old value stays; 0 is
    // ignored likewise.
    EXPECT_EQ(item->Interval(), 50) << "not a multiple of MinInterval";
    item->SetInterval(0);
    EXPECT_EQ(item->Interval(), 50);
}

TEST(TLuxTimerPool, PoolEventAndRemovalRestartTheCounter) {
    TLuxTimerPool pool(nullptr, 50);
    struct PoolLog : TObject {
        // Encodes ident and counter into one number, so 301 reads as ident 3 with counter 1.
        void OnTimer(TObject*, WORD ident, int counter) { calls.push_back(ident * 100 + counter); }
        std::vector<int> calls;
    } log;
    pool.OnTimer = TLuxTimerPoolEvent::Bind<&PoolLog::OnTimer>(&log);
    // An item without an event still reaches the pool's OnTimer.
    pool.AddTimer(3, 100, nullptr);
    Ticks(pool, 4);
    // An interval of 100 ms gives a divisor of 2, so four ticks fire at counter values 2 and 4.
    // The counter passed to the handler is the item's own call number (1, 2), not the tick number.
    EXPECT_EQ(log.calls, (std::vector<int>{301, 302}));
    pool.RemoveTimer(3);
    // Removing the last item deactivates the pool.
    EXPECT_FALSE(pool.Active());
    EXPECT_EQ(pool.GetCount(), 0);
    pool.AddTimer(4, 50, nullptr);
    // A new item after the pool went idle restarts the counter at 1.
    EXPECT_EQ(pool.TickCounter(), 1);
    EXPECT_TRUE(pool.Active());
    pool.GetTimer(4)->SetEnabled(false);
    Ticks(pool, 2);
    // A disabled item is skipped for the pool's OnTimer as well.
    EXPECT_EQ(log.calls.size(), 2u) << "a disabled item is not called";
}

TEST(TLuxTimerPool, ATimerThatCannotBeSetIsRemovedAgain) {
    NoTimerPool pool(nullptr, 50);
    try {
        // When the main timer cannot be set, AddTimer raises and takes the new item out again, as
        // the count and Active checks below show.
        pool.AddTimer(1, 100, nullptr);
        FAIL();
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message, "Not enough timers available");
    }
    EXPECT_EQ(pool.GetCount(), 0);
    EXPECT_FALSE(pool.Active());
    std::vector<TLuxTimerItem*> list;
    // An item made without an owning pool refuses to be constructed.
    EXPECT_THROW(TLuxTimerItem(nullptr, &list, 1), EInvalidOperation);
}

TEST(TLuxTimerPool, TicksGoOnAfterAnException) {
    TLuxTimerPool pool(nullptr, 50);
    Recorder rec(&pool);
    rec.throwOn = 1;
    // Application is global, so its handler is saved here and restored before any assertion can
    // stop the test.
    const auto saved = Application->OnException;
    Application->OnException = TExceptionEvent::Bind<&Recorder::Failed>(&rec);
    pool.AddTimer(1, 50, rec.Event());
    // The handler's exception is reported through Application->OnException and does not escape
    // SendMessage.
    Ticks(pool, 3);
    Application->OnException = saved;
    EXPECT_EQ(rec.errors, (std::vector<std::string>{"handler failed"}));
    EXPECT_EQ(rec.ticks.size(), 3u) << "every tick after the failed one still calls";
    // The item whose handler raised stays in the pool.
    EXPECT_FALSE(pool.GetTimer(1) == nullptr);
}

// The report of a handler's exception may pump messages: a tick arriving then is dropped, as one
// arriving while a handler pumps is.
TEST(TLuxTimerPool, ATickDuringTheReportOfAnExceptionIsDropped) {
    TLuxTimerPool pool(nullptr, 50);
    Recorder rec(&pool);
    rec.throwOn = 1;
    struct Report : TObject {
        // The report handler sends a tick from inside itself, so it needs the pool.
        TLuxTimerPool* pool = nullptr;
        int depth = 0;
        int deepest = 0;
        void Failed(TObject*, Exception*) {
            // depth counts how deeply reports are nested; deepest records the maximum reached.
            deepest = std::max(deepest, ++depth);
            if (depth < 5) Ticks(*pool, 1); // bounded, in case the tick is not dropped
            --depth;
        }
    } report;
    report.pool = &pool;
    const auto saved = Application->OnException;
    Application->OnException = TExceptionEvent::Bind<&Report::Failed>(&report);
    pool.AddTimer(1, 50, rec.Event());
    Ticks(pool, 1);
    Application->OnException = saved;
    // One call means the tick sent from inside the report reached no handler.
    EXPECT_EQ(rec.ticks.size(), 1u) << "the handlers ran again inside the report";
    // A depth of 1 means the nested tick did not raise a second report.
    EXPECT_EQ(report.deepest, 1);
    Ticks(pool, 1);
    EXPECT_EQ(rec.ticks.size(), 2u) << "the next tick after the report is handled";
}

// A handler that always raises: the shared tick counter still advances, so every item keeps its own
// period, the raising one as well.
TEST(TLuxTimerPool, AHandlerThatRaisesDoesNotStopTheTickCounter) {
    TLuxTimerPool pool(nullptr, 50);
    Recorder slow(&pool);
    Recorder failing(&pool);
    // The cast gives the largest size_t, which the call count never reaches, so this Recorder only
    // records. The raising is done by Always.
    failing.throwOn = static_cast<std::size_t>(-1);
    struct Quiet : TObject {
        int reports = 0;
        void Failed(TObject*, Exception*) { ++reports; }
    } quiet;
    struct Always : TObject {
        Recorder* rec = nullptr;
        void Tick(TObject* sender) {
            rec->Tick(sender);
            throw Exception("always");
        }
    } always;
    always.rec = &failing;
    const auto saved = Application->OnException;
    Application->OnException = TExceptionEvent::Bind<&Quiet::Failed>(&quiet);
    // 150 / 50 gives a divisor of 3 for the slow item; the failing item gets 100 / 50 = 2.
    pool.AddTimer(1, 150, slow.Event());
    pool.AddTimer(2, 100, TNotifyEvent::Bind<&Always::Tick>(&always));
    Ticks(pool, 12);
    Application->OnException = saved;
    // Over 12 ticks a divisor of 2 fires at every even counter value, even though each of those
    // calls raised.
    EXPECT_EQ(failing.ticks, (std::vector<int>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(slow.ticks, (std::vector<int>{3, 6, 9, 12}));
    // One report for each of the six raising calls.
    EXPECT_EQ(quiet.reports, 6);
    // Twelve ticks, starting from 1, leave the counter at 13.
    EXPECT_EQ(pool.TickCounter(), 13);
}

TEST_F(LuxclassTest, ApplicationTimerSlots) {
    std::vector<WORD> idents;
    // Fills the application's timer slots: 250 idents, from 0xFD01 up to 0xFDFA.
    for (int i = 0; i < 250; ++i) idents.push_back(LuxApplication->AddTimerExt(50, -1, false, nullptr));
    EXPECT_EQ(idents.front(), 0xFD01);
    EXPECT_EQ(idents.back(), 0xFDFA);
    // GetTimerIdent answers 0 when no slot is free, and AddTimer then answers 0 as well.
    EXPECT_EQ(LuxApplication->GetTimerIdent(), 0);
    EXPECT_EQ(LuxApplication->AddTimer(50, nullptr), 0) << "the 251st";
    // Neither 0 nor 0xFD00 was handed out, so these removals change nothing.
    LuxApplication->RemoveTimer(0);
    LuxApplication->RemoveTimer(0xFD00);
    EXPECT_EQ(LuxApplication->TimerPool()->GetCount(), 250);
    LuxApplication->RemoveTimer(0xFD05);
    // Once 0xFD05 is freed, GetTimerIdent answers the slot number 5, and the next AddTimer hands
    // that slot out again as 0xFD05.
    EXPECT_EQ(LuxApplication->GetTimerIdent(), 5);
    EXPECT_EQ(LuxApplication->AddTimer(100, nullptr), 0xFD05);
    // The list holds 0xFD05 once, and the reused timer carries the same ident, so this loop
    // empties the pool.
    for (WORD id : idents) LuxApplication->RemoveTimer(id);
    EXPECT_EQ(LuxApplication->TimerPool()->GetCount(), 0);
}

TEST_F(LuxclassTest, BrushBitmapWorksFromItsFirstUse) {
    // The brush bitmap is made on first use, even for clNone, and is 8 pixels wide.
    TBitmap* none = LuxApplication->GetBrushBitmap(clNone);
    ASSERT_NE(none, nullptr) << "clNone on first use";
    EXPECT_EQ(none->Width(), 8);
    TBitmap* red = LuxApplication->GetBrushBitmap(clRed);
    TBitmap* blue = LuxApplication->GetBrushBitmap(clBlue);
    // Both colours come back as one bitmap object, repainted for the colour asked last.
    EXPECT_EQ(red, blue);
    const struct {
        int x, y;
        TColor color;
    } pixels[] = {{0, 0, clWhite}, {1, 0, clBlue}, {0, 1, clBlue},
                  {1, 1, clWhite}, {7, 6, clBlue}, {7, 7, clWhite}};
    // The expected pixels form a checkerboard: white where x + y is even, the brush colour where
    // it is odd, e.g. (1, 0) and (7, 6) blue, (7, 7) white.
    for (const auto& p : pixels) EXPECT_EQ(blue->Canvas()->Pixels(p.x, p.y), p.color) << p.x << "," << p.y;
    EXPECT_EQ(LuxApplication->GetBitmap()->Canvas()->Pixels(1, 0), clBlack);
}

TEST_F(LuxclassTest, GoldenLogWithAFixedClock) {
    // FormatSettings is global; the separators set below decide the exact date and time text in
    // the expected log.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.ShortDateFormat = "yyyy/mm/dd";
    FormatSettings.DateSeparator = '-';
    FormatSettings.LongTimeFormat = "hh:nn:ss";
    FormatSettings.TimeSeparator = ':';
    TLuxApplication& app = *LuxApplication;
    // A fixed clock makes the header line and every entry's time stamp reproducible.
    app.LogClock = [] { return EncodeDate(2026, 12, 10) + EncodeTime(18, 5, 9, 0); };
    app.SetLogPrefix(ppFixed);
    const std::string log = home.Path() + "/app.log";
    app.SetLogName(log);
    app.Version = "v4.06";
    app.Options.Include(aoLogTime);
    app.Options.Include(aoLogDate);
    Application->SetTitle("Golden");
    app.LogWrite("first");
    // Lines starting with '#' are commands and take no entry number: the next plain line is entry
    // 00002.
    app.LogWrite("#Line");
    app.LogWrite("#CR");
    app.LogWrite("second");
    // Restored before the comparison so that a failing expectation cannot leave the test's formats
    // behind.
    FormatSettings = saved;
    const std::string stars(80, '*');
    EXPECT_EQ(ReadFile(log), "\r\n"
                             "LogFile started: 2026-12-10 18:05:09\r\n"
                             "Application    : Golden\r\n"
                             "Path/ExeName   : " +
                                 Application->ExeName() +
                                 "\r\n"
                                 "Version        : v4.06\r\n" +
                                 stars +
                                 "\r\n\r\n"
                                 "Entries:\r\n"
                                 "00001:  [18:05:09] [2026-12-10]first\r\n" +
                                 stars +
                                 "\r\n\r\n"
                                 "00002:  [18:05:09] [2026-12-10]second\r\n");
}

TEST_F(LuxclassTest, LogLimitStartsAt101AndBackupsCountOn) {
    TLuxApplication& app = *LuxApplication;
    app.SetLogPrefix(ppFixed);
    const std::string log = home.Path() + "/limit.LOG";
    app.SetLogName(log);
    // Without a header and without clearing at start, the file only grows with each write.
    app.Options.Exclude(aoLogHeader);
    app.Options.Exclude(aoLogAlwaysClear);
    app.LogAction = laBackupLog;
    // The test requires a LogMaxSize of 100 to count as no limit; the limit starts to apply at
    // 101.
    app.LogMaxSize = 100;
    // Twenty entries are written, so the next entry is number 21.
    for (int i = 0; i < 20; ++i) app.LogWrite("0123456789");
    EXPECT_GT(std::filesystem::file_size(log), 100u) << "100 means no limit";
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/limit.l0"));
    app.LogMaxSize = 101;
    // An existing .l0 means the backup made by the next write has to go to .l1.
    std::ofstream(home.Path() + "/limit.l0") << "older";
    app.LogWrite("after");
    EXPECT_TRUE(std::filesystem::exists(home.Path() + "/limit.l1"));
    const std::string after = ReadFile(log);
    // A file started again because of the limit gets its header, even though aoLogHeader is
    // excluded.
    EXPECT_EQ(after.substr(0, 18), "\r\nLogFile started:") << "a file made new for the limit gets its header";
    // Entry numbering carries on across the backup.
    EXPECT_EQ(after.substr(after.size() - 14), "00021: after\r\n");
    // A log in a directory that does not exist: the write that follows must not raise.
    app.SetLogName(home.Path() + "/no/such/dir/x.log");
    app.LogWrite("dropped");
}

TEST_F(LuxclassTest, SecondInstanceAndWhatIsRefused) {
    // InitLuxclass creates the instance mutex; the first application object sees no earlier
    // instance.
    EXPECT_NE(LuxApplication->Mutex(), 0);
    EXPECT_FALSE(LuxApplication->PrevInstance());
    TLuxApplication second(nullptr);
    // A second application object finds the mutex and reports an earlier instance.
    EXPECT_TRUE(second.PrevInstance());
    // Every exit code is refused here, and none of the attempts terminates the application.
    for (TLuxExitCode code : {ecQuit, ecRestart, ecReboot}) EXPECT_FALSE(LuxApplication->QuitWindows(code));
    EXPECT_FALSE(Application->Terminated());
    Application->SetTitle("Dorvex");
    LuxApplication->RegPrefix = "Vexo";
    LuxApplication->Version = "v4.06\\";
    // The path is Software, RegPrefix, the title and Version, joined by backslashes. The trailing
    // backslash already in Version is kept, not doubled.
    EXPECT_EQ(LuxApplication->GetDefaultRegPath(), "Software\\Vexo\\Dorvex\\v4.06\\");
    EXPECT_EQ(LuxEOneInstError("TLuxIniCtrl", 1).Message,
              "TLuxIniCtrl:\rAlready one TLuxIniCtrl control in this project!");
}

// Components are counted by what they are; a data module is a fit owner only when allowed.
TEST(Luxclass, SameClassCountsByInheritanceOnFormsAndAllowedDataModules) {
    // A pool subclass, for checking that the class test counts derived classes.
    class TPool : public TLuxTimerPool {
    public:
        using TLuxTimerPool::TLuxTimerPool;
    };
    TForm form(nullptr);
    TDataModule module(nullptr);
    TComponent plain(nullptr);
    // Each owner gets a pool, a derived pool and a settings store; the owners free them.
    for (TComponent* owner : {static_cast<TComponent*>(&form), static_cast<TComponent*>(&module)}) {
        new TLuxTimerPool(owner);
        new TPool(owner);
        new TLuxIniCtrl(owner);
    }
    // Each row gives the owner, the class, whether a data module may own it, and whether the check
    // refuses. A class matches itself and its descendants: TLuxTimerPool counts both pools, TPool
    // counts one.
    const struct {
        const char* what;
        TComponent* owner;
        TLuxClass cls;
        bool allowDataModule, refused;
    } cases[] = {
        {"a pool and a derived pool", &form, LuxClassOf<TLuxTimerPool>(), false, true},
        {"one derived pool", &form, LuxClassOf<TPool>(), false, false},
        {"one settings store", &form, LuxClassOf<TLuxIniCtrl>(), false, false},
        {"two custom components", &form, LuxClassOf<TLuxCustomComponent>(), false, true},
        {"no class", &form, nullptr, false, false},
        {"a data module, not allowed", &module, LuxClassOf<TPool>(), false, true},
        {"a data module, allowed", &module, LuxClassOf<TPool>(), true, false},
        {"a data module, allowed, two pools", &module, LuxClassOf<TLuxTimerPool>(), true, true},
        {"no form, no data module", &plain, LuxClassOf<TPool>(), true, true},
        {"no owner", nullptr, nullptr, true, true},
    };
    // LuxCheckForSameClass answers true for a refusal.
    for (const auto& c : cases)
        EXPECT_EQ(LuxCheckForSameClass(c.owner, c.cls, c.allowDataModule), c.refused) << c.what;
}

TEST(TLuxApplication, RegistersItsPointingHandAsScreenCursorMinus255) {
    // Slot -255 is read before the unit starts, so the test can show it is set and later restored.
    const HCURSOR before = Screen->Cursors(-255);
    InitLuxclass();
    const HCURSOR hand = Screen->Cursors(-255);
    EXPECT_NE(hand, before);
    EXPECT_NE(hand, Screen->Cursors(crDefault));
    DoneLuxclass();
    // DoneLuxclass puts the cursor that was there before back into the slot.
    EXPECT_EQ(Screen->Cursors(-255), before) << "gone with the application object";
}

TEST_F(LuxclassTest, OwnsASettingsStoreThatReadsNothingAtStart) {
    // The settings store belongs to the application object, not to the component tree, so it has
    // no owner.
    TLuxIniCtrl* store = LuxApplication->IniCtrl();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->Owner(), nullptr);
    EXPECT_EQ(store->Target(), itAuto);
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/vexo/registry")) << "nothing written at start";
    Application->SetTitle("Dorvex");
    // With the title set and no RegPrefix or Version, a write with an empty section opens the
    // Common key under Software and the title.
    store->WriteString("", "Probe", "1");
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Dorvex\\Common", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// The components a stream can hold are made again from their class names when it is read.
TEST(LuxComponents, PublishedComponentsAreMadeByTheirClassName) {
    TForm owner(nullptr);
    for (const char* name : {"TLuxIniCtrl", "TLuxTimerPool", "TLuxFormShape"}) {
        // GetClass answers a factory for a registered name; an empty factory fails the check
        // below.
        const TComponentFactory make = GetClass(name);
        ASSERT_TRUE(make) << name << " is not registered";
        TComponent* made = make(&owner);
        ASSERT_NE(made, nullptr) << name;
        // The class made answers the same name it was registered under.
        EXPECT_EQ(made->ClassName(), name);
    }
}
