// The published interface of the library, against one table: every class's names in order, their
// kinds, declared defaults and stored rules, and the values a new object holds; each stored rule
// seen in the written stream both ways; stream round trips of every object with every value
// changed (events by the name of their handler) and with every value set back to its default, read
// in the order written and in the reverse order; every control's place and size; and no registered
// class of the library left out.
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/TypInfo.h"
#include "visual_controls/LuxEffect.h"
#include "visual_controls/LuxFill.h"
#include "visual_controls/LuxGradient.h"
#include "visual_controls/LuxIniCtrl.h"
#include "visual_controls/LuxRegionMask.h"
#include "visual_controls/LuxRgnShadow.h"
#include "visual_controls/LuxShadow.h"
#include "visual_controls/LuxShape.h"
#include "visual_controls/LuxTeeth.h"
#include "visual_controls/LuxTimer.h"
#include "visual_controls/LuxWndProcComponent.h"
#include "visual_controls/Luxbevel.h"
#include "visual_controls/Luxcaption.h"
#include "visual_controls/Luxclass.h"
#include "visual_controls/Luxcont.h"
#include "visual_controls/Luxlabel.h"
#include "visual_controls/Luxpanel.h"
#include "visual_controls/Luxpointlist.h"
#include "visual_controls/Luxwave.h"
#include "visual_controls/luxregion.h"

#include <gtest/gtest.h>

#include "platform/ui/tests/support/ComponentStream.h"
#include "visual_controls/tests/support/PublishedClasses.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// --- The table ------------------------------------------------------------------------------------

enum TStoredRule {
    // The first test expects a property with this rule to carry no stored rule of its own. Its
    // presence in the written stream then depends only on the declared default: EachStoredRule
    // expects a declared default to be left out and any other value written.
    srDefault,      // stored unless equal to the declared default (always, without one)
    srNever,        // never stored as a property (the data travels in a defined property, or not at all)
    srUnlessParent, // stored unless the property "Parent" + its name is True (and at its default)
    srUnlessGlobal, // an image list: stored unless it is one of the global container's (then an ident)
};

// One published property as the tests expect it: its name, kind, declared default and stored rule,
// plus hints for the round trip. Each builder below returns a changed copy, so a table entry
// chains them on a temporary, as in Int("Color", clWindow).UnlessParent().Ctor(...).
struct TRow {
    std::string Name;
    // MakeRow always sets the kind, so this initial value never survives into the table.
    TTypeKind Kind = TTypeKind::tkInteger;
    // Empty means no declared default. The first test then expects the property to report none,
    // and Reset falls back to the value recorded by Fill.
    std::optional<std::int64_t> Default;
    // Read by the first test, which checks the property info, and by EachStoredRule, which picks
    // the cases to write.
    TStoredRule Stored = srDefault;
    // Class kind: the class of the object held, or "->" and the class of the component referred to.
    std::string Detail;
    // The value the round trip sets instead of the next one after the present value.
    std::optional<std::int64_t> Sample;
    // A constructor value other than the declared default, and the Part's reason for it.
    std::optional<std::int64_t> Made;
    // Only printed in the failure message when the constructor value check fails.
    std::string MadeWhy;
    // ForEachChangeable skips such rows, and EachStoredRule writes no case for them.
    bool Keep = false;         // the round trip leaves the value as it is
    // FillOne, ResetOne and the ord case of EachStoredRule bracket the set with BeginLoading and
    // EndLoading when the object is a component.
    bool WhileLoading = false; // takes a value only while the component is being read
    // The first test expects no setter, and EachStoredRule then only checks that a new object does
    // not write it.
    bool ReadOnly = false;

    // Each builder copies the row and changes one field, so the table's temporaries are never
    // mutated in place.
    TRow Never() const {
        TRow r = *this;
        r.Stored = srNever;
        return r;
    }
    TRow UnlessParent() const {
        TRow r = *this;
        r.Stored = srUnlessParent;
        return r;
    }
    TRow UnlessGlobal() const {
        TRow r = *this;
        r.Stored = srUnlessGlobal;
        return r;
    }
    // FillOne writes this value instead of the computed next one, for floats too. An srDefault row
    // with a declared default must then differ from that default.
    TRow Set(std::int64_t v) const {
        TRow r = *this;
        r.Sample = v;
        return r;
    }
    // The first test then expects a new object to hold this value instead of the declared default.
    // It is only checked when a default is declared.
    TRow Ctor(std::int64_t v, std::string why) const {
        TRow r = *this;
        r.Made = v;
        r.MadeWhy = std::move(why);
        return r;
    }
    // The property keeps its value in the round trip. This is used for names and for values the
    // class derives, such as RegionDataSize and Index.
    TRow Kept() const {
        TRow r = *this;
        r.Keep = true;
        return r;
    }
    // The setter only takes a value while the component is loading, as MinInterval does.
    TRow Loading() const {
        TRow r = *this;
        r.WhileLoading = true;
        return r;
    }
    // The first test checks HasSetter() is false. The round trips skip any property without a
    // setter anyway.
    TRow NoSetter() const {
        TRow r = *this;
        r.ReadOnly = true;
        return r;
    }
};

using K = TTypeKind;
// Rows start with no sample, no constructor value and the srDefault rule; the builders change
// these.
TRow MakeRow(std::string n, K kind, std::optional<std::int64_t> d = std::nullopt, std::string detail = "") {
    TRow r;
    r.Name = std::move(n);
    r.Kind = kind;
    r.Default = d;
    r.Detail = std::move(detail);
    return r;
}
// An integer row: with a default the property must report it, and without one its value is always
// written.
TRow Int(std::string n, std::optional<std::int64_t> d = std::nullopt) {
    return MakeRow(std::move(n), K::tkInteger, d);
}
// A Boolean is an enumeration, so a true default becomes 1 and false becomes 0. An absent argument
// gives no declared default.
TRow Bool(std::string n, std::optional<bool> d = std::nullopt) {
    return MakeRow(std::move(n), K::tkEnumeration, d ? std::optional<std::int64_t>(*d) : std::nullopt);
}
// The default is the enumeration's ordinal, compared with the property's declared default as a
// 64-bit number.
TRow Enum(std::string n, std::optional<std::int64_t> d = std::nullopt) {
    return MakeRow(std::move(n), K::tkEnumeration, d);
}
// The default is the set's bit mask, as produced by Bits() in the table.
TRow SetOf(std::string n, std::optional<std::int64_t> d = std::nullopt) {
    return MakeRow(std::move(n), K::tkSet, d);
}
// Strings get no default. EachStoredRule expects an empty string to be left out and any text to be
// written.
TRow Str(std::string n) {
    return MakeRow(std::move(n), K::tkLString);
}
// Floats get no default, so EachStoredRule expects 0 to be written too.
TRow Float(std::string n) {
    return MakeRow(std::move(n), K::tkFloat);
}
// An owned object: Detail is its class name with no prefix. The round trips recurse into it rather
// than replace it.
TRow Obj(std::string n, std::string cls) {
    return MakeRow(std::move(n), K::tkClass, std::nullopt, std::move(cls));
}
// A reference: the "->" prefix is what ResetOne, FillOne and EachStoredRule test with rfind("->",
// 0) == 0, and the rest names the class Sibling creates.
TRow Ref(std::string n, std::string cls) {
    return MakeRow(std::move(n), K::tkClass, std::nullopt, "->" + cls);
}
// An event row. The round trip binds it to the root's handler whose signature matches.
TRow Event(std::string n) {
    return MakeRow(std::move(n), K::tkMethod);
}

// The rows of one class, keyed by the class name as ClassName() returns it.
struct TClassRows {
    std::string Class;
    // Where the Part gives the class no list of its own: what it keeps, and why.
    std::string Note;
    // In exactly the order GetPropList must return the names, since the first test compares the
    // two lists as a whole.
    std::vector<TRow> Rows;
};

