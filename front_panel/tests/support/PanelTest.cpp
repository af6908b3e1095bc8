/*
 * Support for the front panel's tests: a global environment starts the application and the
 * libraries once per run, and PanelTest builds the forms around a fake link for each test.
 * TFakeSwitcher keeps its key status in an ordered map and frames query answers; TFakeLink records
 * writes and posts those answers as messages to its own window, so they arrive only while the
 * panel pumps messages. TFastTicks advances a fake tick count from a platform timer.
 * PanelTest::SetUp changes to a temporary directory, wires the dialog seam, swaps in the link
 * factory and creates the forms; TearDown undoes these in reverse order.
 */
#include "PanelTest.h"

#include "communications/CommunicationsUnits.h"
#include "communications/VxMisc.h"
#include "indicator_controls/IndicatorUnits.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Messages.h"
#include "visual_controls/VisualUnits.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

// SetUp initializes the application before the libraries that register with it; TearDown finalizes
// the indicator units and then the visual units.
class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Application->Initialize();
        InitializeCommunicationsUnits();
        InitializeVisualUnits();
        InitializeIndicatorUnits();
    }
    void TearDown() override {
        FinalizeIndicatorUnits();
        FinalizeVisualUnits();
    }
};

// Registered during static initialization so gtest runs SetUp before any test in the binary; gtest
// owns the environment from then on.
const auto* environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// A private message id; only the posted action's key travels in it.
constexpr UINT WM_RUN_POSTED = WM_USER + 1;

// Kept across TFastTicks instances so the fake count never moves backwards between tests.
std::int32_t fakeTicks = 1000;
std::int32_t ticksPerFire = 1;

// Each timer fire adds one step and publishes it: with 25 ticks per step the count goes 1000,
// 1025, 1050.
void AdvanceTicks(HWND, UINT, std::uintptr_t, DWORD) {
    fakeTicks += ticksPerFire;
    SetTicksForTesting(fakeTicks);
}

// Removes only trailing CR and LF: "Rev\r\n" becomes "Rev", while line ends inside the string
// stay.
std::string Strip(const std::string& s) {
    std::size_t end = s.size();
    while (end > 0 && (s[end - 1] == '\r' || s[end - 1] == '\n')) --end;
    return s.substr(0, end);
}

} // namespace

const char* const ConnectAndIdentify = "Remote 0\n\rLockout 2\n\rWhoAreYou?\r\nRev\r\n";
const char* const FirstCommands = "ACQMODE 0\rFREEZ 1 B 0\rFREEZ 1 A 0\rOpMode 2\r";

std::string Section(const std::string& name, const std::string& pvw, const std::string& pgm) {
    // Section("1", "ON", "OFF") gives "<1><PVW>ON</PVW><PGM>OFF</PGM></1>".
    return "<" + name + "><PVW>" + pvw + "</PVW><PGM>" + pgm + "</PGM></" + name + ">";
}

// --- TFakeSwitcher ------------------------------------------------------------------------------

void TFakeSwitcher::SetModel(int model) {
    // Sections 1 to 8 are set first, so they lead in StatusLines; the later Set calls for "1" and
    // "2" change only their values and keep their positions.
    model_ = model;
    order_.clear();
    sections_.clear();
    for (int i = 1; i <= 8; ++i) Set(std::to_string(i), "OFF", "OFF");
    if (model == 1) {
        for (const char* name : {"SDI1", "SDI2", "LOGO"}) Set(name, "OFF", "OFF");
        Set("SPLITLAYER", "OFF", "N/A");
        Set("LAYERA", "OFF", "OFF");
        Set("LAYERB", "OFF", "OFF");
        Set("1", "OFF", "ON");
        Set("2", "ON", "OFF");
    } else {
        Set("SDI", "OFF", "OFF");
        Set("SDI2", "N/A", "N/A");
        Set("LOGO", "OFF", "OFF");
        Set("PIP", "OFF", "OFF");
        Set("KEY", "OFF", "OFF");
        Set("1", "ON", "ON");
    }
}

void TFakeSwitcher::Set(const std::string& section, const std::string& pvw, const std::string& pgm) {
    // order_ records the first Set of a name only, so setting a name again keeps its place.
    if (!sections_.count(section)) order_.push_back(section);
    sections_[section] = {pvw, pgm};
}

