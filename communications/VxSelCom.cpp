/*
 * Finds which serial ports can be opened and lets the user pick one in a small dialog.
 * IsPortAvailable tries to open the device name "\\.\COMn" in one of two ways: through a probe
 * dispatcher that opens and closes the device, or through a plain device open. A port that fails
 * only because it is held elsewhere still counts as available when ShowPortsInUse is set. The
 * dialog builds its controls in code, fills its list with every available port from COM1 to COM50
 * when it is created, and reports the chosen entry as text or as a number. FormCreate is published
 * under its own name.
 */
#include "communications/VxSelCom.h"

#include "communications/VxWin32.h"
#include "platform/comm/Comm.h"
#include "platform/ui/TypInfo.h"
#include "platform/win/Sync.h"

#include <string>

// UseDispatcherForAvail chooses the probe dispatcher over a plain device open; ShowPortsInUse lets
// a port that another program holds be listed as available.
bool UseDispatcherForAvail = true;
bool ShowPortsInUse = true;

namespace {

// Opens the device without starting the port, so that CloseCom can close it again.
class TProbeDispatcher : public TVexWin32Dispatcher {
public:
    TProbeDispatcher() : TVexWin32Dispatcher(nullptr) {}

    bool Probe(const std::string& Name) {
        // Clears the thread's last error so that HeldElsewhere, which is read after a failed
        // probe, sees only what this open left behind.
        SetLastError(0);
        const int id = OpenCom(Name.c_str(), 64, 64);
        if (id < 0) return false;
        // CloseCom closes the device recorded in FDeviceId, so the new id must be stored first.
        FDeviceId = id;
        CloseCom();
        return true;
    }
};

// A port that is merely in use elsewhere; one the user may not open is not available.
bool HeldElsewhere() {
    // Only a sharing violation counts; access denied or a missing device leaves the port
    // unavailable.
    return ShowPortsInUse && GetLastError() == ERROR_SHARING_VIOLATION;
}

constexpr WORD HighestListedPort = 50;

} // namespace

bool IsPortAvailable(WORD ComNum) {
    // Port numbers start at 1, so 0 is never available.
    if (ComNum == 0) return false;
    // The "\\.\" device namespace also opens ports above COM9; for example, ComNum 12 gives
    // "\\.\COM12".
    const std::string name = "\\\\.\\COM" + std::to_string(ComNum);
    if (UseDispatcherForAvail) {
        TProbeDispatcher probe;
        return probe.Probe(name) || HeldElsewhere();
    }
    const HANDLE device = OpenComm(name);
    // A failed open counts as available only when the port is held elsewhere; a successful one is
    // closed again at once.
    if (device == INVALID_HANDLE_VALUE) return HeldElsewhere();
    CloseHandle(device);
    return true;
}

TComSelectForm::TComSelectForm(TComponent* AOwner) : TForm(AOwner) {
    Bevel1 = new TBevel(this);
    Label1 = new TLabel(this);
    Label2 = new TLabel(this);
    OkBtn = new TButton(this);
    AbortBtn = new TButton(this);
    PortsComboBox = new TComboBox(this);
    BeginLoading();
    SetName("ComSelectForm");
    SetCaption("Select Port");
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(poScreenCenter);
    SetClientSize(220, 131);

    Bevel1->SetName("Bevel1");
    Bevel1->SetParent(this);
    Bevel1->SetBounds(8, 8, 204, 53);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetCaption("The configured serial port is not valid.");
    Label1->SetBounds(16, 16, 188, 13);
    Label2->SetName("Label2");
    Label2->SetParent(this);
    Label2->SetCaption("Please choose another port.");
    Label2->SetBounds(16, 38, 188, 13);

    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(this);
    OkBtn->SetCaption("OK");
    OkBtn->SetDefault(true);
    OkBtn->SetModalResult(mrOk);
    OkBtn->SetBounds(30, 98, 75, 25);
    AbortBtn->SetName("AbortBtn");
    AbortBtn->SetParent(this);
    AbortBtn->SetCaption("Cancel");
    AbortBtn->SetModalResult(mrCancel);
    AbortBtn->SetBounds(115, 98, 75, 25);

    PortsComboBox->SetName("PortsComboBox");
    PortsComboBox->SetParent(this);
    PortsComboBox->SetStyle(csDropDownList);
    PortsComboBox->SetBounds(8, 68, 204, 21);

    OnCreate = TNotifyEvent::Bind<&TComSelectForm::FormCreate>(this);
    EndLoading();
}

void TComSelectForm::FormCreate(TObject*) {
    // Each port from 1 to 50 is probed in turn, and each probe opens and closes the device.
    for (WORD n = 1; n <= HighestListedPort; ++n)
        if (IsPortAvailable(n)) PortsComboBox->Items()->Add("COM" + std::to_string(n));
    const bool any = PortsComboBox->Items()->Count() > 0;
    // Selecting the first entry means SelectedCom returns a port without the user having to pick
    // one.
    if (any) PortsComboBox->SetItemIndex(0);
    // With nothing to choose there is nothing to confirm.
    OkBtn->SetEnabled(any);
}

std::string TComSelectForm::SelectedCom() const {
    const int index = PortsComboBox->ItemIndex();
    // Returns an empty string when there is no selection or the index is outside the list.
    if (index < 0 || index >= PortsComboBox->Items()->Count()) return std::string();
    return PortsComboBox->Items()->Strings(index);
}

WORD TComSelectForm::SelectedComNum() const {
    const std::string entry = SelectedCom();
    // Entries look like "COM" followed by digits; anything of three characters or fewer gives 0.
    // For "COM12", n becomes 1 and then 12. A non-digit, or a value above 0xFFFF, also gives 0.
    if (entry.size() <= 3) return 0;
    DWORD n = 0;
    for (std::size_t i = 3; i < entry.size(); ++i) {
        const char c = entry[i];
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<DWORD>(c - '0');
        if (n > 0xFFFF) return 0;
    }
    return static_cast<WORD>(n);
}

// --- Published methods ----------------------------------------------------------------------------

namespace {

// The dialog's handler by name, as its form names it.
} // namespace

void PublishVxSelComMethods() {
    // Registers FormCreate under the name the form uses, so the form's OnCreate can be found by
    // name.
    PublishMethods<TComSelectForm, TForm>({published::Method<&TComSelectForm::FormCreate>("FormCreate")});
}
