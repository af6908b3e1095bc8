/*
 * Reads and writes a program's settings either in an INI file or under a registry key, choosing
 * per call through ToIni(). Each public read or write first maps its section through
 * GetSectionName, which may prefix a user name and remembers the result. It then opens a store for
 * that one call through WithStore (or WithObjectStore for whole objects), and the store closes
 * when the call ends. Typed values travel as strings: dates, times and numbers go in one fixed
 * form and are read back with a fallback to the locale's form. String lists are stored as Ident
 * plus a numeric or lettered counter, and LuxSaveObjectProperties and LuxLoadObjectProperties copy
 * an object's published ordinal, float and string properties.
 */
#include "visual_controls/LuxIniCtrl.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/IniFiles.h"
#include "platform/ui/TypInfo.h"
#include "visual_controls/Luxclass.h"
#include "visual_controls/Luxstrings.h"
#include "visual_controls/Luxutils.h"
#include "visual_controls/luxsysin.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// The one form dates, times and numbers are written in, whatever the locale.
TFormatSettings FixedSettings() {
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = '\0';
    fs.DateSeparator = '-';
    fs.TimeSeparator = ':';
    fs.ShortDateFormat = "yyyy/mm/dd";
    fs.LongTimeFormat = "hh:nn:ss";
    return fs;
}

bool IsBlank(const std::string& s) {
    return Trim(s).empty();
}

// Reads text written in the fixed form, or failing that in the locale's; EConvertError otherwise.
template <class Try, class Locale> auto ReadEither(const std::string& text, Try tryFixed, Locale locale) {
    // The fixed-form attempt fills a default-constructed value. Only when it fails is the locale
    // parser called, and that one raises on bad text.
    decltype(locale(text)) value{};
    if (tryFixed(text, value)) return value;
    return locale(text);
}

