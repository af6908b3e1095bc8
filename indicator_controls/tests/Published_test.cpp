// The library's published interface against one table: each component class's published names in
// order, their kinds, declared defaults and stored rules, and a round trip of a value other than
// the default for every property (events by the name of a handler the root publishes) through the
// filer. Every class the library registers must have its entry here.
#include "indicator_controls/Mystd.h"
#include "indicator_controls/MystdLabels.h"
#include "indicator_controls/MystdPanels.h"
#include "indicator_controls/MystdTabList.h"
#include "indicator_controls/MystdTitleBar.h"
#include "indicator_controls/Std2.h"
#include "indicator_controls/Std2Fancy.h"
#include "indicator_controls/Std2Shape.h"
#include "indicator_controls/Vanimate.h"
#include "indicator_controls/VanimateColorBtn.h"
#include "indicator_controls/VanimateNWBtn.h"
#include "indicator_controls/VanimateShape.h"
#include "indicator_controls/Vled.h"
#include "platform/gdi/Region.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PersistentStrings.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/TypInfo.h"
#include "platform/ui/tests/support/IconFixture.h"
#include "tools/testing/SourceTree.h"

#include <gtest/gtest.h>

#include "indicator_controls/tests/support/PublishedClasses.h"
#include "platform/ui/tests/support/ComponentStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeindex>
#include <vector>

namespace {

// --- The root: a form that publishes a handler of every event type of the library -----------------

class TPublishedRoot : public TForm {
public:
    // Tests create every root with no owner and hold it in a std::unique_ptr, so destroying that
    // pointer frees the whole scene, including the menu, the edit box and the component under test
    // that the root owns.
    explicit TPublishedRoot(TComponent* AOwner) : TForm(AOwner) {}

    // Every handler the root publishes is an instantiation of this one template, one for each
    // event signature. It only counts the call and returns a value-initialised R (false for a
    // bool, 0 for an integer), so a handler bound from a stream can be fired without any setup.
    template <class R, class... A> R Handle(A...) {
        ++Calls;
        return R();
    }

    // Each root keeps its own count. The handler test checks that the root read back counts the
    // three calls and that the root that was written counts none.
    int Calls = 0;
};

// The primary template is left undefined, so an event type that is not a TMethod of some signature
// fails to compile. The specialisation takes R and A... from the event type and picks the matching
// Handle instantiation.
template <class Event> struct HandlerOf;
template <class R, class... A> struct HandlerOf<TMethod<R(A...)>> {
    // Builds the published entry (the name plus the code of Handle<R, A...>) that PublishMethods
    // registers on the root and that HandlerFor later searches.
    static TMethodEntry Entry(const std::string& Name) {
        return published::Method<&TPublishedRoot::Handle<R, A...>>(Name);
    }
    // Binds the same Handle instantiation to one particular root. Its code therefore equals the
    // published entry's code, which is what lets ExpectSameValue match a bound handler against
    // RootHandlers().
    static TMethod<R(A...)> Bound(TPublishedRoot* Root) {
        return TMethod<R(A...)>::template Bind<&TPublishedRoot::Handle<R, A...>>(Root);
    }
};

// The handler the root publishes for each event type, by the type's name.
struct Handlers {
    // The entries are kept in the order Add is called, and HandlerFor searches them in that order.
    std::vector<TMethodEntry> entries;
    // Returns *this so that RootHandlers can build the whole list in one chained expression and
    // then take .entries from the temporary.
    template <class Event> Handlers& Add(const std::string& Name) {
        entries.push_back(HandlerOf<Event>::Entry(Name));
        return *this;
    }
};

// Built once, on the first call, as a function-local static. Both kRoot and HandlerFor read this
// same list, so the published names and the lookup by signature cannot drift apart.
const std::vector<TMethodEntry>& RootHandlers() {
    // Each event type gets one name. Where two event types share a signature, HandlerFor returns
    // whichever of them was added first.
    static const std::vector<TMethodEntry> entries =
        Handlers()
            .Add<TNotifyEvent>("NotifyHandler")
            .Add<TMouseEvent>("MouseHandler")
            .Add<TMouseMoveEvent>("MouseMoveHandler")
            .Add<TKeyEvent>("KeyHandler")
            .Add<TKeyPressEvent>("KeyPressHandler")
            .Add<TDragOverEvent>("DragOverHandler")
            .Add<TDragDropEvent>("DragDropHandler")
            .Add<TStartDragEvent>("StartDragHandler")
            .Add<TEndDragEvent>("EndDragHandler")
            .Add<TStartDockEvent>("StartDockHandler")
            .Add<TCanResizeEvent>("CanResizeHandler")
            .Add<TConstrainedResizeEvent>("ConstrainedResizeHandler")
            .Add<TContextPopupEvent>("ContextPopupHandler")
            .Add<vcGetColor>("GetColorHandler")
            .Add<TUpdateEvent>("UpdateHandler")
            .Add<TChangeEvent>("ChangeHandler")
            .Add<TScrollEvent>("ScrollHandler")
            .Add<TCalcErrorEvent>("CalcErrorHandler")
            .Add<TFindUserFunc>("FindUserFuncHandler")
            .Add<TUserFunc>("UserFuncHandler")
            .Add<TAskEndSession>("AskEndSessionHandler")
            .Add<TEndSession>("EndSessionHandler")
            .Add<TOneInstance>("OneInstanceHandler")
            .Add<TExceptionEvent>("ExceptionHandler")
            .Add<THelpEvent>("HelpHandler")
            .Add<TIdleEvent>("IdleHandler")
            .Add<TMessageEvent>("MessageHandler")
            .Add<TShowHintEvent>("ShowHintHandler")
            .Add<THintShowEvent>("HintShowHandler")
            .Add<TvcDefaultMenuEvent>("DefaultMenuHandler")
            .Add<TvcError>("RunErrorHandler")
            .Add<TAskSize>("AskSizeHandler")
            .Add<TsbGetRegEvent>("GetRegionHandler")
            .Add<TsbShapeDrawEvent>("ShapeDrawHandler")
            .Add<TsbDrawEvent>("DrawHandler")
            .entries;
    // The reference stays valid for the rest of the program because the vector is a function-local
    // static.
    return entries;
}

// This namespace-scope initialiser runs its lambda during static initialisation, before any test.
// The bool exists only so that the lambda is run.
const bool kRoot = [] {
    // Publishes every handler on TPublishedRoot, with TForm named as the class it extends. A
    // stream naming one of these handlers can then be bound to the root that is read.
    PublishMethods<TPublishedRoot, TForm>(RootHandlers());
    // Registers the classes of Menu1 and Edit1, which every Scene creates, so that a stream
    // holding them can be read back into a new root.
    RegisterClass<TPopupMenu>();
    RegisterClass<TEdit>();
    return true;
}();

// Linear search by signature. It returns nullptr when the root publishes no handler of that type;
// SetSample turns that into a failed assertion naming the property, and ExpectSameValue into a
// failed expectation.
const TMethodEntry* HandlerFor(std::type_index Signature) {
    for (const TMethodEntry& e : RootHandlers())
        if (e.Signature == Signature) return &e;
    return nullptr;
}

// --- The table ---------------------------------------------------------------------------------------

constexpr std::optional<std::int64_t> NoDefault = std::nullopt;

// What a round trip writes into a property.
struct Sample {
    // Chooses the branch that SetSample and ExpectSameValue take. None means nothing is written
    // into the property and nothing is compared, which is how Name and every Info row are treated.
    enum Kind {
        None,
        Ordinal,
        Float,
        Text,
        Handler,
        Reference,
        Inner,
        Image,
        Icon,
        Lines,
        Region
    } kind = None;
    // Read by the Ordinal and Inner kinds. For Inner it is the value given to the inner property.
    std::int64_t ordinal = 0;
    // Kept as long double so that the calculator's register samples keep more precision than a
    // double holds; ExpectSameValue compares them exactly.
    long double number = 0;
    std::string text; // a string, a component's name, or an inner property's name
};
// The helpers below brace-initialise the fields in declaration order (kind, ordinal, number,
// text). Each one fills only the field its kind reads.
Sample Ord(std::int64_t v) {
    return {Sample::Ordinal, v, 0, {}};
}
Sample Num(long double v) {
    return {Sample::Float, 0, v, {}};
}
Sample Txt(const std::string& v) {
    return {Sample::Text, 0, 0, v};
}
Sample Ref(const std::string& name) {
    return {Sample::Reference, 0, 0, name};
}
// An ordinal property of the object the property holds.
Sample Inner(const std::string& name, std::int64_t v) {
    // The property holds an object. The sample sets the ordinal property named here on that
    // object, for example Constraints.MaxWidth to 500 or Font.Height to -19.
    return {Sample::Inner, v, 0, name};
}
// An Image sample carries no data. Its content is always SampleBitmap, which is also what
// ExpectSameValue checks for.
Sample Picture() {
    return {Sample::Image, 0, 0, {}};
}
// Its content is always SampleIconImage: 5×3 pixels with one distinct pixel and a masked column.
Sample IconSample() {
    return {Sample::Icon, 0, 0, {}};
}
// Lines of a published string list.
Sample LinesSample() {
    return {Sample::Lines, 0, 0, {}};
}
// Its content is always the two-rectangle region from SampleRegionBytes, which both sets and
// checks the value.
Sample RegionSample() {
    return {Sample::Region, 0, 0, {}};
}

// Selects which IsStored outcome NamesKindsDefaultsAndStoredRulesAreThePartsOwn expects on a new,
// placed component, and how EachStoredRuleHoldsBothWays treats the row when it writes.
enum class Stored {
    Value,        // an ordinal unless it is its default, a text unless empty, a number unless 0, an event
                  // with a handler, an object always
    Never,        // read-only (a write is ignored) or following from other properties
    UnlessParent, // unless the Parent... flag named in Parent is set
    NotEmpty,     // an icon, only when it holds one
};

// One published property as the table expects it. The rows of a class, in order, must match the
// order GetPropList reports.
struct Row {
    std::string Name;
    // Only its TypeName is compared, so tkString and tkLString count as the same kind.
    TTypeKind Kind = TTypeKind::tkInteger;
    // Empty means the property declares no default. It is compared as-is with TPropInfo::Default.
    std::optional<std::int64_t> Default;
    Sample Value;
    // With the default of Value, the first test expects IsStored to be true.
    Stored Rule = Stored::Value;
    // Read only when Rule is UnlessParent. It names the flag that ParentFlag and SetParentFlag
    // look up.
    std::string Parent;
    // Set by another property of the class (its value follows that one): the value read back is
    // the one written, whatever sample it was given.
    std::string FollowsFrom;
    // Why the value is not compared at all.
    std::string Uncompared;
    // The value the constructor gives where it is not the declared default (an ordinal) or not
    // empty (a text).
    std::optional<std::int64_t> MadeOrdinal;
    // Checked by ANewObjectHoldsEachDeclaredDefault before the Default check, because text rows
    // have no declared default.
    std::optional<std::string> MadeText;
    // Why the property is written at its declared default (or empty) too: a new object holds
    // another value, which a value left out would read back as.
    std::string AtDefaultWhy;
    // Why the property cannot be set back to its declared default.
    std::string NoWayBack;

