/*
 * Implements a list box that lays out tab-separated lines at pixel tab stops and can scroll them
 * sideways. SetTabStops turns pixel positions into the dialog units LB_SETTABSTOPS wants, keeps
 * the pixel copy in tabs_, and re-measures every line. Dispatch watches added, inserted and
 * deleted strings to keep widest_ and the horizontal extent up to date. It also raises OnChange
 * (with the previous index), OnScroll and the mouse enter/leave events, and can take the focus on
 * hover. PublishMystdTabList lists the published properties and registers the class.
 */
#include "indicator_controls/MystdTabList.h"
#include "indicator_controls/ControlProperties.h"

#include "platform/gdi/Text.h"
#include "platform/rtl/Lists.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using published::Field;

// The list's own rows, then the list box properties this platform's list box carries.
} // namespace

// ParentColor is written to the stream even when it holds its default value.
void PublishMystdTabList() {
    using L = TvTabListbox;
    using published::Property;
    using published::Standard;
    std::vector<TPropInfo> rows = Rows(
        StandardRows<L>("Left Top Width Height"), Field<L>("AutoFocus", &L::AutoFocus, 0),
        Field<L>("SizeAfterDel", &L::SizeAfterDel, 1), EventField<L>("OnChange", &L::OnChange),
        EventField<L>("OnMouseEnter", &L::OnMouseEnter), EventField<L>("OnMouseLeave", &L::OnMouseLeave),
        EventField<L>("OnScroll", &L::OnScroll), StandardRows<L>("Align Anchors BiDiMode"),
        Property<L>(
            "BorderStyle", [](const L& l) { return l.BorderStyle(); },
            [](L& l, TBorderStyle v) { l.SetBorderStyle(v); }, bsSingle),
        StandardRows<L>("Color Constraints Ctl3D DragCursor DragKind DragMode Enabled Font Hint"),
        Property<L>(
            "Items", [](const L& l) { return const_cast<L&>(l).PublishedItems(); },
            [](L& l, TPersistentStrings* v) { l.PublishedItems()->Assign(v); }),
        StandardRows<L>(
            "ParentBiDiMode ParentColor ParentCtl3D ParentFont ParentShowHint PopupMenu ShowHint"),
        Property<L>(
            "Sorted", [](const L& l) { return l.Sorted(); }, [](L& l, bool v) { l.SetSorted(v); }, false),
        Standard<L>("TabOrder"), WithDefault(Standard<L>("TabStop"), true),
        StandardRows<L>("Visible OnClick OnContextPopup OnDblClick OnDragDrop OnDragOver OnEndDock OnEndDrag "
                        "OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp OnMouseDown OnMouseMove OnMouseUp "
                        "OnStartDock OnStartDrag"));
    // The list box is made with a colour of its own: ParentColor set again is written.
    PublishProperties<L, TComponent>(WrittenAtDefault(std::move(rows), "ParentColor"));
    RegisterClass<TvTabListbox>();
}