// Whether Key is Ident followed by a counter: a number as IntToStr makes it, or the one character
// the lettered counter makes (from "A" up).
bool IsListEntry(const std::string& Key, const std::string& Ident) {
    // The prefix match ignores case. With Ident "File", the keys "File3", "File12", "File0" and
    // "FileB" match, while "File03" (leading zero) and "File" (no counter) do not.
    if (Key.size() <= Ident.size() || !SameText(Key.substr(0, Ident.size()), Ident)) return false;
    const std::string counter = Key.substr(Ident.size());
    if (counter.size() == 1 && static_cast<unsigned char>(counter[0]) >= 'A') return true;
    if (counter.size() > 1 && counter[0] == '0') return false;
    return std::all_of(counter.begin(), counter.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

HKEY LuxGetRootKey(TLuxRegRootKey Root) {
    switch (Root) {
    case rpClassesRoot:
        return HKEY_CLASSES_ROOT;
    case rpCurrentUser:
        return HKEY_CURRENT_USER;
    case rpLocalMachine:
        return HKEY_LOCAL_MACHINE;
    case rpUsers:
        return HKEY_USERS;
    case rpCurrentConfig:
        return HKEY_CURRENT_CONFIG;
    case rpDynData:
        return HKEY_DYN_DATA;
    }
    // Any other value falls back to HKEY_CURRENT_USER.
    return HKEY_CURRENT_USER;
}

TLuxRegIniFile::TLuxRegIniFile(HKEY Root, const std::string& Path, bool ReadOnly)
    : TRegIniFile("", ReadOnly ? KEY_READ : KEY_ALL_ACCESS) {
    LazyWrite = true;
    SetRootKey(Root);
    // The base opened the root itself; a path that cannot be opened must leave no key open, or
    // reads would go to the root.
    CloseKey();
    // A writable file creates the path when it is missing. A read-only one only opens it, leaving
    // no current key when the path is absent.
    OpenKey(Path, !ReadOnly);
}

// --- Properties and names -----------------------------------------------------------------------------

void TLuxIniCtrl::SetNetUser(bool Value) {
    if (Value == netUser_) return;
    netUser_ = Value;
    // Read from a stream too, where a User stored with it is read afterwards and wins; one that was
    // read before it (properties in another order) is kept.
    if (Value && (User.empty() || !ComponentState().Contains(TComponentStateItem::csLoading)))
        User = GetNetUserName();
}

void TLuxIniCtrl::SetIniFile(const std::string& Value) {
    // A name without an extension gets ".INI": "Settings" becomes "Settings.INI", "app.cfg" stays
    // as it is, and an empty name stays empty so GetIniName can supply one.
    iniFile_ = !Value.empty() && ExtractFileExt(Value).empty() ? Value + ".INI" : Value;
}

void TLuxIniCtrl::SetAlphaCounter(bool Value) {
    if (Value == alphaCounter_) return;
    alphaCounter_ = Value;
    // The lettered counter runs from A to Z, so switching it either way caps MaxEntries at 26;
    // switching it off does not restore a larger value.
    if (maxEntries_ > 26) maxEntries_ = 26;
}

void TLuxIniCtrl::SetMaxEntries(BYTE Value) {
    // While the lettered counter is on, values above 26 are ignored, not clamped: a MaxEntries of
    // 16 asked to become 30 stays 16.
    if (Value == maxEntries_ || (alphaCounter_ && Value > 26)) return;
    maxEntries_ = Value;
}

void TLuxIniCtrl::SetTarget(TLuxIniTarget Value) {
    target_ = Value;
}

void TLuxIniCtrl::SetSection(const std::string& Value) {
    section_ = GetSectionName(Value);
}

std::string TLuxIniCtrl::GetNetUserName() {
    return LuxSIUserName();
}

std::string TLuxIniCtrl::GetIniName() {
    // On first use the file name is set from the executable's name with ".INI" and kept in
    // iniFile_. With ppFixed it is used as is; otherwise only its file name is joined to the path
    // that LuxCreatePathPrefix gives.
    if (iniFile_.empty())
        iniFile_ = ChangeFileExt(Application ? Application->ExeName() : std::string(), ".INI");
    if (IniPrefix == ppFixed) return iniFile_;
    return LuxCreatePathPrefix(IniPrefix, true) + ExtractFileName(iniFile_);
}

std::string TLuxIniCtrl::GetRegPath() {
    // A blank RegPath uses the application's default path, or "Software\" when there is no
    // application object; any other path passes through LuxSlashAdd.
    if (IsBlank(RegPath))
        return LuxApplication ? LuxApplication->GetDefaultRegPath() : std::string("Software\\");
    return LuxSlashAdd(RegPath);
}

std::string TLuxIniCtrl::GetSectionName(const std::string& Section) {
    // A blank section reuses the last mapped section, or IDS_COMMON when there is none, and does
    // not change what is remembered.
    if (IsBlank(Section)) return IsBlank(section_) ? IDS_COMMON : section_;
    std::string name;
    // In INI mode, a section not marked Common gets the user name and a dot: User "user1" and
    // Section "Window" give "user1.Window", and NetUser takes GetNetUserName() instead of User. In
    // registry mode IDS_ROOT maps to the empty section, which is the opened key itself.
    if (ToIni())
        name = Common ? Section : (netUser_ ? GetNetUserName() : User) + "." + Section;
    else
        name = Section == IDS_ROOT ? std::string() : Section;
    // Remembering the result makes later calls with a blank section use this one.
    section_ = name;
    return name;
}

std::string TLuxIniCtrl::GetCounterIdent(int Index) const {
    // Index 0 gives "A" or "0", and index 25 gives "Z" or "25"; the lettered form is one character
    // counted up from 65.
    return alphaCounter_ ? std::string(1, static_cast<char>(65 + Index)) : IntToStr(Index);
}

// --- Opening the store ---------------------------------------------------------------------------------

template <class Fn> auto TLuxIniCtrl::WithStore(bool write, Fn fn) {
    // INI, registry and empty stores are each passed to fn by reference, so fn must compile for
    // every type, and each store lives only for this call.
    if (ToIni()) {
        TIniFile ini(GetIniName());
        return fn(ini);
    }
    // Reads open the path read-only, so a missing key is never created by a read.
    TLuxRegIniFile reg(LuxGetRootKey(RegRoot), GetRegPath(), !write);
    if (!write && !reg.CurrentKey()) {
        // No key to read: every read answers its default.
        TIniFile none("");
        return fn(none);
    }
    return fn(reg);
}

bool TLuxIniCtrl::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
    // The section is mapped before the store opens; GetSectionName also updates the remembered
    // section.
    const std::string s = GetSectionName(Section);
    return WithStore(false, [&](auto& store) { return store.ReadBool(s, Ident, Default); });
}

int TLuxIniCtrl::ReadInteger(const std::string& Section, const std::string& Ident, int Default) {
    const std::string s = GetSectionName(Section);
    return WithStore(false, [&](auto& store) { return store.ReadInteger(s, Ident, Default); });
}

std::string TLuxIniCtrl::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) {
    const std::string s = GetSectionName(Section);
    return WithStore(false, [&](auto& store) { return store.ReadString(s, Ident, Default); });
}

