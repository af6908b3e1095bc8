// The library's published interface, one table for every component class it registers: each
// class's published names in their order with kind, declared default, stored rule and a value other
// than the default. Driven by the table: a new object holds the declared defaults (or, where its
// constructor sets another value, the one the row names and says why); each stored rule is seen in
// the written stream both ways; every value comes back through the filer, whatever the values (the
// samples, the declared defaults after a change, empty strings) and whatever the order the reader
// meets the properties in; every control streams its bounds; and the registered classes are the
// table's.
#include "communications/VXTerm.h"
#include "communications/VXTrmEmu.h"
#include "communications/VxPacket.h"
#include "communications/VxPort.h"
#include "communications/VxStatLt.h"
#include "communications/VxWnPort.h"
#include "communications/tests/support/PublishedClasses.h"
#include "communications/tests/support/TestPty.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/tests/support/TempDir.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Menus.h"
#include "platform/ui/TypInfo.h"
#include "platform/ui/tests/support/ComponentStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using K = TTypeKind;

// How a property decides whether it is written.
enum class Rule {
    Default,      // ordinal: when not the declared default; string: when not empty; reference, event:
                  // when set. Where the constructor gives a new object another value (the row's New),
                  // the declared default and the empty string are written too, or reading would
                  // leave the constructor's value.
    Always,       // an ordinal without a declared default
    Never,        // not stored
    Defined,      // not stored as the published property; the class writes it by a rule of its own
    UnlessParent, // the control's Parent... flag is off (Color, Ctl3D, Font)
};

// Values are written as samples are: an ordinal's number; a string; a handler's name for an event;
// "=Name" for a component reference and "nil" for none; "Prop:value;..." for properties of an owned
// persistent; "@glyph" for the sample bitmap.
struct Row {
    const char* Class;
    const char* Name;
    K Kind;
    std::optional<std::int64_t> Default;
    Rule Stored;
    // A value other than the default. nullptr: Note says where the property is tested instead.
    const char* Sample;
    const char* Note = "";
    // What a new object holds, where that is not the declared default (or none is declared): Note
    // says why. "?" where the value is the machine's.
    const char* New = nullptr;
    // Another value than the default, for a round of its own.
    const char* Other = nullptr;
};

constexpr std::int64_t clWindowValue = static_cast<std::int32_t>(0x80000005);

// Name and Tag come from the class library's component, Version from the library's bases (read
// from the build, never stored). Every control has the class library's Left, Top, Width, Height.
#define COMPONENT_ROWS(C)                                                                                    \
    {C, "Name", K::tkLString, {}, Rule::Default, nullptr, "the component's name, written as its name"},      \
        {C, "Tag", K::tkInteger, 0, Rule::Default, "7"}, {                                                   \
        C, "Version", K::tkLString, {}, Rule::Never, nullptr, "VersionIsTheBuildsNeverStored", "v4.06"       \
    }
#define CONTROL_ROWS(C, WIDTH, HEIGHT)                                                                       \
    {C, "Name", K::tkLString, {}, Rule::Default, nullptr, "the component's name, written as its name"},      \
        {C, "Tag", K::tkInteger, 0, Rule::Default, "7"},                                                     \
        {C, "Left", K::tkInteger, {}, Rule::Always, "11", "the class library's 0", "0"},                     \
        {C, "Top", K::tkInteger, {}, Rule::Always, "12", "the class library's 0", "0"},                      \
        {C, "Width", K::tkInteger, {}, Rule::Always, "31", "the constructor's size", WIDTH},                 \
        {C, "Height", K::tkInteger, {}, Rule::Always, "21", "the constructor's size", HEIGHT}, {             \
        C, "Version", K::tkLString, {}, Rule::Never, nullptr, "VersionIsTheBuildsNeverStored", "v4.06"       \
    }

// The port's settings and events; the TCP port publishes them too (its own samples where the
// device layer changes what a value can be).
#define PORT_ROWS(C, LAYER, TAPI, MSR)                                                                       \
    COMPONENT_ROWS(C),                                                                                       \
        {C,                                                                                                  \
         "DeviceLayer",                                                                                      \
         K::tkEnumeration,                                                                                   \
         0,                                                                                                  \
         Rule::Default,                                                                                      \
         LAYER,                                                                                              \
         "the serial port accepts only dlWin32: nothing else to carry"},                                     \
        {C, "ComNumber", K::tkInteger, 0, Rule::Default, "3"},                                               \
        {C, "Baud", K::tkInteger, 19200, Rule::Default, "38400"},                                            \
        {C, "PromptForPort", K::tkEnumeration, 1, Rule::Default, "0"},                                       \
        {C, "Parity", K::tkEnumeration, 0, Rule::Default, "2"},                                              \
        {C, "DataBits", K::tkInteger, 8, Rule::Default, "7"},                                                \
        {C, "StopBits", K::tkInteger, 1, Rule::Default, "2"},                                                \
        {C, "InSize", K::tkInteger, 4096, Rule::Default, "8192"},                                            \
        {C, "OutSize", K::tkInteger, 4096, Rule::Default, "2048"},                                           \
        {C, "AutoOpen", K::tkEnumeration, 1, Rule::Default, "0"},                                            \
        {C, "Open", K::tkEnumeration, 0, Rule::Default, nullptr, "PortOpenInTheStreamOpensAtLoaded"},        \
        {C, "DTR", K::tkEnumeration, 1, Rule::Default, "0"},                                                 \
        {C, "RTS", K::tkEnumeration, 1, Rule::Default, "0"},                                                 \
        {C, "HWFlowOptions", K::tkSet, 0, Rule::Default, "5"},                                               \
        {C, "SWFlowOptions", K::tkEnumeration, 0, Rule::Default, "3"},                                       \
        {C, "XOnChar", K::tkChar, 17, Rule::Default, "1"},                                                   \
        {C, "XOffChar", K::tkChar, 19, Rule::Default, "2"},                                                  \
        {C, "BufferFull", K::tkInteger, 0, Rule::Default, "3000"},                                           \
        {C, "BufferResume", K::tkInteger, 0, Rule::Default, "300"},                                          \
        {C, "Tracing", K::tkEnumeration, 0, Rule::Default, "1"},                                             \
        {C, "TraceSize", K::tkInteger, 10000, Rule::Default, "5000"},                                        \
        {C,         "TraceName", K::tkLString, {}, Rule::Default, "port.trc", "the declared \"VEXO.TRC\"",   \
         "VEXO.TRC"},                                                                                        \
        {C, "TraceHex", K::tkEnumeration, 1, Rule::Default, "0"},                                            \
        {C, "TraceAllHex", K::tkEnumeration, 0, Rule::Default, "1"},                                         \
        {C, "Logging", K::tkEnumeration, 0, Rule::Default, "1"},                                             \
        {C, "LogSize", K::tkInteger, 10000, Rule::Default, "6000"}, {C,                                      \
                                                                     "LogName",                              \
                                                                     K::tkLString,                           \
                                                                     {},                                     \
                                                                     Rule::Default,                          \
                                                                     "port.log",                             \
                                                                     "the declared \"VEXO.LOG\"",            \
                                                                     "VEXO.LOG"},                            \
        {C, "LogHex", K::tkEnumeration, 1, Rule::Default, "0"},                                              \
        {C, "LogAllHex", K::tkEnumeration, 0, Rule::Default, "1"},                                           \
        {C, "UseMSRShadow", K::tkEnumeration, 1, Rule::Default, MSR, "False on the Winsock layer"},          \
        {C, "UseEventWord", K::tkEnumeration, 1, Rule::Default, "0"},                                        \
        {C, "CommNotificationLevel", K::tkInteger, 10, Rule::Default, "20"},                                 \
        {C, "TapiMode", K::tkEnumeration, 1, Rule::Default, TAPI},                                           \
        {C, "RS485Mode", K::tkEnumeration, 0, Rule::Default, "1"},                                           \
        {C, "OnPortOpen", K::tkMethod, {}, Rule::Default, "PortOpen"},                                       \
        {C, "OnPortClose", K::tkMethod, {}, Rule::Default, "PortClose"},                                     \
        {C, "OnTrigger", K::tkMethod, {}, Rule::Default, "Trigger"},                                         \
        {C, "OnTriggerAvail", K::tkMethod, {}, Rule::Default, "TriggerAvail"},                               \
        {C, "OnTriggerData", K::tkMethod, {}, Rule::Default, "TriggerData"},                                 \
        {C, "OnTriggerStatus", K::tkMethod, {}, Rule::Default, "TriggerStatus"},                             \
        {C, "OnTriggerTimer", K::tkMethod, {}, Rule::Default, "TriggerTimer"},                               \
        {C, "OnTriggerLineError", K::tkMethod, {}, Rule::Default, "TriggerLineError"},                       \
        {C, "OnTriggerModemStatus", K::tkMethod, {}, Rule::Default, "Notify"},                               \
        {C, "OnTriggerOutbuffFree", K::tkMethod, {}, Rule::Default, "Notify"},                               \
        {C, "OnTriggerOutbuffUsed", K::tkMethod, {}, Rule::Default, "Notify"}, {                             \
        C, "OnTriggerOutSent", K::tkMethod, {}, Rule::Default, "Notify"                                      \
    }

