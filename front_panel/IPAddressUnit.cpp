/*
 * Asks for the switcher's address and connects the main form's link to it. OK, or Enter in the
 * edit, checks the text with ScanDottedAddress and a 0 to 255 test per number, then rewrites it in
 * plain dotted form. It then aims the link at that address and the main form's port, opens the
 * port, and pumps messages until the connect event clears the port's tag, the link goes away, or
 * the time-out passes. A made connection gives the main form the address and sends two set-up
 * commands. Cancel, or closing while unconnected, closes the port and calls the main form's
 * ShutDownPanel.
 */
#include "front_panel/IPAddressUnit.h"

#include "front_panel/DorvexMainUnit.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"

#include "platform/ui/TypInfo.h"
#include <cctype>
#include <climits>

TIPAddressForm* IPAddressForm = nullptr;

// Reads four numbers joined by single dots, each allowed leading white space and one sign; a
// missing dot or digit, or a value above INT_MAX, gives nullopt. Signs and leading zeros pass, so
// " 010.-1.2.3" gives {10, -1, 2, 3}, and the range is left to the caller.
std::optional<std::array<int, 4>> ScanDottedAddress(const std::string& Text) {
    std::array<int, 4> numbers{};
    std::size_t p = 0;
    for (int n = 0; n < 4; ++n) {
        if (n > 0) {
            if (p >= Text.size() || Text[p] != '.') return std::nullopt;
            ++p;
        }
        while (p < Text.size() && std::isspace(static_cast<unsigned char>(Text[p]))) ++p;
        bool negative = false;
        if (p < Text.size() && (Text[p] == '+' || Text[p] == '-')) negative = Text[p++] == '-';
        if (p >= Text.size() || !std::isdigit(static_cast<unsigned char>(Text[p]))) return std::nullopt;
        long long value = 0;
        while (p < Text.size() && std::isdigit(static_cast<unsigned char>(Text[p]))) {
            value = value * 10 + (Text[p++] - '0');
            if (value > INT_MAX) return std::nullopt;
        }
        numbers[static_cast<std::size_t>(n)] = static_cast<int>(negative ? -value : value);
    }
    return numbers;
}

TIPAddressForm::TIPAddressForm(TComponent* AOwner) : TForm(AOwner) {
    BeginLoading();
    SetName("IPAddressForm");
    SetCaption("Please enter the IP Address of the Device");
    SetBorderStyle(bsSingle);
    SetBorderIcons({biSystemMenu});
    SetPosition(poMainFormCenter);
    SetClientSize(475, 201);
    OnActivate = TNotifyEvent::Bind<&TIPAddressForm::FormActivate>(this);
    OnClose = TCloseEvent::Bind<&TIPAddressForm::FormClose>(this);

    IPAddrEdit = new TLabeledEdit(this);
    IPAddrEdit->SetName("IPAddrEdit");
    IPAddrEdit->SetBounds(152, 72, 171, 21);
    IPAddrEdit->SetMaxLength(15);
    IPAddrEdit->EditLabel()->SetCaption("IP Address");
    IPAddrEdit->OnKeyUp = TKeyEvent::Bind<&TIPAddressForm::IPAddrEditKeyUp>(this);
    IPAddrEdit->SetParent(this);

    IP_OkayBtn = new TButton(this);
    IP_OkayBtn->SetName("IP_OkayBtn");
    IP_OkayBtn->SetBounds(128, 144, 89, 29);
    IP_OkayBtn->SetCaption("OK");
    IP_OkayBtn->OnClick = TNotifyEvent::Bind<&TIPAddressForm::IP_OkayBtnClick>(this);
    IP_OkayBtn->SetParent(this);

    IP_CloseBtn = new TButton(this);
    IP_CloseBtn->SetName("IP_CloseBtn");
    IP_CloseBtn->SetBounds(258, 144, 89, 29);
    IP_CloseBtn->SetCaption("Cancel");
    IP_CloseBtn->OnClick = TNotifyEvent::Bind<&TIPAddressForm::IP_CancelBtnClick>(this);
    IP_CloseBtn->SetParent(this);
    EndLoading();
}

TIPAddressForm::~TIPAddressForm() {
    // Clears the global only while it still points at this dialog, so a newer dialog stays
    // reachable.
    if (IPAddressForm == this) IPAddressForm = nullptr;
}

void TIPAddressForm::FormActivate(TObject*) {
    IPAddrEdit->SetText(DorvexMainForm->GetIPText());
    // Typing goes to the address at once, and Enter confirms it.
    if (IPAddrEdit->CanFocus()) IPAddrEdit->SetFocus();
}

void TIPAddressForm::FormClose(TObject*, TCloseAction&) {
    TDorvexMainForm* main = DorvexMainForm;
    // A close with no open port, for instance from the title bar's close box, goes the Cancel way.
    if (main && (!main->Link || !main->Link->Open())) IP_CancelBtnClick(this);
}