void TLuxIniCtrl::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    const std::string s = GetSectionName(Section);
    // Writes open the path with full access, which creates it when it is missing.
    WithStore(true, [&](auto& store) { store.WriteBool(s, Ident, Value); });
}

void TLuxIniCtrl::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
    const std::string s = GetSectionName(Section);
    WithStore(true, [&](auto& store) { store.WriteInteger(s, Ident, Value); });
}

void TLuxIniCtrl::WriteString(const std::string& Section, const std::string& Ident,
                              const std::string& Value) {
    const std::string s = GetSectionName(Section);
    WithStore(true, [&](auto& store) { store.WriteString(s, Ident, Value); });
}

void TLuxIniCtrl::DeleteKey(const std::string& Section, const std::string& Ident) {
    const std::string s = GetSectionName(Section);
    WithStore(true, [&](auto& store) { store.DeleteKey(s, Ident); });
}

void TLuxIniCtrl::EraseSection(const std::string& Section) {
    const std::string s = GetSectionName(Section);
    WithStore(true, [&](auto& store) { store.EraseSection(s); });
}

void TLuxIniCtrl::ReadSection(const std::string& Section, TStringList* Strings) {
    const std::string s = GetSectionName(Section);
    WithStore(false, [&](auto& store) { store.ReadSection(s, Strings); });
}

void TLuxIniCtrl::ReadSectionValues(const std::string& Section, TStringList* Strings) {
    const std::string s = GetSectionName(Section);
    WithStore(false, [&](auto& store) { store.ReadSectionValues(s, Strings); });
}

void TLuxIniCtrl::ReadSections(TStringList* Strings) {
    // ReadSections takes no section, so the remembered section is left alone.
    WithStore(false, [&](auto& store) { store.ReadSections(Strings); });
}

// --- Typed values ---------------------------------------------------------------------------------------

TColor TLuxIniCtrl::ReadColor(const std::string& Section, const std::string& Ident, TColor Default) {
    // The default goes through ColorToString, so a missing key converts back to Default.
    return StringToColor(ReadString(Section, Ident, ColorToString(Default)));
}

void TLuxIniCtrl::WriteColor(const std::string& Section, const std::string& Ident, TColor Value) {
    WriteString(Section, Ident, ColorToString(Value));
}

TDateTime TLuxIniCtrl::ReadDate(const std::string& Section, const std::string& Ident, TDateTime Default) {
    // The default is written in the fixed form, so a missing entry parses back through the fixed
    // reader to Default. Text in neither form raises EConvertError from the locale parser.
    const std::string text = ReadString(Section, Ident, DateToStr(Default, FixedSettings()));
    return ReadEither(
        text, [](const std::string& t, TDateTime& v) { return TryStrToDate(t, v, FixedSettings()); },
        [](const std::string& t) { return StrToDate(t); });
}

TDateTime TLuxIniCtrl::ReadTime(const std::string& Section, const std::string& Ident, TDateTime Default) {
    const std::string text = ReadString(Section, Ident, TimeToStr(Default, FixedSettings()));
    return ReadEither(
        text, [](const std::string& t, TDateTime& v) { return TryStrToTime(t, v, FixedSettings()); },
        [](const std::string& t) { return StrToTime(t); });
}

TDateTime TLuxIniCtrl::ReadDateTime(const std::string& Section, const std::string& Ident, TDateTime Default) {
    const std::string text = ReadString(Section, Ident, DateTimeToStr(Default, FixedSettings()));
    return ReadEither(
        text, [](const std::string& t, TDateTime& v) { return TryStrToDateTime(t, v, FixedSettings()); },
        [](const std::string& t) { return StrToDateTime(t); });
}