// Concatenates the parts in argument order, so the joined list keeps the published order part by
// part.
std::vector<TRow> Join(std::initializer_list<std::vector<TRow>> parts) {
    std::vector<TRow> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The first rows of every component. Name is kept so the round trip never renames the subject, and
// Tag's declared default is 0.
std::vector<TRow> ComponentRows() {
    return {Str("Name").Kept(), Int("Tag", 0)};
}

// The place and size every control streams, as the class library's control publishes them.
std::vector<TRow> BoundsRows() {
    // No declared defaults, so these four are written whatever their values, including a new
    // control's.
    return {Int("Left"), Int("Top"), Int("Width"), Int("Height")};
}

// Mode is the one row that differs between the two bevels: TLuxBevel declares no default
// (nullopt), while the scroll box bevel declares bmWindows. Each gets a sample that differs from
// its own value.
std::vector<TRow> BevelRows(std::optional<std::int64_t> mode, std::int64_t modeSample) {
    TRow modeRow = Enum("Mode", mode).Set(modeSample);
    return {Enum("StyleInner", bvNone),
            Enum("StyleOuter", bvNone),
            Int("WidthInner", 1),
            Int("WidthOuter", 1),
            Int("BorderColor", clBtnFace),
            SetOf("BorderSides", TLuxFrameSides{fsBottom, fsLeft, fsRight, fsTop}.Bits()),
            Int("BorderWidth", 0),
            Int("BorderInnerWidth", 0),
            Enum("EdgeStyle", etEtched),
            Int("LightColor", clBtnHighlight),
            modeRow,
            Int("ShadowColor", clBtnShadow),
            Enum("StandardStyle", lsSingleLowered)};
}

// Shared by TLux3DCaption and TLuxFxCaption; the latter appends Angle, PosX and PosY after these
// rows.
std::vector<TRow> CaptionRows() {
    return {Enum("DisabledStyle", dsAuto),   Int("LightDepth", 1),
            Int("ShadowDepth", 1),           Int("LightColor", clBtnHighlight),
            Int("ShadowColor", clBtnShadow), Enum("Style", tdNone),
            Enum("Orientation", toTopLeft),  Int("Tracing", 0)};
}

// The control and label rows both labels publish, in the order of the labels' table.
std::vector<TRow> LabelStandardRows() {
    // The bounds come first, then the remaining rows in the labels' published order.
    std::vector<TRow> rows = BoundsRows();
    // Each row is moved out of the temporary vector into the result, keeping its order.
    for (TRow& r :
         std::vector<TRow>{Str("About"),
                           Enum("Align", alNone),
                           SetOf("Anchors", TAnchors{akLeft, akTop}.Bits()),
                           Enum("BiDiMode").UnlessParent(),
                           Bool("ParentBiDiMode", true).Set(false),
                           Obj("Constraints", "TSizeConstraints"),
                           Int("Cursor", crDefault),
                           Int("DragCursor", crDrag),
                           Enum("DragKind", dkDrag),
                           Enum("DragMode", dmManual),
                           Bool("Enabled", true),
                           Obj("Font", "TFont").UnlessParent(),
                           Str("Hint"),
                           Bool("ParentFont", true).Set(false),
                           Bool("ParentColor", true).Set(false),
                           Bool("ParentShowHint", true).Set(false),
                           Ref("PopupMenu", "TPopupMenu"),
                           Bool("ShowHint").UnlessParent(),
                           Bool("Visible", true),
                           Str("Caption"),
                           Int("Color", clWindow)
                               .UnlessParent()
                               .Ctor(clBtnFace, "ParentColor: a control on a form takes the form's colour")})
        rows.push_back(std::move(r));
    // Both labels join this between ComponentRows and their own rows.
    return rows;
}

// The event rows both labels publish last, in published order.
std::vector<TRow> LabelEvents() {
    return {Event("OnClick"),     Event("OnDblClick"),  Event("OnDragDrop"),  Event("OnDragOver"),
            Event("OnEndDrag"),   Event("OnMouseDown"), Event("OnMouseMove"), Event("OnMouseUp"),
            Event("OnStartDrag"), Event("OnEndDock"),   Event("OnStartDock"), Event("OnMouseEnter"),
            Event("OnMouseExit")};
}

// Built once on first call and shared by every test. The class order matters, because
// TheClassListIsTheTables compares it with kVisualPublishedClasses element by element.
const std::vector<TClassRows>& Table() {
    // Each entry's rows end up in published order; classes with a note but no rows of their own
    // keep the inherited rows given here.
    static const std::vector<TClassRows> table = {
        // Settings objects.
        {"TLuxBevel", "", BevelRows(std::nullopt, bmStandard)},
        {"TLuxScrollBoxBevel", "", BevelRows(bmWindows, bmCustom)},
        {"TLuxSimpleBevel",
         "",
         {Int("Color", clBlack), Int("Width", 2), Enum("Style", sbNormal), Int("LightColor", clBtnHighlight),
          Int("ShadowColor", clBtnShadow)}},
        {"TLux3DCaption", "", CaptionRows()},
        {"TLuxFxCaption", "", Join({CaptionRows(), {Int("Angle", 0), Int("PosX", 0), Int("PosY", 0)}})},
        {"TLuxGlyphTextLayout",
         "",
         {Enum("AlignText2Glyph", taRight), Int("OffsetX", 0), Int("OffsetY", 0), Int("Spacing", 2),
          Enum("Alignment")}},
        {"TLuxButtonLayout",
         "",
         {Enum("AlignText2Glyph", taRight), Int("OffsetX", 0), Int("OffsetY", 0), Int("Spacing", 2),
          Enum("Alignment", agCenter).Set(agTopLeft), Bool("Arrow", false), Int("ArrowColor", clBlack),
          Int("ArrowIndent", 3), Enum("ArrowPosition", apRightText), Int("ArrowSize", 3)}},
        {"TLuxShapeFill",
         "",
         {Obj("Bitmap", "TBitmap"), Enum("Style", sfBrush), Obj("Gradient", "TLuxGradient"),
          Enum("TileMode", tmTile).Set(tmCenter)}},
        {"TLuxFillObject",
         "",
         {Obj("Bitmap", "TBitmap"), Enum("Style", sfNone), Obj("Gradient", "TLuxGradient"),
          Enum("TileMode", tmTile).Set(tmCenter), Enum("Alignment"), Obj("Brush", "TBrush"),
          Int("OffsetX", 0), Int("OffsetY", 0),
          SetOf("Options", TLuxFillOptions{foFillInner, foGrUseBitmap}.Bits())}},
        {"TLuxAlphaObject",
         "",
         {Ref("ImageList", "TLuxImageList").UnlessGlobal(), Int("ImageIndex", 0), Int("ListIndex", 0),
          Float("Strength").Set(2), Obj("FillObject", "TLuxFillObject")}}, // kept as set, above 1 too
        {"TLuxBitmapEffectObject",
         "",
         {Obj("AlphaBlend", "TLuxAlphaObject"), Bool("FlipVertical", false), Bool("FlipHorizontal", false),
          Bool("GrayScale", false), Bool("Invert", false), Bool("Buffered", false), Int("Brightness", 0)}},
        {"TLuxGradient",
         "",
         {Int("Color", 16711680), Int("ColorCount", 16), Enum("Style", gstVertical), Int("EndColor", 0),
          Bool("PaletteRealize", false), Bool("TwoColors", true)}},
        {"TLuxShape",
         "",
         {Obj("Bevel", "TLuxSimpleBevel"), Obj("Brush", "TBrush"), Int("RoundPercent", 33),
          Obj("Shadow", "TLuxShadow"), Enum("Shape", stRectangle), Bool("Square", false)}},
        {"TLuxShadow", "", {Int("Color", clBtnShadow), Int("Depth", 6), Enum("Style", hssSolid)}},
        {"TLuxRgnShadow", "", {Int("Color", clBtnShadow), Int("Depth", 6), Enum("Style", hssNone)}},
        {"TLuxTeeth",
         "",
         {Int("Count", 10), Enum("Direction", tdRight), Bool("Offset", true), Bool("SetPerCount", true),
          Int("Width", 10), Int("Height", 0)}},
        {"TLuxRegionBorder",
         "",
         {Enum("Style", rbSingle), Int("LightColor", clBtnHighlight), Int("ShadowColor", clBtnShadow),
          Int("SingleColor", clBlack)}},
        {"TLuxRegion",
         "",
         {Obj("Points", "TLuxPointList"), Enum("Shape", rsRoundRect).Set(rsElliptic),
          Enum("ExtPos", epLeftTop), Obj("Mask", "TLuxRegionMask"), Int("RoundX", 20), Int("RoundY", 20),
          Obj("Shadow", "TLuxRgnShadow")}},
        {"TLuxBorderRegion",
         "",
         {Obj("Points", "TLuxPointList"), Enum("Shape", rsRoundRect).Set(rsElliptic),
          Enum("ExtPos", epLeftTop), Obj("Mask", "TLuxRegionMask"), Int("RoundX", 20), Int("RoundY", 20),
          Obj("Shadow", "TLuxRgnShadow"), Obj("Border", "TLuxRegionBorder")}},
        // Region data travels in "RegionData", its size first.
        {"TLuxRegionMask",
         "",
         {Int("RegionDataSize").Kept(), Bool("Compressed", false), Enum("PixelFormat", spfDefault)}},
        {"TLuxWave", "No list: the sound travels in the defined property \"Data\".", {}},
        {"TLuxBorImageListItem",
         "",
         {Str("Name"), Ref("ImageList", "TCustomImageList"), Int("Index").Kept()}},
        {"TLuxGraphicListItem", "", {Str("Name"), Obj("Picture", "TPicture"), Int("Index").Kept()}},

        // Components.
        {"TLuxLabel", "",
         Join({ComponentRows(),
               LabelStandardRows(),
               {Enum("Alignment", agTopLeft), Bool("AutoSize", true), Obj("Bevel", "TLuxBevel"),
                Ref("FocusControl", "TEdit"), Obj("FontFX", "TLuxFxCaption"), Bool("MultiLine", false),
                SetOf("Options"), Bool("ShowAccelChar", true), Bool("Transparent", true),
                Bool("Twinkle", false), Int("TwinkleVisible", 700).Set(750),
                Int("TwinkleInVisible", 700).Set(750), Int("TwinkleColor", clNone).Set(clRed)},
               LabelEvents()})},
        {"TLuxGlyphLabel", "",
         Join({ComponentRows(),
               LabelStandardRows(),
               {Obj("Alignment", "TLuxGlyphTextLayout"), Bool("AutoSize", true), Obj("Bevel", "TLuxBevel"),
                Ref("FocusControl", "TEdit"), Obj("Font3D", "TLux3DCaption"),
                Ref("ImageList", "TLuxImageList").UnlessGlobal(), Int("ImageIndex", 0), Int("ListIndex", 0),
                Bool("MultiLine", false), Bool("ShowAccelChar", true), Bool("Transparent", true)},
               LabelEvents()})},
        {"TLuxTimerPool", "",
         Join({ComponentRows(), {Str("About"), Int("MinInterval", 1000).Loading(), Event("OnTimer")}})},
        {"TLuxApplication",
         "No list: the one global services object of the unit; not registered, as a second one read from a "
         "stream would take the program's mutex and hand cursor.",
         ComponentRows()},
        {"TLuxContainer", "No list: keeps what a component publishes.", ComponentRows()},
        {"TLuxContainerCtrl", "", Join({ComponentRows(), {Str("About")}})},
        {"TLuxBitmapList", "",
         Join({ComponentRows(),
               {Str("About"), Bool("DefaultCompressed", false), Enum("DefaultPixelFormat", spfDefault)}})},
        {"TLuxImageList", "",
         Join({ComponentRows(),
               {Str("About"), Bool("DefaultCompressed", false), Enum("DefaultPixelFormat", spfDefault)}})},
        {"TLuxStringList", "", Join({ComponentRows(), {Str("About"), Bool("DefaultCompressed", false)}})},
        {"TLuxGenericList", "", Join({ComponentRows(), {Str("About"), Bool("DefaultCompressed", false)}})},
        {"TLuxWaveList", "", Join({ComponentRows(), {Str("About"), Bool("DefaultCompressed", false)}})},
        {"TLuxImageListConnector", "",
         Join({ComponentRows(), {Str("About"), Obj("ImageLists", "TLuxBorImageListItems")}})},
        {"TLuxGraphicList", "",
         Join({ComponentRows(), {Str("About"), Obj("Graphics", "TLuxGraphicListItems")}})},
        // The items' data travel in "Internal"; the values published beside it are not stored twice.
        {"TLuxBitmapListItem", "",
         Join({ComponentRows(),
               {Obj("Bitmap", "TBitmap").Never(), Int("Ident").Never(), Str("Description").Never()}})},
        {"TLuxImageListItem", "",
         Join({ComponentRows(),
               {Int("AllocBy", 4), Str("Description"), Bool("Masked", false), Int("Height", 16),
                Int("Width", 16)}})},
        {"TLuxStringListItem", "",
         Join({ComponentRows(), {Obj("Items", "TStringList").Never(), Str("Description"), Int("Ident")}})},
        {"TLuxGenericListItem", "No list: the data and its file name travel in \"Internal\".",
         ComponentRows()},
        {"TLuxWaveListItem", "",
         Join({ComponentRows(), {Obj("Wave", "TLuxWave").Never(), Str("Description"), Int("Ident")}})},
        {"TLuxIniCtrl", "",
         Join({ComponentRows(),
               {Str("About"), Bool("Common", true), Bool("NetUser", false), Str("IniFile"), Str("User"),
                Enum("IniPrefix", ppWindows), Enum("RegRoot", rpCurrentUser), Str("RegPath"),
                Bool("AlphaCounter", false), Int("MaxEntries", 16), Enum("Target", itAuto).Set(itIniFile)}})},
        {"TLuxHiTimer", "",
         Join({ComponentRows(),
               {Str("About"), Bool("Enabled", false), Int("Interval", 1000), Event("OnTimer"),
                Bool("Synchronize", true), Bool("UseThread", true),
                Enum("ThreadPriority", static_cast<std::int64_t>(TThreadPriority::tpNormal))}})},
        {"TLuxWndProcComponent", "No list of its own: its descendants publish About and Enabled.",
         ComponentRows()},
        {"TLuxFormShape", "",
         Join({ComponentRows(),
               {Str("About"), Bool("Enabled", true), Obj("Region", "TLuxBorderRegion"),
                Bool("ShowFormCaption", true), Bool("FormDragable", true), Bool("UseRgnBitmap", true),
                Obj("FillObject", "TLuxFillObject"), Ref("ImageList", "TLuxImageList").UnlessGlobal(),
                Int("ListIndex", 0), Int("ImageIndex", 0)}})},
        {"TLuxCustomPanel", "No list: keeps what the class library's control publishes.",
         Join({ComponentRows(), BoundsRows()})},
        {"TLuxCustomBevelPanel", "No list: keeps what the class library's control publishes.",
         Join({ComponentRows(), BoundsRows()})},
        {"TLuxCustomStatusBar", "No list: keeps what the class library's control publishes.",
         Join({ComponentRows(), BoundsRows()})},
        {"TLuxCustomScrollBox", "",
         Join({ComponentRows(),
               BoundsRows(),
               {Str("About"), Obj("Bevel", "TLuxScrollBoxBevel"), Enum("BorderStyle").NoSetter(),
                Bool("Ctl3D", true).UnlessParent(), Bool("ParentCtl3D", false)}})},
    };
    // Returns a reference to the static, so FindRows and the tests always see the same vector.
    return table;
}

// A linear search that returns the first entry whose class name matches. For a class not in the
// table it returns nullptr, so RowOf finds no rows and no Keep, Sample or Default applies to it.
const TClassRows* FindRows(const std::string& cls) {
    for (const TClassRows& c : Table())
        if (c.Class == cls) return &c;
    return nullptr;
}

} // namespace

