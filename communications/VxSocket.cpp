/*
 * Wraps Winsock 1.1 in a component. It loads and starts the library, then routes WSAAsyncSelect
 * notifications through a hidden message window to the OnRead, OnWrite, OnAccept, OnConnect,
 * OnDisconnect and OnError events. Each socket operation first calls CheckLoaded, which raises
 * with the stored startup error. It then calls through SockFuncs and, on failure, passes
 * WSAGetLastError to DoError, which calls OnError or raises EVexSocketException. Connect, listen,
 * read, write and shutdown let WSAEWOULDBLOCK pass. The name and address lookups return an empty
 * string or 0 on failure instead of raising.
 */
#include "communications/VxSocket.h"

#include "communications/VxExcept.h"
#include "platform/rtl/Format.h"
#include "platform/ui/ControlMessages.h"

#include <algorithm>
#include <cstring>

// --- EVexSocketException ------------------------------------------------------------------------

EVexSocketException::EVexSocketException(int ErrCode)
    : Exception(VexoLoadStr(ErrCode)), FErrorCode(ErrCode) {}

// Uses ready-made text rather than loading the message for the code.
EVexSocketException::EVexSocketException(int ErrCode, std::string Text)
    : Exception(std::move(Text)), FErrorCode(ErrCode) {}

EVexSocketException EVexSocketException::CreateNoInit(int ErrCode) {
    // The message is the "not initialized" text with the startup error's own text formatted into
    // it; the code itself is kept as the error code.
    return EVexSocketException(ErrCode, Format(VexoLoadStr(ecWinsockNotInitialized), {VexoLoadStr(ErrCode)}));
}

// --- TVexSocket ---------------------------------------------------------------------------------

TVexSocket::TVexSocket(TComponent* AOwner) : TComponent(AOwner) {
    // Each startup failure stores its code in FStartupError, which CheckLoaded raises later on
    // every call.
    FWinsockLoaded = LoadWinsock();
    if (!FWinsockLoaded) {
        FStartupError = ecWinsockDllError;
        ShowErrorMessage();
        return;
    }
    // WSAStartup returns 0 on success or an error code, which is kept as the startup error.
    FStartupError = SockFuncs.WSAStartup(WinsockVersion11, &FWSAData);
    if (FStartupError != 0) {
        ShowErrorMessage();
        return;
    }
    // WSAStartup has already succeeded at this point, so the destructor still cleans up. This case
    // also goes on to create the window.
    if (FWSAData.wVersion != WinsockVersion11) {
        FStartupError = ecWinsockVersion;
        ShowErrorMessage();
    }
    // The window's procedure calls back into this object through the captured pointer, and the
    // window is destroyed in the destructor.
    FHandle = CreateMessageWindow("TVexSocket", [this](HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
        return WndProc(Wnd, Msg, wParam, lParam);
    });
}

TVexSocket::~TVexSocket() {
    // Only a start-up that succeeded is matched by a clean-up (a wrong version still started it).
    if (FWinsockLoaded && (FStartupError == 0 || FStartupError == ecWinsockVersion)) {
        SockFuncs.WSACancelBlockingCall();
        SockFuncs.WSACleanup();
    }
    // FHandle is still 0 when the constructor returned early.
    if (FHandle != 0) DestroyWindow(FHandle);
}

// Exceptions leave through the message pump, which hands them to the application's handler.
LRESULT TVexSocket::WndProc(HWND, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case SocketEventMsg:
        CMVEXSocketMessage(wParam, lParam);
        return 0;
    case WM_QUERYENDSESSION:
        // Returning 1 lets the session end without this window holding it up.
        return 1;
    default:
        return 0;
    }
}

void TVexSocket::CMVEXSocketMessage(WPARAM wParam, LPARAM lParam) {
    const TSocket socket = static_cast<TSocket>(wParam);
    // A WSAAsyncSelect notification carries the socket in wParam; lParam holds the error in its
    // high word and the event in its low word. A nonzero error reaches DoError instead of the
    // event handler.
    const WORD error = wsaGetSelectError(lParam);
    if (error != 0) {
        DoError(socket, error);
        return;
    }
    switch (wsaGetSelectEvent(lParam)) {
    case FD_READ:
        DoRead(socket);
        break;
    case FD_WRITE:
        DoWrite(socket);
        break;
    case FD_ACCEPT:
        DoAccept(socket);
        break;
    case FD_CONNECT:
        DoConnect(socket);
        break;
    case FD_CLOSE:
        DoDisconnect(socket);
        break;
    default:
        break;
    }
}

void TVexSocket::DoAccept(TSocket Socket) {
    if (OnAccept) OnAccept(this, Socket);
}

void TVexSocket::DoConnect(TSocket Socket) {
    if (OnConnect) OnConnect(this, Socket);
}

void TVexSocket::DoDisconnect(TSocket Socket) {
    if (OnDisconnect) OnDisconnect(this, Socket);
}