void TFakeSwitcher::Remove(const std::string& section) {
    sections_.erase(section);
    // Removes every matching name from the order list, so StatusLines never looks up an erased
    // section.
    std::erase(order_, section);
}

std::string TFakeSwitcher::StatusLines() const {
    std::string lines;
    for (const std::string& name : order_) {
        // at() finds every name, because Set and Remove keep order_ and sections_ holding the same
        // names.
        const auto& [pvw, pgm] = sections_.at(name);
        lines += Section(name, pvw, pgm) + "\r\n";
    }
    return lines;
}

std::string TFakeSwitcher::Answer(const std::string& written) const {
    // A muted switcher answers nothing, so the panel's wait runs out.
    if (Mute) return {};
    const std::string line = Strip(written);
    // The query is matched without case after trailing line ends are stripped; the echo keeps the
    // written case.
    const std::string word = UpperCase(line);
    std::string body;
    if (word == "WHOAREYOU?") {
        // A non-empty Identity replaces the model's default identification line.
        body = !Identity.empty() ? Identity + "\r\n"
               : model_ == 1     ? std::string("Corvane II Application\r\n")
                                 : std::string("Halverin II Application\r\n");
    } else if (word == "REV") {
        body = "Software : " + Version + "\r\n";
    } else if (word == "KEYSTATUS") {
        body = StatusLines();
    } else {
        return {};
    }
    // For "Rev\r\n" with Version "1.20.A" the answer is "Rev\r\n\r\nSoftware : 1.20.A\r\n#".
    return line + "\r\n\r\n" + body + "#";
}

// --- TFakeLink ----------------------------------------------------------------------------------

TFakeLink::TFakeLink(TFakeSwitcher* device) : device_(device) {
    // The window procedure handles posted actions and the delayed-connect timer; every other
    // message gets the default handling.
    window_ = CreateMessageWindow("TFakeLink", [this](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_RUN_POSTED) {
            RunPosted(wParam);
            return LRESULT{0};
        }
        if (msg == WM_TIMER && wParam == connectTimer_) {
            // The timer is killed before the event fires, so a delayed connect is reported once.
            KillTimer(window_, connectTimer_);
            connectTimer_ = 0;
            if (OnWsConnect) OnWsConnect(this);
            return LRESULT{0};
        }
        return DefWindowProc(wnd, msg, wParam, lParam);
    });
}

TFakeLink::~TFakeLink() {
    DestroyWindow(window_);
}

void TFakeLink::Post(std::function<void()> action) {
    // A std::function cannot travel in WPARAM, so the action waits in posted_ under a fresh id and
    // runs after the messages already queued.
    const std::uint64_t id = nextId_++;
    posted_[id] = std::move(action);
    PostMessage(window_, WM_RUN_POSTED, static_cast<WPARAM>(id), 0);
}

void TFakeLink::RunPosted(WPARAM id) {
    auto it = posted_.find(static_cast<std::uint64_t>(id));
    // An id already run or never stored is ignored.
    if (it == posted_.end()) return;
    auto action = std::move(it->second);
    // The entry is erased before the action runs, so an action that posts further actions does not
    // disturb its own map entry.
    posted_.erase(it);
    action();
}

void TFakeLink::SetTarget(const std::string& address, const std::string& port) {
    Address = address;
    Port = port;
}

void TFakeLink::SetOpen(bool Value) {
    // Every request is recorded, repeats included; asking for the current state changes nothing,
    // and closing only clears the flag.
    OpenRequests.push_back(Value);
    if (Value == open_) return;
    open_ = Value;
    if (!Value) return;
    // Each outcome except Never and AfterMs is posted, so it arrives only after SetOpen returns
    // and messages are pumped.
    switch (Connect) {
    case TConnect::Immediately:
        Post([this] {
            if (OnWsConnect) OnWsConnect(this);
        });
        break;
    case TConnect::Never:
        break;
    case TConnect::Refused:
        Post([this] {
            open_ = false;
            if (OnWsError) OnWsError(this, 10061);
        });
        break;
    case TConnect::AfterMs:
        // AfterMs reports the connection from the window procedure when this timer fires after
        // ConnectDelayMs.
        connectTimer_ = 77;
        SetTimer(window_, connectTimer_, ConnectDelayMs, nullptr);
        break;
    case TConnect::ButClosed:
        Post([this] {
            // ButClosed reports a connection that is already closed, so the next write throws.
            open_ = false;
            if (OnWsConnect) OnWsConnect(this);
        });
        break;
    }
}

