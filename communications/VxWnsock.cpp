#include "communications/VxWnsock.h"

#include "communications/VxErrors.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

// Set by the unit object below for the program's whole run; a connection cannot be made while it
// is null (EVexSocketException ecWinsockDllError).
TVexDeviceSocket* VexSocket = nullptr;

namespace {

// VexSocket lives from unit start to unit end.
struct TUnit {
    TUnit() { VexSocket = new TVexDeviceSocket(nullptr); }
    ~TUnit() {
        delete VexSocket;
        VexSocket = nullptr;
    }
    TUnit(const TUnit&) = delete;
    TUnit& operator=(const TUnit&) = delete;
};
TUnit Unit;

// The output ring is this much larger than the queue size asked for, e.g. an OutQueue of 1024
// gives a 5120-byte ring; telnet escapes and protocol replies take room in the same ring.
constexpr DWORD OutRingExtra = 4096;
// Period of each dispatcher's step timer.
constexpr UINT DispatchTimerMs = 50;
// Upper bound on the dispatch steps DrainConnection runs for one connection.
constexpr int DrainStepLimit = 64;

// A socket can serve as a device id only when it is valid and fits an int, because the id is
// handed out and looked up as an int.
bool IsDeviceSocket(TSocket Socket) {
    return Socket != INVALID_SOCKET && Socket <= static_cast<TSocket>(INT_MAX);
}

// The dispatcher registered under the socket's value as its device id; OpenCom hands out the own
// socket as that id. Null for an invalid or too large socket, or when none is registered.
TVexWinsockDispatcher* DispatcherOfSocket(TSocket Socket) {
    if (!IsDeviceSocket(Socket)) return nullptr;
    return GetTComRecPtr<TVexWinsockDispatcher>(static_cast<int>(Socket));
}

} // namespace

// --- TWsConnection ------------------------------------------------------------------------------

class TWsConnection::TUse {
public:
    // Keeps the connection alive while one of its methods runs: a Release meanwhile only marks it,
    // and the last TUse to end deletes it.
    explicit TUse(TWsConnection& Conn) : FConn(Conn) { ++FConn.FUseCount; }
    ~TUse() {
        if (--FConn.FUseCount == 0 && FConn.FFreePending) delete &FConn;
    }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

private:
    TWsConnection& FConn;
};

// Read == Write means either empty or full, so Full tells the two apart. Example: Size 8, Write 2,
// Read 6 gives (2 + 8 - 6) % 8 = 4 bytes held.
DWORD TWsConnection::TRing::Used() const {
    if (Full) return Size;
    return (Write + Size - Read) % Size;
}

// Callers keep Count within the free space; nothing is checked here. It wraps at the end, e.g.
// Size 8, Write 6, Count 4: 2 bytes go to the end, 2 to the start, and Write becomes 2. Full is
// set when Write catches up with Read.
void TWsConnection::TRing::Put(const char* Data, DWORD Count) {
    if (Count == 0) return;
    const DWORD first = std::min(Count, Size - Write);
    std::memcpy(Buf.get() + Write, Data, first);
    if (first < Count) std::memcpy(Buf.get(), Data + first, Count - first);
    Write = (Write + Count) % Size;
    Full = Write == Read;
}

// Accounts for bytes already placed in Buf at Write by a direct socket read, with the same wrap
// and full rule as Put.
void TWsConnection::TRing::Commit(DWORD Count) {
    if (Count == 0) return;
    Write = (Write + Count) % Size;
    Full = Write == Read;
}

// Hands out at most what is held, in up to two copies across the wrap; any take leaves room, so
// Full is cleared.
DWORD TWsConnection::TRing::Get(char* Data, DWORD Count) {
    Count = std::min(Count, Used());
    if (Count == 0) return 0;
    const DWORD first = std::min(Count, Size - Read);
    std::memcpy(Data, Buf.get() + Read, first);
    if (first < Count) std::memcpy(Data + first, Buf.get(), Count - first);
    Read = (Read + Count) % Size;
    Full = false;
    return Count;
}

void TWsConnection::TRing::Clear() {
    Read = 0;
    Write = 0;
    Full = false;
}

// The input ring has at least 1 byte so the modulo arithmetic never divides by zero; the scratch
// buffer matches it because a telnet read never asks for more than the ring's free space.
TWsConnection::TWsConnection(TComponent* AOwner, DWORD OutSize, DWORD InSize) : TComponent(AOwner) {
    FIn.Size = std::max<DWORD>(InSize, 1);
    FIn.Buf = std::make_unique<char[]>(FIn.Size);
    FScratch = std::make_unique<char[]>(FIn.Size);
    FOut.Size = OutSize + OutRingExtra;
    FOut.Buf = std::make_unique<char[]>(FOut.Size);
    if (VexSocket == nullptr) throw EVexSocketException::CreateNoInit(ecWinsockDllError);
    FOwnSocket = VexSocket->CreateSocket();
}

TWsConnection::~TWsConnection() {
    // Normally closed by Shutdown already; quietly, as nobody is left to hear of an error.
    if (FDataSocket != INVALID_SOCKET && FDataSocket != FOwnSocket && SockFuncs.closesocket)
        SockFuncs.closesocket(FDataSocket);
    if (FOwnSocket != INVALID_SOCKET && SockFuncs.closesocket) SockFuncs.closesocket(FOwnSocket);
    // The device socket's lookup cache may still point at this connection.
    if (VexSocket != nullptr) VexSocket->ResetCache();
}

// The caller must not touch the connection afterwards: it is deleted now, or when its running
// method's TUse ends.
void TWsConnection::Release() {
    if (FUseCount > 0)
        FFreePending = true;
    else
        delete this;
}