// Without an OnError handler the error is raised out of the window procedure.
void TVexSocket::DoError(TSocket Socket, int ErrCode) {
    if (OnError)
        OnError(this, Socket, ErrCode);
    else
        throw EVexSocketException(ErrCode);
}

void TVexSocket::DoRead(TSocket Socket) {
    if (OnRead) OnRead(this, Socket);
}

void TVexSocket::DoWrite(TSocket Socket) {
    if (OnWrite) OnWrite(this, Socket);
}

void TVexSocket::ShowErrorMessage() {}

void TVexSocket::CheckLoaded() {
    // Any nonzero startup error raises, ecWinsockVersion included.
    if (FStartupError != 0) throw EVexSocketException::CreateNoInit(FStartupError);
}

HWND TVexSocket::GetHandle() {
    CheckLoaded();
    return FHandle;
}

// The error is read right after the failing call, before another Winsock call can overwrite it.
void TVexSocket::ReportFailure(TSocket Socket, bool WouldBlockPasses) {
    const int error = SockFuncs.WSAGetLastError();
    if (WouldBlockPasses && error == WSAEWOULDBLOCK) return;
    DoError(Socket, error);
}

TSocket TVexSocket::AcceptSocket(TSocket Socket, TSockAddrIn& Address) {
    CheckLoaded();
    // accept takes the buffer length and writes back the length it used.
    int length = sizeof(TSockAddrIn);
    const TSocket result = SockFuncs.accept(Socket, reinterpret_cast<TSockAddr*>(&Address), &length);
    if (result == INVALID_SOCKET) ReportFailure(Socket, false);
    return result;
}

int TVexSocket::BindSocket(TSocket Socket, const TSockAddrIn& Address) {
    CheckLoaded();
    const int result =
        SockFuncs.bind(Socket, reinterpret_cast<const TSockAddr*>(&Address), sizeof(TSockAddrIn));
    if (result == SOCKET_ERROR) ReportFailure(Socket, false);
    return result;
}

int TVexSocket::CloseSocket(TSocket Socket) {
    CheckLoaded();
    const int result = SockFuncs.closesocket(Socket);
    if (result == SOCKET_ERROR) ReportFailure(Socket, false);
    return result;
}

int TVexSocket::ConnectSocket(TSocket Socket, const TSockAddrIn& Address) {
    CheckLoaded();
    const int result =
        SockFuncs.connect(Socket, reinterpret_cast<const TSockAddr*>(&Address), sizeof(TSockAddrIn));
    // A nonblocking connect reports WSAEWOULDBLOCK while the connection is still being made; its
    // outcome arrives later as FD_CONNECT, or as an error in the notification.
    if (result == SOCKET_ERROR) ReportFailure(Socket, true);
    return result;
}

int TVexSocket::ListenSocket(TSocket Socket, int Backlog) {
    CheckLoaded();
    const int result = SockFuncs.listen(Socket, Backlog);
    if (result == SOCKET_ERROR) ReportFailure(Socket, true);
    return result;
}

int TVexSocket::ReadSocket(TSocket Socket, char* Buf, int Size, int Flags) {
    CheckLoaded();
    const int result = SockFuncs.recv(Socket, Buf, Size, Flags);
    // For recv, WSAEWOULDBLOCK means no data yet; the caller still gets SOCKET_ERROR back, but no
    // error is reported.
    if (result == SOCKET_ERROR) ReportFailure(Socket, true);
    return result;
}

int TVexSocket::WriteSocket(TSocket Socket, const char* Buf, int Size, int Flags) {
    CheckLoaded();
    const int result = SockFuncs.send(Socket, Buf, Size, Flags);
    if (result == SOCKET_ERROR) ReportFailure(Socket, true);
    return result;
}

DWORD TVexSocket::BytesWaiting(TSocket Socket) {
    CheckLoaded();
    DWORD waiting = 0;
    // A failed query gives 0, the same result as no bytes waiting.
    return SockFuncs.ioctlsocket(Socket, FIONREAD, &waiting) == 0 ? waiting : 0;
}

int TVexSocket::ShutdownSocket(TSocket Socket, int How) {
    CheckLoaded();
    const int result = SockFuncs.shutdown(Socket, How);
    if (result == SOCKET_ERROR) ReportFailure(Socket, true);
    return result;
}

int TVexSocket::SetSocketOptions(TSocket Socket, int Level, int OptName, const void* OptVal, int OptLen) {
    CheckLoaded();
    const int result = SockFuncs.setsockopt(Socket, Level, OptName, static_cast<const char*>(OptVal), OptLen);
    if (result == SOCKET_ERROR) ReportFailure(Socket, false);
    return result;
}

int TVexSocket::SetAsyncStyles(TSocket Socket, LONG Events) {
    CheckLoaded();
    const int result = SockFuncs.WSAAsyncSelect(Socket, FHandle, SocketEventMsg, Events);
    if (result == SOCKET_ERROR) ReportFailure(Socket, false);
    return result;
}

