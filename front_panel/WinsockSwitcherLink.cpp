/*
 * Builds the real switcher link: one Winsock port and four data packets on it, all created with
 * the form as owner. The TSwitcherLink calls map straight onto properties of the port and of the
 * reply packet, and each port or packet event is forwarded to the matching public event only when
 * the form has assigned one. The three message packets watch the stream on their own and are
 * enabled again after a time-out; the reply packet captures only between ArmReply and the end of
 * one reply.
 */
#include "front_panel/WinsockSwitcherLink.h"

#include "communications/VxPacket.h"
#include "communications/VxWnPort.h"

namespace {

// Every packet reads from the given port with the same time-out; PopUpPckt later sets its own.
TVexDataPacket* NewPacket(TComponent* owner, const char* name, TVexCustomComPort* port) {
    auto* packet = new TVexDataPacket(owner);
    packet->SetName(name);
    packet->SetComPort(port);
    packet->SetTimeOut(2184);
    return packet;
}

} // namespace

// The port starts closed, since AutoOpen is off, with "3000" as its port until SetTarget replaces
// it.
TWinsockSwitcherLink::TWinsockSwitcherLink(TComponent* Owner) {
    VexWinsockPort1 = new TVexWinsockPort(Owner);
    VexWinsockPort1->SetName("VexWinsockPort1");
    VexWinsockPort1->SetDeviceLayer(dlWinsock);
    VexWinsockPort1->SetWsPort("3000");
    VexWinsockPort1->SetWsTelnet(false);
    VexWinsockPort1->SetAutoOpen(false);
    VexWinsockPort1->SetTapiMode(tmOff);
    VexWinsockPort1->SetUseMSRShadow(false);
    VexWinsockPort1->SetTraceName("FP_GUI_TRC.log");
    VexWinsockPort1->SetLogName("FP_GUI.log");
    VexWinsockPort1->OnWsConnect = TNotifyEvent::Bind<&TWinsockSwitcherLink::PortConnect>(this);
    VexWinsockPort1->OnWsError = TWsErrorEvent::Bind<&TWinsockSwitcherLink::PortError>(this);

    // A message whose end comes too late is dropped, but its kind of message keeps being watched
    // for: the packet is armed again after its time-out.
    const TNotifyEvent rearm = TNotifyEvent::Bind<&TWinsockSwitcherLink::MessageTimeout>(this);

    QueueOverflowPkt = NewPacket(Owner, "QueueOverflowPkt", VexWinsockPort1);
    QueueOverflowPkt->SetStartCond(scString);
    QueueOverflowPkt->SetStartString("\"TaskEnet msq queue getting full\"");
    QueueOverflowPkt->SetEndCond({ecString});
    QueueOverflowPkt->SetEndString("\"to empty\"");
    // Case is matched exactly, and the start and end strings, quotes included, stay in the text
    // handed to OnQueueOverflow.
    QueueOverflowPkt->SetIgnoreCase(false);
    QueueOverflowPkt->SetIncludeStrings(true);
    QueueOverflowPkt->SetAutoEnable(true);
    QueueOverflowPkt->OnStringPacket =
        TStringPacketNotifyEvent::Bind<&TWinsockSwitcherLink::QueueOverflowPacket>(this);
    QueueOverflowPkt->OnTimeout = rearm;
    QueueOverflowPkt->SetEnabled(true);

    // The report ends at its carriage return (a real one: the packet reads "\r" as the letter r).
    ErrorDPckt = NewPacket(Owner, "ErrorDPckt", VexWinsockPort1);
    ErrorDPckt->SetStartCond(scString);
    ErrorDPckt->SetStartString("!ERR_");
    ErrorDPckt->SetEndCond({ecString});
    ErrorDPckt->SetEndString("\r");
    // Starts at "!ERR_" in any case, and both markers stay in the reported text.
    ErrorDPckt->SetIgnoreCase(true);
    ErrorDPckt->SetIncludeStrings(true);
    ErrorDPckt->SetAutoEnable(true);
    ErrorDPckt->OnStringPacket = TStringPacketNotifyEvent::Bind<&TWinsockSwitcherLink::ErrorPacket>(this);
    ErrorDPckt->OnTimeout = rearm;
    ErrorDPckt->SetEnabled(true);

    ResponseDPkt = NewPacket(Owner, "ResponseDPkt", VexWinsockPort1);
    ResponseDPkt->SetStartCond(scAnyData);
    // Ends at the first "#" or at MaxReplySize bytes, whichever comes first; with an any-data
    // start it takes whatever arrives once enabled, so it is armed just before a query to catch
    // that query's reply.
    ResponseDPkt->SetEndCond({ecString, ecPacketSize});
    ResponseDPkt->SetEndString("#");
    ResponseDPkt->SetPacketSize(MaxReplySize);
    ResponseDPkt->SetIgnoreCase(true);
    ResponseDPkt->SetIncludeStrings(true);
    // With AutoEnable off, one captured reply leaves it idle until ArmReply enables it again.
    ResponseDPkt->SetAutoEnable(false);
    ResponseDPkt->OnPacket = TPacketNotifyEvent::Bind<&TWinsockSwitcherLink::ReplyPacket>(this);

    PopUpPckt = NewPacket(Owner, "PopUpPckt", VexWinsockPort1);
    PopUpPckt->SetStartCond(scString);
    PopUpPckt->SetStartString("<POPUPMSG>");
    PopUpPckt->SetEndCond({ecString});
    PopUpPckt->SetEndString("</POPUPMSG>");
    PopUpPckt->SetIgnoreCase(true);
    // Markers excluded, so OnPopUp gets only the text between the tags; its time-out is set lower
    // than the other packets'.
    PopUpPckt->SetIncludeStrings(false);
    PopUpPckt->SetAutoEnable(true);
    PopUpPckt->SetTimeOut(100);
    PopUpPckt->OnStringPacket = TStringPacketNotifyEvent::Bind<&TWinsockSwitcherLink::PopUpPacket>(this);
    PopUpPckt->OnTimeout = rearm;
    PopUpPckt->SetEnabled(true);
}

