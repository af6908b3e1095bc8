/*
 * Runs a port component over a TCP socket, as client or server, in place of a serial device,
 * optionally through a SOCKS 4, 4a or 5 proxy, and publishes its properties. InitializePort
 * resolves the address and sets up the socket on the Winsock dispatcher; for a proxy it connects
 * to the proxy and sets FSocksPending, which the following PortOpen consumes. PortOpen creates a
 * hidden window that receives the socket's event messages and runs the proxy exchange
 * synchronously, reading exact-size replies from the receive ring while triggers are held. It then
 * announces the connection. FOpenSerial stamps each open so that messages posted for an earlier
 * one are ignored. The shared FAlive flag lets code that has run user handlers find out whether
 * the port was freed meanwhile.
 */
#include "communications/VxWnPort.h"

#include "communications/VxErrors.h"
#include "communications/VxExcept.h"
#include "communications/VxMisc.h"
#include "communications/VxWnsock.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"
#include "platform/win/Messages.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A proxy that has not answered by then never will.
constexpr std::int32_t SocksTimeoutSecs = 10;
// Caps how many of the host's addresses EnumHostAddresses lists.
constexpr int MaxHostAddresses = 256;

// Protocol bytes of SOCKS 4 and 5 as the requests below send them and the replies are checked
// against.
constexpr BYTE Socks4Version = 4;
constexpr BYTE Socks5Version = 5;
constexpr BYTE SocksConnect = 1;
constexpr BYTE Socks4Granted = 90;
constexpr BYTE Socks5MethodNone = 0;
constexpr BYTE Socks5MethodUserPassword = 2;
constexpr BYTE Socks5AuthVersion = 1;
constexpr BYTE Socks5AddrIPv4 = 1;
constexpr BYTE Socks5AddrName = 3;
constexpr BYTE Socks5AddrIPv6 = 4;
// A SOCKS 5 user or password field carries a one-byte length, so a longer value is cut to this
// size.
constexpr std::size_t Socks5MaxField = 255;

// Entry i is the text for error code ecSocksRejected + i, as SocksErrorText indexes it, so the
// order must follow those codes.
const char* const SocksTexts[] = {
    "Request rejected or failed by the SOCKS server",
    "Request rejected: the SOCKS server cannot reach identd on the client",
    "Request rejected: identd reports a different user-id",
    "Invalid or missing reply from the SOCKS server",
    "SOCKS server: general failure",
    "SOCKS server: connection not allowed by ruleset",
    "SOCKS server: network unreachable",
    "SOCKS server: host unreachable",
    "SOCKS server: connection refused",
    "SOCKS server: TTL expired",
    "SOCKS server: command not supported",
    "SOCKS server: address type not supported",
    "SOCKS server replied with an IPv6 address",
    "SOCKS server replied with an unknown address type",
};

// The exception keeps the code, and its message is replaced only when SocksErrorText knows the
// code.
EVexSocketException SocksException(int ErrCode) {
    EVexSocketException e(ErrCode);
    const std::string text = SocksErrorText(ErrCode);
    if (!text.empty()) e.Message = text;
    return e;
}

// High byte first (network order): port 8080 (0x1F90) is sent as 0x1F then 0x90.
void AppendPort(std::string& S, WORD Port) {
    S += static_cast<char>(Port >> 8);
    S += static_cast<char>(Port & 0xFF);
}

// Address in network order, as it lies in memory.
void AppendAddress(std::string& S, DWORD Address) {
    char bytes[4];
    std::memcpy(bytes, &Address, sizeof bytes);
    S.append(bytes, sizeof bytes);
}

// Length-prefixed field: a 300-character user code is sent as the byte 255 followed by its first
// 255 characters.
void AppendField(std::string& S, const std::string& Field) {
    const std::size_t size = std::min(Field.size(), Socks5MaxField);
    S += static_cast<char>(size);
    S.append(Field, 0, size);
}

} // namespace

// Codes outside ecSocksRejected..ecSocksBoundUnknown give an empty string, and SocksException then
// keeps the exception's own message.
std::string SocksErrorText(int Code) {
    if (Code < ecSocksRejected || Code > ecSocksBoundUnknown) return std::string();
    return SocksTexts[Code - ecSocksRejected];
}