void TWsConnection::SetModes(bool ClientMode, bool Telnet) {
    FClientMode = ClientMode;
    FTelnet = Telnet;
}

// The dispatcher's carrier-detect bit follows the connected state.
void TWsConnection::SetConnectionState(TWsConnectionState State) {
    FConnectionState = State;
    if (FDispatcher != nullptr) FDispatcher->ConnectionStateChanged(State == wcsConnected);
}

// In server mode the own socket only listens, so data needs the accepted peer as well as the
// connected state.
bool TWsConnection::CanSend() const {
    return FConnectionState == wcsConnected && FDataSocket != INVALID_SOCKET;
}

// All data moves through the data socket, with no flags.
int TWsConnection::SocketRead(char* Buf, int Count) {
    return VexSocket->ReadSocket(FDataSocket, Buf, Count, 0);
}

DWORD TWsConnection::SocketWaiting() {
    return VexSocket->BytesWaiting(FDataSocket);
}

int TWsConnection::SocketWrite(const char* Buf, int Count) {
    return VexSocket->WriteSocket(FDataSocket, Buf, Count, 0);
}

// Pulls what the socket has into the ring first, so the count includes bytes just decoded.
DWORD TWsConnection::GetInChars() {
    TUse use(*this);
    PullSocket();
    return FIn.Used();
}

// FBytesWritten counts bytes WriteBuf accepted, before encoding, since the ring last emptied.
// While bytes remain, it tries to send more and reports that count; once the ring is empty the
// count restarts at 0. While not connected, the count is reported unchanged.
DWORD TWsConnection::GetOutChars() {
    TUse use(*this);
    if (!GetConnected()) return FBytesWritten;
    if (FOut.Used() > 0) {
        PushOutput();
        return FBytesWritten;
    }
    FBytesWritten = 0;
    return 0;
}

DWORD TWsConnection::GetInCharsWaiting() {
    TUse use(*this);
    // Raw bytes are counted where they are, unread; telnet's are counted once decoded.
    if (!FTelnet) return FIn.Used() + (CanSend() ? SocketWaiting() : 0);
    // When the ring is full, nothing more could be pulled, so the socket's unread bytes are added
    // too, e.g. a full ring of 100 and 30 waiting gives 130.
    const DWORD held = GetInChars();
    return held + (FIn.Full && CanSend() ? SocketWaiting() : 0);
}

int TWsConnection::ReadBuf(char* Buf, int Count) {
    TUse use(*this);
    // The ring takes what fits, and only what it holds is handed out.
    PullSocket();
    // The pull above still happens for a zero or negative count.
    if (Count <= 0) return 0;
    return static_cast<int>(FIn.Get(Buf, static_cast<DWORD>(Count)));
}

// A block is taken whole or not at all (returning 0); the send below runs either way, so earlier
// output still goes out. Example with telnet on and 10 free bytes: "ab" plus byte 255 encodes to 4
// bytes, so all 3 are accepted.
int TWsConnection::WriteBuf(const char* Buf, int Count) {
    TUse use(*this);
    int accepted = 0;
    if (Count > 0 && !FOut.Full) {
        const DWORD count = static_cast<DWORD>(Count);
        // Measured whole before anything is stored: a block is never cut at a doubled byte.
        if (EncodedLength(Buf, count) <= FOut.Free()) {
            Encode(Buf, count);
            FBytesWritten += count;
            accepted = Count;
        }
    }
    PushOutput();
    return accepted;
}

void TWsConnection::FlushInBuffer() {
    FIn.Clear();
}

// Drops unsent data and any queued telnet replies with it.
void TWsConnection::FlushOutBuffer() {
    FOut.Clear();
    FBytesWritten = 0;
}

// Switching off keeps what is already decoded and resets the decoder. Switching on decodes afresh
// the raw bytes handed in as Pending, followed by what the input ring holds, growing both buffers
// when they would not fit.
void TWsConnection::SetTelnet(bool On, const std::string& Pending) {
    TUse use(*this);
    if (On == FTelnet) return;
    FTelnet = On;
    FRecvState = rsData;
    if (!On) return;
    std::string raw = Pending;
    // Taken out in order so that the pending bytes stay in front of the ring's.
    const DWORD held = FIn.Used();
    raw.resize(Pending.size() + held);
    FIn.Get(raw.data() + Pending.size(), held);
    FIn.Clear();
    if (raw.size() > FIn.Size) {
        // Decoding never adds bytes, so a ring this size takes them all.
        FIn.Size = static_cast<DWORD>(raw.size());
        FIn.Buf = std::make_unique<char[]>(FIn.Size);
        FScratch = std::make_unique<char[]>(FIn.Size);
    }
    Receive(raw.data(), static_cast<int>(raw.size()));
}

void TWsConnection::Shutdown() {
    TUse use(*this);
    // Forgotten before they are closed, so that no lookup made meanwhile finds them.
    const TSocket data = FDataSocket;
    const TSocket own = FOwnSocket;
    FDataSocket = INVALID_SOCKET;
    FOwnSocket = INVALID_SOCKET;
    // In client mode the data socket is the own socket, so only a server's accepted peer needs
    // closing separately.
    if (!FClientMode && data != INVALID_SOCKET && data != own) VexSocket->CloseSocket(data);
    if (own != INVALID_SOCKET) VexSocket->CloseSocket(own);
}