// --- A root that publishes a handler of every signature the library's events have ----------------

class TEventRoot : public TForm {
public:
    using TForm::TForm;
    // The handlers do nothing; only their signatures matter, since HandlerFor picks one by
    // comparing signatures.
    void HandleNotify(TObject*) {}
    void HandleMouse(TObject*, TMouseButton, TShiftState, int, int) {}
    void HandleMouseMove(TObject*, TShiftState, int, int) {}
    void HandleDragDrop(TObject*, TObject*, int, int) {}
    void HandleDragOver(TObject*, TObject*, int, int, TDragState, bool&) {}
    void HandleEndDrag(TObject*, TObject*, int, int) {}
    void HandleStartDrag(TObject*, TDragObject*&) {}
    void HandleStartDock(TObject*, TDragDockObject*&) {}
    // The last signature in kHandlers. FillOne binds any event whose signature matches it to this
    // handler.
    void HandlePoolTimer(TObject*, WORD, int) {}
};

// A root that holds one settings object, published as "Held": the object is written and read as
// the settings objects a component publishes are.
class THeldRoot : public TEventRoot {
public:
    // The root owns the held object and has no owner of its own; the object is written as the
    // root's "Held" property.
    explicit THeldRoot(std::unique_ptr<TPersistent> Held) : TEventRoot(nullptr), held_(std::move(Held)) {}
    // Read by the published "Held" getter and by SubjectIn.
    TPersistent* Held() const { return held_.get(); }

private:
    // Destroyed with the root, so a TSubject's Object must not outlive its Root.
    std::unique_ptr<TPersistent> held_;
};

// HandlerFor tries these names in this order and returns the first whose published signature
// equals the event's. The names must match those published below.
const char* const kHandlers[] = {"HandleNotify",    "HandleMouse",     "HandleMouseMove",
                                 "HandleDragDrop",  "HandleDragOver",  "HandleEndDrag",
                                 "HandleStartDrag", "HandleStartDock", "HandlePoolTimer"};