void TIPAddressForm::IPAddrEditKeyUp(TObject*, WORD& Key, TShiftState) {
    if (Key == 13) IP_OkayBtnClick(this);
}

void TIPAddressForm::IP_CancelBtnClick(TObject*) {
    TDorvexMainForm* main = DorvexMainForm;
    if (main) {
        // The port is closed before ShutDownPanel runs, after which Link may be null.
        if (main->Link) main->Link->SetOpen(false);
        main->ShutDownPanel();
    }
    Close();
}

bool TIPAddressForm::ValidateAddress() {
    const std::string text = IPAddrEdit->Text();
    const auto numbers = ScanDottedAddress(text);
    bool valid = numbers.has_value();
    if (valid)
        for (int n : *numbers) valid = valid && n >= 0 && n <= 255;
    if (!valid) {
        MessageDlg(" Invalid IP Address \"" + text + ".\" Enter a valid one and try again.", mtError, {mbOK},
                   0);
        return false;
    }
    IPAddrEdit->SetText(Format("%d.%d.%d.%d", {(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]}));
    return true;
}

void TIPAddressForm::IP_OkayBtnClick(TObject*) {
    TDorvexMainForm* main = DorvexMainForm;
    // Enter in the edit comes here too: one connection attempt at a time.
    if (!main || !main->Link || !IP_OkayBtn->Enabled() || !ValidateAddress()) return;
    const std::string text = IPAddrEdit->Text();
    TSwitcherLink* link = main->Link.get();
    link->SetTarget(text, Format("%d", {main->GetPortNumber()}));

    // The connect event clears the tag. Cancel, or the end of the program, may free the port meanwhile.
    bool timedOut = false;
    {
        // While the attempt waits, OK is off and the wait cursor shows.
        IP_OkayBtn->SetEnabled(false);
        Screen->SetCursor(crHourGlass);
        struct TWaitEnd {
            TIPAddressForm* Form;
            ~TWaitEnd() {
                Screen->SetCursor(crDefault);
                Form->IP_OkayBtn->SetEnabled(true);
            }
        } waitEnd{this};

        // Tag 1 marks the attempt as waiting; it is set before opening so that a connect event
        // raised during SetOpen still clears it.
        link->SetPortTag(1);
        link->SetOpen(true);
        const std::uint64_t start = GetTickCount64();
        // The loop also stops once Link no longer holds this link, since Cancel or shut-down run
        // from ProcessMessages may have freed it; from then on link is not read.
        while (main->Link.get() == link && link->PortTag() == 1 && !Application->Terminated()) {
            if (GetTickCount64() - start >= ConnectTimeoutMs) {
                timedOut = true;
                break;
            }
            Application->ProcessMessages();
            // Sleeps until a message arrives or 1 ms passes, so the wait does not spin; skipped
            // when the message just handled ended the attempt.
            if (main->Link.get() == link && link->PortTag() == 1) WaitMessageTimeout(1);
        }
    }
    // On time-out the waiting mark is cleared and, if the link is still the form's, the port is
    // closed; the dialog stays open.
    if (timedOut) {
        link->SetPortTag(0);
        MessageDlg(" Device not found at IP Address \"" + text + ".\" Run program again with the correct address.",
                   mtError, {mbOK}, 0);
        if (main->Link.get() == link) link->SetOpen(false);
        return;
    }
    // Either the link was freed, or the loop ended on program termination with the tag still 1:
    // nothing more to do.
    if (main->Link.get() != link || link->PortTag() == 1) return;

    // Only an open port keeps the address: the main form's label and stored text take it, then
    // both set-up commands go out, each ended by "\n\r".
    if (link->Open()) {
        main->IP_AddressLbl->SetCaption(text);
        main->SetIPText(text);
        link->PutString("Remote 0\n\r");
        link->PutString("Lockout 2\n\r");
    } else {
        MessageDlg(" Unable to connect to IP Address " + text + ". Please close application and try again.",
                   mtError, {mbOK}, 0);
    }
    Close();
}

// --- Published methods ----------------------------------------------------------------------------

namespace {

// The handlers by name, so that the form's components stream their events as their handlers' names.
const bool kMethodsPublished = [] {
    using namespace published;
    using F = TIPAddressForm;
    // Runs once during static initialisation, before any form streams its events by these names.
    PublishMethods<F, TForm>({
        Method<&F::FormActivate>("FormActivate"),
        Method<&F::FormClose>("FormClose"),
        Method<&F::IP_OkayBtnClick>("IP_OkayBtnClick"),
        Method<&F::IP_CancelBtnClick>("IP_CancelBtnClick"),
        Method<&F::IPAddrEditKeyUp>("IPAddrEditKeyUp"),
    });
    return true;
}();

} // namespace