// --- TVexSocksServerInfo ------------------------------------------------------------------------

void TVexSocksServerInfo::SetAddress(const std::string& Value) {
    if (Value != FAddress) FAddress = Value;
}

void TVexSocksServerInfo::SetPassword(const std::string& Value) {
    if (Value != FPassword) FPassword = Value;
}

void TVexSocksServerInfo::SetPort(WORD Value) {
    if (Value != FPort) FPort = Value;
}

void TVexSocksServerInfo::SetSocksVersion(TVexSocksVersion Value) {
    if (Value != FSocksVersion) FSocksVersion = Value;
}

void TVexSocksServerInfo::SetUserCode(const std::string& Value) {
    if (Value != FUserCode) FUserCode = Value;
}

// --- Life cycle ---------------------------------------------------------------------------------

TVexCustomWinsockPort::TVexCustomWinsockPort(TComponent* AOwner)
    : TVexCustomComPort(AOwner), FSocksServerInfo(std::make_unique<TVexSocksServerInfo>()) {
    // Adds the Winsock layer to the layers this port can use, and lists the host's addresses at
    // once so the published list is filled from the start.
    FDeviceLayers.Include(dlWinsock);
    EnumHostAddresses();
}

TVexCustomWinsockPort::~TVexCustomWinsockPort() {
    // A failed DonePort is swallowed so that the flag and window below are still dealt with.
    Destroying();
    if (PortState() == psOpen) {
        try {
            DonePort();
        } catch (...) {
            // A trace or log file that could not be written; the port closes all the same.
        }
    }
    *FAlive = false;
    // FAlive is cleared first, so handler code still on the stack that holds the flag sees the
    // port is gone before the window disappears.
    if (FSockWindow != 0) DestroyWindow(std::exchange(FSockWindow, 0));
}

bool TVexCustomWinsockPort::Winsock() const {
    return DeviceLayer() == dlWinsock;
}

// Called only while the port has its dispatcher, so it never opens the port.
TVexWinsockDispatcher* TVexCustomWinsockPort::SocketDispatcher() {
    if (!Winsock()) return nullptr;
    // Returns nullptr when the current dispatcher is not a Winsock one, as well as when the layer
    // is not Winsock.
    return dynamic_cast<TVexWinsockDispatcher*>(GetDispatcher());
}

// --- Settings -----------------------------------------------------------------------------------

void TVexCustomWinsockPort::CheckClosed() const {
    // Address, service and mode are read only when the socket is set up, so changing them while
    // open is refused.
    if (PortState() == psOpen) throw EVexSocketException(ecWsChangeWhileConnected);
}

void TVexCustomWinsockPort::SetWsAddress(const std::string& Value) {
    // The comparison is made before trimming: " 23" differs from a stored "23", so it still must
    // pass CheckClosed, and "23" is what is stored.
    if (Value == FWsAddress) return;
    CheckClosed();
    FWsAddress = Trim(Value);
}

void TVexCustomWinsockPort::SetWsPort(const std::string& Value) {
    if (Value == FWsPort) return;
    CheckClosed();
    FWsPort = Trim(Value);
}

void TVexCustomWinsockPort::SetWsMode(TWsMode Value) {
    if (Value == FWsMode) return;
    CheckClosed();
    FWsMode = Value;
}

TStringList* TVexCustomWinsockPort::WsLocalAddresses() {
    // The list is rebuilt at each read, so a list given through SetWsLocalAddresses lasts only
    // until the next read.
    EnumHostAddresses();
    return &FHostAddresses;
}

void TVexCustomWinsockPort::SetWsLocalAddresses(const TStringList* Value) {
    if (Value != nullptr && Value != &FHostAddresses) FHostAddresses.Assign(*Value);
}

void TVexCustomWinsockPort::EnumHostAddresses() {
    // Cleared first, so a missing or failed Winsock startup, or a failed lookup, leaves the list
    // empty.
    FHostAddresses.Clear();
    if (VexSocket == nullptr || VexSocket->StartupError() != 0) return;
    const std::string name = VexSocket->GetLocalHost();
    const THostEnt* host = SockFuncs.gethostbyname(name.c_str());
    if (host == nullptr || host->h_addr_list == nullptr || host->h_length < 4) return;
    // Each entry is formatted from its first four bytes as a dotted quad; hosts whose addresses
    // are shorter than four bytes give no entries.
    for (int i = 0; i < MaxHostAddresses && host->h_addr_list[i] != nullptr; ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(host->h_addr_list[i]);
        FHostAddresses.Add(Format("%d.%d.%d.%d", {b[0], b[1], b[2], b[3]}));
    }
}