    // This and the modifiers below apply only to rvalues. They chain on the temporary that Int,
    // Enum or Std returns, as in Int(...).Follows("Align"), and move the changed row out each
    // time.
    Row Never() && {
        Rule = Stored::Never;
        return std::move(*this);
    }
    Row Unless(const std::string& Flag) && {
        Rule = Stored::UnlessParent;
        Parent = Flag;
        return std::move(*this);
    }
    Row WhenNotEmpty() && {
        Rule = Stored::NotEmpty;
        return std::move(*this);
    }
    Row NotCompared(const std::string& Why) && {
        Uncompared = Why;
        return std::move(*this);
    }
    Row Follows(const std::string& Other) && {
        FollowsFrom = Other;
        return std::move(*this);
    }
    // Recording the constructed value also sets AtDefaultWhy. A Made row is therefore always
    // expected to be written even at its declared default, because a value left out would read
    // back as the constructed one.
    Row Made(std::int64_t Constructed, const std::string& Why) && {
        MadeOrdinal = Constructed;
        AtDefaultWhy = Why;
        return std::move(*this);
    }
    // The text form for properties such as CalcLine, whose constructor leaves a non-empty text. It
    // too marks the row as written at its default.
    Row Made(const std::string& Constructed, const std::string& Why) && {
        MadeText = Constructed;
        AtDefaultWhy = Why;
        return std::move(*this);
    }
    Row AtDefaultToo(const std::string& Why) && {
        AtDefaultWhy = Why;
        return std::move(*this);
    }
    Row CannotGoBack(const std::string& Why) && {
        NoWayBack = Why;
        return std::move(*this);
    }
    // True once any of Made or AtDefaultToo has given a reason. EachStoredRuleHoldsBothWays then
    // expects the property in the stream even when it holds its default.
    bool WrittenAtDefault() const { return !AtDefaultWhy.empty(); }
};

// Every row starts with Rule Value and no Follows, Made or NoWayBack marks. The rvalue modifiers
// add these afterwards.
Row MakeRow(const std::string& n, TTypeKind k, std::optional<std::int64_t> d, Sample s) {
    Row r;
    r.Name = n;
    r.Kind = k;
    r.Default = d;
    r.Value = s;
    return r;
}
// The per-kind helpers fix the type kind. Only the ordinal kinds take a declared default; Str,
// Flt, Obj and Event always have none.
Row Int(const std::string& n, std::optional<std::int64_t> d, Sample s) {
    return MakeRow(n, TTypeKind::tkInteger, d, s);
}
Row Enum(const std::string& n, std::optional<std::int64_t> d, Sample s) {
    return MakeRow(n, TTypeKind::tkEnumeration, d, s);
}
Row Chr(const std::string& n, std::optional<std::int64_t> d, Sample s) {
    return MakeRow(n, TTypeKind::tkChar, d, s);
}
Row SetOf(const std::string& n, std::optional<std::int64_t> d, Sample s) {
    return MakeRow(n, TTypeKind::tkSet, d, s);
}
Row Str(const std::string& n, Sample s) {
    return MakeRow(n, TTypeKind::tkLString, NoDefault, s);
}
Row Flt(const std::string& n, Sample s) {
    return MakeRow(n, TTypeKind::tkFloat, NoDefault, s);
}
Row Obj(const std::string& n, Sample s) {
    return MakeRow(n, TTypeKind::tkClass, NoDefault, s);
}
// An event's sample is a Handler: SetSample binds the root's handler of the event's own signature,
// found by HandlerFor.
Row Event(const std::string& n) {
    return MakeRow(n, TTypeKind::tkMethod, NoDefault, Sample{Sample::Handler, 0, 0, {}});
}
// Read only: a write is accepted and ignored, and the value is never stored.
Row Info(const std::string& n, TTypeKind k) {
    return MakeRow(n, k, NoDefault, Sample{}).Never();
}

// The class library's standard rows, with its defaults and stored rules.
Row Std(const std::string& n) {
    using K = TTypeKind;
    // Built once, by a lambda, into a map keyed by name, so the order of the add calls does not
    // matter. Because emplace keeps the first row for a name, a repeated add would not replace it.
    static const std::map<std::string, Row> rows = [] {
        std::map<std::string, Row> m;
        const auto add = [&](Row r) { m.emplace(r.Name, std::move(r)); };
        // Aligning moves and sizes the control: what it gives is what comes back.
        add(Int("Left", NoDefault, Ord(17)).Follows("Align"));
        add(Int("Top", NoDefault, Ord(23)).Follows("Align"));
        add(Int("Width", NoDefault, Ord(61)).Follows("Align"));
        add(Int("Height", NoDefault, Ord(37)).Follows("Align"));
        add(Enum("Align", alNone, Ord(alRight)));
        // The default is the bit set {akLeft, akTop}. The sample swaps akTop for akBottom, so it
        // differs from the default in two bits.
        add(SetOf("Anchors", TAnchors{akLeft, akTop}.Bits(), Ord(TAnchors{akLeft, akBottom}.Bits())));
        add(Enum("AutoSize", false, Ord(true)));
        add(Enum("BiDiMode", NoDefault, Ord(bdRightToLeft)).Unless("ParentBiDiMode"));
        add(Int("BorderWidth", 0, Ord(3)));
        add(Str("Caption", Txt("Hello there")));
        // With ParentColor set, Color is expected not to be stored. ParentFlag reads the flag from
        // the same component.
        add(Int("Color", clWindow, Ord(0x123456)).Unless("ParentColor"));
        add(Obj("Constraints", Inner("MaxWidth", 500)));
        add(Enum("Ctl3D", NoDefault, Ord(false)).Unless("ParentCtl3D"));
        add(Int("Cursor", crDefault, Ord(crHandPoint)));
        add(Int("DragCursor", crDrag, Ord(crHandPoint)));
        add(Enum("DragKind", dkDrag, Ord(dkDock)));
        add(Enum("DragMode", dmManual, Ord(dmAutomatic)));
        add(Enum("Enabled", true, Ord(false)));
        add(Obj("Font", Inner("Height", -19)).Unless("ParentFont"));
        add(Int("HelpContext", 0, Ord(77)));
        add(Str("Hint", Txt("A hint")));
        add(Enum("ParentBiDiMode", true, Ord(false)));
        add(Enum("ParentColor", true, Ord(false)));
        add(Enum("ParentCtl3D", true, Ord(false)));
        add(Enum("ParentFont", true, Ord(false)));
        add(Enum("ParentShowHint", true, Ord(false)));
        add(Obj("PopupMenu", Ref("Menu1")));
        add(Enum("ShowHint", NoDefault, Ord(true)).Unless("ParentShowHint"));
        // The sample is 0, the first place. HasPlainDefault is false for this row, so neither the
        // defaults scene nor the set-back round trip tries to put it back to -1.
        add(Int("TabOrder", -1, Ord(0)).CannotGoBack("a control on a parent has its place in the tab order"));
        add(Enum("TabStop", false, Ord(true)));
        add(Enum("Visible", true, Ord(false)));
        // Every standard event gets a Handler sample of its own type; classes pick the ones they
        // publish by name through Std.
        for (const char* e : {"OnCanResize",    "OnClick",     "OnConstrainedResize",
                              "OnContextPopup", "OnDblClick",  "OnDragDrop",
                              "OnDragOver",     "OnEndDock",   "OnEndDrag",
                              "OnEnter",        "OnExit",      "OnKeyDown",
                              "OnKeyPress",     "OnKeyUp",     "OnMouseDown",
                              "OnMouseMove",    "OnMouseUp",   "OnResize",
                              "OnStartDock",    "OnStartDrag", "OnMouseEnter",
                              "OnMouseLeave",   "OnPaint"})
            add(Event(e));
        (void)K::tkInteger;
        // The map is returned by value into the static, so later lookups copy rows out of it
        // rather than share them.
        return m;
    }();
    // A class list that names a row not defined here throws std::logic_error as soon as the table
    // is built, not during a later test.
    const auto it = rows.find(n);
    if (it == rows.end()) throw std::logic_error("no standard row " + n);
    // Returns a copy, so the modifiers a class applies (Never, Made, a new default) never reach
    // the shared map.
    return it->second;
}
// Keeps the order of the names given, which becomes the order expected from GetPropList.
std::vector<Row> Std(std::initializer_list<const char*> names) {
    std::vector<Row> rows;
    for (const char* n : names) rows.push_back(Std(n));
    return rows;
}
// A standard row with the class's own default (a flag's sample is then the other value).
Row Std(const std::string& n, std::optional<std::int64_t> Default) {
    // Starts from the shared row, so its sample, kind and stored rule carry over with only the
    // default replaced.
    Row r = Std(n);
    r.Default = Default;
    // The first test requires the sample to differ from the declared default. For a flag whose
    // standard sample equals the new default, the sample flips: Std("AutoSize", true) turns the
    // sample 1 into 0. Non-enumeration rows such as Color keep their sample.
    if (Default && r.Kind == TTypeKind::tkEnumeration && r.Value.ordinal == *Default)
        r.Value.ordinal = !*Default;
    return r;
}

// Concatenates the parts in the order given. That order is the published order the first test
// compares, and a repeated name is resolved later by Expected.
std::vector<Row> Join(std::initializer_list<std::vector<Row>> parts) {
    std::vector<Row> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct ClassEntry {
    std::string Class;
    // The entry whose list this one continues (a property it names again keeps its place there), or
    // empty.
    std::string Inherits;
    // The class's own rows in published order. A name may appear twice; Expected then keeps the
    // later row at the earlier place.
    std::vector<Row> Rows;
    // Where the entry says more than the rows do.
    std::string Note;
};

// Why a control does not keep the size it is given, where it does not.
std::string SizeFollows(const std::string& Class) {
    // An empty reason means AControlComesBackWhereItWas also checks the width and height read
    // back; only TvAngleLabel is excused.
    return Class == "TvAngleLabel" ? "it keeps itself square, its side the caption's width and 16" : "";
}

// The inherited Name and Tag lead every component's list.
std::vector<Row> ComponentRows() {
    // Name has no sample, so it is never set or compared. Tag goes from its default 0 to the
    // sample 42.
    return {Str("Name", Sample{}), Int("Tag", 0, Ord(42))};
}

// The class library's label properties, which the library's labels publish as usual.
std::vector<Row> LabelRows() {
    // The rows follow the class library's label order. Std("AutoSize", true) gives these labels
    // AutoSize true by default, so the sample becomes false.
    return Join({
        Std({"Left", "Top", "Width", "Height", "Align"}),
        {Enum("Alignment", taLeftJustify, Ord(taRightJustify))},
        Std({"Anchors"}),
        {Std("AutoSize", true)},
        Std({"BiDiMode", "Caption", "Color", "Constraints", "DragCursor", "DragKind", "DragMode", "Enabled"}),
        {Obj("FocusControl", Ref("Edit1"))},
        Std({"Font", "Hint", "ParentBiDiMode", "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu"}),
        {Enum("ShowAccelChar", true, Ord(false))},
        Std({"ShowHint"}),
        {Enum("Transparent", false, Ord(true))},
        {Enum("Layout", tlTop, Ord(tlBottom))},
        Std({"Visible"}),
        {Enum("WordWrap", false, Ord(true))},
        Std({"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag",
             "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"}),
    });
}

// The Use3D default comes from the caller and the sample is its opposite. Tv3DLabel passes true,
// so its Use3D goes from true to false.
std::vector<Row> ThreeDRows(bool Use3D) {
    return {
        Int("HighlightColor", clBtnHighlight, Ord(0x00AA00)),
        Int("ShadowColor", clBtnShadow, Ord(0x0000AA)),
        Enum("Raised", true, Ord(false)),
        Int("DropShadowSize", 2, Ord(4)),
        Enum("UseDropShadow", false, Ord(true)),
        Enum("Use3D", Use3D, Ord(!Use3D)),
    };
}

// TvTrayIcon passes true and TvcTrayMeter passes false, so only the tray icon publishes Icon
// between Active and ToolTip.
std::vector<Row> TrayRows(bool WithIcon) {
    std::vector<Row> rows = {
        Obj("PopupMenu", Ref("Menu1")),
        Obj("LeftPopupMenu", Ref("Menu1")),
        Enum("HideParentForm", false, Ord(true)),
        // Only the designer shows the icon.
        Enum("ShowDesigning", NoDefault, Ord(false)),
        Enum("Active", NoDefault, Ord(false)),
    };
    if (WithIcon) rows.push_back(Obj("Icon", IconSample()));
    // Appends ToolTip and DoDefaultMenu after the optional Icon, keeping the published order the
    // same whichever way WithIcon goes.
    for (Row r : std::vector<Row>{Str("ToolTip", Txt("Tray tip")), Enum("DoDefaultMenu", false, Ord(true))})
        rows.push_back(r);
    for (const char* e : {"OnClick", "OnDblClick", "OnRightClick", "OnRightDblClick", "OnMidClick",
                          "OnMidDblClick", "OnMouseMove", "OnMouseDown", "OnMouseUp", "OnleftMenu",
                          "OnRightMenu", "OnDefaultMenu", "OnAskEndSession"})
        rows.push_back(Event(e));
    return rows;
}

// The four resources of each state of a skinned button, by the state's suffix.
std::vector<Row> StateRows(const char* Kind, std::initializer_list<const char*> Suffixes) {
    std::vector<Row> rows;
    for (const char* s : Suffixes) {
        const std::string k = Kind;
        const std::string name = k + s;
        // Glyph rows hold a bitmap and BtnRgn rows hold a region. Every other kind (TextSize,
        // OffsetGlyph) holds an object whose Left is set to 9.
        if (k == "Glyph")
            rows.push_back(Obj(name, Picture()));
        else if (k == "BtnRgn")
            rows.push_back(Obj(name, RegionSample()));
        else
            rows.push_back(Obj(name, Inner("Left", 9)));
    }
    return rows;
}

// Shared by the skinned buttons, the colour buttons and the NW buttons, which publish these four
// caption settings together.
std::vector<Row> CaptionRows() {
    return {
        Enum("HorzAlign", vbha_Center, Ord(vbha_Bottom)),
        Enum("MultipleLines", false, Ord(true)),
        Enum("WordWrap", false, Ord(true)),
        Enum("Alignment", taCenter, Ord(taLeftJustify)),
    };
}

// kStick and kRegionSize are NotCompared reasons. A row carrying one is skipped by the round
// trip's value comparison, but its stored rule is still checked.
const char* const kStick = "sticking places the panel again when it is loaded";
const char* const kRegionSize = "a loaded skinned button takes the size of its state's region when it paints";

// The skinned base of the check box and the radio button: its size follows its state's region.
std::vector<Row> SkinnedRows() {
    // Deduced as std::initializer_list<const char*>. The empty suffix last gives the unsuffixed
    // TextSize, BtnRgn, OffsetGlyph and Glyph after the four state names.
    const auto states = {"Disabled", "FocusedChecked", "Focused", "Checked", ""};
    return Join(
        {Std({"Left", "Top", "Anchors"}),
         {Int("TransparentColor", NoDefault, Ord(0x00FF00)),
          Int("Width", 89, Ord(70)).NotCompared(kRegionSize),
          Int("Height", 33, Ord(20)).NotCompared(kRegionSize), Enum("DefaultLook", dlfBold, Ord(dlfNone))},
         CaptionRows(),
         {Event("OnPaint")},
         StateRows("TextSize", states),
         StateRows("BtnRgn", states),
         StateRows("OffsetGlyph", states),
         StateRows("Glyph", states)});
}

// The custom bitmap under the bitmap and the animation: setting the bitmap sizes the control.
std::vector<Row> CustomBitmapRows() {
    // Width and Height follow BitMap, which is set later in the same list, so only the value read
    // back is compared with the written one. AutoBackColor follows TransparentColor in the same
    // way.
    return Join({Std({"Left", "Top"}),
                 {Int("Width", 30, Ord(41)).Follows("BitMap"), Int("Height", 30, Ord(43)).Follows("BitMap")},
                 Std({"Visible", "Enabled"}),
                 {Enum("AutoBackColor", false, Ord(true)).Follows("TransparentColor"),
                  Enum("RealTransparent", false, Ord(true)), Obj("BitMap", Picture()),
                  Enum("Transparent", true, Ord(false)), Int("TransparentColor", 0xFFFFFF, Ord(0x00FF00)),
                  Event("OnPaint"), Event("OnMouseEnter"), Event("OnMouseLeave")},
                 Std({"OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnDragDrop",
                      "OnDragOver", "OnEndDrag", "OnStartDrag"})});
}

// Built once as a static. Its entry order is compared with kIndicatorPublishedClasses, and it is
// also the order in which the parameterised suites instantiate their classes.
const std::vector<ClassEntry>& Table() {
    static const std::vector<ClassEntry> table = {
        {"TvLed", "",
         Join({Std({"Left", "Top"}),
               {Enum("SteelLook", false, Ord(true)), Enum("LedStyle", lstRound, Ord(lstSquare)),
                Enum("LEDColor", NoDefault, Ord(lctCyan)), Enum("Enabled", false, Ord(true)),
                Enum("Blink", false, Ord(true)), Int("BlinkInterval", 500, Ord(900)), Int("Width", 17, Ord(21)).Follows("Align"),
                Int("Height", 17, Ord(19)).Follows("Align"), Event("OnChange"), Event("OnPaint"), Event("OnMouseEnter"),
                Event("OnMouseLeave"), Event("OnGetOnColor"), Event("OnGetOffColor")},
               Std({"Align", "Anchors", "DragCursor", "DragMode", "Hint", "ShowHint", "ParentShowHint", "Visible",
                    "OnClick", "OnDblClick", "OnMouseDown", "OnMouseUp", "OnMouseMove", "OnDragDrop", "OnDragOver",
                    "OnEndDrag"})}),
         "Enabled is the lamp's lit state"},

        {"TvShowApp", "",
         {Enum("OnlyOneInstance", false, Ord(true)), Enum("ShortDate", sdfDontTouch, Ord(sdf4DigitYear)),
          Enum("UseCmdShow", NoDefault, Ord(true)), Enum("ShowOnStatusBar", true, Ord(false)),
          Enum("ShowNonOnStatusBar", false, Ord(true)), Enum("EnabledHostInfo", false, Ord(true)),
          Enum("ShowMainForm", NoDefault, Ord(false)), Str("HelpFile", Txt("help.hlp")), Str("Hint", Txt("App hint")),
          Int("HintColor", static_cast<TColor>(0x80000018), Ord(0x00FFFF)), Int("HintPause", 500, Ord(800)),
          Int("HintHidePause", 2500, Ord(4000)), Obj("Icon", IconSample()).WhenNotEmpty(), Enum("ShowHint", NoDefault, Ord(false)),
          Str("Title", Txt("An application")).AtDefaultToo("an empty title reads as the program's name"), Event("OnActivate"), Event("OnDeActivate"), Event("OnExecption"),
          Event("OnHelp"), Event("OnHint"), Event("OnIdle"), Event("OnMessage"), Event("OnMinimize"),
          Event("OnRestore"), Event("OnShowHint"), Event("OnActiveControlChange"), Event("OnActiveFormChange"),
          Event("OnAskEndSession"), Event("OnEndSession"), Event("OnSecondInstance"), Event("OnAnotherInstance"),
          Info("BitsPerColor", TTypeKind::tkInteger), Info("NumberOfColors", TTypeKind::tkFloat),
          Info("WinDir", TTypeKind::tkLString), Info("SystemDir", TTypeKind::tkLString),
          Info("TempDir", TTypeKind::tkLString), Info("EnvironmentLines", TTypeKind::tkClass),
          Info("WindowKind", TTypeKind::tkEnumeration), Info("WinVerMajor", TTypeKind::tkInteger),
          Info("WinVerMinor", TTypeKind::tkInteger), Info("WinVerBuild", TTypeKind::tkInteger),
          Info("WindowsString", TTypeKind::tkLString), Info("CPUType", TTypeKind::tkInteger),
          Info("CPUString", TTypeKind::tkLString), Info("CPUVendor", TTypeKind::tkLString),
          Info("CPUMMX", TTypeKind::tkEnumeration), Info("CPUStepping", TTypeKind::tkInteger),
          Info("CPUModel", TTypeKind::tkInteger), Info("CPUSpeed", TTypeKind::tkInteger),
          Info("ComputerName", TTypeKind::tkLString), Info("UserName", TTypeKind::tkLString),
          Info("IPHostName", TTypeKind::tkLString), Info("IPHostAddress", TTypeKind::tkLString)},
         "the hint values are stored only when not 0x80000018, 500, 2500; the icon when it holds one"},

        {"TvCalc", "",
         Join({{Str("CalcLine", Txt("1+2")).Made("0", "an empty line is the line 0"), Info("CalcResult", TTypeKind::tkEnumeration),
                Info("WhereIsLastError", TTypeKind::tkInteger), Enum("PushResult", true, Ord(false)),
                Str("FormatLine", Txt("%.3f")), Info("Number", TTypeKind::tkLString),
                Info("NumberNum", TTypeKind::tkFloat)},
               [] {
                   // The letter registers are Info rows: strings that are never set, stored or
                   // compared.
                   std::vector<Row> r;
                   for (const char* l : {"A", "B", "C", "D", "F", "G", "H", "I", "J"})
                       r.push_back(Info(std::string("Register") + l, TTypeKind::tkLString));
                   // Thirds: a register keeps what a double cannot hold.
                   long double v = 1;
                   // v goes 2, 3, … 10, so the samples are 2/3, 1, 4/3, … 10/3. Each one is
                   // compared exactly after the round trip.
                   for (const char* l : {"A", "B", "C", "D", "F", "G", "H", "I", "J"})
                       r.push_back(Flt(std::string("Register") + l + "Num", Num((v += 1) / 3)));
                   return r;
               }(),
               {Event("OnError"), Event("OnOK"), Event("OnFindUserFunc"), Event("OnUserFunc")}}),
         "the line read is evaluated once everything is read, and its result is not pushed again"},

        {"TvBigLabel", "",
         Join({LabelRows(),
               {Std("AutoSize", true), Enum("WordWrap", false, Ord(true)), Event("OnMouseEnter"),
                Event("OnMouseLeave")}}),
         "the class library's label properties, then its own"},
        {"Tv3DLabel", "TvBigLabel", ThreeDRows(true), ""},
        {"TvcURLLabel", "Tv3DLabel",
         {Int("Cursor", crHandPoint, Ord(crDefault)), Enum("Use3D", false, Ord(true)),
          Enum("LastClickOK", true, Ord(false)).Never(), Str("URL", Txt("http://example.org/")),
          Std("ParentFont").Made(false, "the link sets a font of its own")},
         "LastClickOK is read-only in effect; ParentFont keeps its place"},
        {"TvAngleLabel", "",
         Join({LabelRows(),
               {Int("DropShadowSize", 2, Ord(4)), Enum("UseDropShadow", false, Ord(true)),
                Int("HighlightColor", clBtnHighlight, Ord(0x00AA00)), Int("ShadowColor", clBtnShadow, Ord(0x0000AA)),
                Enum("Raised", true, Ord(false)), Enum("Use3D", false, Ord(true)), Int("Angle", 0, Ord(90)),
                Enum("Transparent", true, Ord(false)), Event("OnPaint")}}),
         "the label properties, then its own, the drop shadow first; it keeps itself square"},
        {"TvMouseSpot", "",
         Join({LabelRows(),
               {Int("Width", 20, Ord(31)).Follows("Align"), Int("Height", 20, Ord(29)).Follows("Align"), Event("OnParentPaint"), Event("OnMouseEnter"),
                Event("OnMouseLeave"), Std("AutoSize", true).Made(false, "the spot is made not to size itself"),
                Enum("Transparent", false, Ord(true)).Made(true, "the spot is made transparent")}}),
         "AutoSize and Transparent keep their places"},
        {"TvHint", "",
         {Enum("HintPosition", hpLeftAbove, Ord(hpRightUnder)), Int("PartOfScreen", 2, Ord(4)),
          Int("MoveBeforeOff", 5, Ord(9)), Enum("MultiLine", true, Ord(false)), Enum("Use3D", true, Ord(false)),
          Int("HighLightColor", clBtnHighlight, Ord(0x00AA00)), Int("ShadowColor", clBtnShadow, Ord(0x0000AA)),
          Obj("Font", Inner("Height", -19)), Event("OnHintPaint"), Event("OnHintShow")},
         "the settings are the process's own"},

        {"TvMovePanel", "",
         Join({{Std("Left").NotCompared(kStick), Std("Top").NotCompared(kStick), Std("Width").NotCompared(kStick),
                Std("Height").NotCompared(kStick)},
               {Enum("StickWhere", stNone, Ord(stBoth)), Enum("StickOldStyle", true, Ord(false)),
                Event("OnBeforeUpdate"), Event("OnMouseEnter"), Event("OnMouseLeave")},
               {Std("Align").NotCompared(kStick)}, {Enum("Alignment", taCenter, Ord(taLeftJustify))},
               Std({"Anchors"}),
               {Enum("BevelInner", static_cast<int>(TBevelCut::bvNone), Ord(static_cast<int>(TBevelCut::bvLowered))),
                Enum("BevelOuter", static_cast<int>(TBevelCut::bvRaised), Ord(static_cast<int>(TBevelCut::bvNone))),
                Int("BevelWidth", 1, Ord(2))},
               Std({"BiDiMode", "BorderWidth"}), {Enum("BorderStyle", bsNone, Ord(bsSingle))}, Std({"Caption"}),
               {Std("Color", clBtnFace)},
               Std({"Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode", "Enabled", "Font", "Hint"}),
               {Enum("Locked", false, Ord(true))},
               Std({"ParentBiDiMode"}), {Std("ParentColor").Made(false, "the panel sets a colour of its own")},
               Std({"ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
                    "ShowHint", "TabOrder", "TabStop", "Visible", "OnCanResize", "OnClick", "OnConstrainedResize",
                    "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter",
                    "OnExit", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize", "OnStartDock",
                    "OnStartDrag"})}),
         "its own rows, then the panel properties with its constructor's defaults; sticking places it again "
         "when it is loaded"},
        {"TvTitleBar", "",
         {Enum("AllowMoveWhitoutTitle", true, Ord(false)), Enum("TitleBarOnFormShow", true, Ord(false)),
          Event("OnChange")},
         ""},
        {"TvTabListbox", "",
         Join({Std({"Left", "Top", "Width", "Height"}),
               {Enum("AutoFocus", false, Ord(true)), Enum("SizeAfterDel", true, Ord(false)), Event("OnChange"),
                Event("OnMouseEnter"), Event("OnMouseLeave"), Event("OnScroll")},
               Std({"Align", "Anchors", "BiDiMode"}), {Enum("BorderStyle", bsSingle, Ord(bsNone))},
               Std({"Color", "Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode", "Enabled", "Font", "Hint"}),
               {Obj("Items", LinesSample())},
               Std({"ParentBiDiMode"}), {Std("ParentColor").Made(false, "the list box sets a colour of its own")},
               Std({"ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint"}),
               {Enum("Sorted", false, Ord(true))}, Std({"TabOrder"}), {Std("TabStop", true)},
               Std({"Visible", "OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock",
                    "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown",
                    "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"})}),
         "its own rows, then the list box properties this platform's list box carries"},

        {"TvTrayIcon", "", TrayRows(true), ""},
        {"TvcTrayMeter", "",
         Join({TrayRows(false),
               // Beyond the default range: the value is clamped to the range it is read with.
               {Int("Min", 0, Ord(150)), Int("Max", 100, Ord(300)), Int("Value", 0, Ord(200)),
                Enum("ToolTipStyle", thsPctBar, Ord(thsTotPct)), Int("Color", clBtnFace, Ord(0x202020)),
                Int("FrameColor", 0, Ord(0x0000FF)), Int("PctColor", 0, Ord(0xFFFFFF)),
                Int("BarFillColor", 0x00FF00, Ord(0xFF0000)), Info("Percent", TTypeKind::tkInteger),
                Enum("UsePctOnBar", true, Ord(false)), Enum("UseLed", false, Ord(true)),
                Enum("Direction", TvcTM_Up, Ord(TvcTM_Left))}}),
         "Percent follows from Value and is not stored"},

        {"TvcTimer", "",
         {Enum("Priority", static_cast<int>(TThreadPriority::tpNormal), Ord(static_cast<int>(TThreadPriority::tpLower))),
          Enum("Enabled", true, Ord(false)), Int("Interval", 1000, Ord(3000)), Event("OnTimer")},
         ""},
        {"TvcMMTimer", "",
         {Enum("Enabled", true, Ord(false)), Int("Interval", 1000, Ord(3000)), Int("Resolution", 10, Ord(20)),
          Event("OnTimer")},
         ""},
        {"TvcRunProg", "",
         {Str("CmdLine", Txt("/bin/true")), Enum("Visiblility", vrs_SHOWNORMAL, Ord(vrs_SHOWMAXIMIZED)),
          Enum("Wait", true, Ord(false)), Enum("HardWait", false, Ord(true)),
          Info("LastResultCode", TTypeKind::tkEnumeration), Info("ReturnCode", TTypeKind::tkInteger),
          Event("OnError"), Event("OnBeforeRun"), Event("OnBeforeWait"), Event("OnFinish")},
         ""},
        {"TvcVerInfo", "",
         [] {
             // Each version field and flag is an Info row read from the file, so none of them is
             // set or stored.
             std::vector<Row> r = {Info("ExistVerInfo", TTypeKind::tkEnumeration)};
             for (const char* s : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "OriginalFileName",
                                   "ProductName", "ProductVersion", "LegalTrademarks", "PrivateBuild", "SpecialBuild",
                                   "Comments", "LegalCopyright", "LocaleID", "CodePage", "Language"})
                 r.push_back(Info(s, TTypeKind::tkLString));
             for (const char* s : {"IS_DEBUG", "IS_PRERELEASE", "IS_PATCHED", "IS_PRIVATEBUILD", "IS_INFOINFERRED",
                                   "IS_SPECIALBUILD"})
                 r.push_back(Info(s, TTypeKind::tkEnumeration));
             // The only settable property is the file path, which is written and compared like any
             // other text.
             r.push_back(Str("VerFile", Txt("/nonexistent/no-version.exe")));
             return r;
         }(),
         "everything but VerFile is read from the file"},

        {"TvcFancyForm", "", {Obj("Region", RegionSample())}, ""},
        {"TvcFancyControl", "", {Obj("Region", RegionSample()), Obj("ControlComponent", Ref("Edit1"))}, ""},

        {"TvSplashForm", "",
         {Obj("Picture", Sample{}).Never(), Obj("BitMap", Picture()), Enum("MoveSplashUp", true, Ord(false)),
          Int("MainFormDelay", 500, Ord(10)), Enum("Shape", ssVRectangle, Ord(ssCircle)),
          Int("Color", static_cast<TColor>(0x8000000F), Ord(0x101010)),
          Int("HighligtColor", static_cast<TColor>(0x80000014), Ord(0x202020)),
          Int("ShadowColor", static_cast<TColor>(0x80000010), Ord(0x303030)),
          Int("FrameColor", 0xFF00FF, Ord(0x404040)), Enum("DrawFrame", true, Ord(false)),
          Int("FrameThickness", 4, Ord(6)), Int("FrameMargin", 8, Ord(2)), Enum("Use3D", true, Ord(false)),
          Enum("AutoBackColor", false, Ord(true)).Follows("TransparentColor"),
          Int("TransparentColor", 0xFFFFFF, Ord(0x00FF00)), Enum("RealTransparent", false, Ord(true)),
          Int("AddWidth", 0, Ord(5)), Int("AddHeight", 0, Ord(7)), Enum("AdjustforFrame", true, Ord(false)),
          Enum("Fill", true, Ord(false)), Event("OnBeforeShow"), Event("OnBeforeClose"), Event("OnAfterClose"),
          Event("OnShow"), Event("OnBeforeDelay"), Event("OnCreate")},
         "Picture is published but not stored; a transparent colour of its own switches AutoBackColor off"},
        {"TvMinMax", "",
         {Enum("ShowOnStatusBar", false, Ord(true)), Enum("AutoTaskBarAjust", false, Ord(true)),
          Enum("UseDefaultSize", false, Ord(true)), Event("OnSizeChange"), Int("MaxLeft", 0, Ord(3)),
          // Below the defaults: each limit is raised to the others it is read with.
          Int("MaxTop", 0, Ord(4)), Int("MaxWidth", 600, Ord(300)), Int("MaxDragWidth", 600, Ord(400)),
          Int("MaxHeight", 400, Ord(200)), Int("MaxDragHeight", 400, Ord(250)), Int("MinDragWidth", 0, Ord(100)),
          Int("MinDragHeight", 0, Ord(80))},
         ""},
        {"TvCompCanvas", "", {Obj("ControlComponent", Ref("Edit1"))}, ""},

        {"TvBitmap", "",
         Join({CustomBitmapRows(),
               {Enum("DrawType", bdDrawNormal, Ord(bdDrawCenter))}}),
         "the custom bitmap's properties, then its own"},
        {"TvAnimated", "",
         Join({CustomBitmapRows(),
               {Int("Interval", NoDefault, Ord(250)), Int("FrameCount", 1, Ord(3)), Int("Frame", NoDefault, Ord(2)),
                Enum("Play", NoDefault, Ord(true)), Enum("Reverse", NoDefault, Ord(true)),
                Enum("Loop", true, Ord(false)), Event("OnChangeFrame")}}),
         "Interval, Frame, Play and Reverse have no declared default"},
        {"TvDivider", "",
         Join({Std({"Left", "Top"}), {Int("Width", 50, Ord(80)), Int("Height", 50, Ord(60))}, Std({"Visible"}),
               {Enum("Orientation", doHorz, Ord(doVert)), Enum("Raised", false, Ord(true)), Event("OnPaint")}}),
         ""},
        {"TvFrame", "",
         Join({Std({"Left", "Top"}), {Int("Width", 50, Ord(80)), Int("Height", 50, Ord(60))}, Std({"Visible"}),
               {Enum("PassMouseOn", true, Ord(false)),
                Int("Color", clWindow, Ord(0x123456))
                    .Unless("ParentColor")
                    .AtDefaultToo("placed, it shows its parent's colour until it is given one (ParentColor is not "
                                  "published)"),
                Enum("BevelInner", static_cast<int>(TBevelCut::bvNone), Ord(static_cast<int>(TBevelCut::bvLowered))),
                Enum("BevelOuter", static_cast<int>(TBevelCut::bvRaised), Ord(static_cast<int>(TBevelCut::bvNone))),
                Int("BevelWidth", 1, Ord(3)), Int("BorderWidth", 0, Ord(2)), Enum("Filled", false, Ord(true)),
                Event("OnPaint")}}),
         ""},

        {"TvcFancyCheckBox", "",
         Join({SkinnedRows(),
               StateRows("Glyph", {"FocusedGrayed", "Grayed"}), StateRows("OffsetGlyph", {"FocusedGrayed", "Grayed"}),
               StateRows("TextSize", {"FocusedGrayed", "Grayed"}), StateRows("BtnRgn", {"FocusedGrayed", "Grayed"}),
               {Std("TabStop", true)},
               {Enum("AllowGrayed", false, Ord(true))}, Std({"Caption"}),
               {Enum("Checked", NoDefault, Ord(true)).Never().Follows("State")},
               Std({"Color", "DragCursor", "DragMode", "Enabled", "Font", "ParentColor", "ParentFont", "ParentShowHint",
                    "PopupMenu", "ShowHint"}),
               {Enum("State", cbUnchecked, Ord(cbGrayed))},
               Std({"TabOrder", "Visible", "OnClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit",
                    "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"})}),
         "the skinned base, the check box's grayed states, then its own; Checked is not stored"},
        {"TvcFancyRadioButton", "",
         Join({SkinnedRows(),
               {Enum("Checked", false, Ord(true)), Int("GroupIndex", 0, Ord(2))},
               Std({"Caption", "Color", "DragCursor", "DragMode", "Enabled", "Font", "ParentColor", "ParentFont",
                    "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder"}),
               {Std("TabStop", false).Follows("Checked")},
               Std({"Visible", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit",
                    "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"})}),
         "checking it sets TabStop"},
        {"TvcFancyButton", "",
         Join({Std({"Left", "Top", "Anchors"}), {Int("TransparentColor", NoDefault, Ord(0x00FF00))},
               StateRows("TextSize", {"Focused", "Disabled", "Up", "Down"}),
               StateRows("OffsetGlyph", {"Focused", "Disabled", "Up", "Down"}),
               StateRows("Glyph", {"Focused", "Disabled", "Up", "Down"}),
               StateRows("BtnRgn", {"Focused", "Disabled", "Up", "Down"}),
               {Enum("DefaultLook", dlfBold, Ord(dlfNone))}, CaptionRows(),
               {Event("OnPaint"), Enum("Cancel", false, Ord(true)), Int("ModalResult", 0, Ord(2)),
                Enum("Default", false, Ord(true))},
               Std({"PopupMenu", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnStartDrag", "OnKeyDown", "OnKeyPress",
                    "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "DragCursor", "DragMode", "Font",
                    "ParentFont", "Caption", "Color", "ParentColor", "HelpContext"}),
               {Std("TabStop", true)}, Std({"TabOrder"}),
               {Int("Width", 89, Ord(70)).NotCompared(kRegionSize),
                Int("Height", 33, Ord(20)).NotCompared(kRegionSize)},
               Std({"Enabled", "ParentShowHint", "ShowHint", "Visible", "OnEnter", "OnExit", "OnClick", "OnDblClick",
                    "OnMouseEnter", "OnMouseLeave"})}),
         ""},

        {"TvcShapeColorBtn", "",
         Join({Std({"Left", "Top", "Anchors"}),
               {Enum("ShowFocus", true, Ord(false)), Obj("TextSize", Inner("Left", 9)),
                Enum("DefaultLook", dlfBold, Ord(dlfNone)), Enum("HorzAlign", vbha_Center, Ord(vbha_Bottom)),
                Enum("MultipleLines", false, Ord(true)), Int("ModalResult", 0, Ord(2)), Enum("Cancel", false, Ord(true)),
                Enum("Default", false, Ord(true)), Enum("WordWrap", false, Ord(true)),
                Enum("Alignment", taCenter, Ord(taLeftJustify)), Enum("Shape", sbRectangle, Ord(3)),
                Int("HighLightColor", clBtnHighlight, Ord(0x00AA00)), Int("ShadowColor", clBtnShadow, Ord(0x0000AA)),
                Event("OnPaint"), Event("OnGetRegion"), Event("OnOwnerDraw"), Std("Color", clBtnFace)},
               Std({"Caption", "Font", "ParentFont", "PopupMenu", "OnDragDrop", "OnDragOver", "OnEndDrag", "DragMode",
                    "DragCursor", "OnKeyDown", "OnKeyPress", "OnKeyUp"}),
               {Std("ParentColor").Made(false, "the button sets the face colour")}, Std({"HelpContext"}),
               {Int("Height", 50, Ord(45)), Int("Width", 50, Ord(55))},
               Std({"Enabled", "ParentShowHint", "ShowHint"}), {Std("TabStop", true)},
               Std({"TabOrder", "Visible", "OnEnter", "OnExit", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove",
                    "OnMouseUp", "OnMouseEnter", "OnMouseLeave"})}),
         ""},
        {"TvcShapeGradBtn", "TvcShapeColorBtn",
         {Std("Color", clBtnFace), Enum("FillType", gVert, Ord(gCenter)), Int("EndColor", clBtnFace, Ord(0x445566)),
          Int("Bands", 75, Ord(20))},
         "Color keeps its place"},
        {"TvcShapeBitColBtn", "TvcShapeColorBtn",
         {Obj("OffsetGlyph", Inner("Left", 9)), Event("OnPaint"), Obj("Glyph", Picture()), Int("NumGlyphs", 1, Ord(2)),
          Int("TransparentColor", NoDefault, Ord(0x00FF00)).Follows("AutoBackColor"), Std("Color", clBtnFace),
          Enum("AutoBackColor", false, Ord(true))},
         ""},
        {"TvcShapeIconColBtn", "TvcShapeColorBtn",
         {Obj("OffsetIcon", Inner("Left", 9)), Enum("AutoAllIcons", true, Ord(false)), Event("OnPaint"),
          Obj("GlyphEnabled", IconSample()), Obj("GlyphDown", IconSample()), Obj("GlyphDisabled", IconSample()),
          Int("Width", 140, Ord(120)), Int("Height", 140, Ord(110))},
         ""},
        {"TvShapeBtn", "",
         Join({Std({"Left", "Top", "Anchors", "DragCursor", "DragMode"}),
               {Enum("Transparent", false, Ord(true)), Chr("AcceleratorKey", ' ', Ord('k')).Follows("Shape"),
                Enum("Shape", sbRectangle, Ord(3)), Int("HighLightColor", NoDefault, Ord(0x00AA00)),
                Int("ShadowColor", NoDefault, Ord(0x0000AA)), Event("OnPaint"), Event("OnGetRegion"),
                Event("OnOwnerDraw"), Std("Color", clBtnFace),
                Enum("ParentColor", true, Ord(false)).Made(false, "the button sets the face colour"),
                Int("Height", 25, Ord(31)), Int("Width", 25, Ord(33))},
               Std({"Enabled", "ParentShowHint", "ShowHint", "Visible", "OnClick", "OnMouseDown", "OnMouseMove",
                    "OnMouseUp", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseEnter", "OnMouseLeave"})}),
         "the edge colours have no declared default"},

        {"TvColorBtn", "",
         Join({Std({"Left", "Top", "Anchors"}),
               {Enum("ShowFocus", true, Ord(false)), Enum("DefaultLook", dlBold, Ord(dlFrame)),
                Enum("AutoFocus", false, Ord(true)), Enum("Flat", false, Ord(true))},
               CaptionRows(),
               {Event("OnPaint"), Enum("Cancel", false, Ord(true)), Int("ModalResult", 0, Ord(2)),
                Enum("Default", false, Ord(true))},
               Std({"PopupMenu", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnKeyDown", "OnKeyPress", "OnKeyUp",
                    "OnMouseDown", "OnMouseMove", "OnMouseUp", "DragCursor", "DragMode", "Font", "ParentFont",
                    "Caption", "Color", "ParentColor", "HelpContext"}),
               {Int("HighLightColor", clBtnHighlight, Ord(0x00AA00)), Int("ShadowColor", clBtnShadow, Ord(0x0000AA)),
                Std("TabStop", true)},
               Std({"TabOrder"}), {Int("Width", 89, Ord(70)), Int("Height", 33, Ord(20))},
               Std({"Enabled", "ParentShowHint", "ShowHint", "Visible", "OnEnter", "OnExit", "OnClick", "OnDblClick",
                    "OnMouseEnter", "OnMouseLeave"})}),
         ""},
        {"TvGradBtn", "TvColorBtn",
         {Std("Color"), Enum("FillType", gVert, Ord(gCenter)), Int("EndColor", clBtnFace, Ord(0x445566)),
          Int("Bands", 75, Ord(20)), Event("OnPaint")},
         "Color and OnPaint keep their places"},
        {"TvBitColBtn", "TvColorBtn",
         {Enum("TextOnTop", false, Ord(true)), Event("OnPaint"), Obj("Glyph", Picture()), Int("NumGlyphs", 1, Ord(2)),
          Int("TransparentColor", NoDefault, Ord(0x00FF00)).Follows("AutoBackColor"),
          Enum("BitmapWhere", NoDefault, Ord(v_BWRight)), Std("Color"), Enum("AutoBackColor", false, Ord(true))},
         "BitmapWhere has no declared default"},
        {"TvIconColBtn", "TvColorBtn",
         {Enum("AutoAllIcons", true, Ord(false)), Event("OnPaint"), Obj("GlyphEnabled", IconSample()),
          Obj("GlyphDown", IconSample()), Obj("GlyphDisabled", IconSample()), Enum("IconWhere", NoDefault, Ord(v_BWRight)),
          Int("Width", 140, Ord(120)), Int("Height", 44, Ord(50))},
         "IconWhere has no declared default"},

        {"TvNWColorBtn", "",
         Join({Std({"Left", "Top", "Anchors"}),
               {Int("LeftOffSet", 5, Ord(7)), Int("TopOffSet", 5, Ord(6)), Enum("Frame", true, Ord(false)),
                Enum("Movement", true, Ord(false)), Enum("Flat", false, Ord(true))},
               CaptionRows(), {Event("OnPaint"), Enum("Cancel", false, Ord(true))},
               Std({"PopupMenu", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                    "DragCursor", "DragMode", "Font", "ParentFont", "Caption", "Color", "ParentColor"}),
               {Int("HighLightColor", clBtnHighlight, Ord(0x00AA00)), Int("ShadowColor", clBtnShadow, Ord(0x0000AA)),
                Int("Width", 89, Ord(70)), Int("Height", 33, Ord(20))},
               Std({"Enabled", "ParentShowHint", "ShowHint", "Visible", "OnClick", "OnMouseEnter", "OnMouseLeave"}),
               {Enum("Transparent", NoDefault, Ord(true)), Int("GlassValue", 0, Ord(40))}}),
         "Transparent has no declared default"},
        {"TvNWBitColBtn", "TvNWColorBtn",
         {Enum("TextOnTop", false, Ord(true)), Event("OnPaint"), Obj("Glyph", Picture()), Int("NumGlyphs", 1, Ord(2)),
          Int("TransparentColor", NoDefault, Ord(0x00FF00)).Follows("AutoBackColor"),
          Enum("BitmapWhere", NoDefault, Ord(v_BWRight)), Std("Color"), Enum("AutoBackColor", false, Ord(true)),
          Int("GlyphMargin", 5, Ord(8))},
         "BitmapWhere has no declared default"},
        {"TvNWIconColBtn", "TvNWColorBtn",
         {Int("GlyphMargin", 5, Ord(8)), Enum("AutoAllIcons", true, Ord(false)), Event("OnPaint"),
          Obj("GlyphEnabled", IconSample()), Obj("GlyphDown", IconSample()), Obj("GlyphDisabled", IconSample()),
          Enum("IconWhere", NoDefault, Ord(v_BWRight)), Int("Width", 140, Ord(120)), Int("Height", 44, Ord(50))},
         "IconWhere has no declared default"},
    };
    // The same static vector is returned on every call, so EntryOf pointers stay valid.
    return table;
}

// Linear search. Callers dereference the result directly, so a test parameter or an Inherits name
// must name an entry in the table.
const ClassEntry* EntryOf(const std::string& Class) {
    for (const ClassEntry& e : Table())
        if (e.Class == Class) return &e;
    return nullptr;
}

// The whole list of a class: the component's own rows, its ancestors' entries, then its own rows;
// a row named again keeps the earlier place.
std::vector<Row> Expected(const ClassEntry& Entry) {
    // Starts from Name and Tag, or from the whole list of the entry named in Inherits
    // (recursively), then adds this entry's rows. For TvcURLLabel, Use3D replaces the one from
    // ThreeDRows and ParentFont replaces the label's, in place, while Cursor is appended.
    std::vector<Row> rows = Entry.Inherits.empty() ? ComponentRows() : Expected(*EntryOf(Entry.Inherits));
    for (const Row& r : Entry.Rows) {
        // The search covers rows already added from this same entry too. TvBigLabel's second
        // AutoSize therefore replaces the first from LabelRows rather than appearing twice.
        auto same = std::find_if(rows.begin(), rows.end(), [&](const Row& q) { return q.Name == r.Name; });
        if (same != rows.end())
            *same = r;
        else
            rows.push_back(r);
    }
    return rows;
}

// --- Samples -----------------------------------------------------------------------------------------

std::unique_ptr<TBitmap> SampleBitmap() {
    // A 6×4 24-bit bitmap filled with one colour, except for the single pixel at (2,1).
    // ExpectSameValue checks that pixel and the size after the round trip.
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(6, 4);
    b->Canvas()->Brush()->SetColor(0x3366CC);
    b->Canvas()->FillRect(Rect(0, 0, 6, 4));
    b->Canvas()->SetPixels(2, 1, 0x00FF00);
    return b;
}

// Tabs, an empty line and one with spaces at its ends come back as they were.
std::vector<std::string> SampleLines() {
    // TvTabListbox's Items gets these lines with Sorted also set, so ExpectSameValue compares the
    // lines read back with the written component's lines rather than with this list.
    return {"first\tcolumn", "", "  spaced  "};
}

// The sample bitmap's colours at 5×3, its right-hand column masked out.
std::unique_ptr<TIcon> SampleIconImage() {
    // MaskedIcon asks the callback for each pixel's colour; only (2,1) differs. ExpectSameValue
    // draws the icon over red and expects (4,1) to stay red.
    return icon_fixture::MaskedIcon(
        [](int x, int y) { return x == 2 && y == 1 ? TColor(0x00FF00) : TColor(0x3366CC); });
}

std::vector<std::uint8_t> SampleRegionBytes() {
    // Two rectangles, 10×5 on top and 6×4 below it. The same call builds the sample and its
    // expected bytes, so the check compares byte for byte.
    RECT r[2] = {{0, 0, 10, 5}, {2, 5, 8, 9}};
    HRGN rgn = CreateRectsRgn(r, 2);
    // The first GetRegionData call, with no buffer, returns the size needed; the second fills the
    // buffer of that size.
    const DWORD size = GetRegionData(rgn, 0, nullptr);
    std::vector<std::uint8_t> bytes(size);
    GetRegionData(rgn, size, reinterpret_cast<RGNDATA*>(bytes.data()));
    DeleteObject(rgn);
    return bytes;
}

// Writes one row's sample into the component through its property info. For handlers and
// references it uses the given root, the one that is about to be written.
void SetSample(TObject* Object, const TPropInfo& P, const Row& R, TPublishedRoot* Root) {
    const Sample& s = R.Value;
    switch (s.kind) {
    case Sample::Ordinal:
        P.SetOrd(Object, s.ordinal);
        break;
    case Sample::Float:
        P.SetFloat(Object, s.number);
        break;
    case Sample::Text:
        P.SetStr(Object, s.text);
        break;
    case Sample::Handler: {
        const TMethodEntry* e = HandlerFor(P.MethodSignature);
        // A failed ASSERT here returns from SetSample only. The test is marked failed, but
        // SetEverySample goes on with the remaining rows.
        ASSERT_NE(e, nullptr) << "no handler of the type of " << R.Name;
        // Binds the published handler's code to the root as the method's data, with the entry's
        // signature. This is the form the writer can store by name.
        P.SetMethod(Object, TRawMethod{e->Code, Root, e->Signature});
        break;
    }
    case Sample::Reference:
        // s.text names Menu1 or Edit1, which every Scene creates on the root.
        P.SetObject(Object, Root->FindComponent(s.text));
        break;
    case Sample::Inner: {
        // The property's own object is changed in place rather than replaced, for example the
        // Font's Height.
        TObject* inner = P.GetObject(Object);
        const TPropInfo* q = GetPropInfo(inner, s.text);
        ASSERT_NE(q, nullptr) << R.Name << "." << s.text;
        q->SetOrd(inner, s.ordinal);
        break;
    }
    case Sample::Image: {
        auto b = SampleBitmap();
        // Properties with a setter get the sample bitmap directly; the rest copy it into the
        // bitmap they already hold. Either way the sample is freed at the end of this case.
        if (P.SetObject)
            P.SetObject(Object, b.get());
        else
            dynamic_cast<TBitmap*>(P.GetObject(Object))->Assign(b.get());
        break;
    }
    case Sample::Icon: {
        auto icon = SampleIconImage();
        if (P.SetObject)
            P.SetObject(Object, icon.get());
        else
            dynamic_cast<TIcon*>(P.GetObject(Object))->Assign(icon.get());
        break;
    }
    case Sample::Lines:
        // Replaces the list's lines with the three sample lines through the list the property
        // holds.
        dynamic_cast<TPersistentStrings*>(P.GetObject(Object))->SetLines(SampleLines());
        break;
    case Sample::Region: {
        const auto bytes = SampleRegionBytes();
        TvcRgn region;
        // The region is built from the sample bytes and then assigned into the region object the
        // property holds.
        region.SetRgn(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        dynamic_cast<TvcRgn*>(P.GetObject(Object))->Assign(&region);
        break;
    }
    case Sample::None:
        break;
    }
}

// Checks one row of the component read back (Back) against the written component (Original) or
// against the sample. Handlers and references must point into BackRoot, not into the root that was
// written.
void ExpectSameValue(const TObject* Back, const TObject* Original, const TPropInfo& P, const Row& R,
                     TPublishedRoot* BackRoot) {
    const Sample& s = R.Value;
    switch (s.kind) {
    case Sample::Ordinal:
        // The value read back must match the value written.
        EXPECT_EQ(P.GetOrd(Back), P.GetOrd(Original)) << R.Name;
        // Only an ordinal that no other property sets must also hold its sample. Left under Align
        // alRight, for example, holds what aligning gave it rather than 17.
        if (R.FollowsFrom.empty()) {
            EXPECT_EQ(P.GetOrd(Original), s.ordinal) << R.Name << " did not take its sample";
        }
        break;
    case Sample::Float:
        // A number is compared with the sample itself, exactly.
        EXPECT_EQ(P.GetFloat(Back), s.number) << R.Name;
        break;
    case Sample::Text:
        // Text is compared with what the written component holds, so a setter that rewrites its
        // text does not fail the row.
        EXPECT_EQ(P.GetStr(Back), P.GetStr(Original)) << R.Name;
        break;
    case Sample::Handler: {
        const TRawMethod m = P.GetMethod(Back);
        const TMethodEntry* e = HandlerFor(P.MethodSignature);
        // The code must be the root's published handler and the data must be the read root.
        // Together these show the handler was bound again by name.
        EXPECT_TRUE(e && m.Code == e->Code) << R.Name << " lost its handler";
        EXPECT_EQ(m.Data, static_cast<void*>(BackRoot)) << R.Name << " is not bound to the root read";
        break;
    }
    case Sample::Reference: {
        const auto* c = dynamic_cast<const TComponent*>(P.GetObject(Back));
        EXPECT_TRUE(c && c->Name() == s.text) << R.Name;
        // The reference must resolve to the component of that name that the read root owns, not to
        // the written scene's Menu1 or Edit1.
        EXPECT_TRUE(c && c->Owner() == BackRoot) << R.Name << " refers outside the root read";
        break;
    }
    case Sample::Inner: {
        const TObject* inner = P.GetObject(Back);
        const TPropInfo* q = GetPropInfo(inner, s.text);
        ASSERT_NE(q, nullptr) << R.Name;
        // The inner value read back is compared with the sample, for example MaxWidth with 500.
        EXPECT_EQ(q->GetOrd(inner), s.ordinal) << R.Name << "." << s.text;
        break;
    }
    case Sample::Image: {
        auto* b = dynamic_cast<TBitmap*>(P.GetObject(Back));
        ASSERT_NE(b, nullptr) << R.Name;
        EXPECT_EQ(b->Width(), 6) << R.Name;
        EXPECT_EQ(b->Height(), 4) << R.Name;
        // The pixel is read only when the size matches, so a wrongly sized bitmap fails on its
        // size alone.
        if (b->Width() == 6 && b->Height() == 4) {
            EXPECT_EQ(b->Canvas()->Pixels(2, 1), 0x00FF00) << R.Name;
        }
        break;
    }
    case Sample::Icon: {
        auto* icon = dynamic_cast<TIcon*>(P.GetObject(Back));
        ASSERT_NE(icon, nullptr) << R.Name;
        // Stops before drawing if the icon lost its size. The 5×3 canvas is first filled red so
        // that a masked pixel shows red.
        ASSERT_EQ(icon->Width(), 5) << R.Name;
        ASSERT_EQ(icon->Height(), 3) << R.Name;
        TBitmap drawn;
        drawn.SetSize(5, 3);
        drawn.Canvas()->Brush()->SetColor(clRed);
        drawn.Canvas()->FillRect(Rect(0, 0, 5, 3));
        drawn.Canvas()->Draw(0, 0, icon);
        EXPECT_EQ(drawn.Canvas()->Pixels(2, 1), 0x00FF00) << R.Name;
        EXPECT_EQ(drawn.Canvas()->Pixels(4, 1), clRed) << R.Name << ": the mask was lost";
        break;
    }
    case Sample::Lines: {
        auto* lines = dynamic_cast<TPersistentStrings*>(P.GetObject(Back));
        ASSERT_NE(lines, nullptr) << R.Name;
        // A sorted list keeps its lines in its own order.
        const auto* original = dynamic_cast<const TPersistentStrings*>(P.GetObject(Original));
        // Checks that the written component took all three sample lines before comparing order, so
        // an empty list on both sides does not pass.
        EXPECT_EQ(original->Lines().size(), SampleLines().size()) << R.Name;
        EXPECT_EQ(lines->Lines(), original->Lines()) << R.Name;
        break;
    }
    case Sample::Region: {
        auto* r = dynamic_cast<TvcRgn*>(P.GetObject(Back));
        ASSERT_NE(r, nullptr) << R.Name;
        const auto bytes = SampleRegionBytes();
        // Compares the sizes before memcmp, so the comparison never reads past the data read back.
        ASSERT_EQ(r->Size(), bytes.size()) << R.Name;
        EXPECT_EQ(std::memcmp(r->Data().data(), bytes.data(), bytes.size()), 0) << R.Name;
        break;
    }
    case Sample::None:
        break;
    }
}

// A root holding a popup menu, an edit box and the component under test (a control is placed on
// the root unless it is to stay as its constructor left it).
struct Scene {
    // The root owns the menu, the edit box and the component. All three go when the scene's
    // unique_ptr is destroyed.
    std::unique_ptr<TPublishedRoot> root = std::make_unique<TPublishedRoot>(nullptr);
    TComponent* component = nullptr;

    explicit Scene(const std::string& Class, bool Placed = true) {
        root->SetName("Root");
        // ReadRoot gives the read root the same 400×300 bounds, so aligning places a control the
        // same way on both sides.
        root->SetBounds(0, 0, 400, 300);
        auto* menu = new TPopupMenu(root.get());
        menu->SetName("Menu1");
        auto* edit = new TEdit(root.get());
        edit->SetName("Edit1");
        edit->SetParent(root.get());
        // FindClass gives the registered constructor for the class name, and the component is
        // created with the root as its owner.
        component = FindClass(Class)(root.get());
        component->SetName("Sample1");
        // Only a control is placed, and only when Placed. ANewObjectHoldsEachDeclaredDefault
        // passes false because placing changes values, such as a TabOrder taking its place.
        if (auto* control = dynamic_cast<TControl*>(component); control && Placed)
            control->SetParent(root.get());
    }
};

// Maps both string kinds to one word, so the table's tkLString rows pass for either kind. Any kind
// not listed gives "?".
std::string TypeName(TTypeKind k) {
    switch (k) {
    case TTypeKind::tkInteger:
        return "integer";
    case TTypeKind::tkChar:
        return "char";
    case TTypeKind::tkEnumeration:
        return "enumeration";
    case TTypeKind::tkFloat:
        return "float";
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
        return "string";
    case TTypeKind::tkSet:
        return "set";
    case TTypeKind::tkClass:
        return "class";
    case TTypeKind::tkMethod:
        return "method";
    }
    return "?";
}

// A row's Parent... flag: the published one, or the control's own ParentColor where the class
// does not publish it.
bool ParentFlag(TComponent* Component, const std::string& Flag) {
    if (const TPropInfo* p = GetPropInfo(Component, Flag)) return p->GetOrd(Component) != 0;
    auto* control = dynamic_cast<TControl*>(Component);
    if (!control || Flag != "ParentColor") throw std::logic_error("no flag " + Flag);
    return control->ParentColor();
}
void SetParentFlag(TComponent* Component, const std::string& Flag, bool On) {
    // Mirrors ParentFlag: the published property when there is one, otherwise the control's own
    // ParentColor.
    if (const TPropInfo* p = GetPropInfo(Component, Flag)) return p->SetOrd(Component, On);
    auto* control = dynamic_cast<TControl*>(Component);
    if (!control || Flag != "ParentColor") throw std::logic_error("no flag " + Flag);
    control->SetParentColor(On);
}

// Each instance takes one class name from TableClasses.
class Published : public ::testing::TestWithParam<std::string> {};

// Creates a placed component of the class and compares its published list with the table's
// expected rows: names and order first, then kind, declared default and stored rule for each row.
TEST_P(Published, NamesKindsDefaultsAndStoredRulesAreThePartsOwn) {
    const ClassEntry& entry = *EntryOf(GetParam());
    Scene scene(entry.Class);
    const TPropList list = GetPropList(scene.component);
    const std::vector<Row> rows = Expected(entry);
    std::string names, expected;
    // Joins the names into one string on each side, so a failure shows the whole list. Equal
    // strings also mean equal counts, which the indexed loop below relies on.
    for (const TPropInfo* p : list) names += p->Name + " ";
    for (const Row& r : rows) expected += r.Name + " ";
    ASSERT_EQ(names, expected);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const TPropInfo& p = *list[i];
        EXPECT_EQ(TypeName(p.Kind), TypeName(r.Kind)) << r.Name;
        EXPECT_EQ(p.Default, r.Default) << r.Name;
        // A sample equal to its declared default would make the round trip unable to tell a read
        // value from no value.
        if (r.Default && r.Value.kind == Sample::Ordinal) {
            EXPECT_NE(*r.Default, r.Value.ordinal) << r.Name;
        }
        switch (r.Rule) {
        case Stored::Never:
            EXPECT_FALSE(p.IsStored(scene.component)) << r.Name;
            break;
        case Stored::UnlessParent: {
            // Checks both states of the flag on the same component, ending with it cleared.
            SetParentFlag(scene.component, r.Parent, true);
            EXPECT_FALSE(p.IsStored(scene.component)) << r.Name << " with " << r.Parent;
            SetParentFlag(scene.component, r.Parent, false);
            EXPECT_TRUE(p.IsStored(scene.component)) << r.Name << " without " << r.Parent;
            break;
        }
        case Stored::NotEmpty:
            // A new object's icon is empty, so only the not-stored side of this rule is checked
            // here.
            EXPECT_FALSE(p.IsStored(scene.component)) << r.Name << " while empty";
            break;
        case Stored::Value:
            // IsStored answers the stored rule alone and is true here even where an ordinal is
            // still at its default. Leaving out default values is checked by writing, in
            // EachStoredRuleHoldsBothWays.
            EXPECT_TRUE(p.IsStored(scene.component)) << r.Name;
            break;
        }
    }
}

// --- The stream as the filer lays it out ---------------------------------------------------------------

TStreamedComponent& SampleIn(TStreamedComponent& Root) {
    for (TStreamedComponent& c : Root.Children)
        if (c.Name == "Sample1") return c;
    throw std::runtime_error("Sample1 is not in the stream");
}

// Writes the whole root (Menu1, Edit1 and Sample1) into a memory stream and returns the bytes.
std::string WriteRoot(TComponent* Root) {
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(Root);
    return stream.DataString();
}

// The properties of the component under test that the stream holds, by the names written (an
// object's own properties as Object.Property).
std::vector<std::string> WrittenNames(const std::string& Bytes) {
    TStreamedComponent root = ParseComponentStream(Bytes);
    std::vector<std::string> names;
    for (const auto& [name, value] : SampleIn(root).Properties) names.push_back(name);
    return names;
}

// Matches the row's name exactly or as the prefix of Name.Property. "Font" matches "Font.Height"
// but not "FontColor", because of the dot.
bool Holds(const std::vector<std::string>& Names, const Row& R) {
    for (const std::string& n : Names)
        if (n == R.Name || n.rfind(R.Name + ".", 0) == 0) return true;
    return false;
}

// The order in which the reader gets the properties of the component under test: as written (the
// published order), or the other way round, as a stream written with other lists may hold them.
enum class Order { AsWritten, Reversed };

// Only Sample1's property order is reversed. The root and the other components keep their order
// when the stream is built again.
std::string InOrder(const std::string& Bytes, Order How) {
    if (How == Order::AsWritten) return Bytes;
    TStreamedComponent root = ParseComponentStream(Bytes);
    auto& props = SampleIn(root).Properties;
    std::reverse(props.begin(), props.end());
    return ComponentStreamBytes(root);
}

// A new root with no handler calls; the counts therefore start at 0 for the handler checks.
std::unique_ptr<TPublishedRoot> ReadRoot(const std::string& Bytes) {
    TMemoryStream stream(Bytes);
    auto back = std::make_unique<TPublishedRoot>(nullptr);
    back->SetBounds(0, 0, 400, 300);
    // The stream is created from the bytes and read without resetting the position first, unlike
    // the handler test's stream, which has just been written.
    TReader(&stream).ReadRootComponent(back.get());
    return back;
}

// Rules out Info rows, Name and rows marked Never, such as LastClickOK and TvcFancyCheckBox's
// Checked.
bool Settable(const Row& R) {
    return R.Rule != Stored::Never && R.Value.kind != Sample::None;
}

void SetEverySample(Scene& S, const std::vector<Row>& Rows) {
    // Samples are set in published order, so a later row can change an earlier one: Align after
    // Left, or BitMap after Width. These are the rows marked Follows.
    for (const Row& r : Rows) {
        const TPropInfo* p = GetPropInfo(S.component, r.Name);
        // Fails at the first row the component does not publish, before any later row is set.
        ASSERT_NE(p, nullptr) << r.Name;
        if (Settable(r)) SetSample(S.component, *p, r, S.root.get());
    }
}

// A row whose value has a plain "default" to go back to: an ordinal with a declared default, a
// number (0) or a text (empty).
bool HasPlainDefault(const Row& R) {
    // Handlers, references, objects and ordinals without a declared default have nothing plain to
    // go back to. A NoWayBack row such as TabOrder is left at its sample.
    return Settable(R) && R.NoWayBack.empty() &&
           ((R.Value.kind == Sample::Ordinal && R.Default) || R.Value.kind == Sample::Float ||
            R.Value.kind == Sample::Text);
}

// Numbers go back to 0 and texts to empty. Only called through HasPlainDefault, so Default is
// present for an ordinal.
void SetBackToDefault(TObject* Object, const TPropInfo& P, const Row& R) {
    switch (R.Value.kind) {
    case Sample::Ordinal:
        P.SetOrd(Object, *R.Default);
        break;
    case Sample::Float:
        P.SetFloat(Object, 0);
        break;
    case Sample::Text:
        P.SetStr(Object, "");
        break;
    default:
        break;
    }
}

// Every property at its sample, then every one that has a plain default back at it.
void SetSamplesThenDefaults(Scene& S, const std::vector<Row>& Rows) {
    // Each setter runs first from a changed value and then back to the default, for example Tag
    // going 0, then 42, then 0. This exercises the step back, not just a fresh object.
    SetEverySample(S, Rows);
    for (const Row& r : Rows)
        if (HasPlainDefault(r)) SetBackToDefault(S.component, *GetPropInfo(S.component, r.Name), r);
}

// Uses an unplaced component, so every ordinal is as the constructor left it. A row with a Made
// value must hold that value; every other ordinal with a declared default must hold the default.
TEST_P(Published, ANewObjectHoldsEachDeclaredDefault) {
    const ClassEntry& entry = *EntryOf(GetParam());
    Scene scene(entry.Class, false);
    for (const Row& r : Expected(entry)) {
        const TPropInfo* p = GetPropInfo(scene.component, r.Name);
        ASSERT_NE(p, nullptr) << r.Name;
        // Checked before the default test, since text rows such as CalcLine have no declared
        // default and would otherwise be skipped.
        if (r.MadeText) {
            EXPECT_EQ(p->GetStr(scene.component), *r.MadeText) << r.Name << ": " << r.AtDefaultWhy;
        }
        // Rows without a declared default, or whose property has no ordinal getter, have nothing
        // to compare here.
        if (!r.Default || !p->GetOrd) continue;
        if (r.MadeOrdinal) {
            // A Made value equal to the declared default would leave the row's write-at-default
            // reason without a purpose.
            EXPECT_NE(*r.MadeOrdinal, *r.Default) << r.Name;
            EXPECT_EQ(p->GetOrd(scene.component), *r.MadeOrdinal) << r.Name << ": " << r.AtDefaultWhy;
        } else {
            EXPECT_EQ(p->GetOrd(scene.component), *r.Default) << r.Name;
        }
    }
}

// What is stored is written and what is not is left out: every value at its sample; every value
// back at its default, no handler and no reference; every Parent... flag set.
TEST_P(Published, EachStoredRuleHoldsBothWays) {
    // Four scenes follow: all samples, all values back at their defaults, untouched, and all
    // Parent... flags set.
    const ClassEntry& entry = *EntryOf(GetParam());
    const std::vector<Row> rows = Expected(entry);

    Scene samples(entry.Class);
    SetEverySample(samples, rows);
    const auto written = WrittenNames(WriteRoot(samples.root.get()));
    for (const Row& r : rows) {
        if (r.Name == "Name") continue;
        // The flag is read after every sample is set, because setting the ruled property itself
        // may clear it.
        const bool parentSet = r.Rule == Stored::UnlessParent &&
                               ParentFlag(samples.component, r.Parent);
        const TPropInfo* p = GetPropInfo(samples.component, r.Name);
        if (r.Rule == Stored::Never || parentSet) {
            EXPECT_FALSE(Holds(written, r)) << r.Name << " is written";
        } else if (r.Value.kind == Sample::Ordinal && r.Default) {
            // Another property may have set it back (a sample of its own is taken: see the round trip).
            const bool atDefault = p->GetOrd(samples.component) == *r.Default;
            EXPECT_EQ(Holds(written, r), !atDefault || r.WrittenAtDefault()) << r.Name;
        } else if (r.Value.kind != Sample::None) {
            // Text, numbers, objects, handlers and references at their samples are always in the
            // stream.
            EXPECT_TRUE(Holds(written, r)) << r.Name << " at its sample is not written";
        }
    }

    Scene defaults(entry.Class);
    SetSamplesThenDefaults(defaults, rows);
    for (const Row& r : rows) {
        const TPropInfo* p = GetPropInfo(defaults.component, r.Name);
        // Handlers and references are cleared after the defaults are set, so the second pass sees
        // them empty.
        if (r.Value.kind == Sample::Handler) p->SetMethod(defaults.component, TRawMethod{});
        if (r.Value.kind == Sample::Reference) p->SetObject(defaults.component, nullptr);
    }
    const auto atDefault = WrittenNames(WriteRoot(defaults.root.get()));
    for (const Row& r : rows) {
        if (r.Rule == Stored::Never) {
            EXPECT_FALSE(Holds(atDefault, r)) << r.Name << " is written";
        } else if (r.Value.kind == Sample::Handler || r.Value.kind == Sample::Reference) {
            EXPECT_FALSE(Holds(atDefault, r)) << r.Name << " is written empty";
        } else if (HasPlainDefault(r) && r.FollowsFrom.empty()) {
            EXPECT_EQ(Holds(atDefault, r), r.WrittenAtDefault())
                << r.Name
                << (r.WrittenAtDefault() ? " at its default is not written" : " at its default is written");
        }
    }

    // An ordinal without a declared default is written whatever it holds, the constructor's value too.
    Scene fresh(entry.Class);
    // A component straight from the constructor, written without any setter run.
    const auto made = WrittenNames(WriteRoot(fresh.root.get()));
    for (const Row& r : rows) {
        // TvAnimated's Interval or Frame, for example, must be written even at the constructor's
        // value, since there is no declared default to leave it out against.
        if (r.Value.kind == Sample::Ordinal && !r.Default && r.Rule == Stored::Value) {
            EXPECT_TRUE(Holds(made, r)) << r.Name << " has no declared default and is not written";
        }
    }

    Scene parents(entry.Class);
    // The flags are set after the samples, so each ruled property holds its sample while its flag
    // says to follow the parent.
    SetEverySample(parents, rows);
    for (const Row& r : rows)
        if (r.Rule == Stored::UnlessParent)
            SetParentFlag(parents.component, r.Parent, true);
    const auto parented = WrittenNames(WriteRoot(parents.root.get()));
    for (const Row& r : rows) {
        if (r.Rule == Stored::UnlessParent) {
            EXPECT_FALSE(Holds(parented, r)) << r.Name << " is written with " << r.Parent;
        }
    }
}

// Each class runs once with the properties read as written and once reversed. The tuple carries
// both choices.
class PublishedInOrder : public ::testing::TestWithParam<std::tuple<std::string, Order>> {};

TEST_P(PublishedInOrder, EveryValueComesBackWithItsHandlerBoundByName) {
    const auto& [className, order] = GetParam();
    const ClassEntry& entry = *EntryOf(className);
    Scene scene(entry.Class);
    const std::vector<Row> rows = Expected(entry);
    SetEverySample(scene, rows);

    // Writes the scene, reverses Sample1's properties when asked, and reads the result into a new
    // root.
    auto back = ReadRoot(InOrder(WriteRoot(scene.root.get()), order));
    TComponent* read = back->FindComponent("Sample1");
    ASSERT_NE(read, nullptr);
    // The reader must have created the table's class, not one of its ancestors.
    ASSERT_EQ(read->ClassName(), entry.Class);
    for (const Row& r : rows) {
        // Rows with no sample, and rows whose value comes from the region or from sticking
        // (NotCompared), are not compared.
        if (!Settable(r) || !r.Uncompared.empty()) continue;
        ExpectSameValue(read, scene.component, *GetPropInfo(read, r.Name), r, back.get());
    }
}

// Set back to its declared default after a change, a number at 0, a text empty: the value comes
// back, also where the constructor gives another.
TEST_P(PublishedInOrder, EveryValueSetBackToItsDefaultComesBack) {
    const auto& [className, order] = GetParam();
    const ClassEntry& entry = *EntryOf(className);
    Scene scene(entry.Class);
    const std::vector<Row> rows = Expected(entry);
    // Each plain-default row has been changed and then set back before writing, so the stream
    // holds the default or leaves it out.
    SetSamplesThenDefaults(scene, rows);

    auto back = ReadRoot(InOrder(WriteRoot(scene.root.get()), order));
    TComponent* read = back->FindComponent("Sample1");
    ASSERT_NE(read, nullptr);
    for (const Row& r : rows) {
        // Only rows that had a plain default to go back to, and whose value is compared.
        if (!HasPlainDefault(r) || !r.Uncompared.empty()) continue;
        const TPropInfo& p = *GetPropInfo(read, r.Name);
        // With its Parent... flag set again it follows the parent.
        const bool parented = r.Rule == Stored::UnlessParent &&
                              ParentFlag(scene.component, r.Parent);
        switch (r.Value.kind) {
        case Sample::Ordinal:
            // Only a row that follows neither another property nor its parent must really hold its
            // default on the written side.
            if (r.FollowsFrom.empty() && !parented) {
                EXPECT_EQ(p.GetOrd(scene.component), *r.Default)
                    << r.Name << " did not go back to its default";
            }
            EXPECT_EQ(p.GetOrd(read), p.GetOrd(scene.component)) << r.Name;
            break;
        case Sample::Float:
            // Numbers set back to 0 are left out of the stream, so this checks that the reader's 0
            // remains.
            EXPECT_EQ(p.GetFloat(read), 0) << r.Name;
            break;
        case Sample::Text:
            // Compared with the written component rather than with empty, so whatever the setter
            // made of the empty text must come back.
            EXPECT_EQ(p.GetStr(read), p.GetStr(scene.component)) << r.Name;
            break;
        default:
            break;
        }
    }
}

// Every control keeps its place and size.
TEST_P(PublishedInOrder, AControlComesBackWhereItWas) {
    // Runs for every table class in both orders; components that are not controls skip.
    const auto& [className, order] = GetParam();
    Scene scene(className);
    auto* control = dynamic_cast<TControl*>(scene.component);
    if (!control) GTEST_SKIP() << "not a control";
    // A size of its own, not the one its text asks for.
    if (const TPropInfo* autoSize = GetPropInfo(control, "AutoSize")) autoSize->SetOrd(control, 0);
    control->SetBounds(17, 23, 61, 37);

    auto back = ReadRoot(InOrder(WriteRoot(scene.root.get()), order));
    auto* read = dynamic_cast<TControl*>(back->FindComponent("Sample1"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Left(), 17);
    EXPECT_EQ(read->Top(), 23);
    // TvAngleLabel keeps itself square, so only its position is checked.
    if (SizeFollows(className).empty()) {
        EXPECT_EQ(read->Width(), 61);
        EXPECT_EQ(read->Height(), 37);
    }
}

// The class names in table order: the parameters of both suites and the test names.
std::vector<std::string> TableClasses() {
    std::vector<std::string> names;
    for (const ClassEntry& e : Table()) names.push_back(e.Class);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Library, Published, ::testing::ValuesIn(TableClasses()),
                         [](const ::testing::TestParamInfo<std::string>& tested) { return tested.param; });
INSTANTIATE_TEST_SUITE_P(Library, PublishedInOrder,
                         ::testing::Combine(::testing::ValuesIn(TableClasses()),
                                            ::testing::Values(Order::AsWritten, Order::Reversed)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, Order>>& tested) {
                             // A reversed run gets _Reversed appended, so a class has two distinct
                             // test names in PublishedInOrder.
                             return std::get<0>(tested.param) +
                                    (std::get<1>(tested.param) == Order::AsWritten ? "" : "_Reversed");
                         });

// The list a program linked as the panel checks against its registered classes is the table's.
TEST(PublishedTable, TheClassListIsTheTables) {
    std::vector<std::string> classes;
    for (const ClassEntry& e : Table()) classes.push_back(e.Class);
    // Compares order as well as content, so an entry added to the table must be added to
    // kIndicatorPublishedClasses at the same place.
    EXPECT_EQ(classes, std::vector<std::string>(std::begin(kIndicatorPublishedClasses),
                                                std::end(kIndicatorPublishedClasses)));
}

TEST(PublishedTable, EveryRegisteredClassOfTheLibraryHasItsEntry) {
    int seen = 0;
    for (const TRegisteredClass& c : GetRegisteredClasses()) {
        // Only classes whose names start with "Tv" count as the library's; this includes the "Tvc"
        // classes.
        if (c.Name.rfind("Tv", 0) != 0) continue;
        ++seen;
        EXPECT_NE(EntryOf(c.Name), nullptr) << c.Name << " is registered but not in the table";
    }
    // A count of zero would mean the loop checked nothing, for example if no class of the library
    // were registered.
    EXPECT_GT(seen, 0);
    // The other direction: every table class must be registered.
    for (const ClassEntry& e : Table()) EXPECT_TRUE(GetClass(e.Class)) << e.Class << " is not registered";
}

// A calculator comes back as it was written, whichever of the line, PushResult and the registers
// the reader gets first: the line read is not pushed again, a register of 0 stays 0, and the
// registers keep their extended precision.
TEST(PublishedCalculator, ComesBackAsWrittenWhateverTheOrder) {
    for (const Order how : {Order::AsWritten, Order::Reversed}) {
        SCOPED_TRACE(how == Order::AsWritten ? "as written" : "reversed");
        Scene scene("TvCalc");
        auto* calc = dynamic_cast<TvCalc*>(scene.component);
        ASSERT_NE(calc, nullptr);
        // Pushing is on by default. After "2/3" and then "0", register 1 holds 0 and register 2
        // holds 2/3, as the asserts check. "5*5" is evaluated with pushing off, so the registers
        // stay the same.
        calc->SetCalcLine("2/3");
        calc->SetCalcLine("0");
        calc->SetPushResult(false);
        calc->SetCalcLine("5*5");
        // A register of 0 is a number at 0 and so is left out of the stream. The read calculator
        // must not fill it with the 25 from its line.
        ASSERT_EQ(calc->RegisterNum(1), 0);
        ASSERT_EQ(calc->RegisterNum(2), 2.0L / 3);

        auto back = ReadRoot(InOrder(WriteRoot(scene.root.get()), how));
        auto* read = dynamic_cast<TvCalc*>(back->FindComponent("Sample1"));
        ASSERT_NE(read, nullptr);
        // Read in either order, the line is evaluated only once everything is read, giving 25
        // without pushing it, since PushResult comes back false.
        EXPECT_FALSE(read->PushResult());
        EXPECT_EQ(read->CalcLine(), "5*5");
        EXPECT_EQ(read->CalcResult(), TvcOK);
        EXPECT_EQ(read->NumberNum(), 25);
        EXPECT_EQ(read->RegisterNum(1), 0);
        EXPECT_EQ(read->RegisterNum(2), 2.0L / 3);
        for (int i = 3; i <= 9; ++i) EXPECT_EQ(read->RegisterNum(i), 0) << i;
    }
}

// What one setter sets for another (a shape its accelerator, a transparent colour AutoBackColor)
// comes back as it was left, whichever the reader gets first.
TEST(PublishedSetters, WhatOneSetsForAnotherComesBackAsItWasLeft) {
    // Each class with its values, set in this order.
    const struct {
        // The values are set in list order. The second one is what the first one's setter also
        // writes, such as the accelerator key a shape sets.
        const char* Class;
        std::vector<std::pair<std::string, std::int64_t>> Values;
    } cases[] = {
        {"TvShapeBtn", {{"Shape", sbUpTriangle}, {"AcceleratorKey", 'k'}}},
        {"TvBitmap", {{"TransparentColor", 0x00FF00}, {"AutoBackColor", 1}}},
        {"TvBitColBtn", {{"TransparentColor", 0x00FF00}, {"AutoBackColor", 1}}},
        {"TvSplashForm", {{"TransparentColor", 0x00FF00}, {"AutoBackColor", 1}}},
    };
    for (const auto& c : cases) {
        for (const Order how : {Order::AsWritten, Order::Reversed}) {
            SCOPED_TRACE(std::string(c.Class) + (how == Order::AsWritten ? ", as written" : ", reversed"));
            Scene scene(c.Class);
            // Sets the shape (or transparent colour) first and the value it drives second, so the
            // second value is the one left.
            for (const auto& [name, value] : c.Values)
                GetPropInfo(scene.component, name)->SetOrd(scene.component, value);
            auto back = ReadRoot(InOrder(WriteRoot(scene.root.get()), how));
            TComponent* read = back->FindComponent("Sample1");
            ASSERT_NE(read, nullptr);
            for (const auto& [name, value] : c.Values) {
                // The written component must still hold every value, which shows the second setter
                // was not undone by the first.
                EXPECT_EQ(GetPropInfo(scene.component, name)->GetOrd(scene.component), value) << name;
                // Read reversed, the reader gets the driven value before its driver, and it must
                // still end as it was left.
                EXPECT_EQ(GetPropInfo(read, name)->GetOrd(read), value) << name;
            }
        }
    }
}

// The handlers a form binds by name are the read root's own: a click on the button and the panel
// read back, and the timer's tick, reach it.
TEST(PublishedHandlers, TheClickAndTheTimerReachTheRootRead) {
    // A root of its own rather than a Scene, with two buttons, a panel and a timer, each bound to
    // this root's notify handler where it has one.
    auto root = std::make_unique<TPublishedRoot>(nullptr);
    root->SetName("Root");
    auto* menu = new TPopupMenu(root.get());
    menu->SetName("Menu1");
    auto* button = new TvColorBtn(root.get());
    button->SetName("Button1");
    button->SetParent(root.get());
    auto* other = new TvColorBtn(root.get());
    other->SetName("Button2");
    other->SetParent(root.get());
    // Tab orders are set after both buttons are placed, so Button2 comes first. The read checks
    // that it keeps place 0.
    button->SetTabOrder(1);
    other->SetTabOrder(0);
    other->SetPopupMenu(menu);
    other->SetShowHint(true);
    other->OnClick = HandlerOf<TNotifyEvent>::Bound(root.get());
    auto* panel = new TvMovePanel(root.get());
    panel->SetName("Panel1");
    panel->SetParent(root.get());
    panel->SetCaption("Move me");
    // Bounds of 120×80 at (17, 23) give the rectangle (17, 23, 137, 103) checked after reading.
    panel->SetBounds(17, 23, 120, 80);
    panel->OnClick = HandlerOf<TNotifyEvent>::Bound(root.get());
    auto* timer = new TvcTimer(root.get());
    timer->SetName("Timer1");
    timer->SetInterval(5000);
    timer->SetOnTimer(HandlerOf<TNotifyEvent>::Bound(root.get()));

    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(root.get());
    // Writing leaves the stream at its end, so it is rewound before the reader starts.
    stream.SetPosition(0);
    auto back = std::make_unique<TPublishedRoot>(nullptr);
    TReader(&stream).ReadRootComponent(back.get());

    auto* otherBack = dynamic_cast<TvColorBtn*>(back->FindComponent("Button2"));
    auto* panelBack = dynamic_cast<TvMovePanel*>(back->FindComponent("Panel1"));
    auto* timerBack = dynamic_cast<TvcTimer*>(back->FindComponent("Timer1"));
    ASSERT_TRUE(otherBack && panelBack && timerBack);
    EXPECT_EQ(otherBack->TabOrder(), 0);
    EXPECT_EQ(otherBack->PopupMenu(), back->FindComponent("Menu1"));
    EXPECT_TRUE(otherBack->ShowHint());
    EXPECT_EQ(panelBack->Caption(), "Move me");
    EXPECT_EQ(panelBack->BoundsRect(), Rect(17, 23, 137, 103));
    EXPECT_EQ(timerBack->Interval(), 5000u);

    // Fires each handler read back. Each call must reach the read root's Handle, giving 3 calls
    // there and none on the root that was written.
    otherBack->OnClick(otherBack);
    panelBack->OnClick(panelBack);
    timerBack->OnTimer()(timerBack);
    EXPECT_EQ(back->Calls, 3);
    EXPECT_EQ(root->Calls, 0);
}

} // namespace

namespace {

// Streams the library wrote before it published the full lists (one a line: the class, a blank,
// the bytes in hexadecimal) still read back with every value they hold.
std::map<std::string, std::string> EarlierStreams() {
    // Reads whitespace-separated pairs of a class name and a hex string. A file that is absent
    // leaves the map empty, which the test's size assertion catches.
    std::ifstream in(SourceTree() / "indicator_controls/tests/data/StreamsBeforeTheFullLists.txt");
    std::map<std::string, std::string> streams;
    std::string name, hex;
    while (in >> name >> hex) {
        std::string bytes;
        // Decodes two hex digits at a time; an odd last digit is dropped. std::stoi throws
        // std::invalid_argument on a pair with no hex digit.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        // A class named twice keeps the later stream.
        streams[name] = bytes;
    }
    return streams;
}

// With no root given, the reader creates the root from the class named in the stream, and the
// caller owns it through the std::unique_ptr.
std::unique_ptr<TComponent> ReadEarlier(const std::string& Bytes) {
    TMemoryStream stream;
    // Copies the bytes in and rewinds, since writing leaves the position at the end.
    stream.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    stream.SetPosition(0);
    return std::unique_ptr<TComponent>(TReader(&stream).ReadRootComponent(nullptr));
}

TEST(PublishedTable, AStreamWrittenBeforeTheFullListsReadsBack) {
    const auto streams = EarlierStreams();
    // Six streams are expected, one for each class checked below, so an absent or truncated file
    // fails here.
    ASSERT_EQ(streams.size(), 6u);

    auto button = ReadEarlier(streams.at("TvColorBtn"));
    auto* b = dynamic_cast<TvColorBtn*>(button.get());
    ASSERT_NE(b, nullptr);
    // The stream places the button at (17, 23) with a size of 120×40.
    EXPECT_EQ(b->BoundsRect(), Rect(17, 23, 137, 63));
    EXPECT_EQ(b->Caption(), "Hello there");
    EXPECT_TRUE(b->IsFlat());
    EXPECT_EQ(b->HighLightColor(), 0x123456);
    EXPECT_EQ(b->ModalResult(), 2);
    EXPECT_TRUE(b->Default());
    EXPECT_EQ(b->HorzAlign(), vbha_Top);

    auto box = ReadEarlier(streams.at("TvcFancyCheckBox"));
    auto* k = dynamic_cast<TvcFancyCheckBox*>(box.get());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->Caption(), "Check");
    EXPECT_TRUE(k->AllowGrayed());
    EXPECT_EQ(k->State(), cbGrayed);
    EXPECT_EQ(k->TransparentColor(), 0x00FF00);
    EXPECT_EQ(k->TextSizeChecked()->Left(), 4);
    const auto region = SampleRegionBytes();
    // The earlier stream holds the same two-rectangle region as the sample, so it is compared byte
    // for byte with SampleRegionBytes.
    ASSERT_EQ(k->BtnRgnFocused()->Size(), region.size());
    EXPECT_EQ(std::memcmp(k->BtnRgnFocused()->Data().data(), region.data(), region.size()), 0);

    auto label = ReadEarlier(streams.at("TvBigLabel"));
    auto* l = dynamic_cast<TvBigLabel*>(label.get());
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->AutoSize());
    EXPECT_TRUE(l->WordWrap());

    auto panel = ReadEarlier(streams.at("TvMovePanel"));
    auto* p = dynamic_cast<TvMovePanel*>(panel.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->StickWhere(), stBottom);
    EXPECT_FALSE(p->StickOldStyle());

    auto anim = ReadEarlier(streams.at("TvAnimated"));
    auto* a = dynamic_cast<TvAnimated*>(anim.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->FrameCount(), 3);
    EXPECT_FALSE(a->Loop());
    EXPECT_EQ(a->TransparentColor(), 0x0000FF);

    // The shape button's Shape of 3 and TextSize width of 30 must come back from a stream written
    // before the full lists were published.
    auto shape = ReadEarlier(streams.at("TvcShapeColorBtn"));
    auto* s = dynamic_cast<TvcShapeColorBtn*>(shape.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Shape(), 3);
    EXPECT_EQ(s->TextSize()->Width(), 30);
    EXPECT_EQ(s->Caption(), "Go");
}

} // namespace