// Raw mode reads straight into the ring's contiguous free span: up to Read when Read is ahead of
// Write, else to the buffer's end. Example: Size 8, Read 3, Write 6 gives 2 bytes to the end, then
// up to 3 from the start. A short read means the socket is empty and stops the loop.
void TWsConnection::PullSocket() {
    if (!CanSend()) return;
    if (!FTelnet) {
        // Straight into the ring's free space: to its end, then from its start.
        for (int piece = 0; piece < 2 && !FIn.Full; ++piece) {
            const DWORD room = FIn.Read > FIn.Write ? FIn.Read - FIn.Write : FIn.Size - FIn.Write;
            const int got = SocketRead(FIn.Buf.get() + FIn.Write, static_cast<int>(room));
            if (got <= 0) return;
            // The clamp keeps a reply longer than asked from running past the span.
            FIn.Commit(std::min(static_cast<DWORD>(got), room));
            if (static_cast<DWORD>(got) < room) return;
        }
        return;
    }
    // Telnet bytes are read into the scratch buffer, at most the free space, since decoding can
    // only shrink them.
    const DWORD room = FIn.Free();
    if (room == 0) return;
    const int got = SocketRead(FScratch.get(), static_cast<int>(room));
    if (got <= 0) return;
    Receive(FScratch.get(), std::min(got, static_cast<int>(room)));
}

void TWsConnection::PushOutput() {
    // Twice at most: to the end of the buffer, then from its start.
    for (int piece = 0; piece < 2; ++piece) {
        if (!CanSend()) return;
        const DWORD pending = FOut.Used();
        if (pending == 0) return;
        const DWORD run = std::min(pending, FOut.Size - FOut.Read);
        // Sends the contiguous run from Read; a short send means the socket takes no more now, and
        // the rest waits for a later push.
        const int sent = SocketWrite(FOut.Buf.get() + FOut.Read, static_cast<int>(run));
        if (sent <= 0) return;
        const DWORD taken = std::min(static_cast<DWORD>(sent), run);
        FOut.Full = false;
        FOut.Read = (FOut.Read + taken) % FOut.Size;
        if (taken < run) return;
    }
}

void TWsConnection::Deliver(char C) {
    FIn.Put(&C, 1);
}

// Length of the plain-data run at Buf: it stops at IAC and, while binary is off, at CR, whose
// following NUL must be dropped. Without telnet the whole block is data.
int TWsConnection::FindIAC(const char* Buf, int Count) const {
    if (!FTelnet) return Count;
    for (int i = 0; i < Count; ++i) {
        const BYTE b = static_cast<BYTE>(Buf[i]);
        if (b == TelnetIAC || (b == '\r' && FOptBinary == tnoFalse)) return i;
    }
    return Count;
}

// Telnet is decoded as the bytes leave the socket: never more bytes come out than went in, so the
// input ring's free space bounds the read. Data runs pass whole; the bytes from an IAC or a CR on
// are processed as commands.
void TWsConnection::Receive(const char* Raw, int Count) {
    if (!FTelnet) {
        FIn.Put(Raw, static_cast<DWORD>(Count));
        return;
    }
    for (int i = 0; i < Count;) {
        if (FRecvState == rsData) {
            const int run = FindIAC(Raw + i, Count - i);
            FIn.Put(Raw + i, static_cast<DWORD>(run));
            i += run;
            if (i == Count) break;
        }
        // Consumes from the special byte until the decoder is back in data state; when a command
        // was split across reads, the state left from the last read continues here first.
        i += ProcessCommands(Raw + i, Count - i);
    }
}

// Telnet receive state machine; returns the bytes consumed and stops as soon as the state returns
// to data, so Receive can pass the next run whole. Example with binary off, "\r\0A": CR is
// delivered, NUL is dropped in the after-CR state, and 2 is returned; "A" then goes as a run.
int TWsConnection::ProcessCommands(const char* Raw, int Count) {
    int i = 0;
    while (i < Count) {
        const BYTE b = static_cast<BYTE>(Raw[i++]);
        switch (FRecvState) {
        case rsAfterCR:
            FRecvState = rsData;
            // After CR, a NUL is dropped; any other byte is taken as new data, so "\r\n" keeps
            // both.
            if (b == 0) break;
            [[fallthrough]];
        case rsData:
            if (b == TelnetIAC) {
                FRecvState = rsIAC;
            } else {
                Deliver(static_cast<char>(b));
                if (b == '\r' && FOptBinary == tnoFalse) FRecvState = rsAfterCR;
            }
            break;
        case rsIAC:
            // IAC IAC is a literal 255 byte.
            if (b == TelnetIAC) {
                Deliver(static_cast<char>(b));
                FRecvState = rsData;
            } else if (b >= TelnetWILL && b <= TelnetDONT) {
                FCommand = b;
                FRecvState = rsOption;
            } else if (b == TelnetSB) {
                FRecvState = rsSubOption;
            } else {
                FRecvState = rsData;
                HandleCommand(b, 0);
            }
            break;
        case rsOption:
            FRecvState = rsData;
            HandleCommand(FCommand, b);
            break;
        case rsSubOption:
            // The terminal type is sent as soon as a subnegotiation names it; the rest of the
            // subnegotiation, up to IAC SE, is skipped.
            if (b == TelnetOptTermType) SendTerminal();
            FRecvState = b == TelnetIAC ? rsSubIAC : rsSub;
            break;
        case rsSub:
            if (b == TelnetIAC) FRecvState = rsSubIAC;
            break;
        case rsSubIAC:
            // Any byte but SE after IAC, including a second IAC, keeps the subnegotiation going.
            FRecvState = b == TelnetSE ? rsData : rsSub;
            break;
        }
        if (FRecvState == rsData) break;
    }
    return i;
}