// The service starts as "telnet": an empty one is written too.
void TVexCustomWinsockPort::DefineProperties(TFiler* Filer) {
    TVexCustomComPort::DefineProperties(Filer);
    DefineExplicitDefaults(Filer, this, {"WsPort"});
}

void TVexCustomWinsockPort::SetUseMSRShadow(bool NewUse) {
    // A socket has no modem status lines, so the shadow is always off on Winsock whatever is
    // asked.
    TVexCustomComPort::SetUseMSRShadow(Winsock() ? false : NewUse);
}

void TVexCustomWinsockPort::DeviceLayerChanged() {
    // Switching to Winsock turns TAPI and the status shadow off; switching back to a serial device
    // sets TAPI to automatic.
    if (Winsock()) {
        SetTapiMode(tmOff);
        SetUseMSRShadow(false);
    } else {
        SetTapiMode(tmAuto);
    }
}

void TVexCustomWinsockPort::ValidateComport() {
    // A socket port has no COM number to check.
    if (!Winsock()) TVexCustomComPort::ValidateComport();
}

TVexBaseDispatcher* TVexCustomWinsockPort::ActivateDeviceLayer() {
    if (Winsock()) return new TVexWinsockDispatcher(this);
    return TVexCustomComPort::ActivateDeviceLayer();
}

// --- Opening ------------------------------------------------------------------------------------