double TLuxIniCtrl::ReadFloat(const std::string& Section, const std::string& Ident, double Default) {
    // Works as the date readers do, with '.' as the decimal separator: "2.5" reads as 2.5 in any
    // locale, and locale-formatted text is still accepted as a fallback.
    const std::string text = ReadString(Section, Ident, FloatToStr(Default, FixedSettings()));
    return ReadEither(
        text, [](const std::string& t, double& v) { return TryStrToFloat(t, v, FixedSettings()); },
        [](const std::string& t) { return StrToFloat(t); });
}

void TLuxIniCtrl::WriteDate(const std::string& Section, const std::string& Ident, TDateTime Value) {
    WriteString(Section, Ident, DateToStr(Value, FixedSettings()));
}

void TLuxIniCtrl::WriteTime(const std::string& Section, const std::string& Ident, TDateTime Value) {
    WriteString(Section, Ident, TimeToStr(Value, FixedSettings()));
}

void TLuxIniCtrl::WriteDateTime(const std::string& Section, const std::string& Ident, TDateTime Value) {
    WriteString(Section, Ident, DateTimeToStr(Value, FixedSettings()));
}

void TLuxIniCtrl::WriteFloat(const std::string& Section, const std::string& Ident, double Value) {
    WriteString(Section, Ident, FloatToStr(Value, FixedSettings()));
}

bool TLuxIniCtrl::ReadFont(const std::string& Section, const std::string& Ident, TFont* Font) {
    const std::string text = ReadString(Section, Ident, "");
    // A missing or empty entry returns false and leaves Font as it was.
    if (text.empty()) return false;
    LuxStringToFont(text, Font);
    return true;
}

void TLuxIniCtrl::WriteFont(const std::string& Section, const std::string& Ident, TFont* Font) {
    WriteString(Section, Ident, LuxFontToString(Font));
}

TPoint TLuxIniCtrl::ReadPoint(const std::string& Section, const std::string& Ident, const TPoint& Default) {
    return LuxStringToPoint(ReadString(Section, Ident, LuxPointToString(Default)));
}

void TLuxIniCtrl::WritePoint(const std::string& Section, const std::string& Ident, const TPoint& Value) {
    WriteString(Section, Ident, LuxPointToString(Value));
}

TRect TLuxIniCtrl::ReadRect(const std::string& Section, const std::string& Ident, const TRect& Default) {
    return LuxStringToRect(ReadString(Section, Ident, LuxRectToString(Default)));
}

void TLuxIniCtrl::WriteRect(const std::string& Section, const std::string& Ident, const TRect& Value) {
    WriteString(Section, Ident, LuxRectToString(Value));
}

void TLuxIniCtrl::ReadColorList(const std::string& Section, TStringList* Strings) {
    // Null lists are ignored. The section is used as given, not through GetSectionName, so it gets
    // no user prefix and is not remembered.
    if (!Strings) return;
    Strings->Clear();
    WithStore(false, [&](auto& store) { store.ReadSectionValues(Section, Strings); });
}

void TLuxIniCtrl::WriteColorList(const std::string& Section, TStringList* Strings) {
    if (!Strings) return;
    WithStore(true, [&](auto& store) {
        for (int i = 0; i < Strings->Count(); ++i) {
            // Lines without '=' are skipped. Entries already in the section are not removed first,
            // so names absent from Strings keep their stored values.
            if (Strings->Strings(i).find('=') == std::string::npos) continue;
            const std::string name = Strings->Names(i);
            store.WriteString(Section, name, Strings->Values(name));
        }
    });
}

void TLuxIniCtrl::ReadStrings(const std::string& Section, const std::string& Ident, TStringList* Strings) {
    // MaxEntries bounds how many counter entries are read or written.
    ReadStringsExt(Section, Ident, maxEntries_, Strings);
}

void TLuxIniCtrl::WriteStrings(const std::string& Section, const std::string& Ident, TStringList* Strings) {
    WriteStringsExt(Section, Ident, maxEntries_, Strings);
}

