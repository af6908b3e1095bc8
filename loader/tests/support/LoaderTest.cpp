/*
 * Sets up each loader test in its own world and gives the tests helpers that drive the program and
 * the loader-unit simulator. A global environment initialises the application and the
 * communications units once for the whole run. Each SetUp builds a fresh settings home whose
 * comports map points COM1 to COM16 at absent nodes, a fresh temporary working folder, a new
 * dialog seam and the shortened TimeScale, and TearDown undoes these in reverse. Every wait goes
 * through PumpUntil, which keeps the message loop turning so the loader's timers and socket events
 * run while a test waits. TakeReceived keeps a cursor, taken_, into everything the simulator has
 * received, so each call returns only the newer bytes.
 */
#include "LoaderTest.h"

#include "communications/CommunicationsUnits.h"
#include "platform/win/Messages.h"
#include "tools/testing/SimPeer.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

// gtest runs this SetUp once, before the first test, so the application and the communications
// units exist for every fixture.
class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Application->Initialize();
        InitializeCommunicationsUnits();
    }
};

// Registering at static initialisation makes gtest own the environment before main runs the tests;
// the pointer itself is never read.
const auto* environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

} // namespace

// Each pass pumps pending messages and then waits briefly for more, so done() and the clock are
// checked again even when no message comes.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // On timeout done() is asked once more, so a condition that became true during the last
        // pump still counts as success: with timeoutMs 100, a condition met at 101 ms returns
        // true.
        if (std::chrono::steady_clock::now() > end) return done();
        Application->ProcessMessages();
        WaitMessageTimeout(5);
    }
    return true;
}

void LoaderTest::SetUp() {
    home_ = std::make_unique<TempHome>();
    // Only the ports a test maps exist: the machine's own serial ports stay out of the searches.
    std::filesystem::create_directories(home_->Vexo());
    // The map replaces the default COMn-to-ttyS naming, so no test can open a real serial port.
    std::ofstream map(home_->Vexo() + "/comports");
    // Writes lines such as "COM1=/nonexistent/quillon-test-tty1", one for each of COM1 to COM16.
    for (int n = 1; n <= 16; ++n) map << "COM" << n << "=/nonexistent/quillon-test-tty" << n << "\n";
    char buffer[4096];
    // If getcwd fails, TearDown returns to "." instead.
    oldDir_ = getcwd(buffer, sizeof buffer) ? buffer : ".";
    char pattern[] = "/tmp/quillon-test-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern must be a writable array and afterwards
    // holds the folder's name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Relative names, such as those WriteFile and RunScript use, now land in this test's folder.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    Application->ResetTerminated();
    Seam = std::make_unique<TSeamRecorder>();
    // TimeScale is global; Scale (0.02 unless a test sets it before SetUp) shortens the program's
    // waits, and TearDown puts it back to 1.0.
    TimeScale = Scale;
    taken_ = 0;
    // A test that sets CreateFormsInSetUp to false calls CreateForms itself, after changing
    // settings or files the forms read when they are created.
    if (CreateFormsInSetUp) CreateForms();
}

void LoaderTest::CreateForms() {
    Application->CreateForm(QuillonForm);
    Application->CreateForm(ProgressForm);
    Application->CreateForm(ClientSocketForm);
    Application->CreateForm(SplashForm);
    Application->CreateForm(InfoForm);
}