TSocket TVexSocket::CreateSocket() {
    CheckLoaded();
    const TSocket result = SockFuncs.socket(AF_INET, SOCK_STREAM, IPPROTO_IP);
    // Unlike the other operations, this raises directly and never calls OnError, since there is no
    // socket to report.
    if (result == INVALID_SOCKET) throw EVexSocketException(SockFuncs.WSAGetLastError());
    return result;
}

namespace {

bool SocketReady(TSocket Socket, DWORD WaitTime, bool ForWrite) {
    TFDSet set{};
    // Builds a set holding just this one socket.
    set.fd_count = 1;
    set.fd_array[0] = Socket;
    // WaitTime is in milliseconds; for example, 2500 gives 2 seconds and 500000 microseconds.
    TTimeVal timeout{static_cast<LONG>(WaitTime / 1000), static_cast<LONG>((WaitTime % 1000) * 1000)};
    const int result = ForWrite ? SockFuncs.select(0, nullptr, &set, nullptr, &timeout)
                                : SockFuncs.select(0, &set, nullptr, nullptr, &timeout);
    // select returns 0 on a timeout and SOCKET_ERROR on failure, and both give false.
    return result > 0 && set.fd_count > 0;
}

} // namespace

bool TVexSocket::CanReadSocket(TSocket Socket, DWORD WaitTime) {
    CheckLoaded();
    return SocketReady(Socket, WaitTime, false);
}

bool TVexSocket::CanWriteSocket(TSocket Socket, DWORD WaitTime) {
    CheckLoaded();
    return SocketReady(Socket, WaitTime, true);
}

DWORD TVexSocket::String2NetAddr(const std::string& Address) {
    CheckLoaded();
    return SockFuncs.inet_addr(Address.substr(0, 15).c_str());
}

std::string TVexSocket::NetAddr2String(DWORD Address) {
    CheckLoaded();
    // inet_ntoa returns a buffer owned by Winsock, so its text is copied into the string here.
    const char* text = SockFuncs.inet_ntoa(TInAddr{Address});
    return text != nullptr ? text : "";
}

DWORD TVexSocket::LookupName(const std::string& Name) {
    CheckLoaded();
    const THostEnt* host = SockFuncs.gethostbyname(Name.c_str());
    // These checks make sure there is at least one address of four or more bytes to copy; the
    // result keeps the network byte order of the host entry.
    if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr ||
        host->h_length < 4)
        return 0;
    DWORD address;
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
    return address;
}

std::string TVexSocket::LookupAddress(DWORD Address) {
    CheckLoaded();
    // The four address bytes are passed as they are, so Address must already be in network byte
    // order.
    const THostEnt* host = SockFuncs.gethostbyaddr(reinterpret_cast<const char*>(&Address), 4, AF_INET);
    return host != nullptr && host->h_name != nullptr ? host->h_name : "";
}

std::string TVexSocket::LookupPort(WORD Port) {
    CheckLoaded();
    // getservbyport expects the port in network byte order, so it is converted first.
    const TServEnt* service = SockFuncs.getservbyport(SockFuncs.htons(Port), "tcp");
    return service != nullptr && service->s_name != nullptr ? service->s_name : "";
}

WORD TVexSocket::LookupService(const std::string& Service) {
    CheckLoaded();
    const TServEnt* service = SockFuncs.getservbyname(Service.c_str(), "tcp");
    // s_port is held in network byte order and is converted back to the host's order.
    return service != nullptr ? SockFuncs.ntohs(static_cast<WORD>(service->s_port)) : 0;
}

std::string TVexSocket::GetLocalHost() {
    CheckLoaded();
    char name[256] = {};
    if (SockFuncs.gethostname(name, sizeof name) == SOCKET_ERROR) return "";
    // Makes sure the name is terminated even if it filled the whole buffer.
    name[sizeof name - 1] = 0;
    return name;
}

std::string TVexSocket::GetLocalAddress() {
    CheckLoaded();
    const THostEnt* host = SockFuncs.gethostbyname(GetLocalHost().c_str());
    if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr ||
        host->h_length < 4)
        return "";
    DWORD address;
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
    return NetAddr2String(address);
}

std::string TVexSocket::GetDescription() {
    CheckLoaded();
    return FWSAData.szDescription;
}

std::string TVexSocket::GetSystemStatus() {
    CheckLoaded();
    return FWSAData.szSystemStatus;
}

// Even the byte-order helpers go through SockFuncs, so they too require a successful startup.
DWORD TVexSocket::htonl(DWORD HostLong) {
    CheckLoaded();
    return SockFuncs.htonl(HostLong);
}

WORD TVexSocket::htons(WORD HostShort) {
    CheckLoaded();
    return SockFuncs.htons(HostShort);
}

DWORD TVexSocket::ntohl(DWORD NetLong) {
    CheckLoaded();
    return SockFuncs.ntohl(NetLong);
}

WORD TVexSocket::ntohs(WORD NetShort) {
    CheckLoaded();
    return SockFuncs.ntohs(NetShort);
}

// Returns the last Winsock error, not the Windows last error.
int TVexSocket::GetLastError() {
    CheckLoaded();
    return SockFuncs.WSAGetLastError();
}