WORD TVexCustomWinsockPort::ServicePort(const std::string& Service) const {
    // A service made only of digits is a decimal port: "0023" gives 23, and "70000" gives 0, which
    // callers refuse. The empty string and any other text go to the service lookup. The result is
    // in host order, and callers apply htons.
    if (!Service.empty() &&
        std::all_of(Service.begin(), Service.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        DWORD port = 0;
        for (char c : Service) {
            port = port * 10 + static_cast<DWORD>(c - '0');
            // A number beyond a port's range names no port rather than another one.
            if (port > 0xFFFF) return 0;
        }
        return static_cast<WORD>(port);
    }
    return VexSocket->LookupService(Service);
}

DWORD TVexCustomWinsockPort::ResolveAddress(const std::string& Address) const {
    // A dotted address is tried first; only a string that does not parse is looked up as a host
    // name. Callers treat 0 as unresolved.
    DWORD address = VexSocket->String2NetAddr(Address);
    if (address == INADDR_NONE) address = VexSocket->LookupName(Address);
    return address;
}

int TVexCustomWinsockPort::OpenFailure(int ErrCode) {
    // Without an OnWsError handler the failure is raised; with one, the handler hears of it and
    // the negated code is returned to the opener.
    if (!OnWsError) throw EVexSocketException(ErrCode);
    OnWsError(this, ErrCode);
    return -ErrCode;
}

int TVexCustomWinsockPort::InitializePort() {
    if (!Winsock()) return TVexCustomComPort::InitializePort();
    if (VexSocket == nullptr) throw EVexSocketException::CreateNoInit(ecWinsockDllError);
    TVexWinsockDispatcher* disp = SocketDispatcher();
    // Each open gets a new serial, so close messages still queued from an earlier open no longer
    // match.
    ++FOpenSerial;
    FConnected = false;
    FConnectHeld = false;
    FSocksPending = false;

    const bool client = FWsMode == wsClient;
    DWORD address = 0;
    if (client) {
        // The device name is set before the checks, so it describes the attempt even when the open
        // fails.
        disp->DeviceName = "Winsock client, connect to " + FWsAddress + " on port " + FWsPort;
        if (FWsAddress.empty()) throw EVexSocketException(WSAEDESTADDRREQ);
        // Through a proxy the destination is not resolved here: OpenSocksConnection connects to
        // the proxy, and the destination is sent during the negotiation.
        if (FSocksServerInfo->SocksVersion() != svNone) return OpenSocksConnection(disp);
        address = ResolveAddress(FWsAddress);
        if (address == 0) return OpenFailure(ecWsCannotResolve);
    } else {
        disp->DeviceName = "Winsock server on port " + FWsPort;
    }
    const WORD port = ServicePort(FWsPort);
    // Port 0 comes from an unknown service or an out-of-range number.
    if (port == 0) throw EVexSocketException(ecWsPortInvalid);

    disp->InitSocketData(FWsLocalAddressIndex, address, FWsTelnet, client, VexSocket->htons(port));
    const int code = disp->InitSocket(InSize(), OutSize());
    // Out of memory is returned, not raised; any other negative code is raised as its positive
    // value.
    if (code == ecOutOfMemory) return code;
    if (code < 0) throw EVexSocketException(-code);
    return ecOK;
}

int TVexCustomWinsockPort::OpenSocksConnection(TVexWinsockDispatcher* Disp) {
    const TVexSocksServerInfo& proxy = *FSocksServerInfo;
    const DWORD address = ResolveAddress(proxy.Address());
    if (address == 0) return OpenFailure(ecWsCannotResolve);
    // The proxy speaks raw bytes: telnet would double a 0xFF or pad a CR in a port, an address or
    // a password. It goes on once the proxy has connected us.
    Disp->InitSocketData(FWsLocalAddressIndex, address, false, true, VexSocket->htons(proxy.Port()));
    const int code = Disp->InitSocket(InSize(), OutSize());
    if (code == ecOutOfMemory) return code;
    // A connection to the proxy that cannot be set up: OnWsError hears of it as a proxy that
    // cannot be reached (9007); without it the socket's own error is raised.
    if (code < 0) {
        if (OnWsError) return OpenFailure(ecWsCannotResolve);
        throw EVexSocketException(-code);
    }
    // PortOpen takes this flag and runs the negotiation once the port is open.
    FSocksPending = true;
    return ecOK;
}

void TVexCustomWinsockPort::PortOpen() {
    TVexWinsockDispatcher* disp = SocketDispatcher();
    if (disp == nullptr) {
        TVexCustomComPort::PortOpen();
        return;
    }
    // The window is created once and reused by later opens; the dispatcher is told where to post
    // socket events.
    if (FSockWindow == 0) {
        FSockWindow =
            CreateMessageWindow("vxWsPort", [this](HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
                return SockWndProc(Wnd, Msg, wParam, lParam);
            });
        if (FSockWindow == 0) throw EInternal(ecInternal);
    }
    disp->SetPortWindow(FSockWindow);
    // A false result means the port was closed, reopened or freed during the negotiation, so
    // nothing more is done with it.
    if (std::exchange(FSocksPending, false) && !ContinueSocksNegotiation()) return;

    const auto alive = FAlive;
    const WPARAM serial = FOpenSerial;
    // A connect event held during the negotiation is announced only after the base open, and only
    // if the port is still alive, still the same open and open.
    const bool announce = std::exchange(FConnectHeld, false);
    TVexCustomComPort::PortOpen();
    if (announce && *alive && FOpenSerial == serial && PortState() == psOpen) DoConnect();
}

void TVexCustomWinsockPort::PortClose() {
    const auto alive = FAlive;
    TVexCustomComPort::PortClose();
    // DoDisconnect runs only while the object still exists and the layer is Winsock.
    if (*alive && Winsock()) DoDisconnect();
}

// --- Connection events --------------------------------------------------------------------------

void TVexCustomWinsockPort::PostClose(bool DeliverFirst) {
    // The current serial travels with the message; DeliverFirst asks the window to drain the
    // connection's remaining bytes to the triggers before closing.
    if (FSockWindow != 0) PostMessage(FSockWindow, SocketCloseMsg, FOpenSerial, DeliverFirst ? 1 : 0);
}

LRESULT TVexCustomWinsockPort::SockWndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg != SocketEventMsg && Msg != SocketCloseMsg) return DefWindowProc(Wnd, Msg, wParam, lParam);
    const auto alive = FAlive;
    try {
        if (Msg == SocketCloseMsg) {
            // A close posted for an earlier open is ignored.
            if (wParam != FOpenSerial) return 0;
            if (lParam != 0 && PortState() == psOpen) {
                if (TVexWinsockDispatcher* disp = SocketDispatcher())
                    VexSocket->DrainConnection(disp->ComHandle());
                // A handler may have closed or freed the port meanwhile.
                if (!*alive || wParam != FOpenSerial) return 0;
            }
            SetOpen(false);
            return 0;
        }
        // For event messages wParam holds the event kind or, in the default case, an error code.
        switch (wParam) {
        case wsAcceptEvent:
            // The accept event's lParam carries the peer's address; the return value, 1 or 0,
            // tells the dispatcher whether to accept it.
            return DoAccept(TInAddr{static_cast<DWORD>(lParam)}) ? 1 : 0;
        case wsConnectEvent:
            // Through a proxy the connection is made only when the proxy has made it.
            if (FNegotiating)
                FConnectHeld = true;
            else
                DoConnect();
            return 0;
        case wsCloseEvent:
            // A reply the proxy sent before it closed is still read.
            if (FNegotiating)
                FSocksPeerClosed = true;
            else
                PostClose();
            return 0;
        case wsPeerLeftEvent:
            DoDisconnect();
            return 0;
        default:
            DoError(static_cast<int>(wParam));
            return 0;
        }
    } catch (...) {
        // Errors after opening never leave the port window.
        if (Application != nullptr) Application->HandleException(*alive ? this : nullptr);
    }
    // The catch passes the port to HandleException only if the port still exists.
    return 0;
}