const std::vector<Row>& Table() {
    static const std::vector<Row> rows = {
        // Tag is the class library's own and keeps its place after Name.
        PORT_ROWS("TVexComPort", nullptr, "3", "0"),

        PORT_ROWS("TVexWinsockPort", "1", "0", nullptr),
        {"TVexWinsockPort", "WsAddress", K::tkLString, {}, Rule::Default, "switcher.local"},
        {"TVexWinsockPort",
         "WsPort",
         K::tkLString,
         {},
         Rule::Default,
         "3000",
         "the constructor's \"telnet\"",
         "telnet"},
        {"TVexWinsockPort", "WsMode", K::tkEnumeration, 0, Rule::Default, "1"},
        {"TVexWinsockPort", "WsTelnet", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVexWinsockPort",
         "WsLocalAddresses",
         K::tkClass,
         {},
         Rule::Never,
         nullptr,
         "the host's addresses, listed afresh at every read: nothing to store",
         "?"},
        {"TVexWinsockPort",
         "WsLocalAddressIndex",
         K::tkInteger,
         {},
         Rule::Always,
         "2",
         "none declared (0)",
         "0"},
        {"TVexWinsockPort",
         "WsSocksServerInfo",
         K::tkClass,
         {},
         Rule::Default,
         "Address:proxy.local;Password:secret;Port:1080;SocksVersion:3;UserCode:me"},
        {"TVexWinsockPort", "OnWsAccept", K::tkMethod, {}, Rule::Default, "WsAccept"},
        {"TVexWinsockPort", "OnWsConnect", K::tkMethod, {}, Rule::Default, "Notify"},
        {"TVexWinsockPort", "OnWsDisconnect", K::tkMethod, {}, Rule::Default, "Notify"},
        {"TVexWinsockPort", "OnWsError", K::tkMethod, {}, Rule::Default, "WsError"},
        {"TVexWinsockPort", "OnWaitChar", K::tkMethod, {}, Rule::Default, "WaitChar"},

        // The terminal's own list, then the inherited ones it publishes (Width and Height at the
        // control's place).
        CONTROL_ROWS("TVxTerminal", "300", "200"),
        {"TVxTerminal", "Active", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal", "AutoCopy", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal", "AutoScrollback", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal", "BlinkTime", K::tkInteger, 500, Rule::Default, "300"},
        {"TVxTerminal", "BorderStyle", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal", "Capture", K::tkEnumeration, 0, Rule::Default, "1"},
        {"TVxTerminal",
         "CaptureFile",
         K::tkLString,
         {},
         Rule::Default,
         "term.cap",
         "the constructor's \"VEXOTERM.CAP\"",
         "VEXOTERM.CAP"},
        {"TVxTerminal", "Columns", K::tkInteger, 80, Rule::Default, "100"},
        {"TVxTerminal", "ComPort", K::tkClass, {}, Rule::Default, "=VexComPort1"},
        {"TVxTerminal", "CursorType", K::tkEnumeration, 2, Rule::Default, "1"},
        {"TVxTerminal", "FollowCursor", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal", "HalfDuplex", K::tkEnumeration, 0, Rule::Default, "1"},
        {"TVxTerminal", "HideScrollbars", K::tkEnumeration, 0, Rule::Default, "1"},
        {"TVxTerminal", "LazyByteDelay", K::tkInteger, 200, Rule::Default, "300"},
        {"TVxTerminal", "LazyTimeDelay", K::tkInteger, 100, Rule::Default, "150"},
        {"TVxTerminal", "MouseSelect", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal", "PasteToPort", K::tkEnumeration, 0, Rule::Default, "1"},
        {"TVxTerminal", "PasteToScreen", K::tkEnumeration, 0, Rule::Default, "1"},
        {"TVxTerminal", "Rows", K::tkInteger, 24, Rule::Default, "30"},
        {"TVxTerminal", "ScrollbackRows", K::tkInteger, 200, Rule::Default, "300"},
        {"TVxTerminal",
         "Scrollback",
         K::tkEnumeration,
         {},
         Rule::Always,
         "1",
         "the constructor's False",
         "0"},
        {"TVxTerminal", "UseLazyDisplay", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal", "WantAllKeys", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal", "FreezeScrollBack", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal", "OnCursorMoved", K::tkMethod, {}, Rule::Default, "CursorMoved"},
        {"TVxTerminal",
         "Emulator",
         K::tkClass,
         {},
         Rule::Default,
         "=VxVT100Emulator1",
         "nil: the built-in TTY emulator"},
        {"TVxTerminal", "Align", K::tkEnumeration, 0, Rule::Default, "1"},
        {"TVxTerminal", "Color", K::tkInteger, clWindowValue, Rule::UnlessParent, "255",
         "the constructor's 0", "0"},
        {"TVxTerminal",
         "Ctl3D",
         K::tkEnumeration,
         {},
         Rule::UnlessParent,
         "0",
         "the class library's True",
         "1"},
        {"TVxTerminal", "Enabled", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal",
         "Font",
         K::tkClass,
         {},
         Rule::UnlessParent,
         "Height:-16",
         "the constructor's \"Terminal\", 9 points, 0xC0C0C0",
         "Name:Terminal;Height:-12;Color:12632256"},
        {"TVxTerminal", "ParentColor", K::tkEnumeration, 1, Rule::Default, "0",
         "the constructor sets Color, which clears it", "0"},
        {"TVxTerminal", "ParentCtl3D", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal", "ParentFont", K::tkEnumeration, 1, Rule::Default, "0",
         "the constructor sets the font, which clears it", "0"},
        {"TVxTerminal", "PopupMenu", K::tkClass, {}, Rule::Default, "=PopupMenu1"},
        {"TVxTerminal", "TabOrder", K::tkInteger, -1, Rule::Default, nullptr,
         "a place among a parent's controls: a read control has no parent here"},
        {"TVxTerminal", "TabStop", K::tkEnumeration, 0, Rule::Default, "1"},
        {"TVxTerminal", "Visible", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVxTerminal", "OnClick", K::tkMethod, {}, Rule::Default, "Notify"},
        {"TVxTerminal", "OnDblClick", K::tkMethod, {}, Rule::Default, "Notify"},
        {"TVxTerminal", "OnExit", K::tkMethod, {}, Rule::Default, "Notify"},
        {"TVxTerminal", "OnKeyDown", K::tkMethod, {}, Rule::Default, "Key"},
        {"TVxTerminal", "OnKeyPress", K::tkMethod, {}, Rule::Default, "KeyPress"},
        {"TVxTerminal", "OnKeyUp", K::tkMethod, {}, Rule::Default, "Key"},
        {"TVxTerminal", "OnMouseDown", K::tkMethod, {}, Rule::Default, "MouseButton"},
        {"TVxTerminal", "OnMouseMove", K::tkMethod, {}, Rule::Default, "MouseMove"},
        {"TVxTerminal", "OnMouseUp", K::tkMethod, {}, Rule::Default, "MouseButton"},

        // Every emulator also streams its answerback by its own rule (AnswerbackStreaming).
        COMPONENT_ROWS("TVxTTYEmulator"),
        {"TVxTTYEmulator", "Terminal", K::tkClass, {}, Rule::Default, "=VxTerminal2"},
        {"TVxTTYEmulator", "OnProcessChar", K::tkMethod, {}, Rule::Default, "ProcessChar"},

        COMPONENT_ROWS("TVxVT100Emulator"),
        {"TVxVT100Emulator", "Terminal", K::tkClass, {}, Rule::Default, "=VxTerminal1"},
        {"TVxVT100Emulator",
         "Answerback",
         K::tkLString,
         {},
         Rule::Defined,
         "VT-1",
         "the constructor's \"VEXOterm\"; written by the emulator's own rule, empty or not "
         "(AnswerbackStreaming)",
         "VEXOterm"},
        {"TVxVT100Emulator",
         "DisplayUpperASCII",
         K::tkEnumeration,
         {},
         Rule::Always,
         "1",
         "the constructor's False",
         "0"},
        {"TVxVT100Emulator", "OnProcessChar", K::tkMethod, {}, Rule::Default, "ProcessChar"},

        COMPONENT_ROWS("TVexDataPacket"),
        {"TVexDataPacket",
         "Enabled",
         K::tkEnumeration,
         {},
         Rule::Always,
         "1",
         "none declared; the constructor's False at run time",
         "0"},
        {"TVexDataPacket", "AutoEnable", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVexDataPacket", "StartCond", K::tkEnumeration, 0, Rule::Default, "1"},
        {"TVexDataPacket", "EndCond", K::tkSet, 0, Rule::Default, "3"},
        {"TVexDataPacket", "StartString", K::tkLString, {}, Rule::Default, "<POPUPMSG>"},
        {"TVexDataPacket", "EndString", K::tkLString, {}, Rule::Default, "</POPUPMSG>"},
        {"TVexDataPacket", "IgnoreCase", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVexDataPacket", "ComPort", K::tkClass, {}, Rule::Default, "=VexWinsockPort1"},
        {"TVexDataPacket", "PacketSize", K::tkInteger, {}, Rule::Always, "64", "none declared (0)", "0"},
        {"TVexDataPacket", "IncludeStrings", K::tkEnumeration, 1, Rule::Default, "0"},
        {"TVexDataPacket", "TimeOut", K::tkInteger, 2184, Rule::Default, "91"},
        {"TVexDataPacket", "OnPacket", K::tkMethod, {}, Rule::Default, "Packet"},
        {"TVexDataPacket", "OnStringPacket", K::tkMethod, {}, Rule::Default, "StringPacket"},
        {"TVexDataPacket", "OnTimeout", K::tkMethod, {}, Rule::Default, "Notify"},

        CONTROL_ROWS("TVexStatusLight", "13", "13"),
        {"TVexStatusLight",
         "Glyph",
         K::tkClass,
         {},
         Rule::Default,
         "@glyph",
         "a bitmap: lit left, unlit right"},
        {"TVexStatusLight", "Lit", K::tkEnumeration, 0, Rule::Default, "1"},
        {"TVexStatusLight", "LitColor", K::tkInteger, 255, Rule::Default, "65535"},
        {"TVexStatusLight", "NotLitColor", K::tkInteger, 32768, Rule::Default, "128"},

        // Monitoring is public, not published.
        COMPONENT_ROWS("TVexSLController"),
        {"TVexSLController",
         "ComPort",
         K::tkClass,
         {},
         Rule::Default,
         "=VexWinsockPort1",
         "the owner's first port at construction, also while the owner loads: no port (nil) is not "
         "stored, so it reads back as the owner's first port (ANamelessControllerReadsBackOnTheFirstPort)",
         "=VexComPort1"},
        {"TVexSLController", "ErrorOffTimeout", K::tkInteger, 36, Rule::Default, "40"},
        {"TVexSLController", "BreakOffTimeout", K::tkInteger, 36, Rule::Default, "41"},
        {"TVexSLController", "RXDOffTimeout", K::tkInteger, 1, Rule::Default, "2"},
        {"TVexSLController", "TXDOffTimeout", K::tkInteger, 1, Rule::Default, "3"},
        {"TVexSLController", "RingOffTimeout", K::tkInteger, 8, Rule::Default, "9"},
        {"TVexSLController",
         "Lights",
         K::tkClass,
         {},
         Rule::Default,
         "CTSLight:=VexStatusLight1;DCDLight:=VexStatusLight1;BREAKLight:=VexStatusLight1"},
    };
    return rows;
}

// The owned persistents' own lists, checked the same way; their values travel with the samples of
// the rows that own them.
const std::vector<Row>& NestedTable() {
    static const std::vector<Row> rows = {
        {"TVexSocksServerInfo", "Address", K::tkLString, {}, Rule::Default, nullptr},
        {"TVexSocksServerInfo", "Password", K::tkLString, {}, Rule::Default, nullptr},
        {"TVexSocksServerInfo", "Port", K::tkInteger, {}, Rule::Always, nullptr, "none declared (0)", "0"},
        {"TVexSocksServerInfo", "SocksVersion", K::tkEnumeration, 0, Rule::Default, nullptr},
        {"TVexSocksServerInfo", "UserCode", K::tkLString, {}, Rule::Default, nullptr},
        {"TLightSet", "CTSLight", K::tkClass, {}, Rule::Default, nullptr},
        {"TLightSet", "DSRLight", K::tkClass, {}, Rule::Default, nullptr},
        {"TLightSet", "DCDLight", K::tkClass, {}, Rule::Default, nullptr},
        {"TLightSet", "RINGLight", K::tkClass, {}, Rule::Default, nullptr},
        {"TLightSet", "TXDLight", K::tkClass, {}, Rule::Default, nullptr},
        {"TLightSet", "RXDLight", K::tkClass, {}, Rule::Default, nullptr},
        {"TLightSet", "ERRORLight", K::tkClass, {}, Rule::Default, nullptr},
        {"TLightSet", "BREAKLight", K::tkClass, {}, Rule::Default, nullptr},
    };
    return rows;
}

std::vector<const Row*> RowsOf(const std::vector<Row>& table, const std::string& cls) {
    std::vector<const Row*> rows;
    for (const Row& r : table)
        if (cls == r.Class) rows.push_back(&r);
    return rows;
}

const Row* RowOf(const std::vector<Row>& table, const std::string& cls, const std::string& name) {
    for (const Row& r : table)
        if (cls == r.Class && name == r.Name) return &r;
    return nullptr;
}

std::vector<std::string> Classes() {
    std::vector<std::string> names;
    for (const Row& r : Table())
        if (std::find(names.begin(), names.end(), r.Class) == names.end()) names.push_back(r.Class);
    return names;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1)
        parts.push_back(s.substr(from, at - from));
    parts.push_back(s.substr(from));
    return parts;
}

// The value "Prop:value;..." gives a nested property.
std::optional<std::string> Listed(const char* list, const std::string& name) {
    if (!list) return std::nullopt;
    for (const std::string& assignment : Split(list, ';')) {
        const std::size_t colon = assignment.find(':');
        if (colon != std::string::npos && assignment.substr(0, colon) == name)
            return assignment.substr(colon + 1);
    }
    return std::nullopt;
}

// A row whose value is an owned persistent with properties of its own (not a reference, not a
// bitmap).
bool Nested(const Row& r) {
    if (r.Kind != K::tkClass) return false;
    const std::string sample = r.Sample ? r.Sample : "";
    return sample.find(':') != std::string::npos;
}

// The root the components are written with: it owns them, writes them as its children and
// publishes a handler of every event type the library's components have.
class TPublishRoot : public TComponent {
public:
    using TComponent::TComponent;
    void GetChildren(TGetChildProc Proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }

    void PortOpen(TObject*) { Calls.push_back("PortOpen"); }
    void PortClose(TObject*) { Calls.push_back("PortClose"); }
    void Notify(TObject*) { Calls.push_back("Notify"); }
    void Trigger(TObject*, WORD, WORD, WORD) { Calls.push_back("Trigger"); }
    void TriggerAvail(TObject*, WORD Count) { Calls.push_back("TriggerAvail " + std::to_string(Count)); }
    void TriggerData(TObject*, WORD) { Calls.push_back("TriggerData"); }
    void TriggerStatus(TObject*, WORD) { Calls.push_back("TriggerStatus"); }
    void TriggerTimer(TObject*, WORD) { Calls.push_back("TriggerTimer"); }
    void TriggerLineError(TObject*, WORD, bool) { Calls.push_back("TriggerLineError"); }
    void WaitChar(TObject*, char) { Calls.push_back("WaitChar"); }
    void WsAccept(TObject*, TInAddr, bool&) { Calls.push_back("WsAccept"); }
    void WsError(TObject*, int) { Calls.push_back("WsError"); }
    void CursorMoved(TObject*, int, int) { Calls.push_back("CursorMoved"); }
    void ProcessChar(TObject*, char C, std::string& ReplaceWith, TVxEmuCommandList*, TVxCharSource) {
        Calls.push_back(std::string("ProcessChar ") + C);
        ReplaceWith = "<" + ReplaceWith + ">";
    }
    void Packet(TObject*, void*, int) { Calls.push_back("Packet"); }
    void StringPacket(TObject*, const std::string&) { Calls.push_back("StringPacket"); }
    void Key(TObject*, WORD&, TShiftState) { Calls.push_back("Key"); }
    void KeyPress(TObject*, char&) { Calls.push_back("KeyPress"); }
    void MouseButton(TObject*, TMouseButton, TShiftState, int, int) { Calls.push_back("MouseButton"); }
    void MouseMove(TObject*, TShiftState, int, int) { Calls.push_back("MouseMove"); }

    std::vector<std::string> Calls;
};

const bool kRootPublished = [] {
    using namespace published;
    using R = TPublishRoot;
    PublishMethods<R>({
        Method<&R::PortOpen>("PortOpen"),
        Method<&R::PortClose>("PortClose"),
        Method<&R::Notify>("Notify"),
        Method<&R::Trigger>("Trigger"),
        Method<&R::TriggerAvail>("TriggerAvail"),
        Method<&R::TriggerData>("TriggerData"),
        Method<&R::TriggerStatus>("TriggerStatus"),
        Method<&R::TriggerTimer>("TriggerTimer"),
        Method<&R::TriggerLineError>("TriggerLineError"),
        Method<&R::WaitChar>("WaitChar"),
        Method<&R::WsAccept>("WsAccept"),
        Method<&R::WsError>("WsError"),
        Method<&R::CursorMoved>("CursorMoved"),
        Method<&R::ProcessChar>("ProcessChar"),
        Method<&R::Packet>("Packet"),
        Method<&R::StringPacket>("StringPacket"),
        Method<&R::Key>("Key"),
        Method<&R::KeyPress>("KeyPress"),
        Method<&R::MouseButton>("MouseButton"),
        Method<&R::MouseMove>("MouseMove"),
    });
    PublishProperties<R, TComponent>({});
    RegisterClass<TPublishRoot>();
    if (!GetClass("TPopupMenu")) RegisterClass<TPopupMenu>();
    return true;
}();

// One component of every class, in an order whose references the reader can resolve, named as a
// form would name them.
void Populate(TPublishRoot* root) {
    auto name = [](TComponent* c, const char* n) { c->SetName(n); };
    name(new TVexComPort(root), "VexComPort1");
    name(new TVexWinsockPort(root), "VexWinsockPort1");
    name(new TPopupMenu(root), "PopupMenu1");
    name(new TVxTerminal(root), "VxTerminal1");
    name(new TVxTerminal(root), "VxTerminal2");
    name(new TVxVT100Emulator(root), "VxVT100Emulator1");
    name(new TVxTTYEmulator(root), "VxTTYEmulator1");
    name(new TVexDataPacket(root), "VexDataPacket1");
    name(new TVexStatusLight(root), "VexStatusLight1");
    name(new TVexSLController(root), "VexSLController1");
}

TComponent* ComponentOfClass(TComponent* root, const std::string& cls) {
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (root->Components(i)->ClassName() == cls) return root->Components(i);
    return nullptr;
}

void Glyph(TBitmap* b) {
    b->SetWidth(26);
    b->SetHeight(13);
    for (int x = 0; x < 26; ++x)
        for (int y = 0; y < 13; ++y) b->Canvas()->SetPixels(x, y, x < 13 ? 0x0000FF : 0x00FF00);
}

// Sets a property to a value written as the samples are.
void SetValue(TPublishRoot* root, TObject* instance, const TPropInfo* p, const std::string& value) {
    switch (p->Kind) {
    case K::tkMethod: {
        if (value == "nil") {
            p->SetMethod(instance, TRawMethod{});
            break;
        }
        const auto m = FindPublishedMethod(root, value);
        ASSERT_TRUE(m) << value;
        p->SetMethod(instance, TRawMethod{m->Code, root, m->Signature});
        break;
    }
    case K::tkClass: {
        if (value == "nil") {
            p->SetObject(instance, nullptr);
        } else if (value == "@glyph") {
            TBitmap glyph;
            Glyph(&glyph);
            p->SetObject(instance, &glyph);
        } else if (value[0] == '=') {
            p->SetObject(instance, root->FindComponent(value.substr(1)));
        } else {
            TObject* nested = p->GetObject(instance);
            for (const std::string& assignment : Split(value, ';')) {
                const std::size_t colon = assignment.find(':');
                const TPropInfo* q = GetPropInfo(nested, assignment.substr(0, colon));
                ASSERT_NE(q, nullptr) << assignment;
                SetValue(root, nested, q, assignment.substr(colon + 1));
            }
        }
        break;
    }
    case K::tkLString:
    case K::tkString:
        p->SetStr(instance, value);
        break;
    default:
        p->SetOrd(instance, std::stoll(value));
        break;
    }
}

// A property's value as text, so that a written and a read component can be compared: a handler as
// its published name and whether it is bound to its own root, a reference as its name, an owned
// persistent as its published values, a bitmap as its size and two pixels (an empty one as nil).
std::string Describe(const TComponent* root, const TObject* instance, const TPropInfo* p) {
    switch (p->Kind) {
    case K::tkMethod: {
        const TRawMethod m = p->GetMethod(instance);
        if (!m.Code) return "nil";
        return MethodName(root, m.Code) + (m.Data == root ? " of the root" : " of another object");
    }
    case K::tkClass: {
        if (!p->GetObject) return "not kept";
        TObject* value = p->GetObject(instance);
        if (!value) return "nil";
        if (auto* c = dynamic_cast<TComponent*>(value))
            return "=" + c->Name() + (c->Owner() == root ? "" : " (elsewhere)");
        if (auto* b = dynamic_cast<TBitmap*>(value))
            return b->Empty() ? "nil"
                              : std::to_string(b->Width()) + "x" + std::to_string(b->Height()) + " " +
                                    std::to_string(b->Canvas()->Pixels(0, 0)) + " " +
                                    std::to_string(b->Canvas()->Pixels(20, 5));
        std::string s;
        for (const TPropInfo* q : GetPropList(value)) s += q->Name + "=" + Describe(root, value, q) + ";";
        return s;
    }
    case K::tkFloat:
        return std::to_string(p->GetFloat(instance));
    case K::tkLString:
    case K::tkString:
        return "\"" + p->GetStr(instance) + "\"";
    default:
        return std::to_string(p->GetOrd(instance));
    }
}

// A value written as the samples are, as Describe gives it (not for an owned persistent's list).
std::string AsDescribed(const TPropInfo* p, const std::string& value) {
    switch (p->Kind) {
    case K::tkMethod:
        return value == "nil" ? value : value + " of the root";
    case K::tkClass:
        return value;
    case K::tkLString:
    case K::tkString:
        return "\"" + value + "\"";
    default:
        return std::to_string(std::stoll(value));
    }
}

// What a new object holds: the row's New, else its declared default, else what the filer assumes of
// a value it does not find (an empty string, no object, no handler).
std::string NewValue(const Row& r) {
    if (r.New) return r.New;
    if (r.Default) return std::to_string(*r.Default);
    return r.Kind == K::tkLString ? "" : "nil";
}

// A property of an owned persistent, in a new object or (declared first) back at its default: its
// declared default, what the owning row lists for a new object, or what the nested table says.
std::optional<std::string> NestedValue(const Row& owner, const TObject* nested, const TPropInfo* q,
                                       bool declaredFirst) {
    if (declaredFirst && q->Default) return std::to_string(*q->Default);
    if (auto listed = Listed(owner.New, q->Name)) return listed;
    if (q->Default) return std::to_string(*q->Default);
    if (const Row* r = RowOf(NestedTable(), nested->ClassName(), q->Name)) return NewValue(*r);
    return std::nullopt;
}

// The value a row goes back to: its declared default, else what a new object holds; for an owned
// persistent, the list of its properties' values.
std::string DefaultValue(TComponent* c, const Row& r) {
    if (!Nested(r)) return r.Default ? std::to_string(*r.Default) : NewValue(r);
    TObject* nested = GetPropInfo(c, r.Name)->GetObject(c);
    std::string list;
    for (const TPropInfo* q : GetPropList(nested)) {
        if (!q->HasSetter()) continue;
        if (auto v = NestedValue(r, nested, q, true)) list += (list.empty() ? "" : ";") + q->Name + ":" + *v;
    }
    return list;
}

// Sets a row's property; with Took, expects the value to have taken (without, the setter may make
// another of it, as the component's other values ask).
void Set(TPublishRoot* root, TComponent* c, const Row& r, const std::string& value, bool Took = true) {
    const TPropInfo* p = GetPropInfo(c, r.Name);
    ASSERT_NE(p, nullptr) << c->Name() << "." << r.Name;
    SetValue(root, c, p, value);
    if (!Took) return;
    if (Nested(r)) {
        TObject* nested = p->GetObject(c);
        for (const std::string& assignment : Split(value, ';')) {
            const std::size_t colon = assignment.find(':');
            const TPropInfo* q = GetPropInfo(nested, assignment.substr(0, colon));
            EXPECT_EQ(Describe(root, nested, q), AsDescribed(q, assignment.substr(colon + 1)))
                << c->Name() << "." << r.Name << "." << q->Name << " did not take";
        }
    } else if (value != "@glyph") {
        EXPECT_EQ(Describe(root, c, p), AsDescribed(p, value))
            << c->Name() << "." << r.Name << " did not take";
    }
}

std::string SampleOf(const Row& r, bool other) {
    return other && r.Other ? r.Other : r.Sample;
}

// A component's rows at their samples (or their other values).
void SetSamples(TPublishRoot* root, TComponent* c, bool other = false) {
    for (const Row* r : RowsOf(Table(), c->ClassName()))
        if (r->Sample) Set(root, c, *r, SampleOf(*r, other));
}

void SetSamples(TPublishRoot* root, bool other = false) {
    for (int i = 0; i < root->ComponentCount(); ++i) SetSamples(root, root->Components(i), other);
}

// Every component's rows at their samples and then back at their declared defaults.
void SetDefaultsAfterChange(TPublishRoot* root) {
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* c = root->Components(i);
        for (const Row* r : RowsOf(Table(), c->ClassName())) {
            if (!r->Sample) continue;
            Set(root, c, *r, r->Sample, false);
            Set(root, c, *r, DefaultValue(c, *r));
        }
    }
}

// A property the control takes from its parent while the parent flag is on is not its own.
bool FromParent(const TObject* c, const std::string& name) {
    const TPropInfo* flag = GetPropInfo(c, "Parent" + name);
    return flag && (name == "Color" || name == "Font" || name == "Ctl3D") && flag->GetOrd(c) != 0;
}

// Every published value of every component, by "Component.Property".
std::map<std::string, std::string> Snapshot(const TComponent* root) {
    std::map<std::string, std::string> values;
    for (int i = 0; i < root->ComponentCount(); ++i) {
        const TComponent* c = root->Components(i);
        for (const TPropInfo* p : GetPropList(c))
            if (!FromParent(c, p->Name)) values[c->Name() + "." + p->Name] = Describe(root, c, p);
    }
    return values;
}

std::string Bytes(TMemoryStream& stream) {
    return stream.DataString();
}

std::string Written(TComponent* root) {
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(root);
    return stream.DataString();
}

std::unique_ptr<TPublishRoot> Read(const std::string& bytes) {
    TMemoryStream stream(bytes);
    std::unique_ptr<TComponent> read(TReader(&stream).ReadRootComponent(nullptr));
    auto* root = dynamic_cast<TPublishRoot*>(read.get());
    if (root) read.release();
    return std::unique_ptr<TPublishRoot>(root);
}

// The reader makes the components anew in their order, and a terminal or an emulator written without
// its partner takes up the emulator or terminal made after it on the same owner: that link is the
// insertion rule's, not a value lost.
bool LinkedOnInsertion(const std::string& key, const std::string& written, const std::string& read) {
    const bool partner = key.ends_with(".Emulator") || key.ends_with(".Terminal");
    return partner && written == "nil" && read.rfind('=', 0) == 0;
}

// Writes the root and reads it back, once with the properties in the order written and once in
// the reverse order: every published value of every component comes back.
void ExpectEveryValueBack(TPublishRoot* root, const std::string& state) {
    const std::map<std::string, std::string> written = Snapshot(root);
    const std::string bytes = Written(root);
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(state + (reversed ? ", the properties read in the reverse order" : ""));
        std::unique_ptr<TPublishRoot> back = Read(reversed ? WithPropertiesReversed(bytes) : bytes);
        ASSERT_NE(back, nullptr);
        const std::map<std::string, std::string> read = Snapshot(back.get());
        for (const auto& [key, value] : written) {
            auto it = read.find(key);
            ASSERT_NE(it, read.end()) << key << " not read";
            if (LinkedOnInsertion(key, value, it->second)) continue;
            EXPECT_EQ(it->second, value) << key;
        }
    }
}

// Whether the row's stored rule has its property written, given the values the component holds.
bool MustBeWritten(const Row& r, const TComponent* c, const TObject* holder, const TPropInfo* p) {
    switch (r.Stored) {
    case Rule::Never:
        return false;
    case Rule::Always:
    case Rule::Defined:
        return true;
    case Rule::UnlessParent:
        if (FromParent(c, r.Name)) return false;
        if (r.Kind == K::tkClass) return true;
        break;
    case Rule::Default:
        break;
    }
    switch (p->Kind) {
    case K::tkMethod:
        return p->GetMethod(holder).Code != nullptr;
    case K::tkClass: {
        const TObject* v = p->GetObject(holder);
        if (auto* b = dynamic_cast<const TBitmap*>(v)) return !b->Empty();
        return v != nullptr;
    }
    case K::tkLString:
    case K::tkString:
        return !p->GetStr(holder).empty() || (r.New && *r.New);
    default:
        return !r.Default || p->GetOrd(holder) != *r.Default || (r.New && std::stoll(r.New) != *r.Default);
    }
}

// Writes the root and expects in the stream exactly the properties the rules have written.
void ExpectStoredRules(TPublishRoot* root, const std::string& state) {
    SCOPED_TRACE(state);
    const TStreamedComponent written = ParseComponentStream(Written(root));
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* c = root->Components(i);
        const TStreamedComponent* s = written.Child(c->Name());
        ASSERT_NE(s, nullptr) << c->Name();
        for (const Row* r : RowsOf(Table(), c->ClassName())) {
            const TPropInfo* p = GetPropInfo(c, r->Name);
            const std::string name = c->Name() + "." + r->Name;
            const bool reference = r->Kind != K::tkClass || (r->Sample && r->Sample[0] == '=');
            if (reference) {
                EXPECT_EQ(s->Writes(r->Name), MustBeWritten(*r, c, c, p)) << name;
                continue;
            }
            TObject* nested = p->GetObject(c);
            const std::vector<const Row*> rows =
                nested ? RowsOf(NestedTable(), nested->ClassName()) : std::vector<const Row*>{};
            if (rows.empty()) {
                EXPECT_EQ(s->WritesUnder(std::string(r->Name) + "."), MustBeWritten(*r, c, c, p)) << name;
                continue;
            }
            for (const Row* n : rows)
                EXPECT_EQ(s->Writes(std::string(r->Name) + "." + n->Name),
                          MustBeWritten(*n, c, nested, GetPropInfo(nested, n->Name)))
                    << name << "." << n->Name;
        }
    }
}

// Runs a test in a directory of its own (a terminal's capture file is made where it runs).
class InTempDir {
public:
    InTempDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.Path()); }
    ~InTempDir() { std::filesystem::current_path(old_); }

private:
    TempDir dir_;
    std::filesystem::path old_;
};

// A packet's collector goes once its last packet has left, through a posted message.
class VxPublished : public ::testing::Test {
protected:
    void TearDown() override {
        for (int i = 0; i < 5; ++i) Application->ProcessMessages();
    }
};

// One root of every class, named and populated as a form would be.
std::unique_ptr<TPublishRoot> Populated() {
    auto root = std::make_unique<TPublishRoot>(nullptr);
    root->SetName("Root");
    Populate(root.get());
    return root;
}

// One root of every class, less those that neither the subject is nor its values name.
std::unique_ptr<TPublishRoot> PopulatedFor(const std::string& subject) {
    auto root = Populated();
    std::set<std::string> keep{subject};
    for (const Row* r : RowsOf(Table(), root->FindComponent(subject)->ClassName()))
        for (const char* value : {r->Sample, r->Other, r->New}) {
            if (!value) continue;
            const std::string v = value;
            for (std::size_t at = v.find('='); at != std::string::npos; at = v.find('=', at + 1))
                keep.insert(v.substr(at + 1, v.find(';', at) - at - 1));
        }
    for (int i = root->ComponentCount() - 1; i >= 0; --i)
        if (!keep.count(root->Components(i)->Name())) delete root->Components(i);
    return root;
}

} // namespace

TEST_F(VxPublished, TheTableListsTheClassesTheLibraryRegisters) {
    EXPECT_EQ(Classes(), std::vector<std::string>(std::begin(kCommunicationsPublishedClasses),
                                                  std::end(kCommunicationsPublishedClasses)));
    // Besides the two the test registers for its root.
    std::set<std::string> registered;
    for (const TRegisteredClass& c : GetRegisteredClasses())
        if (c.Name != ClassNameOf<TPublishRoot>() && c.Name != "TPopupMenu") registered.insert(c.Name);
    const std::vector<std::string> tabled = Classes();
    EXPECT_EQ(registered, std::set<std::string>(tabled.begin(), tabled.end()));
    for (const std::string& n : tabled) {
        TComponentFactory make = GetClass(n);
        ASSERT_TRUE(make) << n << " is not registered";
        std::unique_ptr<TComponent> c(make(nullptr));
        EXPECT_EQ(c->ClassName(), n);
    }
}

TEST_F(VxPublished, EachClassPublishesItsListInOrderWithDefaultsAndStoredRules) {
    TPublishRoot root(nullptr);
    Populate(&root);
    auto check = [&](const std::vector<Row>& table, const std::string& cls, TObject* instance) {
        SCOPED_TRACE(cls);
        std::vector<std::string> expected, actual;
        for (const Row* r : RowsOf(table, cls)) expected.push_back(r->Name);
        for (const TPropInfo* p : GetPropList(instance)) actual.push_back(p->Name);
        ASSERT_EQ(actual, expected);
        for (const Row* r : RowsOf(table, cls)) {
            SCOPED_TRACE(r->Name);
            const TPropInfo* p = GetPropInfo(instance, r->Name);
            EXPECT_EQ(p->Kind == K::tkString ? K::tkLString : p->Kind, r->Kind);
            EXPECT_EQ(p->Default, r->Default);
            switch (r->Stored) {
            case Rule::Default:
            case Rule::Always:
                EXPECT_FALSE(p->Stored);
                EXPECT_EQ(!p->Default.has_value(), r->Stored == Rule::Always || r->Kind == K::tkLString ||
                                                       r->Kind == K::tkClass || r->Kind == K::tkMethod);
                break;
            case Rule::Never:
            case Rule::Defined:
                EXPECT_FALSE(p->IsStored(instance));
                break;
            case Rule::UnlessParent:
                EXPECT_TRUE(p->Stored);
                break;
            }
            // A row whose new object holds another value than the declared one says why.
            if (r->New) {
                EXPECT_STRNE(r->Note, "");
            }
        }
    };
    for (const std::string& cls : Classes()) {
        TComponent* c = ComponentOfClass(&root, cls);
        ASSERT_NE(c, nullptr) << cls;
        check(Table(), cls, c);
    }
    auto* ws = static_cast<TVexWinsockPort*>(ComponentOfClass(&root, "TVexWinsockPort"));
    check(NestedTable(), "TVexSocksServerInfo", ws->WsSocksServerInfo());
    auto* ctl = static_cast<TVexSLController*>(ComponentOfClass(&root, "TVexSLController"));
    check(NestedTable(), "TLightSet", ctl->Lights());
}

TEST_F(VxPublished, ANewObjectHoldsTheDeclaredDefaultsOrWhatItsConstructorSets) {
    // Made as a reader makes them: by their registered names, owned by a form that already has
    // its ports.
    TPublishRoot root(nullptr);
    Populate(&root);
    for (const std::string& cls : Classes()) {
        SCOPED_TRACE(cls);
        std::unique_ptr<TComponent> c(GetClass(cls)(&root));
        for (const Row* r : RowsOf(Table(), cls)) {
            if (r->New && std::string(r->New) == "?") continue;
            const TPropInfo* p = GetPropInfo(c.get(), r->Name);
            ASSERT_NE(p, nullptr) << r->Name;
            if (!Nested(*r)) {
                EXPECT_EQ(Describe(&root, c.get(), p), AsDescribed(p, NewValue(*r))) << r->Name;
                continue;
            }
            TObject* nested = p->GetObject(c.get());
            for (const TPropInfo* q : GetPropList(nested)) {
                if (auto v = NestedValue(*r, nested, q, false)) {
                    EXPECT_EQ(Describe(&root, nested, q), AsDescribed(q, *v)) << r->Name << "." << q->Name;
                }
            }
        }
    }
}

TEST_F(VxPublished, EachStoredRuleWritesWhatItMustAndNothingElse) {
    InTempDir here;
    // New objects; every value other than its default; every value back at its default after a
    // change. Together they show each rule both ways.
    ExpectStoredRules(Populated().get(), "new objects");
    auto samples = Populated();
    SetSamples(samples.get());
    ExpectStoredRules(samples.get(), "samples");
    auto defaults = Populated();
    SetDefaultsAfterChange(defaults.get());
    ExpectStoredRules(defaults.get(), "declared defaults after a change");
}

TEST_F(VxPublished, EveryValueComesBackThroughTheFilerInEitherOrder) {
    InTempDir here;
    for (const bool other : {false, true}) {
        auto root = Populated();
        SetSamples(root.get(), other);
        ExpectEveryValueBack(root.get(), other ? "the other samples" : "the samples");
    }
    {
        auto root = Populated();
        SetDefaultsAfterChange(root.get());
        ExpectEveryValueBack(root.get(), "every value back at its declared default");
        // And every string empty where a constructor sets another (the strings of the class
        // library's persistents keep their own rules: a font always has a name).
        for (int i = 0; i < root->ComponentCount(); ++i) {
            TComponent* c = root->Components(i);
            for (const Row* r : RowsOf(Table(), c->ClassName())) {
                if (r->Sample && r->Kind == K::tkLString) Set(root.get(), c, *r, "");
                TObject* nested = Nested(*r) ? GetPropInfo(c, r->Name)->GetObject(c) : nullptr;
                if (!nested) continue;
                for (const Row* n : RowsOf(NestedTable(), nested->ClassName()))
                    if (n->Kind == K::tkLString) Set(root.get(), c, *r, std::string(n->Name) + ":");
            }
        }
        ExpectEveryValueBack(root.get(), "every string empty");
    }
    // Each value back at its declared default on its own, the component's others at their
    // samples (a setter may then make another value of it, as those ask).
    const auto names = Populated();
    for (int i = 0; i < names->ComponentCount(); ++i) {
        const std::string component = names->Components(i)->Name();
        for (const Row* r : RowsOf(Table(), names->Components(i)->ClassName())) {
            if (!r->Sample) continue;
            auto root = PopulatedFor(component);
            TComponent* c = root->FindComponent(component);
            SetSamples(root.get(), c);
            Set(root.get(), c, *r, DefaultValue(c, *r), false);
            ExpectEveryValueBack(root.get(), component + "." + r->Name + " back at its declared default");
        }
    }
}

TEST_F(VxPublished, HandlersReadBackBoundToTheRootThatReadThem) {
    InTempDir here;
    auto root = Populated();
    SetSamples(root.get());
    std::unique_ptr<TPublishRoot> back = Read(Written(root.get()));
    ASSERT_NE(back, nullptr);
    root->Calls.clear();
    back->Calls.clear();
    // A port event and an emulator's character event run there.
    auto* port = static_cast<TVexComPort*>(back->FindComponent("VexComPort1"));
    port->OnTriggerAvail()(port, 5);
    auto* vt = static_cast<TVxVT100Emulator*>(back->FindComponent("VxVT100Emulator1"));
    std::string replace = "x";
    vt->OnProcessChar(vt, 'x', replace, vt->CommandList(), csPort);
    EXPECT_EQ(back->Calls, (std::vector<std::string>{"TriggerAvail 5", "ProcessChar x"}));
    EXPECT_EQ(replace, "<x>");
    EXPECT_TRUE(root->Calls.empty());
}

TEST_F(VxPublished, EveryRegisteredControlStreamsItsBounds) {
    std::vector<std::string> controls;
    for (const TRegisteredClass& cls : GetRegisteredClasses()) {
        TPublishRoot root(nullptr);
        root.SetName("Root");
        TComponent* made = cls.Factory(&root);
        auto* control = dynamic_cast<TControl*>(made);
        if (!control) continue;
        SCOPED_TRACE(cls.Name);
        controls.push_back(cls.Name);
        made->SetName("Subject");
        control->SetBounds(10, 20, 300, 150);
        std::unique_ptr<TPublishRoot> back = Read(Written(&root));
        ASSERT_NE(back, nullptr);
        auto* read = dynamic_cast<TControl*>(back->FindComponent("Subject"));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Left(), 10);
        EXPECT_EQ(read->Top(), 20);
        EXPECT_EQ(read->Width(), 300);
        EXPECT_EQ(read->Height(), 150);
    }
    EXPECT_FALSE(controls.empty());
}

