// The panel's windows publish their handlers by name: every event the windows bind is one they
// publish, and the main window's components, written with it, read back bound to the handlers of
// the window that reads them.
#include "support/PanelTest.h"

#include "communications/VxPacket.h"
#include "communications/VxStatLt.h"
#include "communications/VxWnPort.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "platform/ui/TypInfo.h"

#include <string>
#include <vector>

namespace {

// The main window writing the components the test names as its children.
class TStreamedDorvexForm : public TDorvexMainForm {
public:
    using TDorvexMainForm::TDorvexMainForm;
    // Hands the writer only the components named in Streamed, in that order, so the stream holds
    // just those children. The reader creates them in the same order, which the indices before,
    // before + 1 and before + 2 in the read-back test rely on.
    void GetChildren(TGetChildProc Proc, TComponent*) override {
        for (const std::string& name : Streamed) Proc(FindComponent(name));
    }
    // Empty unless a test fills it, so a form of this class writes no child components by default.
    std::vector<std::string> Streamed;
};

using DorvexPublished = PanelTest;

// The published name of a handler bound to form; "" for none, "(elsewhere)" for another object's.
std::string HandlerName(TComponent* form, const TRawMethod& m) {
    // No code means no handler is bound; that is the only case that yields "".
    if (!m.Code) return "";
    // MethodName looks the code up among the form's own published methods, so a handler bound to
    // some other object is not named but marked, which keeps such a binding visible in a
    // comparison.
    return m.Data == form ? MethodName(form, m.Code) : "(elsewhere)";
}

} // namespace

// Walks every component of all four windows. Each method property bound to that window must
// resolve to a published name. Empty bindings, and bindings to other objects, are skipped.
TEST_F(DorvexPublished, EveryWindowPublishesTheHandlersItBinds) {
    for (TComponent* form : std::vector<TComponent*>{Main(), IPAddressForm, PopupForm, SourceLabelForm}) {
        for (int i = 0; i < form->ComponentCount(); ++i) {
            TComponent* c = form->Components(i);
            for (const TPropInfo* p : GetPropList(c)) {
                if (p->Kind != TTypeKind::tkMethod) continue;
                const TRawMethod m = p->GetMethod(c);
                // Only handlers of the window itself must be published; a component's event bound
                // elsewhere is not this window's to publish.
                if (!m.Code || m.Data != form) continue;
                EXPECT_NE(HandlerName(form, m), "")
                    << form->ClassName() << "." << c->Name() << "." << p->Name;
            }
        }
    }
    // The link's events reach the window's own handlers.
    for (const char* name :
         {"VexWinsockPort1WsConnect", "VexWinsockPort1WsError", "ResponseDPktPacket", "PopUpPcktStringPacket",
          "ErrorDPcktStringPacket", "QueueOverflowPktStringPacket", "Timer1Timer", "SourceBtnImage3Click",
          "FormActivate", "FormClose"})
        EXPECT_NE(MethodAddress(Main(), name), nullptr) << name;
}

// A source key's caption is bound to the key's own handler; the captions' handlers, published,
// are bound to nothing.
TEST_F(DorvexPublished, SourceCaptionsClickTheirKeysHandlers) {
    using F = TDorvexMainForm;
    // The SDI captions pair with keys 9 and 10, after the eight numbered sources.
    F* form = Main();
    const std::vector<std::pair<TLabel*, TNotifyEvent>> captions = {
        {form->Source1Label, TNotifyEvent::Bind<&F::SourceBtnImage1Click>(form)},
        {form->Source2Label, TNotifyEvent::Bind<&F::SourceBtnImage2Click>(form)},
        {form->Source3Label, TNotifyEvent::Bind<&F::SourceBtnImage3Click>(form)},
        {form->Source4Label, TNotifyEvent::Bind<&F::SourceBtnImage4Click>(form)},
        {form->Source5Label, TNotifyEvent::Bind<&F::SourceBtnImage5Click>(form)},
        {form->Source6Label, TNotifyEvent::Bind<&F::SourceBtnImage6Click>(form)},
        {form->Source7Label, TNotifyEvent::Bind<&F::SourceBtnImage7Click>(form)},
        {form->Source8Label, TNotifyEvent::Bind<&F::SourceBtnImage8Click>(form)},
        {form->SourceSDI1Label, TNotifyEvent::Bind<&F::SourceBtnImage9Click>(form)},
        {form->SourceSDI2Label, TNotifyEvent::Bind<&F::SourceBtnImage10Click>(form)}};
    // The captions' own click handlers. The loop below checks that no control on the window uses
    // any of them, while the last check shows two of them are still published.
    const std::vector<TNotifyEvent> captionHandlers = {
        TNotifyEvent::Bind<&F::Source1LabelClick>(form),    TNotifyEvent::Bind<&F::Source2LabelClick>(form),
        TNotifyEvent::Bind<&F::Source3LabelClick>(form),    TNotifyEvent::Bind<&F::Source4LabelClick>(form),
        TNotifyEvent::Bind<&F::Source5LabelClick>(form),    TNotifyEvent::Bind<&F::Source6LabelClick>(form),
        TNotifyEvent::Bind<&F::Source7LabelClick>(form),    TNotifyEvent::Bind<&F::Source8LabelClick>(form),
        TNotifyEvent::Bind<&F::SourceSDI1LabelClick>(form), TNotifyEvent::Bind<&F::SourceSDI2LabelClick>(form)};
    // Event equality needs both the object and the code to match, so a handler of the same name on
    // another form would fail.
    for (const auto& [caption, handler] : captions) EXPECT_TRUE(caption->OnClick == handler) << caption->Name();
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(form->Components(i));
        if (!control) continue;
        for (const TNotifyEvent& handler : captionHandlers)
            EXPECT_FALSE(control->OnClick == handler) << control->Name();
    }
    for (const char* name : {"Source1LabelClick", "SourceSDI2LabelClick"})
        EXPECT_NE(MethodAddress(form, name), nullptr) << name;
}