void TLuxIniCtrl::ReadStringsExt(const std::string& Section, const std::string& Ident, int Count,
                                 TStringList* Strings) {
    if (!Strings) return;
    Strings->Clear();
    const std::string s = GetSectionName(Section);
    WithStore(false, [&](auto& store) {
        TStringList keys;
        // The section's key names are read once, and each counter key is looked up among them
        // ignoring case.
        store.ReadSection(s, &keys);
        // An entry that is there but empty is part of the list; the first missing one ends it.
        for (int i = 0; i < Count; ++i) {
            const std::string key = Ident + GetCounterIdent(i);
            bool present = false;
            for (int k = 0; k < keys.Count() && !present; ++k) present = SameText(keys.Strings(k), key);
            // With the keys File0, File1 and File3, two strings are read; File3 is never reached,
            // because File2 is missing.
            if (!present) break;
            Strings->Add(store.ReadString(s, key, ""));
        }
    });
}

void TLuxIniCtrl::WriteStringsExt(const std::string& Section, const std::string& Ident, int Count,
                                  TStringList* Strings) {
    if (!Strings) return;
    const std::string s = GetSectionName(Section);
    WithStore(true, [&](auto& store) {
        // Only list entries go, whichever counter wrote them and however many there were: other
        // settings in the section stay (under "#ROOT" the section is every setting of the program).
        TStringList keys;
        store.ReadSection(s, &keys);
        for (int k = 0; k < keys.Count(); ++k)
            if (IsListEntry(keys.Strings(k), Ident)) store.DeleteKey(s, keys.Strings(k));
        // With Ident "File", twenty strings and a Count of 16 write File0 to File15; every older
        // list entry was already deleted above.
        const int n = std::min(Strings->Count(), Count);
        for (int i = 0; i < n; ++i) store.WriteString(s, Ident + GetCounterIdent(i), Strings->Strings(i));
    });
}

// --- Objects --------------------------------------------------------------------------------------

namespace {

bool IsOrdinalKind(TTypeKind k) {
    return k == TTypeKind::tkInteger || k == TTypeKind::tkChar || k == TTypeKind::tkEnumeration ||
           k == TTypeKind::tkSet;
}

bool IsStringKind(TTypeKind k) {
    return k == TTypeKind::tkString || k == TTypeKind::tkLString;
}

} // namespace

void LuxSaveObjectProperties(TCustomIniFile* IniFile, const std::string& Section, TPersistent* Object) {
    if (!IniFile || !Object) return;
    for (const TPropInfo* p : GetPropList(Object)) {
        // Properties without a setter, or marked as not stored, are skipped.
        if (!p->HasSetter() || !p->IsStored(Object)) continue;
        if (IsOrdinalKind(p->Kind)) {
            const std::int64_t v = p->GetOrd(Object);
            // An ordinal equal to its declared default is not written, and the value is narrowed
            // to int for WriteInteger.
            if (p->Default && *p->Default == v) continue;
            IniFile->WriteInteger(Section, p->Name, static_cast<int>(v));
        } else if (p->Kind == TTypeKind::tkFloat) {
            const double v = p->GetFloat(Object);
            // Zero floats and empty strings are not written either; LuxLoadObjectProperties then
            // leaves those properties unchanged.
            if (v != 0) IniFile->WriteString(Section, p->Name, FloatToStr(v, FixedSettings()));
        } else if (IsStringKind(p->Kind)) {
            const std::string v = p->GetStr(Object);
            if (!v.empty()) IniFile->WriteString(Section, p->Name, v);
        }
    }
}

void LuxLoadObjectProperties(TCustomIniFile* IniFile, const std::string& Section, TPersistent* Object) {
    if (!IniFile || !Object) return;
    for (const TPropInfo* p : GetPropList(Object)) {
        if (!p->HasSetter()) continue;
        if (IsOrdinalKind(p->Kind)) {
            const std::int64_t current = p->GetOrd(Object);
            // A missing ordinal is reset to its declared default, or kept at its current value
            // when it has none.
            if (IniFile->ValueExists(Section, p->Name)) {
                // A value outside the property's type (an edited file) leaves the property as it was.
                const std::int64_t v = IniFile->ReadInteger(Section, p->Name, static_cast<int>(current));
                if (p->InRange(v)) p->SetOrd(Object, v);
            } else
                p->SetOrd(Object, p->Default ? *p->Default : current);
        } else if (p->Kind == TTypeKind::tkFloat) {
            const std::string text = IniFile->ReadString(Section, p->Name, "");
            if (IsBlank(text)) continue;
            p->SetFloat(Object, ReadEither(
                                    text,
                                    [](const std::string& t, double& v) {
                                        return TryStrToFloat(t, v, FixedSettings());
                                    },
                                    [](const std::string& t) { return StrToFloat(t); }));
        } else if (IsStringKind(p->Kind)) {
            // The current value is the default, so a missing string entry leaves the property
            // unchanged.
            p->SetStr(Object, IniFile->ReadString(Section, p->Name, p->GetStr(Object)));
        }
    }
}