TEST_F(VxPublished, AStreamNamingAnUnknownHandlerFailsAndKeepsWhatWasRead) {
    TPublishRoot root(nullptr);
    auto* first = new TVexComPort(&root);
    first->SetName("VexComPort1");
    first->SetBaud(9600);
    first->SetOnTriggerAvail(TTriggerAvailEvent::Bind<&TPublishRoot::TriggerAvail>(&root));
    auto* second = new TVexComPort(&root);
    second->SetName("VexComPort2");
    second->SetBaud(2400);
    second->SetOnTriggerStatus(TTriggerStatusEvent::Bind<&TPublishRoot::TriggerStatus>(&root));
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(&root);
    std::string bytes = Bytes(stream);
    // The handler's name, after the event's.
    const std::size_t event = bytes.find("OnTriggerStatus", bytes.find("VexComPort2"));
    ASSERT_NE(event, std::string::npos);
    const std::size_t at = bytes.find("TriggerStatus", event + 15);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 13, "TriggerStatuX"); // a handler the root does not publish

    TMemoryStream bad(bytes);
    TPublishRoot into(nullptr);
    try {
        TReader(&bad).ReadRootComponent(&into);
        FAIL() << "read an unknown handler";
    } catch (const EReadError&) {
    }
    auto* kept = dynamic_cast<TVexComPort*>(into.FindComponent("VexComPort1"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Baud(), 9600);
    EXPECT_EQ(MethodName(&into, ToRawMethod(kept->OnTriggerAvail()).Code), "TriggerAvail");
    EXPECT_EQ(kept->OnTriggerAvail().Data, &into);
    // The component that named it is read too, its event left alone.
    auto* named = dynamic_cast<TVexComPort*>(into.FindComponent("VexComPort2"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->Baud(), 2400);
    EXPECT_FALSE(named->OnTriggerStatus());
}

// A terminal stored capturing starts its capture once loaded, into the file it was stored with:
// no file is made under the default name on the way.
TEST_F(VxPublished, ATerminalReadCapturingOpensOnlyItsOwnFile) {
    InTempDir here;
    TPublishRoot root(nullptr);
    auto* term = new TVxTerminal(&root);
    term->SetName("VxTerminal1");
    term->tmSetCaptureFile("mine.cap");
    term->tmSetCapture(cmOn);
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(&root);
    term->tmSetCapture(cmOff);
    std::filesystem::remove("mine.cap");

    stream.SetPosition(0);
    TPublishRoot into(nullptr);
    TReader(&stream).ReadRootComponent(&into);
    auto* back = dynamic_cast<TVxTerminal*>(into.FindComponent("VxTerminal1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Capture(), cmOn);
    EXPECT_EQ(back->CaptureFile(), "mine.cap");
    EXPECT_TRUE(std::filesystem::exists("mine.cap"));
    EXPECT_FALSE(std::filesystem::exists("VEXOTERM.CAP"));
    back->tmSetCapture(cmOff);
}

TEST_F(VxPublished, AnswerbackStreaming) {
    // Every emulator writes its answerback, an empty one as an empty value, so that reading gives
    // what was written instead of the constructor's "VEXOterm".
    for (const std::string cls : {"TVxVT100Emulator", "TVxTTYEmulator"}) {
        for (const char* answerback : {"VEXOterm", "", "ABC"}) {
            SCOPED_TRACE(cls + " \"" + answerback + "\"");
            std::unique_ptr<TComponent> made(GetClass(cls)(nullptr));
            auto* e = static_cast<TVxTerminalEmulator*>(made.get());
            e->SetAnswerback(answerback);
            TMemoryStream stream;
            TWriter(&stream).WriteRootComponent(e);
            EXPECT_NE(Bytes(stream).find("Answerback"), std::string::npos);
            stream.SetPosition(0);
            std::unique_ptr<TComponent> read(TReader(&stream).ReadRootComponent(nullptr));
            EXPECT_EQ(static_cast<TVxTerminalEmulator*>(read.get())->Answerback(), answerback);
        }
    }
}

TEST_F(VxPublished, VersionIsTheBuildsNeverStored) {
    TVexDataPacket packet(nullptr);
    const TPropInfo* p = GetPropInfo(&packet, "Version");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetStr(&packet), "v4.06");
    p->SetStr(&packet, "v9.99");
    EXPECT_EQ(packet.Version(), "v4.06");
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(&packet);
    EXPECT_EQ(Bytes(stream).find("Version"), std::string::npos);

    // The scrolling and OLE bases publish it as the others do.
    TVexBaseScrollingWinControl scrolling(nullptr);
    TVexBaseOleControl ole(nullptr);
    for (TComponent* c : std::initializer_list<TComponent*>{&scrolling, &ole}) {
        const TPropInfo* v = GetPropInfo(c, "Version");
        ASSERT_NE(v, nullptr) << c->ClassName();
        EXPECT_EQ(v->GetStr(c), "v4.06");
        ASSERT_TRUE(v->Stored);
        EXPECT_FALSE(v->Stored(c));
    }
}

// A form whose controller names no port shows the lights of its first port.
TEST_F(VxPublished, ANamelessControllerReadsBackOnTheFirstPort) {
    TPublishRoot root(nullptr);
    root.SetName("Root");
    auto* port = new TVexComPort(&root);
    port->SetName("VexComPort1");
    auto* ctl = new TVexSLController(&root);
    ctl->SetName("VexSLController1");
    ctl->SetComPort(nullptr);
    std::unique_ptr<TPublishRoot> back = Read(Written(&root));
    ASSERT_NE(back, nullptr);
    auto* backCtl = dynamic_cast<TVexSLController*>(back->FindComponent("VexSLController1"));
    ASSERT_NE(backCtl, nullptr);
    EXPECT_EQ(backCtl->ComPort(), back->FindComponent("VexComPort1"));
}

TEST_F(VxPublished, PortOpenInTheStreamOpensAtLoaded) {
    // Open is only stored while the port loads; Loaded opens it.
    TPty pty(41);
    TPublishRoot root(nullptr);
    auto* port = new TVexComPort(&root);
    port->SetName("VexComPort1");
    port->SetComNumber(41);
    port->SetOpen(true);
    ASSERT_TRUE(port->Open());
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(&root);
    port->SetOpen(false);
    stream.SetPosition(0);
    std::unique_ptr<TComponent> read(TReader(&stream).ReadRootComponent(nullptr));
    auto* back = static_cast<TVexComPort*>(read->FindComponent("VexComPort1"));
    EXPECT_TRUE(back->Open());
    EXPECT_EQ(back->PortState(), psOpen);
    back->PutString("up");
    back->SetOpen(false);
}

TEST_F(VxPublished, TheLoadersPortSettingsReadBackAsWritten) {
    // Flow options derive the marks only when they are 0: the marks a form sets survive the read.
    TPublishRoot root(nullptr);
    auto* port = new TVexComPort(&root);
    port->SetName("VexComPort1");
    port->SetComNumber(1);
    port->SetBaud(38400);
    port->SetInSize(8192);
    port->SetAutoOpen(false);
    port->SetHWFlowOptions(hwfUseRTS | hwfRequireCTS);
    port->SetBufferFull(7000);
    port->SetBufferResume(400);
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(&root);
    stream.SetPosition(0);
    std::unique_ptr<TComponent> read(TReader(&stream).ReadRootComponent(nullptr));
    auto* back = static_cast<TVexComPort*>(read->FindComponent("VexComPort1"));
    EXPECT_EQ(back->HWFlowOptions(), hwfUseRTS | hwfRequireCTS);
    EXPECT_EQ(back->BufferFull(), 7000);
    EXPECT_EQ(back->BufferResume(), 400);
    EXPECT_EQ(back->Baud(), 38400);
    EXPECT_FALSE(back->Open());
}