bool TVexCustomWinsockPort::DoAccept(TInAddr Addr) {
    // A connection is accepted unless OnWsAccept refuses it.
    bool accept = true;
    if (OnWsAccept) OnWsAccept(this, Addr, accept);
    return accept;
}

void TVexCustomWinsockPort::DoConnect() {
    FConnected = true;
    if (OnWsConnect) OnWsConnect(this);
}

void TVexCustomWinsockPort::DoDisconnect() {
    // FConnected is cleared first, so in client mode only the first of two disconnects, such as a
    // peer-left event and then PortClose, reaches OnWsDisconnect; in server mode every call does.
    const bool tell = FConnected || FWsMode == wsServer;
    FConnected = false;
    if (tell && OnWsDisconnect) OnWsDisconnect(this);
}

void TVexCustomWinsockPort::DoError(int ErrCode) {
    // Any error that arrives before the proxy has answered ends the negotiation with it; SocksDone
    // keeps only the first error.
    if (FNegotiating && !FSocksFinished) {
        // The proxy connection failed: the negotiation ends with this error, and closes the port.
        SocksDone(ErrCode);
        // The handler is called below, so ContinueSocksNegotiation does not report the same error
        // twice.
        FSocksErrorReported = static_cast<bool>(OnWsError);
    } else if (WsErrorEndsConnection(ErrCode)) {
        // A server only drops the connection and keeps its port; a client closes the port, and
        // does so after the negotiation has returned when one is running.
        if (FWsMode == wsServer)
            DoDisconnect();
        else if (FNegotiating)
            FSocksPeerClosed = true; // closed once the negotiation has returned
        else
            PostClose();
    }
    if (OnWsError) OnWsError(this, ErrCode);
}

// --- Proxy negotiation --------------------------------------------------------------------------

void TVexCustomWinsockPort::SocksDone(int ErrCode) {
    // Only the first error is kept, and an error arriving after the end is dropped. Clearing the
    // step and need stops the reply loop.
    if (!FSocksFinished && FSocksError == 0) FSocksError = ErrCode;
    FSocksFinished = true;
    FSocksStep = ssNone;
    FSocksNeed = 0;
}

void TVexCustomWinsockPort::ArmReply(TSocksStep Step, int Size) {
    // The reply loop waits until Size bytes are in the receive ring, then hands exactly those
    // bytes to SocksReply under this step.
    FSocksStep = Step;
    FSocksNeed = Size;
}

WORD TVexCustomWinsockPort::SocksDestinationPort() {
    const WORD port = ServicePort(FWsPort);
    // Callers test FSocksFinished after these two helpers, since a failure has already ended the
    // negotiation.
    if (port == 0) SocksDone(ecWsPortInvalid);
    return port;
}