void LoaderTest::TearDown() {
    // Forms go first and their queued messages are handled while the simulator and the seam still
    // exist, so nothing they send or show meets a freed object.
    Application->DestroyForms();
    Application->ProcessMessages();
    Sim.reset();
    ClearComMappings();
    Seam.reset();
    TimeScale = 1.0;
    Application->ResetTerminated();
    if (chdir(oldDir_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldDir_;
    std::error_code ignored;
    // The error_code overload of remove_all reports failure instead of throwing, so a folder that
    // cannot be removed never fails the test.
    std::filesystem::remove_all(dir_, ignored);
    home_.reset();
}

// options is taken by value so "--flash 50" can be appended without touching the caller's list.
// Any option equal to "--flash" counts as naming a flash time.
TLoaderSim& LoaderTest::StartSim(int com, std::vector<std::string> options) {
    bool flash = false;
    for (const std::string& o : options) flash = flash || o == "--flash";
    if (!flash) options.insert(options.end(), {"--flash", "50"});
    Sim = std::make_unique<TLoaderSim>(options);
    // EXPECT and not ASSERT: the call still maps the port and returns the simulator, so the test
    // goes on and reports its own failures.
    EXPECT_TRUE(Sim->Running()) << "loader-sim did not start";
    Sim->MapTo(com);
    return *Sim;
}

void LoaderTest::Start() {
    Main()->Show();
    // Up to 20 seconds of pumping for the start-up to finish.
    EXPECT_TRUE(PumpUntil([this] { return Main()->StartUpDone(); }, 20000));
}

void LoaderTest::StartTcp(std::vector<std::string> options) {
    // "--port 0" goes in front of the caller's options, and the simulator reports the port it was
    // given through Port().
    options.insert(options.begin(), {"--port", "0"});
    Sim = std::make_unique<TLoaderSim>(options);
    // ASSERT returns from StartTcp at once, so the program is never started against a simulator
    // that is not there.
    ASSERT_TRUE(Sim->Running());
    ASSERT_GT(Sim->Port(), 0);
    Start();
    // The keep-alive's line ends would fall among a test's bytes whenever the machine's load lets
    // six seconds pass: off unless a test turns it on.
    Main()->CCHECKTimer1->SetEnabled(false);
    FillAddress("127.0.0.1", Sim->Port());
}

void LoaderTest::FillAddress(const std::string& address, int port) {
    std::size_t from = 0;
    TEdit* edits[] = {ClientSocketForm->IPEdit1, ClientSocketForm->IPEdit2, ClientSocketForm->IPEdit3,
                      ClientSocketForm->IPEdit4};
    for (TEdit* edit : edits) {
        const std::size_t dot = address.find('.', from);
        edit->SetText(address.substr(from, dot - from));
        from = dot + 1;
    }
    ClientSocketForm->PortNumberTxEdit->SetText(std::to_string(port));
}

void LoaderTest::Connect() {
    Main()->EnetConnect1->Click();
    ClientSocketForm->ConnectButton->Click();
}

// The file is written into the working folder, while ScriptPath names it absolutely. The lines
// read earlier are cleared and AbortFlag is reset so an abort left by an earlier run does not stop
// this one; the result is whatever read_ini returns.
bool LoaderTest::RunScript(const std::string& text, const std::string& name) {
    WriteFile(name, text);
    Main()->clear_script_lines();
    Main()->ScriptPath = Dir() + "/" + name;
    ProgressForm->AbortFlag = 0;
    return Main()->read_ini();
}

bool LoaderTest::SimReceivedAtLeast(std::size_t bytes, int timeoutMs) {
    return PumpUntil([&] { return Sim->Received().size() >= bytes; }, timeoutMs);
}

std::string LoaderTest::TakeReceived() {
    return TakeReceived(0);
}

std::string LoaderTest::TakeReceived(std::size_t AtLeast) {
    // Waits up to 15 seconds for AtLeast bytes beyond the cursor; giving up is not an error, and
    // whatever has come is returned.
    if (AtLeast > 0) PumpUntil([&] { return Sim->Received().size() >= taken_ + AtLeast; }, 15000);
    // A condition that never holds makes this a plain 30 ms pump, so bytes that trail the ones
    // waited for are taken now and not in the next call.
    PumpUntil([] { return false; }, 30);
    const std::string all = Sim->Received();
    // Taking the smaller of the cursor and the length yields an empty string when the record is no
    // longer than the cursor. With taken_ 10 and 25 bytes received, bytes 10 to 24 come back and
    // taken_ becomes 25.
    const std::string out = all.substr(std::min(taken_, all.size()));
    taken_ = all.size();
    return out;
}

namespace {

// There is only one watch: a second WhenSimReceived replaces the simulator, the text and the
// callback for every timer still running.
struct TWatch {
    TLoaderSim* Sim = nullptr;
    std::string Text;
    std::function<void()> Then;
};

TWatch& Watch() {
    static TWatch watch;
    return watch;
}

} // namespace

std::uintptr_t LoaderTest::WhenSimReceived(TLoaderSim& sim, const std::string& text,
                                           std::function<void()> then) {
    Watch() = TWatch{&sim, text, std::move(then)};
    // A thread timer with no window, every 5 ms, whose callback runs only while messages are
    // pumped; it kills itself before calling Then, so Then runs once.
    return SetTimer(0, 0, 5, [](HWND, UINT, std::uintptr_t id, DWORD) {
        if (Watch().Sim->Received().find(Watch().Text) == std::string::npos) return;
        KillTimer(0, id);
        Watch().Then();
    });
}

int LoaderTest::SimConnections() {
    // The test's own connection, whose local port names it in the simulator's log.
    const int fd = simtest::ConnectLoopback(Sim->Port());
    if (fd < 0) {
        ADD_FAILURE() << "cannot connect to the simulator";
        return -1;
    }
    sockaddr_in self{};
    socklen_t len = sizeof self;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len);
    const std::string marker = "127.0.0.1:" + std::to_string(ntohs(self.sin_port)) + " * connected";
    // The simulator takes connections in the order they were made.
    const bool seen = PumpUntil([&] { return Sim->HasEvent(marker); }, 15000);
    ::close(fd);
    // Remembered so later calls do not count this connection among the program's.
    markers_.push_back(marker);
    if (!seen) {
        ADD_FAILURE() << "the simulator never logged a connection";
        return -1;
    }
    int connections = 0;
    // Counts the connection events logged before this call's marker that belong to no earlier
    // marker of the test. With the log "A connected, earlier marker connected, B connected, this
    // marker", the answer is 2.
    for (const std::string& e : Sim->Events()) {
        if (e.find(marker) != std::string::npos) break;
        bool mine = false;
        for (const std::string& m : markers_) mine = mine || e.find(m) != std::string::npos;
        if (!mine && e.find("127.0.0.1:") != std::string::npos && e.find("* connected") != std::string::npos)
            ++connections;
    }
    return connections;
}

void LoaderTest::RawSendToALateUnit(const std::string& raw, unsigned afterMs, void (*then)()) {
    // The unit answers nothing and reads nothing from now on, until the timer below unstalls it.
    Sim->Command("mute");
    Sim->Command("stall");
    // Moves the cursor past everything received so far, so a later ExpectDelivered sees only this
    // send.
    TakeReceived();
    WriteFile("raw.bin", raw);
    // A timer callback cannot capture, so the simulator and the follow-up go through statics; a
    // second call replaces both.
    static TLoaderSim* sim = nullptr;
    static void (*after)() = nullptr;
    sim = Sim.get();
    after = then;
    const auto timer = SetTimer(0, 0, afterMs, [](HWND, UINT, std::uintptr_t id, DWORD) {
        KillTimer(0, id);
        sim->Command("unstall");
        if (after) after();
    });
    // The timer fires while the script's send is running; killing it afterwards covers a send that
    // ended before it fired.
    EXPECT_TRUE(RunScript("_LF " + Dir() + "/raw.bin\r\n_LD\r\n"));
    KillTimer(0, timer);
    // A send that stopped early still lets the unit read what it has.
    Sim->Command("unstall");
}

void LoaderTest::ExpectDelivered(const std::string& raw) {
    // Boxes().front() is evaluated only when the expectation fails, that is, when there is at
    // least one box.
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    EXPECT_EQ(ProgressForm->AbortFlag, 0);
    // Waits for as many new bytes as raw holds and takes whatever has come by then.
    const std::string received = TakeReceived(raw.size());
    EXPECT_EQ(received.size(), raw.size());
    EXPECT_TRUE(received == raw) << "the bytes differ";
}

void LoaderTest::WriteFile(const std::string& name, const std::string& bytes) {
    // Binary and truncating, so bytes go to the file unchanged and replace any earlier contents.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Always writes the 29 lines L1 to L29, and the last pair given for a line wins. {{3, "x"}, {5,
// ""}} gives "L3=x" and "L5=", and every other line is a bare "Ln".
std::string LoaderTest::Settings(const std::vector<std::pair<int, std::string>>& values) {
    std::string out = "[Loader]\r\n";
    for (int n = 1; n <= 29; ++n) {
        std::string value;
        for (const auto& [line, text] : values)
            if (line == n) value = text;
        bool given = false;
        for (const auto& [line, text] : values) given = given || line == n;
        // A data line without "=" counts and sets nothing.
        out += "L" + std::to_string(n) + (given ? "=" + value : std::string()) + "\r\n";
    }
    return out;
}