namespace {

// Runs during static initialization, before any test, so the root's handlers, the "Held" property
// and the registrations exist when the tests start.
const bool kRootPublished = [] {
    using published::Method;
    // Publishes the nine handlers on TEventRoot on top of what TForm publishes, so
    // FindPublishedMethod and MethodName can resolve them by name and by code.
    PublishMethods<TEventRoot, TForm>({
        Method<&TEventRoot::HandleNotify>("HandleNotify"),
        Method<&TEventRoot::HandleMouse>("HandleMouse"),
        Method<&TEventRoot::HandleMouseMove>("HandleMouseMove"),
        Method<&TEventRoot::HandleDragDrop>("HandleDragDrop"),
        Method<&TEventRoot::HandleDragOver>("HandleDragOver"),
        Method<&TEventRoot::HandleEndDrag>("HandleEndDrag"),
        Method<&TEventRoot::HandleStartDrag>("HandleStartDrag"),
        Method<&TEventRoot::HandleStartDock>("HandleStartDock"),
        Method<&TEventRoot::HandlePoolTimer>("HandlePoolTimer"),
    });
    // The setter is null, so reading "Held" back needs the copy root to hold an object of the same
    // class already. NewRoot makes one from the class name for both roots.
    PublishProperties<THeldRoot, TComponent>({published::Property<THeldRoot>(
        "Held", [](const THeldRoot& h) { return h.Held(); }, nullptr)});
    // Registers the root class with the stream system.
    RegisterClass<TEventRoot>();
    // The platform's classes the samples refer to.
    RegisterClass<TEdit>();
    RegisterClass<TPopupMenu>();
    RegisterClass<TCustomImageList>();
    return true;
}();

// The root's handler whose signature the event takes.
std::string HandlerFor(const TObject* root, const TPropInfo& event) {
    for (const char* name : kHandlers) {
        const auto entry = FindPublishedMethod(root, name);
        // The signature must equal the event's exactly; the first name that matches in kHandlers
        // wins.
        if (entry && entry->Signature == event.MethodSignature) return name;
    }
    return "";
}

// The container a list item lives in.
const std::map<std::string, std::string> kItemContainers = {
    {"TLuxBitmapListItem", "TLuxBitmapList"}, {"TLuxImageListItem", "TLuxImageList"},
    {"TLuxStringListItem", "TLuxStringList"}, {"TLuxGenericListItem", "TLuxGenericList"},
    {"TLuxWaveListItem", "TLuxWaveList"},
};

// Settings objects and other persistents, made alone.
std::unique_ptr<TPersistent> NewPersistent(const std::string& cls) {
    // Built once. Each factory returns a raw new object, which NewPersistent wraps so the caller
    // owns it.
    static const std::map<std::string, std::function<TPersistent*()>> made = {
        {"TLuxBevel", [] { return new TLuxBevel; }},
        {"TLuxScrollBoxBevel", [] { return new TLuxScrollBoxBevel; }},
        {"TLuxSimpleBevel", [] { return new TLuxSimpleBevel; }},
        {"TLux3DCaption", [] { return new TLux3DCaption; }},
        {"TLuxFxCaption", [] { return new TLuxFxCaption; }},
        {"TLuxGlyphTextLayout", [] { return new TLuxGlyphTextLayout; }},
        {"TLuxButtonLayout", [] { return new TLuxButtonLayout; }},
        {"TLuxShapeFill", [] { return new TLuxShapeFill; }},
        {"TLuxFillObject", [] { return new TLuxFillObject; }},
        {"TLuxAlphaObject", [] { return new TLuxAlphaObject; }},
        {"TLuxBitmapEffectObject", [] { return new TLuxBitmapEffectObject; }},
        {"TLuxGradient", [] { return new TLuxGradient; }},
        {"TLuxShape", [] { return new TLuxShape; }},
        {"TLuxShadow", [] { return new TLuxShadow; }},
        {"TLuxRgnShadow", [] { return new TLuxRgnShadow; }},
        {"TLuxTeeth", [] { return new TLuxTeeth; }},
        {"TLuxRegionBorder", [] { return new TLuxRegionBorder; }},
        {"TLuxRegion", [] { return new TLuxRegion; }},
        {"TLuxBorderRegion", [] { return new TLuxBorderRegion; }},
        {"TLuxRegionMask", [] { return new TLuxRegionMask; }},
        {"TLuxWave", [] { return new TLuxWave; }},
    };
    // An unknown class gives nullptr. MakeSubject and NewRoot use this to tell settings objects
    // from components, so the object made by a probe is destroyed at once.
    auto it = made.find(cls);
    return it == made.end() ? nullptr : std::unique_ptr<TPersistent>(it->second());
}

// A component of the class in Root (a list item inside a list of its own kind); nullptr for a class
// that is not registered.
TComponent* NewComponent(const std::string& cls, TComponent* root) {
    TComponent* made = nullptr;
    // For an item class the container is created through FindClass and named "List", which is
    // where SubjectIn looks for the item. Add(nullptr) returns the new index, and GetItem fetches
    // the item at it.
    if (auto it = kItemContainers.find(cls); it != kItemContainers.end()) {
        auto* list = dynamic_cast<TLuxCustomContainer*>(FindClass(it->second)(root));
        list->SetName("List");
        made = list->GetItem(list->Add(nullptr));
    } else if (TComponentFactory factory = GetClass(cls)) {
        made = factory(root);
    } else {
        return nullptr;
    }
    // "Subject" is the name SubjectIn and WrittenNames look for, in the root or in its "List".
    made->SetName("Subject");
    // Only controls get a parent. When the root is not a TForm the cast yields null, and the
    // control is parented to nothing.
    if (auto* control = dynamic_cast<TControl*>(made); control && root)
        control->SetParent(static_cast<TWinControl*>(dynamic_cast<TForm*>(root)));
    return made;
}

// --- Written streams ------------------------------------------------------------------------------

std::string Written(TComponent* root) {
    // Writes the root with everything it owns into memory.
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(root);
    // The byte count is passed explicitly, so embedded zero bytes stay part of the returned
    // string.
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<std::size_t>(stream.Size()));
}

// Reads a whole stream into an existing root, filling its properties and creating the components
// the stream lists.
void ReadBytes(const std::string& bytes, TComponent* root) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    // The buffer was just written, leaving the position at its end; without this rewind the reader
    // would start past the data.
    stream.SetPosition(0);
    TReader(&stream).ReadRootComponent(root);
}

// --- Objects of the table's classes in a root that writes them -------------------------------------

// A component of the root (a list item in a list of its own kind), or a settings object the root
// holds. Collection items travel only inside their collection, the application object not at all:
// they have none.
struct TSubject {
    // Both members stay null when MakeSubject cannot make the class, and callers skip such
    // subjects.
    std::unique_ptr<TEventRoot> Root;
    // Not owned here: the held object belongs to the THeldRoot, a component to the root, and an
    // item to its list.
    TPersistent* Object = nullptr;
};

// A class that NewPersistent makes gets a THeldRoot holding a fresh object of that class, and any
// other class gets a plain root. The original and its copy are made the same way, so their shapes
// match.
std::unique_ptr<TEventRoot> NewRoot(const std::string& cls) {
    std::unique_ptr<TEventRoot> root;
    if (auto held = NewPersistent(cls))
        root = std::make_unique<THeldRoot>(std::move(held));
    else
        root = std::make_unique<TEventRoot>(nullptr);
    // The written stream carries the root's name, and the original and copy roots share it.
    root->SetName("Root");
    root->SetClientSize(400, 300);
    return root;
}

// Finds the subject in either kind of root: the held object, the component named "Subject", or the
// item of that name inside "List".
TPersistent* SubjectIn(TEventRoot* root) {
    if (auto* held = dynamic_cast<THeldRoot*>(root)) return held->Held();
    TComponent* found = root->FindComponent("Subject");
    if (!found)
        if (TComponent* list = root->FindComponent("List")) found = list->FindComponent("Subject");
    return found;
}

// Returns an empty subject for a class that is not made here, is not a list item and is not
// registered. This covers the application object and the collection items, which the stream tests
// skip.
TSubject MakeSubject(const std::string& cls) {
    TSubject s;
    if (!NewPersistent(cls) && !kItemContainers.count(cls) && !GetClass(cls)) return s;
    s.Root = NewRoot(cls);
    // For a held root the object already exists; otherwise NewComponent creates it inside the
    // root.
    s.Object =
        dynamic_cast<THeldRoot*>(s.Root.get()) ? SubjectIn(s.Root.get()) : NewComponent(cls, s.Root.get());
    return s;
}

// The subject's property names in the written stream; a nested object's as "Object.Name".
std::vector<std::string> WrittenNames(const std::string& bytes, const TEventRoot* root) {
    const TStreamedComponent written = ParseComponentStream(bytes);
    const bool held = dynamic_cast<const THeldRoot*>(root) != nullptr;
    const TStreamedComponent* subject = held ? &written : written.Find("Subject");
    std::vector<std::string> names;
    // The list is empty when the stream has no "Subject", which makes every later Mentions false.
    if (!subject) return names;
    for (const auto& property : subject->Properties) {
        const std::string& name = property.first;
        if (!held)
            names.push_back(name);
        else if (name.rfind("Held.", 0) == 0)
            names.push_back(name.substr(5));
    }
    return names;
}