void TFakeLink::PutString(const std::string& S) {
    if (!open_) throw Exception("ie_NOpen - device not open");
    Written += S;
    // OnWrite runs before the answer is queued, so a test can change the device or the link inside
    // the panel's wait.
    if (OnWrite) OnWrite(S);
    const std::string answer = device_->Answer(S);
    if (!answer.empty())
        Post([this, answer] {
            // An answer that comes due after the link was closed or dropped is discarded.
            if (open_) Receive(answer);
        });
}

void TFakeLink::FlushOutBuffer() {
    if (!open_) throw Exception("ie_NOpen - device not open");
    ++Flushes;
}

void TFakeLink::ArmReply() {
    armed_ = true;
    collected_.clear();
}

void TFakeLink::DisarmReply() {
    armed_ = false;
}

void TFakeLink::Receive(const std::string& bytes) {
    for (char c : bytes) {
        // Bytes are ignored while disarmed, and once a "#" disarms the packet the rest of the same
        // chunk is dropped.
        if (!armed_) return;
        collected_ += c;
        if (c != '#') continue;
        // Delivered once: the reply packet does not re-arm itself.
        armed_ = false;
        std::string packet;
        packet.swap(collected_);
        // The packet includes the "#", e.g. the whole "Rev\r\n\r\nSoftware : 1.20.A\r\n#".
        if (OnReply) OnReply(this, packet.data(), static_cast<int>(packet.size()));
    }
}

// --- TFastTicks ---------------------------------------------------------------------------------

TFastTicks::TFastTicks(unsigned msPerStep, int ticksPerStep) {
    ticksPerFire = ticksPerStep;
    // The fake count is published before the timer starts, so waits use fake ticks at once.
    SetTicksForTesting(fakeTicks);
    timer_ = SetTimer(0, 0, msPerStep, &AdvanceTicks);
}

TFastTicks::~TFastTicks() {
    KillTimer(0, timer_);
    // Hands the count back to real time.
    SetTicksForTesting(std::nullopt);
}

// --- PanelTest ----------------------------------------------------------------------------------

void PanelTest::SetUp() {
    char buffer[4096];
    // Falls back to "." when the working directory cannot be read, so TearDown still has somewhere
    // to return to.
    oldDir_ = getcwd(buffer, sizeof buffer) ? buffer : ".";
    char pattern[] = "/tmp/dorvex-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // mkdtemp fills in the X's in place, so pattern now holds the created directory's name.
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);

    Application->ResetTerminated();
    taken_ = 0;
    PopupTexts.clear();
    // A fresh switcher each test, Corvane II until Start chooses the model.
    Device = TFakeSwitcher();
    Device.SetModel(1);
    Seam = std::make_unique<TSeamRecorder>();
    // With MsPerStep at 0 no fast ticks are made and waits run in real time.
    if (MsPerStep > 0) ticks_ = std::make_unique<TFastTicks>(MsPerStep);
    OnAddressDialog = [](TIPAddressForm* dialog) {
        dialog->IPAddrEdit->SetText("127.0.0.1");
        dialog->IP_OkayBtn->Click();
    };
    OnRenameDialog = [](TSourceLabelForm* dialog) { dialog->OKButton->Click(); };
    // Modal forms are answered by their type: pop-up captions are recorded and dismissed, and the
    // two dialogs run their handlers.
    Seam->OnShowModal = [this](TCustomForm* form) {
        if (auto* dialog = dynamic_cast<TIPAddressForm*>(form)) {
            if (OnAddressDialog) OnAddressDialog(dialog);
        } else if (auto* popup = dynamic_cast<TPopupForm*>(form)) {
            PopupTexts.push_back(popup->PopUpMessageLbl->Caption());
            popup->OkayBtn->Click();
        } else if (auto* rename = dynamic_cast<TSourceLabelForm*>(form)) {
            if (OnRenameDialog) OnRenameDialog(rename);
        }
    };
    // The previous factory is kept for TearDown; the fake is installed only when UseFakeLink is
    // set, and link_ points at the last link made while the caller owns it.
    previousFactory_ = SwitcherLinkFactory();
    if (UseFakeLink)
        SwitcherLinkFactory() = [this](TDorvexMainForm*) {
            auto link = std::make_unique<TFakeLink>(&Device);
            link_ = link.get();
            return link;
        };
    Application->CreateForm(DorvexMainForm);
    Application->CreateForm(IPAddressForm);
    Application->CreateForm(PopupForm);
    Application->CreateForm(SourceLabelForm);
}

