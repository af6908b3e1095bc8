/*
 * Implements the parameter lookups and the argument builders of the emulator command lists. Every
 * Add...Arg method turns its value into text and appends a named item through AddNamedStringArg.
 * The unnamed forms pass an empty name, which FindName never matches, so they are reached only by
 * position. The Get...Value readers go through Find, which tries the name and then the index, and
 * fall back to the default when the item is absent or its text does not convert. PublishVXTrmCmd
 * registers the item properties for streaming.
 */
#include "communications/VXTrmCmd.h"

#include "platform/rtl/Strings.h"
#include "platform/ui/TypInfo.h"

#include <algorithm>

namespace {

// A decimal integer with an optional sign (leading blanks skipped, as the run time reads numbers);
// the run time's hexadecimal forms do not count.
bool TryDecimalToInt(const std::string& S, int& Value) {
    // An empty string, or one of blanks only, gives false, so the caller's default applies.
    std::size_t i = S.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    // A lone sign such as "-" leaves i at the end and fails below; "$10" and "0x10" fail the digit
    // check before the run time sees them.
    if (S[i] == '+' || S[i] == '-') ++i;
    if (i == S.size() || !std::all_of(S.begin() + static_cast<std::ptrdiff_t>(i), S.end(),
                                      [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // The digits are known good here; the conversion is left to the run time, which reads the
    // whole string, leading blanks included.
    return TryStrToInt(S, Value);
}

} // namespace

void TVxEmuCommandParamsItem::Assign(const TPersistent* Source) {
    // Only another parameter item is copied field by field; any other source goes to the base
    // class.
    if (const auto* other = dynamic_cast<const TVxEmuCommandParamsItem*>(Source)) {
        Name = other->Name;
        Value = other->Value;
        return;
    }
    TCollectionItem::Assign(Source);
}

int TVxEmuCommandParams::FindName(const std::string& Name) const {
    // Unnamed arguments carry an empty name, so an empty name must never match them.
    if (Name.empty()) return -1;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name == Name) return i;
    return -1;
}

const TVxEmuCommandParamsItem* TVxEmuCommandParams::Find(const std::string& Name, int Index) const {
    int i = FindName(Name);
    // A name that is not found falls back to position. With items ("", "5") and ("", "7"),
    // Find("Col", 1) returns the second item. An index of -1 or past the end gives nullptr.
    if (i < 0) i = Index;
    return i >= 0 && i < Count() ? Items(i) : nullptr;
}

bool TVxEmuCommandParams::GetBooleanValue(const std::string& Name, int Index, bool Default) const {
    const TVxEmuCommandParamsItem* item = Find(Name, Index);
    if (!item) return Default;
    // The "TRUE" that AddNamedBooleanArg writes reads back as true; other text, such as "2", gives
    // the default rather than false.
    const std::string v = LowerCase(item->Value);
    if (v == "t" || v == "true" || v == "1" || v == "on" || v == "yes") return true;
    if (v == "f" || v == "false" || v == "0" || v == "off" || v == "no") return false;
    return Default;
}

int TVxEmuCommandParams::GetIntegerValue(const std::string& Name, int Index, int Default) const {
    const TVxEmuCommandParamsItem* item = Find(Name, Index);
    int value = 0;
    return item && TryDecimalToInt(item->Value, value) ? value : Default;
}

std::string TVxEmuCommandParams::GetStringValue(const std::string& Name, int Index,
                                                const std::string& Default) const {
    const TVxEmuCommandParamsItem* item = Find(Name, Index);
    return item ? item->Value : Default;
}

TColor TVxEmuCommandParams::GetTColorValue(const std::string& Name, int Index, TColor Default) const {
    // Colours are stored as their decimal integer, as AddNamedTColorArg writes them, so reading
    // reuses the integer path.
    return GetIntegerValue(Name, Index, Default);
}

void TVxEmuCommandListItem::AddNamedStringArg(const std::string& Name, const std::string& Value) {
    // Items are only appended, so a repeated name adds a second item, and FindName returns the
    // first.
    TVxEmuCommandParamsItem* item = FParams.Add();
    item->Name = Name;
    item->Value = Value;
}

void TVxEmuCommandListItem::AddNamedBooleanArg(const std::string& Name, bool Value) {
    AddNamedStringArg(Name, Value ? "TRUE" : "FALSE");
}

void TVxEmuCommandListItem::AddNamedIntegerArg(const std::string& Name, int Value) {
    AddNamedStringArg(Name, IntToStr(Value));
}

void TVxEmuCommandListItem::AddNamedTColorArg(const std::string& Name, TColor Value) {
    AddNamedStringArg(Name, IntToStr(Value));
}

void TVxEmuCommandListItem::AddBooleanArg(bool Value) {
    AddNamedBooleanArg("", Value);
}

void TVxEmuCommandListItem::AddIntegerArg(int Value) {
    AddNamedIntegerArg("", Value);
}

void TVxEmuCommandListItem::AddStringArg(const std::string& Value) {
    AddNamedStringArg("", Value);
}

void TVxEmuCommandListItem::AddTColorArg(TColor Value) {
    AddNamedTColorArg("", Value);
}

void TVxEmuCommandListItem::Assign(const TPersistent* Source) {
    if (const auto* other = dynamic_cast<const TVxEmuCommandListItem*>(Source)) {
        Command = other->Command;
        // The parameters are copied into this item's own collection.
        FParams.Assign(other->Params());
        return;
    }
    TCollectionItem::Assign(Source);
}

TVxEmuCommandListItem* TVxEmuCommandList::AddCommand(TVxEmuCommand Command) {
    // The collection's item class is TVxEmuCommandListItem, so the cast holds.
    auto* item = static_cast<TVxEmuCommandListItem*>(Add());
    item->Command = Command;
    return item;
}

void PublishVXTrmCmd() {
    using namespace published;
    using P = TVxEmuCommandParamsItem;
    // The Params setter copies into the item's own collection through SetParams, so an item always
    // keeps its own parameters.
    PublishProperties<P>({Field<P>("Name", &P::Name), Field<P>("Value", &P::Value)});
    using L = TVxEmuCommandListItem;
    PublishProperties<L>({
        Field<L>("Command", &L::Command),
        Property<L>(
            "Params", [](const L& l) { return const_cast<TVxEmuCommandParams*>(l.Params()); },
            [](L& l, TVxEmuCommandParams* v) { l.SetParams(v); }),
    });
}