// A name counts if it is the property or starts with the property and a dot. "Font" therefore
// matches "Font.Color" but not "FontFX.Tracing".
bool Mentions(const std::vector<std::string>& names, const std::string& property) {
    for (const std::string& n : names)
        if (n == property || n.rfind(property + ".", 0) == 0) return true;
    return false;
}

// The row for one property, or nullptr when the class has no rows or none with that name.
const TRow* RowOf(const TClassRows* rows, const std::string& name) {
    if (rows)
        for (const TRow& r : rows->Rows)
            if (r.Name == name) return &r;
    return nullptr;
}

// Changes, resets and compares a subject inside one root. It holds the root whose handlers and
// siblings it uses, the siblings it made, and the ordinals Fill replaced. Reset and Compare must
// use the same instance as Fill, or the recorded values and handler names are lost.
class RoundTrip {
public:
    explicit RoundTrip(TEventRoot* Root) : root_(Root) {}

    // A value other than the present one in every published property, recursively.
    void Fill(TPersistent* o) {
        ForEachChangeable(
            o, [this](TPersistent* x, const TPropInfo& p, const TRow* row) { FillOne(x, p, row); });
    }

    // After Fill: every published property back to its declared default (without one, to the value
    // the object was made with), floats to 0, strings empty, events and references to none,
    // recursively.
    void Reset(TPersistent* o) {
        ForEachChangeable(
            o, [this](TPersistent* x, const TPropInfo& p, const TRow* row) { ResetOne(x, p, row); });
    }

    // Each published property of O the round trips change (not a component's name, nor a kept one).
    template <class F> void ForEachChangeable(TPersistent* o, F&& change) {
        const TClassRows* rows = FindRows(o->ClassName());
        for (const TPropInfo* p : GetPropList(o)) {
            const TRow* row = RowOf(rows, p->Name);
            if (row && row->Keep) continue;
            if (p->Name == "Name" && dynamic_cast<TComponent*>(o)) continue;
            // Each failure inside the change names the class and property, such as
            // "TLuxShape.Bevel".
            SCOPED_TRACE(o->ClassName() + "." + p->Name);
            change(o, *p, row);
        }
    }

    // Handles one property. References are cleared, owned objects are reset recursively, events
    // are cleared, and values with setters go back to their targets.
    void ResetOne(TPersistent* o, const TPropInfo& p, const TRow* row) {
        switch (p.Kind) {
        case K::tkClass: {
            // A reference is set to none rather than reset in place, so the sibling itself is left
            // untouched.
            if (row && row->Detail.rfind("->", 0) == 0) {
                p.SetObject(o, nullptr);
                return;
            }
            // Only plain owned persistents are recursed into. Components are left alone because
            // they have a name and owner of their own, and collections keep the items Fill added.
            TObject* inner = p.GetObject(o);
            if (auto* nested = dynamic_cast<TPersistent*>(inner);
                nested && !dynamic_cast<TComponent*>(inner) && !dynamic_cast<TCollection*>(inner))
                Reset(nested);
            return;
        }
        // An empty raw method means no handler, which Compare then expects in the copy too.
        case K::tkMethod:
            p.SetMethod(o, TRawMethod{});
            return;
        default:
            break;
        }
        // A property with no setter keeps whatever value it has.
        if (!p.HasSetter()) return;
        std::int64_t target = 0;
        // For ordinals the target is the declared default, else the value Fill recorded, else
        // nothing changes. Tag goes from Fill's 1 back to 0; the glyph layout's Alignment, which
        // has no default, goes back to its recorded value.
        if (p.Kind != K::tkFloat && p.Kind != K::tkString && p.Kind != K::tkLString) {
            const auto made = made_.find({o, p.Name});
            if (row && row->Default)
                target = *row->Default;
            else if (made != made_.end())
                target = made->second;
            else
                return;
        }
        auto* component = dynamic_cast<TComponent*>(o);
        // The bracket is needed for rows whose setter only takes a value while loading, such as
        // MinInterval.
        if (row && row->WhileLoading && component) component->BeginLoading();
        switch (p.Kind) {
        // Floats go to 0 and strings to empty, whatever they held when made.
        case K::tkFloat:
            p.SetFloat(o, 0);
            break;
        case K::tkString:
        case K::tkLString:
            p.SetStr(o, "");
            break;
        default:
            p.SetOrd(o, target);
            break;
        }
        if (row && row->WhileLoading && component) component->EndLoading();
    }

    // Every published value of Copy against Original's.
    void Compare(const TObject* original, const TObject* copy, const TEventRoot* copyRoot,
                 const std::string& path) {
        // Point lists are compared point by point and the comparison returns, since their contents
        // do not appear as published properties.
        if (auto* points = dynamic_cast<const TLuxPointList*>(original)) {
            auto* other = dynamic_cast<const TLuxPointList*>(copy);
            ASSERT_TRUE(other) << path;
            ASSERT_EQ(other->Count(), points->Count()) << path;
            for (int i = 0; i < points->Count(); ++i)
                EXPECT_EQ(other->GetPoint(i), points->GetPoint(i)) << path;
            return;
        }
        // The item's lines are compared by text; the comparison then goes on to its published
        // properties, because this branch does not return.
        if (auto* item = dynamic_cast<const TLuxStringListItem*>(original)) {
            auto* other = dynamic_cast<const TLuxStringListItem*>(copy);
            ASSERT_TRUE(other) << path;
            EXPECT_EQ(other->Items()->Text(), item->Items()->Text()) << path << ".Items";
        }
        // Collections are compared item by item at the same index, and recursively. A count
        // mismatch stops this comparison.
        if (auto* collection = dynamic_cast<const TCollection*>(original)) {
            auto* other = dynamic_cast<const TCollection*>(copy);
            ASSERT_TRUE(other) << path;
            ASSERT_EQ(other->Count(), collection->Count()) << path;
            for (int i = 0; i < collection->Count(); ++i)
                Compare(collection->Items(i), other->Items(i), copyRoot,
                        path + "[" + std::to_string(i) + "]");
            return;
        }
        // Any other object is compared through each of its published properties, with a path such
        // as "TLuxShape.Bevel.Width" in failures.
        for (const TPropInfo* p : GetPropList(original)) {
            const std::string name = path + "." + p->Name;
            switch (p->Kind) {
            case K::tkClass: {
                TObject* a = p->GetObject(original);
                TObject* b = p->GetObject(copy);
                auto* ca = dynamic_cast<TComponent*>(a);
                // A component on either side must be present on both, with the same name and, on
                // the copy's side, owned by the copy root. This shows the reference was resolved
                // in the copy, not to the original's component.
                if (ca || dynamic_cast<TComponent*>(b)) {
                    ASSERT_TRUE(ca && b) << name;
                    EXPECT_EQ(static_cast<TComponent*>(b)->Name(), ca->Name()) << name;
                    EXPECT_EQ(static_cast<TComponent*>(b)->Owner(), copyRoot) << name;
                } else if (a) {
                    ASSERT_TRUE(b) << name;
                    Compare(a, b, copyRoot, name);
                }
                break;
            }
            // Handlers are compared by the name each root publishes for the code, and the copy's
            // data must be the copy root itself.
            case K::tkMethod: {
                const TRawMethod a = p->GetMethod(original);
                const TRawMethod b = p->GetMethod(copy);
                if (!a.Code) {
                    EXPECT_FALSE(b.Code) << name << " has a handler";
                    break;
                }
                ASSERT_TRUE(b.Code) << name << " lost its handler";
                EXPECT_EQ(MethodName(copyRoot, b.Code), MethodName(root_, a.Code)) << name;
                EXPECT_EQ(b.Data, static_cast<const void*>(copyRoot)) << name;
                break;
            }
            // Floats must come back exactly equal.
            case K::tkFloat:
                EXPECT_EQ(p->GetFloat(copy), p->GetFloat(original)) << name;
                break;
            case K::tkString:
            case K::tkLString:
                EXPECT_EQ(p->GetStr(copy), p->GetStr(original)) << name;
                break;
            default:
                EXPECT_EQ(p->GetOrd(copy), p->GetOrd(original)) << name;
                break;
            }
        }
    }

    // Makes at most one component of each referenced class per round trip, owned by the root and
    // named "Ref" plus the class name without its first letter: "TEdit" gives "RefEdit". Two
    // references to the same class share it.
    TComponent* Sibling(const std::string& cls) {
        TComponent*& s = siblings_[cls];
        if (!s) {
            s = FindClass(cls)(root_);
            s->SetName("Ref" + cls.substr(1));
            // A control is parented to the root like the subject.
            if (auto* control = dynamic_cast<TControl*>(s)) control->SetParent(root_);
        }
        return s;
    }