DWORD TVexCustomWinsockPort::SocksDestination() {
    if (FWsAddress.empty()) {
        SocksDone(WSAEDESTADDRREQ);
        return 0;
    }
    const DWORD address = ResolveAddress(FWsAddress);
    if (address == 0) SocksDone(ecWsCannotResolve);
    return address;
}

void TVexCustomWinsockPort::SendSocksRequest() {
    std::string request;
    switch (FSocksServerInfo->SocksVersion()) {
    case svSocks4: {
        const WORD port = SocksDestinationPort();
        if (FSocksFinished) return;
        const DWORD address = SocksDestination();
        if (FSocksFinished) return;
        // SOCKS 4 request: version, connect, port high byte first (23 gives 0x00 0x17), four
        // address bytes, then the user code ended by a NUL. The reply is 8 bytes.
        request = {static_cast<char>(Socks4Version), static_cast<char>(SocksConnect)};
        AppendPort(request, port);
        AppendAddress(request, address);
        request += FSocksServerInfo->UserCode();
        request += '\0';
        ArmReply(ssSocks4Reply, 8);
        break;
    }
    case svSocks4a: {
        const WORD port = SocksDestinationPort();
        if (FSocksFinished) return;
        request = {static_cast<char>(Socks4Version), static_cast<char>(SocksConnect)};
        AppendPort(request, port);
        request += std::string{0, 0, 0, 1};
        request += FSocksServerInfo->UserCode();
        request += '\0';
        request += FWsAddress;
        request += '\0';
        ArmReply(ssSocks4Reply, 8);
        break;
    }
    case svSocks5:
        // Greeting: version 5, two methods, then the methods; the 2-byte reply holds the version
        // and the chosen method.
        request = {static_cast<char>(Socks5Version), 2, static_cast<char>(Socks5MethodNone),
                   static_cast<char>(Socks5MethodUserPassword)};
        ArmReply(ssMethodReply, 2);
        break;
    case svNone:
        // Without a proxy the negotiation ends at once with no error and nothing is sent.
        SocksDone(0);
        return;
    }
    PutString(request);
}

void TVexCustomWinsockPort::SendSocks5Connect() {
    // SOCKS 5 here always sends an IPv4 address resolved locally; the address is checked before
    // the port, which is the reverse of SOCKS 4.
    const DWORD address = SocksDestination();
    if (FSocksFinished) return;
    const WORD port = SocksDestinationPort();
    if (FSocksFinished) return;
    std::string request = {static_cast<char>(Socks5Version), static_cast<char>(SocksConnect), 0,
                           static_cast<char>(Socks5AddrIPv4)};
    AppendAddress(request, address);
    AppendPort(request, port);
    // Five bytes: version, status, reserved, address type and the first byte of the bound address,
    // which for a name is its length.
    ArmReply(ssConnectReply, 5);
    PutString(request);
}

void TVexCustomWinsockPort::SocksReply(const std::string& Reply) {
    const auto byte = [&Reply](std::size_t i) { return static_cast<BYTE>(Reply[i]); };
    switch (FSocksStep) {
    case ssSocks4Reply:
        // Statuses 91 to 93 map in order to the first three SOCKS 4 texts: 92 gives
        // ecSocksRejected + 1.
        switch (byte(1)) {
        case Socks4Granted:
            SocksDone(0);
            break;
        case Socks4Granted + 1:
        case Socks4Granted + 2:
        case Socks4Granted + 3:
            SocksDone(ecSocksRejected + byte(1) - Socks4Granted - 1);
            break;
        default:
            SocksDone(ecSocksBadReply);
            break;
        }
        break;
    case ssMethodReply:
        if (byte(1) == Socks5MethodNone) {
            SendSocks5Connect();
        } else if (byte(1) == Socks5MethodUserPassword) {
            // User/password sub-negotiation: version 1, then the length-prefixed user code and
            // password; a status byte of 0 in the 2-byte reply means accepted.
            std::string request{static_cast<char>(Socks5AuthVersion)};
            AppendField(request, FSocksServerInfo->UserCode());
            AppendField(request, FSocksServerInfo->Password());
            ArmReply(ssAuthReply, 2);
            PutString(request);
        } else {
            SocksDone(ecSocksBadReply);
        }
        break;
    case ssAuthReply:
        if (byte(1) == 0)
            SendSocks5Connect();
        else
            SocksDone(ecSocksBadReply);
        break;
    case ssConnectReply:
        if (byte(1) == 0) {
            // The bound address is read and dropped; its first byte came with the status.
            switch (byte(3)) {
            case Socks5AddrIPv4:
                // The rest of the bound address plus its 2-byte port: IPv4 has 4 - 1 = 3 left, and
                // IPv6 has 16 - 1 = 15. A name of length 10 leaves 10 + 2 bytes.
                ArmReply(ssBoundAddress, 3 + 2);
                break;
            case Socks5AddrName:
                ArmReply(ssBoundAddress, byte(4) + 2);
                break;
            case Socks5AddrIPv6:
                ArmReply(ssBoundAddress, 15 + 2);
                break;
            default:
                SocksDone(ecSocksBoundUnknown);
                break;
            }
        } else if (byte(1) <= 8) {
            // Statuses 1 to 8 map in order from the general failure: status 5 gives
            // ecSocks5GeneralFailure + 4.
            SocksDone(ecSocks5GeneralFailure + byte(1) - 1);
        } else {
            SocksDone(ecSocksBadReply);
        }
        break;
    case ssBoundAddress:
        SocksDone(0);
        break;
    case ssNone:
        break;
    }
}