// Size after encoding: each 255 byte is doubled, and while binary is off a CR not followed by LF
// gets a NUL. Example: "A", 255, CR gives 3 + 1 + 1 = 5. A CR ending the block is padded even when
// the next block starts with LF.
DWORD TWsConnection::EncodedLength(const char* Buf, DWORD Count) const {
    if (!FTelnet) return Count;
    DWORD length = Count;
    for (DWORD i = 0; i < Count; ++i) {
        const BYTE b = static_cast<BYTE>(Buf[i]);
        if (b == TelnetIAC) ++length;
        if (b == '\r' && FOptBinary == tnoFalse && (i + 1 == Count || Buf[i + 1] != '\n')) ++length;
    }
    return length;
}

void TWsConnection::Encode(const char* Buf, DWORD Count) {
    // Nothing to escape: one copy.
    if (EncodedLength(Buf, Count) == Count) {
        FOut.Put(Buf, Count);
        return;
    }
    static constexpr char Iac = static_cast<char>(TelnetIAC);
    static constexpr char Nul = 0;
    DWORD from = 0;
    for (DWORD i = 0; i < Count; ++i) {
        const BYTE b = static_cast<BYTE>(Buf[i]);
        const bool doubled = b == TelnetIAC;
        const bool padded = b == '\r' && FOptBinary == tnoFalse && (i + 1 == Count || Buf[i + 1] != '\n');
        if (!doubled && !padded) continue;
        // Copies up to and including the special byte, then adds its IAC or NUL.
        FOut.Put(Buf + from, i + 1 - from);
        FOut.Put(doubled ? &Iac : &Nul, 1);
        from = i + 1;
    }
    FOut.Put(Buf + from, Count - from);
}

// Accepts the peer's binary, echo and suppress-go-ahead offers and refuses all others; agrees to
// do binary and terminal type and refuses all others. Every WILL, WONT, DO or DONT gets a reply,
// even one repeated. Returns false for any other command, which is only logged.
bool TWsConnection::HandleCommand(BYTE Command, BYTE Option) {
    switch (Command) {
    case TelnetWILL:
        Log(dstRWill, Option);
        if (Option == TelnetOptBinary) {
            SendDo(Option);
            FOptBinary = tnoTrue;
        } else if (Option == TelnetOptEcho || Option == TelnetOptSGA) {
            SendDo(Option);
        } else {
            SendDont(Option);
        }
        break;
    case TelnetWONT:
        Log(dstRWont, Option);
        SendDont(Option);
        if (Option == TelnetOptBinary) FOptBinary = tnoFalse;
        if (Option == TelnetOptEcho) FOptEcho = tnoFalse;
        if (Option == TelnetOptSGA) FOptSGA = tnoFalse;
        break;
    case TelnetDO:
        Log(dstRDo, Option);
        if (Option == TelnetOptBinary) {
            SendWill(Option);
            FOptBinary = tnoTrue;
        } else if (Option == TelnetOptTermType) {
            SendWill(Option);
        } else {
            SendWont(Option);
        }
        break;
    case TelnetDONT:
        Log(dstRDont, Option);
        SendWont(Option);
        if (Option == TelnetOptBinary) FOptBinary = tnoFalse;
        if (Option == TelnetOptSGA) FOptSGA = tnoFalse;
        break;
    default:
        Log(dstCommand, Command);
        return false;
    }
    return true;
}

void TWsConnection::SendCommand(BYTE Command, BYTE Option) {
    // Three bytes, IAC, command, option, queued behind pending output.
    SendRaw(std::string{static_cast<char>(TelnetIAC), static_cast<char>(Command), static_cast<char>(Option)});
    switch (Command) {
    case TelnetWILL:
        Log(dstSWill, Option);
        break;
    case TelnetWONT:
        Log(dstSWont, Option);
        break;
    case TelnetDO:
        Log(dstSDo, Option);
        break;
    default:
        // Any command other than WILL, WONT or DO is logged as a sent DONT.
        Log(dstSDont, Option);
        break;
    }
}

void TWsConnection::SendTerminal() {
    // VexSocket's TerminalType, "vt100" unless changed; empty without a device socket.
    const std::string type = VexSocket != nullptr ? VexSocket->TerminalType : std::string();
    // The standard terminal-type reply: IAC SB TERMINAL-TYPE IS, the type, IAC SE.
    std::string bytes{static_cast<char>(TelnetIAC), static_cast<char>(TelnetSB),
                      static_cast<char>(TelnetOptTermType), static_cast<char>(TelnetIS)};
    bytes += type;
    bytes += static_cast<char>(TelnetIAC);
    bytes += static_cast<char>(TelnetSE);
    SendRaw(bytes);
    Log(dstSTerm, 0, type);
}

// Replies queue behind the data already waiting, so a send that would block loses nothing.
void TWsConnection::SendRaw(const std::string& Bytes) {
    // A reply that does not fit whole is dropped whole, so a partial command never reaches the
    // peer.
    if (Bytes.size() > FOut.Free()) return;
    FOut.Put(Bytes.data(), static_cast<DWORD>(Bytes.size()));
    PushOutput();
}

void TWsConnection::Log(TDispatchSubType Subtype, DWORD Value, const std::string& Data) {
    // Logged only while a dispatcher is attached; empty data goes as a null pointer with length 0.
    if (FDispatcher == nullptr) return;
    FDispatcher->AddDispatchEntry(dtTelnet, Subtype, static_cast<DWORD>(Data.size()),
                                  Data.empty() ? nullptr : Data.data(), Value);
}