// A round trip through the component stream: one form writes, a second, separate form reads, and
// every handler must come back bound to the reader.
TEST_F(DorvexPublished, PortAndPacketsReadBackBoundToTheWindowsHandlers) {
    // The port, its four packets and the freeze light as the window names them, each event bound
    // to the window's handler of that name.
    TStreamedDorvexForm written(nullptr);
    // Bound as the window binds its own handlers (a handler's code is that of the class named).
    TDorvexMainForm* form = &written;
    // Owned by written, so it is freed with that form; its layer, port and telnet values are the
    // ones checked after the read.
    auto* port = new TVexWinsockPort(&written);
    port->SetName("VexWinsockPort1");
    port->SetDeviceLayer(dlWinsock);
    port->SetWsPort("3000");
    port->SetWsTelnet(false);
    port->SetAutoOpen(false);
    port->OnWsConnect = TNotifyEvent::Bind<&TDorvexMainForm::VexWinsockPort1WsConnect>(form);
    port->OnWsError = TWsErrorEvent::Bind<&TDorvexMainForm::VexWinsockPort1WsError>(form);
    // Every packet is linked to the port and ends at the string "#"; only the reply packet's end
    // string and port link are checked after the read.
    auto packet = [&](const char* name) {
        auto* p = new TVexDataPacket(&written);
        p->SetName(name);
        p->SetComPort(port);
        p->SetEndCond({ecString});
        p->SetEndString("#");
        return p;
    };
    packet("ResponseDPkt")->OnPacket = TPacketNotifyEvent::Bind<&TDorvexMainForm::ResponseDPktPacket>(form);
    packet("PopUpPckt")->OnStringPacket =
        TStringPacketNotifyEvent::Bind<&TDorvexMainForm::PopUpPcktStringPacket>(form);
    packet("ErrorDPckt")->OnStringPacket =
        TStringPacketNotifyEvent::Bind<&TDorvexMainForm::ErrorDPcktStringPacket>(form);
    packet("QueueOverflowPkt")->OnStringPacket =
        TStringPacketNotifyEvent::Bind<&TDorvexMainForm::QueueOverflowPktStringPacket>(form);
    // The light comes first, then the port, then the packets; the read-back casts take the
    // components in exactly this order.
    written.Streamed = {"LED2",      "VexWinsockPort1", "ResponseDPkt",
                        "PopUpPckt", "ErrorDPckt",      "QueueOverflowPkt"};
    // Lit so the read-back can show that a value set on the writer survives the stream.
    written.LED2->SetLit(true);

    TMemoryStream stream;
    // Handlers go into the stream as method names, not as code addresses.
    TWriter(&stream).WriteRootComponent(&written);
    TStreamedDorvexForm reading(nullptr);
    // The reader already owns the components its constructor made; only those added after this
    // count came from the stream.
    const int before = reading.ComponentCount();
    stream.SetPosition(0);
    TReader(&stream).ReadRootComponent(&reading);
    // Exactly the six streamed children are added, nothing more.
    ASSERT_EQ(reading.ComponentCount(), before + static_cast<int>(written.Streamed.size()));
    std::vector<std::string> handlers;
    for (int i = before; i < reading.ComponentCount(); ++i) {
        TComponent* back = reading.Components(i);
        // Only bound method properties are collected, and each is named against the reading form,
        // so a handler still tied to the writer would show as "(elsewhere)".
        for (const TPropInfo* p : GetPropList(back))
            if (p->Kind == TTypeKind::tkMethod && p->GetMethod(back).Code)
                handlers.push_back(back->Name() + "." + p->Name + "=" +
                                   HandlerName(&reading, p->GetMethod(back)));
    }
    // The light adds no entry, so it read back with no bound event; the order follows component
    // order, then property order.
    EXPECT_EQ(handlers,
              (std::vector<std::string>{"VexWinsockPort1.OnWsConnect=VexWinsockPort1WsConnect",
                                        "VexWinsockPort1.OnWsError=VexWinsockPort1WsError",
                                        "ResponseDPkt.OnPacket=ResponseDPktPacket",
                                        "PopUpPckt.OnStringPacket=PopUpPcktStringPacket",
                                        "ErrorDPckt.OnStringPacket=ErrorDPcktStringPacket",
                                        "QueueOverflowPkt.OnStringPacket=QueueOverflowPktStringPacket"}));
    auto* light = dynamic_cast<TVexStatusLight*>(reading.Components(before));
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->Lit());
    auto* readPort = dynamic_cast<TVexWinsockPort*>(reading.Components(before + 1));
    ASSERT_NE(readPort, nullptr);
    EXPECT_EQ(readPort->DeviceLayer(), dlWinsock);
    EXPECT_EQ(readPort->WsPort(), "3000");
    EXPECT_FALSE(readPort->WsTelnet());
    auto* response = dynamic_cast<TVexDataPacket*>(reading.Components(before + 2));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->EndString(), "#");
    // The port reference is written as a name and resolved on reading to the reader's own port.
    ASSERT_NE(response->ComPort(), nullptr);
    EXPECT_EQ(response->ComPort()->Name(), "VexWinsockPort1");
}