TWinsockSwitcherLink::~TWinsockSwitcherLink() {
    // The packets are deleted before the port they are attached to.
    for (TVexDataPacket* packet : {PopUpPckt, ResponseDPkt, ErrorDPckt, QueueOverflowPkt}) delete packet;
    delete VexWinsockPort1;
}

void TWinsockSwitcherLink::SetTarget(const std::string& Address, const std::string& Port) {
    VexWinsockPort1->SetWsAddress(Address);
    VexWinsockPort1->SetWsPort(Port);
}

bool TWinsockSwitcherLink::Open() const {
    return VexWinsockPort1->Open();
}

void TWinsockSwitcherLink::SetOpen(bool Value) {
    VexWinsockPort1->SetOpen(Value);
}

void TWinsockSwitcherLink::PutString(const std::string& S) {
    VexWinsockPort1->PutString(S);
}

void TWinsockSwitcherLink::FlushOutBuffer() {
    VexWinsockPort1->FlushOutBuffer();
}

void TWinsockSwitcherLink::ArmReply() {
    // The end string is set again on every arming, so each capture ends at "#".
    ResponseDPkt->SetEndString("#");
    ResponseDPkt->SetEnabled(true);
}

void TWinsockSwitcherLink::DisarmReply() {
    ResponseDPkt->SetEnabled(false);
}

int TWinsockSwitcherLink::PortTag() const {
    // The component's spare integer; the form uses it as the flag of a waiting connection attempt.
    return VexWinsockPort1->Tag;
}

void TWinsockSwitcherLink::SetPortTag(int Value) {
    VexWinsockPort1->Tag = Value;
}

int TWinsockSwitcherLink::ReplyTag() const {
    return ResponseDPkt->Tag;
}

void TWinsockSwitcherLink::SetReplyTag(int Value) {
    ResponseDPkt->Tag = Value;
}

void TWinsockSwitcherLink::PortConnect(TObject*) {
    // The port, not the link, is passed as Sender.
    if (OnWsConnect) OnWsConnect(VexWinsockPort1);
}

void TWinsockSwitcherLink::PortError(TObject*, int ErrCode) {
    if (OnWsError) OnWsError(VexWinsockPort1, ErrCode);
}

void TWinsockSwitcherLink::ReplyPacket(TObject* Sender, void* Data, int Size) {
    if (OnReply) OnReply(Sender, Data, Size);
}

void TWinsockSwitcherLink::PopUpPacket(TObject* Sender, const std::string& Data) {
    if (OnPopUp) OnPopUp(Sender, Data);
}

void TWinsockSwitcherLink::ErrorPacket(TObject* Sender, const std::string& Data) {
    if (OnErrorReport) OnErrorReport(Sender, Data);
}

void TWinsockSwitcherLink::QueueOverflowPacket(TObject* Sender, const std::string& Data) {
    if (OnQueueOverflow) OnQueueOverflow(Sender, Data);
}

void TWinsockSwitcherLink::MessageTimeout(TObject* Sender) {
    // Shared OnTimeout of the three message packets; only a packet is enabled again, and any other
    // Sender is ignored.
    if (auto* packet = dynamic_cast<TVexDataPacket*>(Sender)) packet->SetEnabled(true);
}