// Reset, abort and refusal (Winsock 10052 to 10054 and 10061) mean the connection is gone.
bool WsErrorEndsConnection(int ErrCode) {
    return ErrCode == WSAENETRESET || ErrCode == WSAECONNABORTED || ErrCode == WSAECONNRESET ||
           ErrCode == WSAECONNREFUSED;
}

// --- TVexDeviceSocket ---------------------------------------------------------------------------

TVexDeviceSocket::TVexDeviceSocket(TComponent* AOwner) : TVexSocket(AOwner), TerminalType("vt100") {}

TVexDeviceSocket::~TVexDeviceSocket() {
    // The connections go while this is still the socket owner they expect.
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

// The list lock guards the connection list and the lookup cache; OpenCom and CloseCom hold it
// while a connection is added or removed.
void TVexDeviceSocket::LockList() {
    EnterCriticalSection(&FListLock);
}

void TVexDeviceSocket::UnLockList() {
    LeaveCriticalSection(&FListLock);
}

void TVexDeviceSocket::ResetCache() {
    TCriticalSectionLock lock(FListLock);
    FLastSocket = INVALID_SOCKET;
    FLastConnection = nullptr;
}

// Matches a connection by its data socket or its own socket; INVALID_SOCKET never matches, so a
// connection without a peer is not found by an empty socket.
TWsConnection* TVexDeviceSocket::FindConnection(TSocket Socket) {
    if (Socket == INVALID_SOCKET) return nullptr;
    TCriticalSectionLock lock(FListLock);
    auto holds = [Socket](const TWsConnection* conn) {
        return conn->FDataSocket == Socket || conn->FOwnSocket == Socket;
    };
    // The cached connection may have given the socket up since.
    if (FLastConnection != nullptr && FLastSocket == Socket && holds(FLastConnection)) return FLastConnection;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* conn = dynamic_cast<TWsConnection*>(Components(i));
        if (conn != nullptr && holds(conn)) {
            FLastSocket = Socket;
            FLastConnection = conn;
            return conn;
        }
    }
    return nullptr;
}

// Maps either socket of a connection to its own socket, the device id of its dispatcher;
// INVALID_SOCKET when no connection holds it.
TSocket TVexDeviceSocket::TweakSocket(TSocket Socket) {
    const TWsConnection* conn = FindConnection(Socket);
    return conn != nullptr ? conn->FOwnSocket : INVALID_SOCKET;
}

// Runs a dispatch step synchronously: DispatchWndProc finds the dispatcher by the socket in
// wParam. Returns 0 when no dispatcher or window is there.
LRESULT TVexDeviceSocket::DoDispMessage(TSocket Socket, LPARAM lParam) {
    TVexWinsockDispatcher* disp = DispatcherOfSocket(Socket);
    if (disp == nullptr || disp->DispatchWindow() == 0) return 0;
    return SendMessage(disp->DispatchWindow(), SocketEventMsg, Socket, lParam);
}

// Code is an event code or, from DoError, the error code itself; the port handler's answer is
// returned, and DoAccept reads 1 as accept. The busy mark is cleared afterwards, even when the
// handler raises.
LRESULT TVexDeviceSocket::DoWsMessage(TSocket Socket, WPARAM Code, LPARAM Data) {
    TVexWinsockDispatcher* disp = DispatcherOfSocket(Socket);
    if (disp == nullptr || disp->PortWindow() == 0) return 0;
    // The port's handlers run as a notification would: no trigger is checked meanwhile and a close
    // they ask for is deferred.
    struct THold {
        TVexWinsockDispatcher* Disp;
        explicit THold(TVexWinsockDispatcher* D) : Disp(D) {
            bool was;
            Disp->SetEventBusy(was, true);
        }
        ~THold() {
            bool was;
            Disp->SetEventBusy(was, false);
        }
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;
    } hold(disp);
    return SendMessage(disp->PortWindow(), SocketEventMsg, Code, Data);
}

void TVexDeviceSocket::DoRead(TSocket Socket) {
    // A read on the peer or the own socket leads to a step of the dispatcher under the own
    // socket's id, before the base handler runs.
    if (FindConnection(Socket) != nullptr) DoDispMessage(TweakSocket(Socket), 0);
    TVexSocket::DoRead(Socket);
}

void TVexDeviceSocket::DoWrite(TSocket Socket) {
    TVexSocket::DoWrite(Socket);
}

void TVexDeviceSocket::DoConnect(TSocket Socket) {
    if (TWsConnection* conn = FindConnection(Socket)) {
        // In client mode the connected own socket becomes the data socket.
        if (conn->FClientMode) conn->FDataSocket = Socket;
        conn->SetConnectionState(wcsConnected);
        DoWsMessage(Socket, wsConnectEvent, 0);
    }
    TVexSocket::DoConnect(Socket);
}

// Runs dispatch steps while the waiting count keeps falling: it stops when nothing waits, when a
// step made no progress, when the connection or its dispatcher is gone, or after 64 steps.
// Example: 300 waiting, then 100, then 0 ends after two steps. The connection is looked up afresh
// after each step, as a handler may have closed the port.
void TVexDeviceSocket::DrainConnection(TSocket OwnSocket) {
    for (int step = 0; step < DrainStepLimit; ++step) {
        TWsConnection* conn = FindConnection(OwnSocket);
        if (conn == nullptr || conn->FDispatcher == nullptr) return;
        const DWORD before = conn->GetInCharsWaiting();
        DoDispMessage(OwnSocket, 0);
        conn = FindConnection(OwnSocket);
        if (conn == nullptr) return;
        const DWORD after = conn->GetInCharsWaiting();
        if (after == 0 || after >= before) return;
    }
}