template <class Fn> void TLuxIniCtrl::WithObjectStore(bool write, Fn fn) {
    if (ToIni()) {
        TIniFile ini(GetIniName());
        fn(ini);
        return;
    }
    // The path is first opened under the TRegistryIniFile's own root. A chosen root other than
    // HKEY_CURRENT_USER closes that key and reopens the path under the chosen root, creating it
    // only when writing.
    TRegistryIniFile reg(GetRegPath(), write ? KEY_ALL_ACCESS : KEY_READ);
    const HKEY root = LuxGetRootKey(RegRoot);
    if (root != HKEY_CURRENT_USER) {
        TRegIniFile* r = reg.RegIniFile();
        r->CloseKey();
        r->SetRootKey(root);
        if (write)
            r->OpenKey(GetRegPath(), true);
        else
            r->OpenKeyReadOnly(GetRegPath());
    }
    if (!write && !reg.RegIniFile()->CurrentKey()) {
        // No key to read: nothing is there, not the root's keys.
        TIniFile none("");
        fn(none);
        return;
    }
    fn(reg);
}

void TLuxIniCtrl::ReadObject(const std::string& Section, TPersistent* Object) {
    const std::string s = GetSectionName(Section);
    // Both object helpers take a TCustomIniFile, so one lambda serves the INI, registry and empty
    // stores alike.
    WithObjectStore(false, [&](TCustomIniFile& store) { LuxLoadObjectProperties(&store, s, Object); });
}

void TLuxIniCtrl::WriteObject(const std::string& Section, TPersistent* Object) {
    const std::string s = GetSectionName(Section);
    WithObjectStore(true, [&](TCustomIniFile& store) { LuxSaveObjectProperties(&store, s, Object); });
}

void PublishLuxIniCtrl() {
    using namespace published;
    // Defaults: Common on, NetUser and AlphaCounter off, IniPrefix ppWindows, RegRoot
    // rpCurrentUser, MaxEntries 16 and Target itAuto. User, IniFile and RegPath declare no
    // default.
    PublishProperties<TLuxIniCtrl, TLuxCustomComponent>({
        LuxAboutProperty<TLuxIniCtrl>(),
        Field<TLuxIniCtrl>("Common", &TLuxIniCtrl::Common, true),
        Property<TLuxIniCtrl>(
            "NetUser", [](const TLuxIniCtrl& c) { return c.NetUser(); },
            [](TLuxIniCtrl& c, bool v) { c.SetNetUser(v); }, false),
        Property<TLuxIniCtrl>(
            "IniFile", [](const TLuxIniCtrl& c) { return c.IniFile(); },
            [](TLuxIniCtrl& c, const std::string& v) { c.SetIniFile(v); }),
        Field<TLuxIniCtrl>("User", &TLuxIniCtrl::User),
        Field<TLuxIniCtrl>("IniPrefix", &TLuxIniCtrl::IniPrefix, ppWindows),
        Field<TLuxIniCtrl>("RegRoot", &TLuxIniCtrl::RegRoot, rpCurrentUser),
        Field<TLuxIniCtrl>("RegPath", &TLuxIniCtrl::RegPath),
        Property<TLuxIniCtrl>(
            "AlphaCounter", [](const TLuxIniCtrl& c) { return c.AlphaCounter(); },
            [](TLuxIniCtrl& c, bool v) { c.SetAlphaCounter(v); }, false),
        Property<TLuxIniCtrl>(
            "MaxEntries", [](const TLuxIniCtrl& c) { return c.MaxEntries(); },
            [](TLuxIniCtrl& c, BYTE v) { c.SetMaxEntries(v); }, 16),
        Property<TLuxIniCtrl>(
            "Target", [](const TLuxIniCtrl& c) { return c.Target(); },
            [](TLuxIniCtrl& c, TLuxIniTarget v) { c.SetTarget(v); }, itAuto),
    });
    RegisterClass<TLuxIniCtrl>();
}