namespace {

// A null text pointer gives an empty line, which measures as the trailing margin alone.
std::string LineOf(LPARAM text) {
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

} // namespace

// tabs_ starts as a single stop at 16 until SetTabStops succeeds. publishedItems_ shows Items as a
// plain vector of lines: reading copies each string, and writing clears the list and adds the
// lines in order.
TvTabListbox::TvTabListbox(TComponent* AOwner)
    : TListBox(AOwner), tabs_{16}, publishedItems_(
                                       [this] {
                                           std::vector<std::string> lines;
                                           for (int i = 0; i < Items()->Count(); ++i)
                                               lines.push_back(Items()->Strings(i));
                                           return lines;
                                       },
                                       [this](const std::vector<std::string>& lines) {
                                           Items()->Clear();
                                           for (const std::string& line : lines) Items()->Add(line);
                                       }) {
    // The canvas is used only for measuring text, so a minimal surface is enough.
    measure_.SetSize(1, 1);
}

void TvTabListbox::CreateParams(TCreateParams& Params) {
    TListBox::CreateParams(Params);
    // LBS_USETABSTOPS lets tab characters jump to the stops, and WS_HSCROLL lets
    // LB_SETHORIZONTALEXTENT scroll lines that are wider than the box.
    Params.Style |= WS_HSCROLL | LBS_USETABSTOPS;
}

void TvTabListbox::Loaded() {
    TListBox::Loaded();
    // The stops fall every 25 pixels. If the list has no items yet, SetTabStops returns at once
    // and these stops are not applied.
    SetTabStops({25, 50, 75, 100, 125, 150, 175, 200});
}

void TvTabListbox::SetTabStops(const std::vector<int>& Positions) {
    // An empty list keeps its current stops and tabs_ unchanged.
    if (Items()->Count() == 0) return;
    // The list box takes its stops in dialog units, a quarter of the average letter width.
    TCanvas* canvas = measure_.Canvas();
    canvas->SetFont(Font());
    // The average width is taken over all 52 letters, for example 364 / 52 = 7 pixels. A stop at
    // 100 pixels then becomes trunc(100 * 4 / 7) = 57 dialog units.
    const long double average =
        canvas->TextWidth("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / 52.0L;
    // A zero average would divide by zero in the conversion below.
    if (!(average > 0)) throw EvTabListboxError("TabError");
    std::vector<int> units;
    units.reserve(Positions.size());
    // Clamping before the cast keeps very large positions from overflowing int.
    for (int p : Positions)
        units.push_back(
            static_cast<int>(std::clamp<long double>(std::trunc(p * 4.0L / average), INT_MIN, INT_MAX)));
    // No positions: the list box's own stops, which fall every 8 average characters as the measuring
    // does without positions.
    const LRESULT accepted = Perform(LB_SETTABSTOPS, static_cast<WPARAM>(units.size()),
                                     units.empty() ? 0 : reinterpret_cast<LPARAM>(units.data()));
    // LB_SETTABSTOPS answers zero when it rejects the stops; tabs_ is then left as it was.
    if (!accepted) throw EvTabListboxError("TabError");
    // The pixel positions are kept because GetTabbedTextExtentPoint in LineWidth measures in
    // pixels.
    tabs_ = Positions;
    // New stops change how wide tabbed lines are, so every line is measured again.
    LongestString();
    Invalidate();
}

// Section widths add up to right edges. For example, widths 50, 80 and 40 give stops at 50, 130
// and 170.
void TvTabListbox::SetFromHeader(THeader* Header) {
    std::vector<int> positions;
    int right = 0;
    for (int i = 0; i < Header->Sections()->Count(); ++i) {
        right += Header->SectionWidth(i);
        positions.push_back(right);
    }
    SetTabStops(positions);
}

// A header control's sections already report their right edges, so these are used as they are.
void TvTabListbox::SetfromHeaderControl(THeaderControl* HeaderControl) {
    std::vector<int> positions;
    THeaderSections* sections = HeaderControl->Sections();
    for (int i = 0; i < sections->Count(); ++i) positions.push_back(sections->Items(i)->Right());
    SetTabStops(positions);
}

// Measures with the same pixel stops the list box uses and adds one "Z" width as a margin. If
// measuring fails, the result is 0.
int TvTabListbox::LineWidth(const std::string& Line) {
    TCanvas* canvas = measure_.Canvas();
    canvas->SetFont(Font());
    SIZE size;
    if (!GetTabbedTextExtentPoint(canvas->Handle(), Line.c_str(), static_cast<int>(Line.size()),
                                  static_cast<int>(tabs_.size()), tabs_.empty() ? nullptr : tabs_.data(),
                                  &size))
        return 0;
    return size.cx + canvas->TextWidth("Z");
}

// widest_ only grows here. The extent is set only when widest_ exceeds what the list box already
// holds.
void TvTabListbox::Measure(const std::string& Line) {
    const int width = LineWidth(Line);
    if (width <= widest_) return;
    widest_ = width;
    // The list only ever widens its extent.
    if (widest_ > Perform(LB_GETHORIZONTALEXTENT, 0, 0))
        Perform(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest_), 0);
}

// widest_ restarts from 0 but the extent does not, so after a deletion the scroll range stays at
// its largest earlier value.
void TvTabListbox::LongestString() {
    widest_ = 0;
    for (int i = 0; i < Items()->Count(); ++i) Measure(Items()->Strings(i));
}

// OnChange fires only when the index really differs from the last one seen, and it receives that
// earlier index.
void TvTabListbox::SelectionChanged() {
    const int index = ItemIndex();
    if (index == prevItemIndex_) return;
    const int previous = prevItemIndex_;
    prevItemIndex_ = index;
    if (OnChange) OnChange(this, previous);
}

// A user's selection arrives as a click, and this is where it is checked for a change.
void TvTabListbox::Click() {
    TListBox::Click();
    SelectionChanged();
}

void TvTabListbox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
        TListBox::Dispatch(Message);
        // A negative result means the list box did not add the line, so there is nothing to
        // measure.
        if (Message.Result >= 0) Measure(LineOf(Message.LParam));
        return;
    case LB_DELETESTRING:
        TListBox::Dispatch(Message);
        if (SizeAfterDel) {
            try {
                LongestString();
            } catch (const std::exception&) {
                // The widest stays as measured so far.
            }
        }
        return;
    case LB_SETCURSEL: {
        TListBox::Dispatch(Message);
        // The result from the list box is restored after SelectionChanged, so the sender still
        // receives it.
        const LRESULT result = Message.Result;
        SelectionChanged();
        Message.Result = result;
        return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        TListBox::Dispatch(Message);
        // The low word carries the scroll code and the high word the thumb position, both read as
        // signed 16-bit values. For example, WParam 0x00140005 gives code 5 and position 20.
        const auto code = static_cast<std::int16_t>(static_cast<std::uint16_t>(Message.WParam & 0xFFFF));
        const auto pos =
            static_cast<std::int16_t>(static_cast<std::uint16_t>((Message.WParam >> 16) & 0xFFFF));
        if (OnScroll) OnScroll(this, pos, code, Message.Msg == WM_HSCROLL ? vScrollHor : vScrollVer);
        return;
    }
    case CM_MOUSEENTER:
        TListBox::Dispatch(Message);
        // The focus moves on hover only when AutoFocus is on, the list can take the focus and it
        // sits on a form.
        if (AutoFocus && !Focused() && CanFocus() && GetParentForm(this)) SetFocus();
        if (OnMouseEnter) OnMouseEnter(this);
        return;
    case CM_MOUSELEAVE:
        TListBox::Dispatch(Message);
        if (OnMouseLeave) OnMouseLeave(this);
        return;
    default:
        TListBox::Dispatch(Message);
        return;
    }
}