// Returns false only when the port was closed, reopened or freed during the wait; otherwise it
// returns true, including after a failure that has posted a close.
bool TVexCustomWinsockPort::ContinueSocksNegotiation() {
    const auto alive = FAlive;
    const WPARAM serial = FOpenSerial;
    const auto stillOpen = [&] { return *alive && FOpenSerial == serial && PortState() == psOpen; };

    FNegotiating = true;
    FSocksFinished = false;
    FSocksPeerClosed = false;
    FSocksError = 0;
    FSocksErrorReported = false;
    FConnectHeld = false;
    ArmReply(ssNone, 0);
    // No trigger fires while the proxy answers, so nothing but the negotiation takes its bytes.
    TVexBaseDispatcher* disp = ValidDispatcher();
    bool wasBusy = false;
    // TEnd restores the busy state on every exit, exceptions included, unless the port was freed;
    // it leaves the dispatcher alone if the open it belongs to has ended.
    disp->SetEventBusy(wasBusy, true);
    struct TEnd {
        TVexCustomWinsockPort* Port;
        std::shared_ptr<bool> Alive;
        WPARAM Serial;
        TVexBaseDispatcher* Disp;
        ~TEnd() {
            if (!*Alive) return;
            Port->FNegotiating = false;
            // A dispatcher that a close has freed meanwhile is not touched.
            if (Port->FOpenSerial != Serial || Port->PortState() == psClosed) return;
            bool was = false;
            Disp->SetEventBusy(was, false);
        }
    } end{this, alive, serial, disp};

    SendSocksRequest();
    EventTimer timer;
    NewTimer(timer, Secs2Ticks(SocksTimeoutSecs));
    // Messages are handled during each one-tick delay, which is how the socket's bytes and events
    // arrive; handlers may close or free the port there. WM_QUIT, a peer close or 10 seconds
    // without an answer end the negotiation as a bad reply.
    while (!FSocksFinished) {
        // The reply is taken from the receive ring byte-exact: what the server sends after it
        // stays there for the port's users.
        while (!FSocksFinished && FSocksNeed > 0 && GetInBuffUsed() >= static_cast<DWORD>(FSocksNeed)) {
            std::string reply(static_cast<std::size_t>(FSocksNeed), '\0');
            GetBlock(reply.data(), static_cast<DWORD>(reply.size()));
            SocksReply(reply);
        }
        if (FSocksFinished) break;
        if (FSocksPeerClosed || TimerExpired(timer)) {
            SocksDone(ecSocksBadReply);
            break;
        }
        const std::int32_t last = DelayTicks(1, true);
        if (!stillOpen()) return false;
        if (last == static_cast<std::int32_t>(WM_QUIT)) SocksDone(ecSocksBadReply);
    }

    if (FSocksError == 0) {
        // Telnet handling, kept off while the proxy spoke, is switched on only now.
        if (FWsTelnet && stillOpen())
            if (TVexWinsockDispatcher* socketDisp = SocketDispatcher()) socketDisp->SetTelnet(true);
        // Through, and the other end has gone already: what came with the proxy's reply or after
        // it reaches the triggers first, as a connection's last bytes do without a proxy.
        if (FSocksPeerClosed) PostClose(true);
        return true;
    }
    // A failed negotiation must not announce a connection in PortOpen.
    FConnectHeld = false;
    // Without a handler the error is raised from PortOpen; with one it is reported, unless DoError
    // reported it already, and the port is closed by a posted message.
    if (!OnWsError) throw SocksException(FSocksError);
    if (!FSocksErrorReported) {
        OnWsError(this, FSocksError);
        if (!stillOpen()) return false;
    }
    PostClose();
    return true;
}