void TVexDeviceSocket::DoDisconnect(TSocket Socket) {
    TWsConnection* conn = FindConnection(Socket);
    if (conn != nullptr) {
        const TSocket own = conn->FOwnSocket;
        // What arrived before the close reaches the triggers before the port hears of the close.
        DrainConnection(own);
        // Looked up again: the port may have closed during the drain.
        conn = FindConnection(Socket);
    }
    if (conn != nullptr) {
        const TSocket own = conn->FOwnSocket;
        // The connection goes back to waiting: no remote address, no data socket, carrier detect
        // off.
        if (conn->FDispatcher != nullptr) conn->FDispatcher->RemoteAddress() = TSockAddrIn{};
        conn->FDataSocket = INVALID_SOCKET;
        conn->SetConnectionState(wcsInit);
        // A client's own socket closing ends the connection; a server's peer closing is closed
        // here, and the port is told, while the listening socket stays open for the next peer.
        if (Socket == own) {
            DoWsMessage(own, wsCloseEvent, 0);
        } else {
            CloseSocket(Socket);
            DoWsMessage(own, wsPeerLeftEvent, 0);
        }
    }
    TVexSocket::DoDisconnect(Socket);
}

// Only the current data socket is let go; a client's own socket is left for Shutdown to close.
void TVexDeviceSocket::ReleasePeer(TSocket Socket) {
    TWsConnection* conn = FindConnection(Socket);
    if (conn == nullptr || conn->FDataSocket != Socket) return;
    if (conn->FDispatcher != nullptr) conn->FDispatcher->RemoteAddress() = TSockAddrIn{};
    conn->FDataSocket = INVALID_SOCKET;
    conn->SetConnectionState(wcsInit);
    if (Socket != conn->FOwnSocket) CloseSocket(Socket);
}

void TVexDeviceSocket::CMVEXSocketMessage(WPARAM wParam, LPARAM lParam) {
    // Anything but a close carrying an error goes to the base handler; that close does not.
    if (wsaGetSelectError(lParam) == 0 || wsaGetSelectEvent(lParam) != FD_CLOSE) {
        TVexSocket::CMVEXSocketMessage(wParam, lParam);
        return;
    }
    // Reported first, while the socket still leads to its port; then the connection is over, so a
    // server can take its next peer instead of turning every one away.
    const TSocket socket = static_cast<TSocket>(wParam);
    if (const TWsConnection* conn = FindConnection(socket)) DrainConnection(conn->FOwnSocket);
    DoError(socket, wsaGetSelectError(lParam));
    ReleasePeer(socket);
}

// While a peer is connected, each further one is accepted and closed at once. Otherwise the peer
// becomes the data socket and the port decides through wsAcceptEvent, given the peer's address; an
// answer of 1 marks the connection connected, any other answer closes the peer and clears the data
// socket again.
void TVexDeviceSocket::DoAccept(TSocket Socket) {
    TWsConnection* conn = FindConnection(Socket);
    if (conn != nullptr && conn->FDataSocket != INVALID_SOCKET) {
        // One peer at a time.
        TSockAddrIn address{};
        const TSocket peer = AcceptSocket(Socket, address);
        if (peer != INVALID_SOCKET) CloseSocket(peer);
    } else if (conn != nullptr) {
        TVexWinsockDispatcher* disp = conn->FDispatcher;
        TSockAddrIn address{};
        const TSocket peer = AcceptSocket(Socket, address);
        // Looked up again after the accept call, which may have run other code.
        conn = FindConnection(Socket);
        if (peer == INVALID_SOCKET || conn == nullptr) {
            if (disp != nullptr && conn != nullptr) disp->RemoteAddress() = TSockAddrIn{};
            if (peer != INVALID_SOCKET) CloseSocket(peer);
        } else {
            conn->FDataSocket = peer;
            if (disp != nullptr) disp->RemoteAddress() = address;
            const LRESULT answer =
                DoWsMessage(Socket, wsAcceptEvent, static_cast<LPARAM>(address.sin_addr.S_addr));
            // Looked up by the peer after the port's handler, as the handler may have ended the
            // connection.
            conn = FindConnection(peer);
            if (conn != nullptr && answer == 1) {
                conn->SetConnectionState(wcsConnected);
            } else if (conn != nullptr) {
                conn->FDataSocket = INVALID_SOCKET;
                if (conn->FDispatcher != nullptr) conn->FDispatcher->RemoteAddress() = TSockAddrIn{};
                CloseSocket(peer);
            }
        }
    }
    TVexSocket::DoAccept(Socket);
}

void TVexDeviceSocket::DoError(TSocket Socket, int ErrCode) {
    // The port hears of the error with the error code as its event code, through the own socket;
    // the OnError event follows whether or not a connection holds the socket.
    if (const TWsConnection* conn = FindConnection(Socket)) {
        const TSocket own = conn->FOwnSocket;
        DoWsMessage(own, ErrCode, 0);
        // A server's peer that a reset or an abort has ended (reported by a read or a send before
        // its close event) is let go now: the port hears of its end once, through this error, and
        // the next peer can be taken.
        if (Socket != own && WsErrorEndsConnection(ErrCode)) ReleasePeer(Socket);
    }
    if (OnError) OnError(this, Socket, ErrCode);
}

// --- TVexWinsockDispatcher ----------------------------------------------------------------------

TVexWinsockDispatcher::TVexWinsockDispatcher(TComponent* Owner) : TVexBaseDispatcher(Owner) {}

TVexWinsockDispatcher::~TVexWinsockDispatcher() {
    BeforeDestruction();
}