    // Gives one property a value other than its present one, checks the value took where the row
    // allows it, and records the ordinal it replaced.
    void FillOne(TPersistent* o, const TPropInfo& p, const TRow* row) {
        switch (p.Kind) {
        case K::tkClass: {
            // The item's lines are filled through the published list and come back through "Internal".
            if (auto* item = dynamic_cast<TLuxStringListItem*>(o); item && p.Name == "Items") {
                auto* lines = dynamic_cast<TPersistentStrings*>(p.GetObject(o));
                ASSERT_TRUE(lines);
                lines->SetLines({"first line", "second line"});
                EXPECT_EQ(item->Items()->Count(), 2);
                return;
            }
            // A reference gets a sibling of the class after "->". Without a setter the assertion
            // stops the fill.
            if (row && row->Detail.rfind("->", 0) == 0) {
                ASSERT_TRUE(p.SetObject);
                p.SetObject(o, Sibling(row->Detail.substr(2)));
                return;
            }
            // Owned objects are filled in place. A point list gets two points and a bitmap becomes
            // 3 by 2 with one red pixel. A collection gets one new item, filled in turn, and any
            // other non-component persistent is filled recursively.
            TObject* inner = p.GetObject(o);
            if (auto* points = dynamic_cast<TLuxPointList*>(inner)) {
                points->AddPoint(TPoint(3, -4));
                points->AddPoint(TPoint(70, 9));
            } else if (auto* bitmap = dynamic_cast<TBitmap*>(inner)) {
                bitmap->SetSize(3, 2);
                bitmap->Canvas()->SetPixels(1, 1, clRed);
            } else if (auto* collection = dynamic_cast<TCollection*>(inner)) {
                Fill(collection->Add());
            } else if (auto* nested = dynamic_cast<TPersistent*>(inner);
                       nested && !dynamic_cast<TComponent*>(inner)) {
                Fill(nested);
            }
            return;
        }
        // An event gets the root's handler of the same signature, with the root as data, so the
        // written stream names it and the reader can resolve it on the copy root.
        case K::tkMethod: {
            const std::string handler = HandlerFor(root_, p);
            ASSERT_FALSE(handler.empty()) << "no handler of this signature on the root";
            const auto entry = FindPublishedMethod(root_, handler);
            p.SetMethod(o, TRawMethod{entry->Code, root_, entry->Signature});
            return;
        }
        default:
            break;
        }
        // Properties without a setter are left out of the round trip.
        if (!p.HasSetter()) return;
        auto* component = dynamic_cast<TComponent*>(o);
        if (row && row->WhileLoading && component) component->BeginLoading();
        switch (p.Kind) {
        // Without a sample a float moves by 0.25 from its present value. With one it must read
        // back exactly, because Strength keeps values above 1 too.
        case K::tkFloat:
            if (row && row->Sample) {
                p.SetFloat(o, static_cast<double>(*row->Sample));
                EXPECT_EQ(p.GetFloat(o), static_cast<double>(*row->Sample))
                    << p.Name << ": the sample did not take";
            } else {
                p.SetFloat(o, p.GetFloat(o) + 0.25);
            }
            break;
        case K::tkString:
        case K::tkLString:
            // A string becomes "S" plus the property name, such as "SHint", which differs from the
            // empty string every reset uses.
            p.SetStr(o, "S" + p.Name);
            break;
        default: {
            // The value before the change is recorded once per object and property; emplace keeps
            // the first record if the pair comes round again.
            const std::int64_t now = p.GetOrd(o);
            made_.emplace(std::make_pair(static_cast<const TObject*>(o), p.Name), now);
            // Without a sample, integers go up by one (Tag 0 to 1, Width 16 to 17). Enumerations
            // step down, or to 1 from 0, so a value such as 3 becomes 2 and stays in range. Sets
            // toggle their lowest bit, so an empty set gains its first member.
            std::int64_t next = now + 1;
            if (row && row->Sample)
                next = *row->Sample;
            else if (p.Kind == K::tkEnumeration)
                next = now > 0 ? now - 1 : 1;
            else if (p.Kind == K::tkSet)
                next = now ^ 1;
            p.SetOrd(o, next);
            // Only srDefault rows with a declared default are checked. An unchanged value there
            // would equal the default and not be written, which would void the test.
            if (row && row->Default && row->Stored == srDefault) {
                EXPECT_NE(p.GetOrd(o), *row->Default) << "the sample did not take";
            }
            break;
        }
        }
        if (row && row->WhileLoading && component) component->EndLoading();
    }

    // Supplies the handlers FillOne binds and the method names Compare reads on the original's
    // side.
    TEventRoot* root_;
    // Not owned: each sibling belongs to the root, which deletes it.
    std::map<std::string, TComponent*> siblings_;
    // The value each ordinal property held before Fill changed it.
    std::map<std::pair<const TObject*, std::string>, std::int64_t> made_;
};

// Application is initialized once per suite, while Luxclass and Luxcont are initialized before
// each test and finalized after it in reverse order.
struct LuxPublishedTest : ::testing::Test {
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        InitLuxclass();
        InitLuxcont();
    }
    void TearDown() override {
        DoneLuxcont();
        DoneLuxclass();
    }
};

} // namespace

// Builds one object of each table class and compares its published names, kinds, defaults, stored
// rules, setters and new values with the rows.
TEST_F(LuxPublishedTest, EveryClassPublishesItsListInOrderWithItsDefaultsAndStoredRules) {
    for (const TClassRows& cls : Table()) {
        SCOPED_TRACE(cls.Class);
        // Components are owned by this root and destroyed with it at the end of each pass.
        TEventRoot root(nullptr);
        std::unique_ptr<TPersistent> own = NewPersistent(cls.Class);
        TPersistent* object = own.get();
        // The application object is the library's global one and is not owned here.
        if (!object && cls.Class == "TLuxApplication") object = LuxApplication;
        // Collection items are made through their owner's Add, since they are not registered and
        // NewComponent cannot make them.
        if (!object && cls.Class == "TLuxBorImageListItem")
            object = static_cast<TLuxImageListConnector*>(NewComponent("TLuxImageListConnector", &root))
                         ->ImageLists()
                         ->Add();
        if (!object && cls.Class == "TLuxGraphicListItem")
            object = static_cast<TLuxGraphicList*>(NewComponent("TLuxGraphicList", &root))->Graphics()->Add();
        // Any other class is made as a component of the local root; an unregistered one gives
        // nullptr and fails the assertion below.
        if (!object) object = NewComponent(cls.Class, &root);
        ASSERT_TRUE(object) << "neither registered nor made here";
        EXPECT_EQ(object->ClassName(), cls.Class);

        std::vector<std::string> published, expected;
        for (const TPropInfo* p : GetPropList(object)) published.push_back(p->Name);
        for (const TRow& r : cls.Rows) expected.push_back(r.Name);
        // Names, count and order must match exactly. ASSERT stops before the per-row checks, which
        // would otherwise look up rows against the wrong properties.
        ASSERT_EQ(published, expected);

        for (const TRow& r : cls.Rows) {
            SCOPED_TRACE(r.Name);
            const TPropInfo* p = GetPropInfo(object, r.Name);
            EXPECT_EQ(p->Kind, r.Kind);
            // Both are optionals, so a row without a default requires the property to declare none
            // as well.
            EXPECT_EQ(p->Default, r.Default);
            // srDefault expects no rule of its own, srNever expects IsStored false on the new
            // object, and the parent and global rules expect a rule of their own.
            switch (r.Stored) {
            case srDefault:
                EXPECT_FALSE(p->Stored) << "a rule of its own";
                break;
            case srNever:
                EXPECT_FALSE(p->IsStored(object)) << "stored";
                break;
            case srUnlessParent:
            case srUnlessGlobal:
                EXPECT_TRUE(p->Stored) << "no rule of its own";
                break;
            }
            if (r.ReadOnly) {
                EXPECT_FALSE(p->HasSetter()) << "has a setter";
            }
            // A new object holds the declared default, or the value its constructor gives instead.
            if (r.Default && p->GetOrd) {
                if (r.Made)
                    EXPECT_EQ(p->GetOrd(object), *r.Made) << "made with another value: " << r.MadeWhy;
                else
                    EXPECT_EQ(p->GetOrd(object), *r.Default) << "value after construction";
            }
        }
    }
}

// The list a program linked as the panel checks against its registered classes is the table's.
TEST_F(LuxPublishedTest, TheClassListIsTheTables) {
    // The table's class order, compared as a whole with the published list, so an added, removed
    // or moved class breaks it.
    std::vector<std::string> classes;
    for (const TClassRows& c : Table()) classes.push_back(c.Class);
    EXPECT_EQ(classes, std::vector<std::string>(std::begin(kVisualPublishedClasses),
                                                std::end(kVisualPublishedClasses)));
}