void PanelTest::TearDown() {
    // The forms, and with them the link, go first, then pending messages, then the factory, ticks
    // and seam; the old directory is restored before the temporary one is removed.
    Application->DestroyForms();
    // A packet collector left without packets frees itself from a posted message.
    Application->ProcessMessages();
    link_ = nullptr;
    SwitcherLinkFactory() = previousFactory_;
    ticks_.reset();
    Seam.reset();
    Application->ResetTerminated();
    if (chdir(oldDir_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldDir_;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

bool PanelTest::Start(int model, const std::string& address) {
    Device.SetModel(model);
    if (address != "127.0.0.1")
        OnAddressDialog = [address](TIPAddressForm* dialog) {
            dialog->IPAddrEdit->SetText(address);
            dialog->IP_OkayBtn->Click();
        };
    Main()->Show();
    // True only if the start-up neither terminated the application nor left the poll timer off.
    return !Application->Terminated() && Main()->Timer1->Enabled();
}

void PanelTest::Started(int model) {
    ASSERT_TRUE(Start(model));
    // The poll timer's own ticks would come in real time; tests tick it by hand.
    Main()->Timer1->SetEnabled(false);
    TakeWritten();
    Seam->Clear();
}

void PanelTest::Poll() {
    FirstTickDone = true;
    Tick();
}

void PanelTest::ClickOn(TControl* control) {
    const LPARAM at =
        MakeMouseLParam(control->Left() + control->Width() / 2, control->Top() + control->Height() / 2);
    Main()->MainWndProc(WM_LBUTTONDOWN, MK_LBUTTON, at);
    Main()->MainWndProc(WM_LBUTTONUP, 0, at);
}

void PanelTest::ChoosePopup(TControl* control, const std::string& caption) {
    // The answer is set before Popup so the seam can choose the item when the menu shows.
    Seam->AnswerPopup(caption);
    Main()->SourcePopupMenu->PopupComponent = control;
    Main()->SourcePopupMenu->Popup(0, 0);
}

std::string PanelTest::TakeWritten() {
    // With no link yet made there is nothing to take.
    if (!link_) return {};
    std::string out = link_->Written.substr(taken_);
    // The next call returns only bytes written after this one; with no new writes it returns "".
    taken_ = link_->Written.size();
    return out;
}

std::string PanelTest::Picture(TImage* image) const {
    auto* shown = dynamic_cast<TBitmap*>(image->Picture()->Graphic());
    if (!shown || shown->Empty()) return "none";
    const std::pair<TImage*, const char*> templates[] = {{Main()->Yellow_Off_Key_Image, "YELLOW_OFF"},
                                                         {Main()->Yellow_On_Key_Image, "YELLOW_ON"},
                                                         {Main()->Green_Off_Key_Image, "GREEN_OFF"},
                                                         {Main()->Green_On_Key_Image, "GREEN_ON"},
                                                         {Main()->White_Off_Key_Image, "WHITE_OFF"}};
    for (const auto& [image_, name] : templates) {
        auto* bitmap = dynamic_cast<TBitmap*>(image_->Picture()->Graphic());
        // A template of another size can never match, so it is skipped before pixels are compared.
        if (!bitmap || bitmap->Width() != shown->Width() || bitmap->Height() != shown->Height()) continue;
        bool same = true;
        // Four sample pixels decide the match and the first matching template wins, so a picture
        // that differs only elsewhere still counts as that template.
        for (const TPoint p : {TPoint(29, 29), TPoint(8, 8), TPoint(3, 29), TPoint(50, 52)})
            same = same && bitmap->Canvas()->Pixels(p.X, p.Y) == shown->Canvas()->Pixels(p.X, p.Y);
        if (same) return name;
    }
    return "other";
}

std::string PanelTest::Pictures(int first, int last) const {
    std::string out;
    // Slots 0 to 2 give, e.g., "GREEN_ON YELLOW_OFF none".
    for (int i = first; i <= last; ++i) out += (i > first ? " " : "") + Picture(i);
    return out;
}

std::string PanelTest::ReadFile(const std::string& name) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void PanelTest::WriteFile(const std::string& name, const std::string& bytes) {
    // An existing file is truncated, so it holds exactly bytes afterwards.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}