// Port goes into sin_port unchanged, so it must already be in network order, like RemoteAddress. A
// client binds port 0 so the system picks one; a server binds the port on all interfaces. The
// first argument is not used.
void TVexWinsockDispatcher::InitSocketData(int, DWORD RemoteAddress, bool Telnet, bool ClientMode,
                                           WORD Port) {
    FRemoteAddress = TSockAddrIn{};
    FRemoteAddress.sin_family = AF_INET;
    FRemoteAddress.sin_port = Port;
    FRemoteAddress.sin_addr.S_addr = RemoteAddress;
    FLocalAddress = TSockAddrIn{};
    FLocalAddress.sin_family = AF_INET;
    FLocalAddress.sin_port = ClientMode ? 0 : Port;
    FLocalAddress.sin_addr.S_addr = INADDR_ANY;
    FClientMode = ClientMode;
    FTelnet = Telnet;
}

void TVexWinsockDispatcher::SetTelnet(bool On) {
    // Stored even without a connection; SetupCom hands it to the connection.
    FTelnet = On;
    if (FConnection == nullptr) return;
    std::string pending;
    if (On && !FConnection->TelnetOn()) {
        // What the receive ring holds came raw; it goes back through the connection, decoded, in
        // front of what the connection still holds.
        pending.resize(InBuffUsed());
        // When the ring cannot be read, the pending bytes are dropped and only the connection's
        // held bytes are decoded.
        if (!pending.empty() && GetBlock(pending.data(), static_cast<DWORD>(pending.size())) < 0)
            pending.clear();
    }
    FConnection->SetTelnet(On, pending);
}

// Returns the own socket, the new device id, or an error code; the list lock is held while the new
// connection joins the device socket's list.
int TVexWinsockDispatcher::OpenCom(const char*, DWORD InQueue, DWORD OutQueue) {
    if (VexSocket == nullptr) return -ecWinsockDllError;
    try {
        VexSocket->LockList();
        struct TUnlock {
            ~TUnlock() { VexSocket->UnLockList(); }
        } unlock;
        FConnection = new TWsConnection(VexSocket, OutQueue, InQueue);
        return static_cast<int>(FConnection->OwnSocket());
    } catch (const EVexSocketException& e) {
        ::SetLastError(static_cast<DWORD>(e.ErrorCode()));
        return -e.ErrorCode();
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory;
    }
}

// Order: reuse address, bind, event notification, then connect (client) or listen with a backlog
// of 5. WSAEWOULDBLOCK counts as success, as a non-blocking connect reports it while under way;
// any other error goes to SetLastError and fails the setup.
bool TVexWinsockDispatcher::SetupCom(int, int) {
    if (FConnection == nullptr) return false;
    // Set up once; a later change of buffer sizes has nothing to do on a socket.
    if (FConnection->FDispatcher == this) return true;
    const TSocket socket = FConnection->OwnSocket();
    auto failed = [](int result) {
        if (result != SOCKET_ERROR) return false;
        const int error = VexSocket->GetLastError();
        if (error == WSAEWOULDBLOCK) return false;
        ::SetLastError(static_cast<DWORD>(error));
        return true;
    };
    const int on = 1;
    if (failed(VexSocket->SetSocketOptions(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on))) return false;
    if (failed(VexSocket->BindSocket(socket, FLocalAddress))) return false;
    if (failed(VexSocket->SetAsyncStyles(socket, SocketEventMask))) return false;
    if (FClientMode) {
        if (failed(VexSocket->ConnectSocket(socket, FRemoteAddress))) return false;
    } else {
        if (failed(VexSocket->ListenSocket(socket, 5))) return false;
    }
    if (FConnection == nullptr) return false; // closed by a handler of an error above
    FConnection->SetModes(FClientMode, FTelnet);
    // Attaching the dispatcher is the last step, and it marks the setup as done.
    FConnection->SetDispatcher(this);
    return true;
}

// Under the list lock: the connection is forgotten, carrier detect drops, the sockets close, the
// dispatcher is detached, the cache is cleared and the connection is released, deleted now or when
// its running method returns. Returns -1 when nothing is open.
int TVexWinsockDispatcher::CloseCom() {
    if (FConnection == nullptr) return -1;
    TWsConnection* conn = FConnection;
    VexSocket->LockList();
    struct TUnlock {
        ~TUnlock() { VexSocket->UnLockList(); }
    } unlock;
    FConnection = nullptr;
    ConnectionStateChanged(false);
    conn->Shutdown();
    conn->SetDispatcher(nullptr);
    VexSocket->ResetCache();
    conn->Release();
    return 0;
}

bool TVexWinsockDispatcher::ReadsWhatArrived() const {
    return true;
}

int TVexWinsockDispatcher::ReadCom(char* Buf, int Size) {
    // Bytes received before the peer closed are still handed out.
    return FConnection != nullptr ? FConnection->ReadBuf(Buf, Size) : 0;
}

int TVexWinsockDispatcher::WriteCom(const char* Buf, int Size) {
    return FConnection != nullptr ? FConnection->WriteBuf(Buf, Size) : 0;
}

int TVexWinsockDispatcher::GetComError(COMSTAT& Stat) {
    Stat = COMSTAT{};
    if (FConnection != nullptr) Stat.cbInQue = FConnection->GetInCharsWaiting();
    // Reading the output count also pushes pending output, so polling the status keeps sending.
    if (FConnection != nullptr) Stat.cbOutQue = FConnection->GetOutChars();
    // Socket errors travel as events to the port; read as line-error bits they would be noise.
    return 0;
}