// --- Published ----------------------------------------------------------------------------------

void PublishVxWnPort() {
    using namespace published;
    using S = TVexSocksServerInfo;
    // The proxy settings are published as their own persistent object, with SocksVersion
    // defaulting to none.
    PublishProperties<S>({
        Property<S>(
            "Address", [](const S& s) { return s.Address(); },
            [](S& s, const std::string& v) { s.SetAddress(v); }),
        Property<S>(
            "Password", [](const S& s) { return s.Password(); },
            [](S& s, const std::string& v) { s.SetPassword(v); }),
        Property<S>(
            "Port", [](const S& s) { return s.Port(); }, [](S& s, WORD v) { s.SetPort(v); }),
        Property<S>(
            "SocksVersion", [](const S& s) { return s.SocksVersion(); },
            [](S& s, TVexSocksVersion v) { s.SetSocksVersion(v); }, svNone),
        Property<S>(
            "UserCode", [](const S& s) { return s.UserCode(); },
            [](S& s, const std::string& v) { s.SetUserCode(v); }),
    });

    using C = TVexWinsockPort;
    // The Winsock properties are appended to those of the serial port. WsSocksServerInfo has no
    // setter: its object is edited through its own properties.
    std::vector<TPropInfo> props = VexComPortProperties();
    // The host's own addresses, listed afresh at every read: nothing a stream could restore (and
    // the platform's string list is no persistent), so none is written.
    TPropInfo addresses = Property<C>(
        "WsLocalAddresses", [](const C& c) { return const_cast<C&>(c).PublishedAddresses(); },
        [](C& c, TPersistentStrings* v) { c.PublishedAddresses()->Assign(v); });
    // A read-only list rebuilt on each read is never written to a stream.
    addresses.Stored = [](const TObject*) { return false; };
    for (TPropInfo& p : std::vector<TPropInfo>{
             Property<C>(
                 "WsAddress", [](const C&c) { return c.WsAddress(); },
                 [](C&c, const std::string&v) { c.SetWsAddress(v); }),
             Property<C>(
                 "WsPort", [](const C&c) { return c.WsPort(); },
                 [](C&c, const std::string&v) { c.SetWsPort(v); }),
             Property<C>(
                 "WsMode", [](const C&c) { return c.WsMode(); }, [](C&c, TWsMode v) { c.SetWsMode(v); },
                 wsClient),
             Property<C>(
                 "WsTelnet", [](const C&c) { return c.WsTelnet(); }, [](C&c, bool v) { c.SetWsTelnet(v); },
                 true),
             addresses,
             Property<C>(
                 "WsLocalAddressIndex", [](const C&c) { return c.WsLocalAddressIndex(); },
                 [](C&c, int v) { c.SetWsLocalAddressIndex(v); }),
             Property<C>(
                 "WsSocksServerInfo", [](const C&c) { return c.WsSocksServerInfo(); }, nullptr),
             Field<C>("OnWsAccept", &C::OnWsAccept),
             Field<C>("OnWsConnect", &C::OnWsConnect),
             Field<C>("OnWsDisconnect", &C::OnWsDisconnect),
             Field<C>("OnWsError", &C::OnWsError),
             Field<C>("OnWaitChar", &C::OnWaitChar),
         })
        props.push_back(std::move(p));
    // The class is registered after its properties are published.
    PublishProperties<C, TVexBaseComponent>(std::move(props));
    RegisterClass<TVexWinsockPort>();
}