// Every registered class whose name starts with "TLux" needs rows. The reverse is not required, as
// the application object is in the table but not registered.
TEST_F(LuxPublishedTest, EveryRegisteredClassOfTheLibraryIsInTheTable) {
    std::vector<std::string> missing;
    for (const TRegisteredClass& c : GetRegisteredClasses())
        if (c.Name.rfind("TLux", 0) == 0 && !FindRows(c.Name)) missing.push_back(c.Name);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// For each row, writes fresh subjects in cases chosen from the row, and checks whether the
// property's name appears in the stream as each case requires.
TEST_F(LuxPublishedTest, EachStoredRuleHoldsBothWays) {
    // What a case does to a new subject before it is written, and whether the property must then be
    // among the names written.
    struct TCase {
        std::string What;
        std::function<void(TPersistent*, const TPropInfo&, const TRow&, RoundTrip&)> Set;
        bool Written;
    };
    // Leaves the new subject untouched.
    const auto asMade = [](TPersistent*, const TPropInfo&, const TRow&, RoundTrip&) {};
    // Changes the property as the round trip does.
    const auto filled = [](TPersistent* o, const TPropInfo& p, const TRow& r, RoundTrip& trip) {
        trip.FillOne(o, p, &r);
    };
    // Sets an exact ordinal, bracketed by loading for rows that need it.
    const auto ord = [](std::int64_t v) {
        return [v](TPersistent* o, const TPropInfo& p, const TRow& r, RoundTrip&) {
            auto* component = dynamic_cast<TComponent*>(o);
            if (r.WhileLoading && component) component->BeginLoading();
            p.SetOrd(o, v);
            if (r.WhileLoading && component) component->EndLoading();
        };
    };
    // Changes the value, then sets the "Parent" flag of the same name, as in Font and ParentFont.
    // With the flag on the value is expected to be left out; with it off it is expected to be
    // written.
    const auto parent = [filled](bool on) {
        return [filled, on](TPersistent* o, const TPropInfo& p, const TRow& r, RoundTrip& trip) {
            filled(o, p, r, trip);
            const TPropInfo* flag = GetPropInfo(o, "Parent" + r.Name);
            ASSERT_TRUE(flag);
            flag->SetOrd(o, on);
        };
    };

    for (const TClassRows& cls : Table()) {
        // Skips classes MakeSubject cannot build; this subject is discarded, and each case makes
        // its own.
        if (!MakeSubject(cls.Class).Object) continue;
        SCOPED_TRACE(cls.Class);
        for (const TRow& r : cls.Rows) {
            SCOPED_TRACE(r.Name);
            std::vector<TCase> cases;
            const bool isClass = r.Kind == K::tkClass;
            const bool isRef = isClass && r.Detail.rfind("->", 0) == 0;
            // The order of the branches decides: kept rows are skipped, then read-only,
            // never-stored, parent and global rules, owned objects, references and events, floats,
            // strings, and ordinals with and without a default.
            if (r.Keep) {
                continue;
            } else if (r.ReadOnly) {
                cases = {{"as made", asMade, false}};
            } else if (r.Stored == srNever) {
                cases = {{"filled", filled, false}};
            } else if (r.Stored == srUnlessParent) {
                cases = {{"another value, its parent's taken", parent(true), false},
                         {"another value, its own", parent(false), true}};
            } else if (r.Stored == srUnlessGlobal) {
                // A sibling image list owned by the form is written, while the global container's
                // list is expected to be left out.
                cases = {{"a list of the form", filled, true},
                         {"the global container's list",
                          [](TPersistent* o, const TPropInfo& p, const TRow&, RoundTrip&) {
                              p.SetObject(o, LuxContainer->ImageList());
                          },
                          false}};
            } else if (isClass && !isRef) {
                // The owned object's own properties are checked under its own class's entry.
                continue; // the object's own rows are its class's
            } else if (isRef || r.Kind == K::tkMethod) {
                cases = {{"none", asMade, false}, {"one", filled, true}};
            } else if (r.Kind == K::tkFloat) {
                // No declared default: always stored, 0 too.
                cases = {
                    {"0",
                     [](TPersistent* o, const TPropInfo& p, const TRow&, RoundTrip&) { p.SetFloat(o, 0); },
                     true},
                    {"another value", filled, true}};
            } else if (r.Kind == K::tkLString || r.Kind == K::tkString) {
                cases = {
                    {"empty",
                     [](TPersistent* o, const TPropInfo& p, const TRow&, RoundTrip&) { p.SetStr(o, ""); },
                     false},
                    {"a text", filled, true}};
            } else if (r.Default) {
                // The declared default is expected to be left out and another value to be written.
                cases = {{"the declared default", ord(*r.Default), false}, {"another value", filled, true}};
            } else {
                // Without a declared default even a new object's value is written, as with Left
                // and Top.
                cases = {{"as made", asMade, true}, {"another value", filled, true}};
            }
            for (const TCase& c : cases) {
                SCOPED_TRACE(c.What);
                // Each case starts from a fresh subject, so no case sees another's changes.
                TSubject subject = MakeSubject(cls.Class);
                RoundTrip trip(subject.Root.get());
                const TPropInfo* p = GetPropInfo(subject.Object, r.Name);
                ASSERT_TRUE(p);
                c.Set(subject.Object, *p, r, trip);
                // A fatal assertion in a setter ends the whole test rather than writing a half-set
                // subject.
                if (HasFatalFailure()) return;
                const auto names = WrittenNames(Written(subject.Root.get()), subject.Root.get());
                EXPECT_EQ(Mentions(names, r.Name), c.Written) << ::testing::PrintToString(names);
            }
        }
    }
}

// Four passes over the table: changed or reset, each read as written and with properties reversed.
TEST_F(LuxPublishedTest, EveryObjectSurvivesAStreamRoundTripWithEveryValueAndHandlerInAnyOrder) {
    // Every value other than the one made; then every value back to its declared default (floats at
    // 0, strings empty). Each is read as written and with the properties in the reverse order.
    for (const bool reset : {false, true}) {
        for (const bool reversed : {false, true}) {
            for (const TClassRows& cls : Table()) {
                TSubject subject = MakeSubject(cls.Class);
                if (!subject.Object) continue;
                SCOPED_TRACE(cls.Class + (reset ? ", set back to the defaults" : ", every value changed") +
                             (reversed ? ", read in reverse" : ""));
                RoundTrip trip(subject.Root.get());
                trip.Fill(subject.Object);
                // Reset follows Fill, so the recorded values are available for ordinals without a
                // default.
                if (reset) trip.Reset(subject.Object);
                if (HasFatalFailure()) return;

                std::string bytes = Written(subject.Root.get());
                // The read must not depend on the order in which properties appear.
                if (reversed) bytes = WithPropertiesReversed(bytes);
                // The copy root is made from the class too, so a held object already exists for
                // "Held" to be read into.
                std::unique_ptr<TEventRoot> copy = NewRoot(cls.Class);
                ReadBytes(bytes, copy.get());
                TPersistent* back = SubjectIn(copy.get());
                ASSERT_TRUE(back) << "not read back";
                EXPECT_EQ(back->ClassName(), cls.Class);
                // Compared against the original through the same trip, whose root supplies the
                // original's handler names.
                trip.Compare(subject.Object, back, copy.get(), cls.Class);
            }
        }
    }
}

// Covers every registered "TLux" class that makes a control, whether or not the table lists it.
TEST_F(LuxPublishedTest, EveryRegisteredControlStreamsItsBounds) {
    std::vector<std::string> controls;
    for (const TRegisteredClass& c : GetRegisteredClasses()) {
        if (c.Name.rfind("TLux", 0) != 0) continue;
        TSubject subject = MakeSubject(c.Name);
        auto* control = dynamic_cast<TControl*>(subject.Object);
        if (!control) continue;
        SCOPED_TRACE(c.Name);
        controls.push_back(c.Name);
        // AutoSize is switched off first so the bounds set next are not changed by the control.
        if (const TPropInfo* autoSize = GetPropInfo(control, "AutoSize")) autoSize->SetOrd(control, false);
        const auto bounds = [](const TControl* k) {
            return std::vector<int>{k->Left(), k->Top(), k->Width(), k->Height()};
        };
        control->SetBounds(10, 20, 300, 150);
        // The control must hold the bounds before it is written, otherwise the read-back check
        // would prove nothing.
        ASSERT_EQ(bounds(control), (std::vector<int>{10, 20, 300, 150}));

        std::unique_ptr<TEventRoot> copy = NewRoot(c.Name);
        ReadBytes(Written(subject.Root.get()), copy.get());
        auto* back = dynamic_cast<TControl*>(SubjectIn(copy.get()));
        ASSERT_TRUE(back);
        EXPECT_EQ(bounds(back), (std::vector<int>{10, 20, 300, 150}));
    }
    // At least one registered class must have made a control.
    EXPECT_FALSE(controls.empty());
}

// --- Streams written before the events were published ----------------------------------------------

namespace {

// Written by the library before its classes published their events and the standard control rows.
const char* const kOldLabel =
    "5658463109000000544C75784C6162656C0700000041646472657373040000004E616D65040700000041646472657373"
    "040000004C65667402110000000000000003000000546F70021700000000000000050000005769647468025000000000"
    "000000060000004865696768740215000000000000000500000041626F7574040B00000070616E656C206C6162656C08"
    "0000004175746F53697A6502000000000000000010000000426576656C2E5374796C65496E6E65720201000000000000"
    "0010000000426576656C2E5769647468496E6E657202020000000000000010000000426576656C2E57696474684F7574"
    "65720200000000000000000A000000426576656C2E4D6F64650200000000000000000700000043617074696F6E040800"
    "000031302E302E302E310A000000466F6E742E436F6C6F720200FF0000000000000B000000466F6E742E486569676874"
    "02F5FFFFFFFFFFFFFF09000000466F6E742E4E616D65040D0000004D532053616E732053657269660A000000466F6E74"
    "2E5374796C650201000000000000000400000048696E74040A000000495020416464726573730A000000506172656E74"
    "466F6E740200000000000000000E000000506172656E7453686F7748696E740200000000000000000800000053686F77"
    "48696E7402010000000000000009000000416C69676E6D656E740204000000000000000E000000466F6E7446582E5472"
    "6163696E67020200000000000000070000004F7074696F6E730200000000000000000C0000005477696E6B6C65436F6C"
    "6F7202FF000000000000000000000000000000";
// A stream of a form shape in the same older format, read and partly compared below.
const char* const kOldShape =
    "565846310D000000544C7578466F726D5368617065050000005368617065040000004E616D6504050000005368617065"
    "0500000041626F7574040500000073686170650C000000526567696F6E2E53686170650211000000000000001A000000"
    "526567696F6E2E4D61736B2E526567696F6E4461746153697A6502000000000000000013000000526567696F6E2E5368"
    "61646F772E5374796C6502010000000000000013000000526567696F6E2E426F726465722E5374796C65020200000000"
    "00000010000000526567696F6E2E506F696E744C69737401020000000000000000020000000000000000027800000000"
    "000000020A00000000000000023C00000000000000025A00000000000000000C000000466F726D4472616761626C6502"
    "00000000000000001000000046696C6C4F626A6563742E5374796C650205000000000000000000000000000000";
// A stream of a string list with one item in the older format; the test expects it to be rewritten
// byte for byte.
const char* const kOldStrings =
    "565846310E000000544C7578537472696E674C697374050000005465787473040000004E616D65040500000054657874"
    "730500000041626F7574040500000074657874731100000044656661756C74436F6D7072657373656402010000000000"
    "00000000000012000000544C7578537472696E674C6973744974656D050000004669727374040000004E616D65040500"
    "000046697273740B0000004465736372697074696F6E04080000006772656574696E67050000004964656E7402070000"
    "000000000008000000496E7465726E616C07200000000E086772656574696E67070000000E00000068656C6C6F0D0A74"
    "686572650D0A000000000000000000000000";
// A stream of a timer in the older format; the test expects it to be rewritten byte for byte.
const char* const kOldTimer =
    "565846310B000000544C7578486954696D65720500000054696D6572040000004E616D65040500000054696D65720500"
    "000041626F7574040500000074696D657208000000496E74657276616C02FA0000000000000009000000557365546872"
    "6561640200000000000000000000000000000000";

// Turns each pair of hex digits into one byte; a trailing odd digit is ignored, because the loop
// needs both characters.
std::string Bytes(const char* hex) {
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return out;
}

// Reads the decoded stream with the given component as the root.
void ReadInto(const char* hex, TComponent* root) {
    ReadBytes(Bytes(hex), root);
}

} // namespace

// Each component is read as a root directly from an older stream. The form owns the components
// made with it as owner and deletes them.
TEST_F(LuxPublishedTest, StreamsWrittenBeforeStillReadBackAndUnchangedClassesWriteTheSameBytes) {
    TForm form(nullptr);
    auto* label = new TLuxLabel(&form);
    ReadInto(kOldLabel, label);
    EXPECT_EQ(label->Name(), "Address");
    EXPECT_EQ(label->BoundsRect(), TRect(17, 23, 97, 44));
    EXPECT_EQ(label->Caption(), "10.0.0.1");
    EXPECT_EQ(label->About, "panel label");
    EXPECT_EQ(label->Alignment(), agCenter);
    EXPECT_TRUE(label->ShowHint());
    EXPECT_EQ(label->Font()->Color(), clLime);
    EXPECT_EQ(label->Font()->Style(), TFontStyles{fsBold});
    EXPECT_EQ(label->Bevel()->StyleInner(), bvLowered);
    EXPECT_EQ(label->Bevel()->Extent(), 2);
    EXPECT_EQ(label->FontFX()->Tracing(), 2);
    EXPECT_EQ(label->TwinkleColor(), clRed);
    // The older stream carries no handler, so none may appear after reading.
    EXPECT_FALSE(label->OnClick);

    auto* shape = new TLuxFormShape(&form);
    ReadInto(kOldShape, shape);
    EXPECT_EQ(shape->About, "shape");
    EXPECT_EQ(shape->Region()->Shape(), rsPointList);
    ASSERT_EQ(shape->Region()->Points()->Count(), 3);
    EXPECT_EQ(shape->Region()->Points()->GetPoint(1), TPoint(120, 10));
    EXPECT_EQ(shape->Region()->Shadow()->Style(), hssSolid);
    EXPECT_EQ(shape->Region()->Border()->Style(), rbRaised);
    EXPECT_FALSE(shape->FormDragable());
    EXPECT_EQ(shape->FillObject()->Style(), sfGradient);
    // The fill's alignment is always written now; the region's points keep their bytes.
    const std::string points =
        Bytes("10000000526567696F6E2E506F696E744C697374010200000000000000000200000000000000000278000000000000"
              "00020A00000000000000023C00000000000000025A0000000000000000");
    // The point bytes must occur both in the older stream and in what the shape writes now.
    EXPECT_NE(Bytes(kOldShape).find(points), std::string::npos);
    EXPECT_NE(Written(shape).find(points), std::string::npos);

    auto* strings = new TLuxStringList(&form);
    ReadInto(kOldStrings, strings);
    EXPECT_EQ(strings->About, "texts");
    EXPECT_TRUE(strings->DefaultCompressed());
    ASSERT_EQ(strings->GetCount(), 1);
    auto* item = static_cast<TLuxStringListItem*>(strings->GetItem(0));
    EXPECT_EQ(item->Description(), "greeting");
    EXPECT_EQ(item->Ident(), 7);
    EXPECT_EQ(item->Items()->Text(), "hello\r\nthere\r\n");
    // The string list and timer must write exactly the older bytes, so their format has not moved.
    EXPECT_EQ(Written(strings), Bytes(kOldStrings));

    auto* timer = new TLuxHiTimer(&form);
    ReadInto(kOldTimer, timer);
    EXPECT_EQ(timer->About, "timer");
    // Interval is unsigned, hence the 250u literal.
    EXPECT_EQ(timer->Interval(), 250u);
    EXPECT_FALSE(timer->UseThread());
    EXPECT_EQ(Written(timer), Bytes(kOldTimer));
}

// A stream that names a handler the root does not publish makes the read fail, but what was read
// is kept.
TEST_F(LuxPublishedTest, AHandlerTheRootDoesNotPublishIsAReadErrorAndTheRestIsKept) {
    TEventRoot root(nullptr);
    root.SetName("Root");
    auto* label = new TLuxLabel(&root);
    label->SetName("Address");
    label->SetParent(&root);
    label->SetCaption("10.0.0.1");
    // Binds the label's click to the root's published handler, so the written stream carries its
    // name.
    label->OnClick = TNotifyEvent::Bind<&TEventRoot::HandleNotify>(&root);
    label->SetTwinkleColor(clRed); // written after the event
    std::string bytes = Written(&root);
    const std::size_t at = bytes.find("HandleNotify");
    ASSERT_NE(at, std::string::npos);
    // The new name has the same 12 characters, so any lengths the stream records still match; only
    // the handler lookup can fail.
    bytes.replace(at, 12, "HandleNotifx");

    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    stream.SetPosition(0);
    TEventRoot copy(nullptr);
    // The reader must raise EReadError for the handler it cannot find.
    EXPECT_THROW(TReader(&stream).ReadRootComponent(&copy), EReadError);
    auto* back = dynamic_cast<TLuxLabel*>(copy.FindComponent("Address"));
    ASSERT_TRUE(back);
    // The caption was read, and so was the twinkle colour written after the event, so the read
    // continued past the bad handler; the click event itself stays empty.
    EXPECT_EQ(back->Caption(), "10.0.0.1");
    EXPECT_EQ(back->TwinkleColor(), clRed);
    EXPECT_FALSE(back->OnClick);
}