// Queue 0 is output, 1 is input; any other value does nothing.
int TVexWinsockDispatcher::FlushCom(int Queue) {
    if (FConnection != nullptr) {
        if (Queue == 0) FConnection->FlushOutBuffer();
        if (Queue == 1) FConnection->FlushInBuffer();
    }
    return 0;
}

// Reports fixed line settings whatever was set: SetComState, EscapeComFunction and WaitComEvent do
// nothing and report success, and the event mask is 0.
int TVexWinsockDispatcher::GetComState(DCB& Dcb) {
    Dcb = DCB{};
    Dcb.BaudRate = 19200;
    Dcb.ByteSize = 8;
    Dcb.Parity = NOPARITY;
    Dcb.StopBits = ONE5STOPBITS;
    return 0;
}

int TVexWinsockDispatcher::SetComState(DCB&) {
    return 0;
}

int TVexWinsockDispatcher::EscapeComFunction(int) {
    return 0;
}

int TVexWinsockDispatcher::GetComEventMask(int) {
    return 0;
}

bool TVexWinsockDispatcher::WaitComEvent(DWORD&, OVERLAPPED*) {
    return true;
}

// Only carrier detect is reported, and only while connected.
DWORD TVexWinsockDispatcher::GetComModemStatus() {
    return FConnection != nullptr && FConnection->GetConnected() ? MS_RLSD_ON : 0;
}

void TVexWinsockDispatcher::ConnectionStateChanged(bool Connected) {
    // ModemStatus changes under the dispatcher's list lock.
    TCriticalSectionLock lock(ListLock);
    if (Connected)
        ModemStatus |= ModemDcd;
    else
        ModemStatus &= ~static_cast<DWORD>(ModemDcd);
}

// Needs no thread: a window-less timer whose id TimerProc matches to this dispatcher, and a
// message window for socket events. Raises when started twice or when no timer is available.
void TVexWinsockDispatcher::StartDispatcher() {
    if (FDispatcherStarted) throw Exception("Dispatcher already started");
    FDispatcherStarted = true;
    TimerId = static_cast<DWORD>(SetTimer(0, 0, DispatchTimerMs, &TimerProc));
    if (TimerId == 0) throw Exception("Resource not available");
    DispatcherWindow = CreateMessageWindow("vxDispatch", &DispatchWndProc);
}

void TVexWinsockDispatcher::StopDispatcher() {
    if (!FDispatcherStarted) return;
    if (TimerId != 0) KillTimer(0, TimerId);
    TimerId = 0;
    if (DispatcherWindow != 0) DestroyWindow(DispatcherWindow);
    DispatcherWindow = 0;
    FDispatcherStarted = false;
}

// The matching dispatcher is found under the port list lock, and its step runs after the lock is
// released.
void TVexWinsockDispatcher::TimerProc(HWND, UINT, std::uintptr_t Id, DWORD) {
    if (DispatchTimerHeld()) return;
    TVexWinsockDispatcher* found = nullptr;
    LockPortList();
    for (TVexBaseDispatcher* disp : PortList) {
        // Only started dispatchers: one still being made must not be cast.
        if (disp == nullptr || !disp->DispatcherStarted()) continue;
        auto* socketDisp = dynamic_cast<TVexWinsockDispatcher*>(disp);
        if (socketDisp != nullptr && socketDisp->TimerId == Id) {
            found = socketDisp;
            break;
        }
    }
    UnlockPortList();
    if (found != nullptr) found->Dispatcher(WM_TIMER, false, 0);
}

LRESULT TVexWinsockDispatcher::DispatchWndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // wParam carries the socket, the dispatcher's device id.
    if (Msg != SocketEventMsg) return DefWindowProc(Wnd, Msg, wParam, lParam);
    if (TVexWinsockDispatcher* disp = DispatcherOfSocket(static_cast<TSocket>(wParam)))
        disp->Dispatcher(Msg, false, lParam);
    return 0;
}

// A reading-only step: data is extracted but no trigger is checked.
int TVexWinsockDispatcher::ProcessCommunications() {
    Dispatcher(0, true, 0);
    return 0;
}

void TVexWinsockDispatcher::Dispatcher(UINT, bool ReadingOnly, LPARAM) {
    // A call made while a step runs: only a reading-only call does anything, and it only refreshes
    // status and extracts.
    if (FReentered) {
        // A handler asking for the bytes that came meanwhile: they go into the ring, and the
        // running step's triggers see them when the handler returns.
        if (ReadingOnly) {
            RefreshStatus();
            ExtractData();
        }
        return;
    }
    FReentered = true;
    struct TStepEnd {
        TVexWinsockDispatcher* Disp;
        // Ends each step, however it returns: re-entry is allowed again and a close asked for
        // during the step is finished now.
        ~TStepEnd() {
            Disp->FReentered = false;
            if (Disp->FClosePending) Disp->DonePortPrim();
        }
    } stepEnd{this};

    // A close posted earlier is finished instead of a step.
    if (FClosePending) {
        FClosePending = false;
        DonePortPrim();
        return;
    }
    RefreshStatus();
    // While a socket event's handlers run, data is only gathered; triggers wait for a later step.
    if (ReadingOnly || EventBusy()) {
        ExtractData();
        // Logged with the value 0, whatever message led to the step.
        AddDispatchEntry(dtError, dstNone, 0, nullptr, 0);
        return;
    }
    const bool more = ExtractAndCheck([this] { CheckTriggersWhileDelivered(); });
    // The rest comes in the next step, after the messages queued meanwhile.
    if (more && DispatcherWindow != 0)
        PostMessage(DispatcherWindow, SocketEventMsg, static_cast<WPARAM>(FDeviceId.load()), 0);
}
