/*
 * Streams components to and from a binary form, and keeps the registry that maps class names to
 * factories. TWriter writes a signature, then for each component its class name and name, a run of
 * name/value pairs ended by an empty string, its children written the same way, and another empty
 * string. TReader walks the same layout: it creates each child through the registered factory
 * under the current owner, sets properties through the type information, and queues object
 * references to resolve by name once the whole tree is read. DefineProperties lets an instance add
 * properties of its own. The writer writes these properties, and the reader hands each one to
 * whichever definition matches the name it is looking for.
 */
#include "platform/ui/Filer.h"

#include "platform/rtl/Exceptions.h"
#include "platform/ui/Collection.h"
#include "platform/ui/TypInfo.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace {

// The four bytes every root stream starts with; ReadRootComponent rejects a stream whose first
// four bytes differ.
const char kSignature[4] = {'V', 'X', 'F', '1'};

// Case-insensitive comparison for class, property and component names; strings of different
// lengths are unequal without comparing characters.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// These kinds are all written as a 64-bit vaInt through GetOrd and read back through SetOrd, sets
// included.
bool IsOrdinal(TTypeKind k) {
    return k == TTypeKind::tkInteger || k == TTypeKind::tkChar || k == TTypeKind::tkEnumeration ||
           k == TTypeKind::tkSet;
}

bool IsString(TTypeKind k) {
    return k == TTypeKind::tkString || k == TTypeKind::tkLString;
}

// Writes the low `bytes` bytes of v, least significant first: v = 0x0102 with bytes = 2 gives 02
// 01. At most 8 bytes fit the buffer.
void PutLE(TStream* stream, std::uint64_t v, int bytes) {
    unsigned char b[8];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    stream->WriteBuffer(b, bytes);
}

// Keyed by the upper-cased name so lookups ignore case, while each entry keeps the name as it was
// registered.
struct Classes {
    std::mutex lock;
    std::map<std::string, TRegisteredClass> byName; // by upper-case name
};

// The 80-bit extended format, whatever the precision of long double here: a value it cannot hold
// becomes the nearest it can (an infinity past its range).
constexpr int kExtendedBias = 16383;
constexpr int kExtendedDigits = 64;

// Writes eight significand bytes with an explicit integer bit, then two bytes of sign and 15-bit
// exponent. frexp gives v = m·2^e with m in [0.5, 1), which is 1.x·2^(e-1), hence biased = e - 1 +
// bias. For v = 1: m = 0.5, e = 1, biased = 16383, significand = 0.5·2^64 = 0x8000000000000000.
void PutExtended(TStream* stream, long double v) {
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = std::signbit(v) ? 0x8000 : 0;
    if (std::isnan(v)) {
        signAndExponent |= 0x7FFF;
        // A NaN is written with the integer bit and the top fraction bit set, so any payload is
        // lost.
        significand = 0xC000000000000000u;
    } else if (std::isinf(v)) {
        signAndExponent |= 0x7FFF;
        // Infinity has only the integer bit set in its significand.
        significand = 0x8000000000000000u;
    } else if (v != 0) {
        int e = 0;
        const long double m = std::frexp(std::fabs(v), &e); // [0.5, 1)
        const int biased = e - 1 + kExtendedBias;
        // An exponent past the format's range is written as infinity.
        if (biased >= 0x7FFF) {
            signAndExponent |= 0x7FFF;
            significand = 0x8000000000000000u;
        } else if (biased <= 0) {
            // Subnormal: the exponent field 0 stands for 1 - bias, without the integer bit.
            significand = static_cast<std::uint64_t>(std::ldexp(m, e - 2 + kExtendedBias + kExtendedDigits));
        } else {
            signAndExponent |= static_cast<std::uint16_t>(biased);
            significand = static_cast<std::uint64_t>(std::ldexp(m, kExtendedDigits));
        }
    }
    PutLE(stream, significand, 8);
    PutLE(stream, signAndExponent, 2);
}

// Reverses PutExtended: value = significand·2^(exponent - bias - 63), where exponent 0 counts as 1
// so subnormals scale by 1 - bias. For significand 2^63 and exponent 16383 this gives 2^63·2^-63 =
// 1. With exponent 0x7FFF, the shift drops the integer bit, so a zero fraction means infinity.
long double GetExtended(const unsigned char* b) {
    std::uint64_t significand = 0;
    for (int i = 7; i >= 0; --i) significand = significand << 8 | b[i];
    const unsigned signAndExponent = unsigned(b[8]) | unsigned(b[9]) << 8;
    const int exponent = static_cast<int>(signAndExponent & 0x7FFF);
    long double v;
    if (exponent == 0x7FFF)
        v = (significand << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                    : std::numeric_limits<long double>::quiet_NaN();
    else
        v = std::ldexp(static_cast<long double>(significand),
                       std::max(exponent, 1) - kExtendedBias - (kExtendedDigits - 1));
    return signAndExponent & 0x8000 ? -v : v;
}

// Made on first use and never destroyed, so registration and lookup work whatever the order of
// static construction and destruction.
Classes& TheClasses() {
    static auto* classes = new Classes;
    return *classes;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// --- Writer ---------------------------------------------------------------------------------------

void TWriter::WriteValue(TValueType type) {
    // Each value starts with a one-byte tag.
    const auto b = static_cast<std::uint8_t>(type);
    stream_->WriteBuffer(&b, 1);
}

// A 4-byte little-endian length, then the raw bytes. An empty string is a length of 0, which the
// layout also uses to end property and child lists.
void TWriter::WriteStr(const std::string& s) {
    PutLE(stream_, s.size(), 4);
    if (!s.empty()) stream_->WriteBuffer(s.data(), static_cast<std::int32_t>(s.size()));
}

// Always eight bytes of two's complement; ReadInteger joins the low and high halves again.
void TWriter::WriteInteger(std::int64_t Value) {
    WriteValue(TValueType::vaInt);
    PutLE(stream_, static_cast<std::uint64_t>(Value), 8);
}

void TWriter::WriteBoolean(bool Value) {
    WriteValue(Value ? TValueType::vaTrue : TValueType::vaFalse);
}

// The double's IEEE bits as they are, least significant byte first.
void TWriter::WriteFloat(double Value) {
    WriteValue(TValueType::vaFloat);
    std::uint64_t bits;
    std::memcpy(&bits, &Value, 8);
    PutLE(stream_, bits, 8);
}

void TWriter::WriteExtended(long double Value) {
    WriteValue(TValueType::vaExtended);
    PutExtended(stream_, Value);
}

void TWriter::WriteString(const std::string& Value) {
    WriteValue(TValueType::vaString);
    WriteStr(Value);
}

void TWriter::WriteListBegin() {
    WriteValue(TValueType::vaList);
}

void TWriter::WriteListEnd() {
    WriteValue(TValueType::vaNull);
}

// The root is set first so that references and event handlers are named relative to it.
void TWriter::WriteRootComponent(TComponent* Root) {
    root_ = Root;
    stream_->WriteBuffer(kSignature, 4);
    WriteComponent(Root);
}

void TWriter::WriteComponent(TComponent* Component) {
    // Called without WriteRootComponent, the first component becomes the root and no signature is
    // written.
    if (!root_) root_ = Component;
    WriteStr(Component->ClassName());
    WriteStr(Component->Name());
    WriteProperties(Component, "");
    WriteStr(""); // end of the properties
    // Each child is written in full, properties and its own children, before the next one.
    Component->GetChildren([this](TComponent* child) { WriteComponent(child); }, root_);
    WriteStr(""); // end of the children
}

// Only stored properties are written, and values equal to their default are left out; the reader
// then keeps whatever the constructor set.
void TWriter::WriteProperties(TPersistent* instance, const std::string& prefix) {
    for (const TPropInfo* p : GetPropList(instance)) {
        if (!p->IsStored(instance)) continue;
        const std::string name = prefix + p->Name;
        if (p->Kind == TTypeKind::tkClass) {
            if (!p->GetObject) continue;
            TObject* value = p->GetObject(instance);
            if (auto* component = dynamic_cast<TComponent*>(value)) {
                // A component is stored only as its name, so an unnamed or unsettable reference is
                // dropped; the reader resolves it as a fixup.
                if (!p->SetObject || component->Name().empty()) continue;
                WriteStr(name);
                WriteValue(TValueType::vaRef);
                WriteStr(component->Name());
            } else if (auto* collection = dynamic_cast<TCollection*>(value)) {
                // Layout: vaCollection, then for each item vaList, its properties and an empty
                // string, and finally vaNull.
                WriteStr(name);
                WriteValue(TValueType::vaCollection);
                for (int i = 0; i < collection->Count(); ++i) {
                    WriteValue(TValueType::vaList);
                    WriteProperties(collection->Items(i), "");
                    WriteStr("");
                }
                WriteValue(TValueType::vaNull);
            } else if (auto* persistent = dynamic_cast<TPersistent*>(value)) {
                // A nested object gets no tag of its own: its properties follow inline under a
                // dotted name such as "Font.Size".
                WriteProperties(persistent, name + ".");
            }
            continue;
        }
        // Read-only properties, other than the object cases above, are never written.
        if (!p->HasSetter()) continue;
        if (p->Kind == TTypeKind::tkMethod) {
            // An event is stored as the name the root publishes its handler's code under; a
            // handler the root does not publish is not stored.
            const TRawMethod m = p->GetMethod(instance);
            // MethodName maps the handler's code to a method name published by the root; an empty
            // result drops the event.
            const std::string method = m.Code ? MethodName(root_, m.Code) : std::string();
            if (method.empty()) continue;
            WriteStr(name);
            WriteValue(TValueType::vaIdent);
            WriteStr(method);
            continue;
        }
        if (IsOrdinal(p->Kind)) {
            const std::int64_t v = p->GetOrd(instance);
            // An ordinal equal to its declared default is left out unless WriteDefault is set.
            // With Default 0 and value 0, nothing is written.
            if (p->Default && *p->Default == v && !p->WriteDefault) continue;
            WriteStr(name);
            WriteInteger(v);
        } else if (p->Kind == TTypeKind::tkFloat) {
            const long double v = p->GetFloat(instance);
            // Floats and strings have an implied default of zero and empty.
            if (v == 0 && !p->WriteDefault) continue;
            WriteStr(name);
            if (p->FloatType == TFloatType::ftExtended)
                WriteExtended(v);
            else
                WriteFloat(static_cast<double>(v));
        } else if (IsString(p->Kind)) {
            const std::string v = p->GetStr(instance);
            if (v.empty() && !p->WriteDefault) continue;
            WriteStr(name);
            WriteString(v);
        }
    }
    // prefix_ is saved and restored because DefineProperties on a nested object runs inside the
    // outer one's pass. DefineProperty prepends it, so a custom property of Font is written as
    // "Font.X".
    const std::string saved = prefix_;
    prefix_ = prefix;
    instance->DefineProperties(this);
    prefix_ = saved;
}

void TWriter::DefineProperty(const std::string& Name, TReaderProc, TWriterProc WriteData, bool HasData) {
    // Without data or a writer procedure the custom property is left out entirely.
    if (!HasData || !WriteData) return;
    WriteStr(prefix_ + Name);
    WriteData(this);
}

void TWriter::DefineBinaryProperty(const std::string& Name, TStreamProc, TStreamProc WriteData,
                                   bool HasData) {
    if (!HasData || !WriteData) return;
    // The data is collected in memory first so the whole blob can go out as one length-prefixed
    // string after vaBinary.
    TMemoryStream data;
    WriteData(&data);
    WriteStr(prefix_ + Name);
    WriteValue(TValueType::vaBinary);
    WriteStr(
        std::string(reinterpret_cast<const char*>(data.Memory()), static_cast<std::size_t>(data.Size())));
}

// --- Reader ---------------------------------------------------------------------------------------

std::uint32_t TReader::ReadU32() {
    unsigned char b[4];
    stream_->ReadBuffer(b, 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

std::string TReader::ReadStr() {
    const std::uint32_t n = ReadU32();
    // The length is checked against the bytes left before allocating, so a corrupt length raises
    // EReadError rather than asking for a huge buffer.
    if (n > stream_->Size() - stream_->Position()) throw EReadError();
    std::string s(n, '\0');
    if (n) stream_->ReadBuffer(s.data(), static_cast<std::int32_t>(n));
    return s;
}

TValueType TReader::ReadValue() {
    std::uint8_t b;
    stream_->ReadBuffer(&b, 1);
    // A byte above vaExtended's value is rejected as an unknown tag.
    if (b > static_cast<std::uint8_t>(TValueType::vaExtended)) throw EReadError("Invalid property value");
    return static_cast<TValueType>(b);
}

TValueType TReader::NextValue() {
    const TValueType v = ReadValue();
    // A peek: reads the tag, then steps back one byte.
    stream_->Seek(-1, TSeekOrigin::soCurrent);
    return v;
}

// The vaInt tag, then the low 32 bits, then the high 32 bits.
std::int64_t TReader::ReadInteger() {
    if (ReadValue() != TValueType::vaInt) throw EReadError("Invalid property value");
    const std::uint64_t lo = ReadU32();
    const std::uint64_t hi = ReadU32();
    return static_cast<std::int64_t>(lo | hi << 32);
}

bool TReader::ReadBoolean() {
    const TValueType v = ReadValue();
    if (v != TValueType::vaTrue && v != TValueType::vaFalse) throw EReadError("Invalid property value");
    return v == TValueType::vaTrue;
}

// Accepts either float tag; an extended value is decoded from its ten bytes, and a double is
// widened.
long double TReader::ReadNumber() {
    const TValueType type = ReadValue();
    if (type == TValueType::vaExtended) {
        unsigned char b[10];
        stream_->ReadBuffer(b, 10);
        return GetExtended(b);
    }
    if (type != TValueType::vaFloat) throw EReadError("Invalid property value");
    const std::uint64_t lo = ReadU32();
    const std::uint64_t hi = ReadU32();
    const std::uint64_t bits = lo | hi << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

double TReader::ReadFloat() {
    return static_cast<double>(ReadNumber());
}

std::string TReader::ReadString() {
    if (ReadValue() != TValueType::vaString) throw EReadError("Invalid property value");
    return ReadStr();
}

void TReader::ReadListBegin() {
    if (ReadValue() != TValueType::vaList) throw EReadError("Invalid property value");
}

void TReader::ReadListEnd() {
    if (ReadValue() != TValueType::vaNull) throw EReadError("Invalid property value");
}

// Peeks for the vaNull that ends a list, without consuming it.
bool TReader::EndOfList() {
    return NextValue() == TValueType::vaNull;
}

// Skips one value of any tag, using the same payload sizes the writer uses. Tags not listed carry
// no payload here.
void TReader::SkipValue() {
    switch (ReadValue()) {
    case TValueType::vaList:
        while (!EndOfList()) SkipValue();
        ReadListEnd();
        break;
    case TValueType::vaCollection:
        while (!EndOfList()) {
            if (ReadValue() != TValueType::vaList) throw EReadError("Invalid property value");
            // Each collection item is a run of names ended by an empty string, and each name's
            // value is skipped in turn.
            for (std::string name = ReadStr(); !name.empty(); name = ReadStr()) SkipValue();
        }
        ReadListEnd();
        break;
    case TValueType::vaInt:
    case TValueType::vaFloat:
        stream_->Seek(8, TSeekOrigin::soCurrent);
        break;
    case TValueType::vaExtended:
        stream_->Seek(10, TSeekOrigin::soCurrent);
        break;
    case TValueType::vaString:
    case TValueType::vaBinary:
    case TValueType::vaRef:
    case TValueType::vaIdent:
        ReadStr();
        break;
    default:
        break;
    }
}

TComponent* TReader::ReadRootComponent(TComponent* Root) {
    unresolved_ = false;
    char signature[4];
    stream_->ReadBuffer(signature, 4);
    if (std::memcmp(signature, kSignature, 4) != 0) throw EReadError("Invalid stream format");
    const std::string className = ReadStr();
    const std::string name = ReadStr();
    bool made = false;
    if (!Root) {
        // With no root supplied, the class is made through the registered factory with no owner;
        // it is deleted again if reading fails.
        Root = FindClass(className)(nullptr);
        made = true;
    } else if (!SameText(Root->ClassName(), className)) {
        throw EReadError("Invalid stream format");
    }
    // The root owns and parents the top-level children.
    root_ = owner_ = parent_ = Root;
    try {
        if (!name.empty()) Root->SetName(name);
        Root->ReadState(this);
    } catch (...) {
        // csReading is cleared from every component registered so far before the exception goes
        // on.
        for (TComponent* c : loaded_) c->state_ = c->state_ - TComponentState{TComponentStateItem::csReading};
        if (made) delete Root;
        throw;
    }
    // Fixups wait until the whole tree is read, so a reference may name a component that comes
    // later in the stream. A name that matches nothing leaves the property unset without an error.
    for (const Fixup& f : fixups_) {
        TComponent* target = SameText(Root->Name(), f.name) ? Root : Root->FindComponent(f.name);
        if (target) static_cast<const TPropInfo*>(f.prop)->SetObject(f.instance, target);
    }
    fixups_.clear();
    // What the read components made of their own while they were built.
    TComponent::DeliverInsertions(Root);
    // loaded_ is moved into a local so it is empty while Loaded runs. Components get Loaded in the
    // order ReadComponentData registered them, each parent before its children.
    const auto loaded = std::move(loaded_);
    for (TComponent* c : loaded) {
        c->state_ =
            c->state_ - TComponentState{TComponentStateItem::csReading, TComponentStateItem::csLoading};
        c->Loaded();
    }
    // Unresolved event handlers are reported only after every component has had Loaded; then a
    // root made here is deleted.
    if (unresolved_) {
        unresolved_ = false;
        if (made) delete Root;
        throw EReadError("Invalid property value");
    }
    return Root;
}

void TReader::ReadComponentData(TComponent* Instance) {
    // The instance is registered and flagged before its properties and children are read.
    loaded_.push_back(Instance);
    Instance->state_ =
        Instance->state_ + TComponentState{TComponentStateItem::csReading, TComponentStateItem::csLoading};
    for (std::string name = ReadStr(); !name.empty(); name = ReadStr()) ReadProperty(Instance, name);
    TComponent* const savedParent = parent_;
    TComponent* const savedOwner = owner_;
    // Children are read with the instance's child parent and child owner, the owner falling back
    // to the root. Both are saved and restored so nested components do not leak them.
    parent_ = Instance->GetChildParent();
    owner_ = Instance->GetChildOwner() ? Instance->GetChildOwner() : root_;
    // ReadComponent returns null at the empty class name that ends the children.
    while (ReadComponent()) {
    }
    parent_ = savedParent;
    owner_ = savedOwner;
}

TComponent* TReader::ReadComponent() {
    const std::string className = ReadStr();
    if (className.empty()) return nullptr;
    const std::string name = ReadStr();
    // Created under the current owner; an unknown class name throws EClassNotFound from FindClass.
    TComponent* child = FindClass(className)(owner_);
    try {
        TComponent::DeliverInsertion(child);
        child->SetName(name);
        child->ReadState(this);
    } catch (...) {
        // The child is taken out of loaded_ before it is deleted, so no later pass touches a freed
        // component.
        loaded_.erase(std::remove(loaded_.begin(), loaded_.end(), child), loaded_.end());
        delete child;
        throw;
    }
    return child;
}

void TReader::ReadProperty(TPersistent* instance, const std::string& name) {
    // For a dotted name such as "Font.Size", the Font object is fetched and "Size" is read on it;
    // a missing or non-object part throws.
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) {
        const TPropInfo* p = GetPropInfo(instance, name.substr(0, dot));
        auto* inner = p && p->Kind == TTypeKind::tkClass && p->GetObject
                          ? dynamic_cast<TPersistent*>(p->GetObject(instance))
                          : nullptr;
        if (!inner) throw EReadError("Property " + name.substr(0, dot) + " does not exist");
        ReadProperty(inner, name.substr(dot + 1));
        return;
    }
    const TPropInfo* p = GetPropInfo(instance, name);
    if (!p) {
        // Not published: DefineProperties is asked with wanted_ set, and a matching definition
        // consumes the value. wanted_ is saved because definitions can themselves read nested
        // properties.
        const std::string savedWanted = wanted_;
        wanted_ = name;
        taken_ = false;
        instance->DefineProperties(this);
        const bool taken = taken_;
        wanted_ = savedWanted;
        taken_ = false;
        if (!taken) throw EReadError("Property " + name + " does not exist");
        return;
    }
    // Tested before the setter check, so a collection property without a setter is still filled in
    // place.
    if (p->Kind == TTypeKind::tkClass && NextValue() == TValueType::vaCollection) {
        auto* collection = p->GetObject ? dynamic_cast<TCollection*>(p->GetObject(instance)) : nullptr;
        if (!collection) throw EReadError("Invalid property value");
        ReadCollection(collection);
        return;
    }
    if (!p->HasSetter()) {
        // A read-only property's value is read and discarded.
        SkipValue();
        return;
    }
    if (p->Kind == TTypeKind::tkMethod) {
        const TValueType v = ReadValue();
        // vaNil clears the handler, and vaIdent names a method published by the root. A name that
        // is missing or has the wrong signature only sets unresolved_, so reading continues and
        // the error comes at the end.
        if (v == TValueType::vaNil) {
            p->SetMethod(instance, TRawMethod{});
            return;
        }
        if (v != TValueType::vaIdent) throw EReadError("Invalid property value");
        const std::string method = ReadStr();
        const auto entry = FindPublishedMethod(root_, method);
        if (!entry || entry->Signature != p->MethodSignature) {
            unresolved_ = true;
            return;
        }
        p->SetMethod(instance, TRawMethod{entry->Code, root_, entry->Signature});
        return;
    }
    if (IsOrdinal(p->Kind)) {
        // Ordinals accept vaInt or a boolean tag, true as 1 and false as 0; a value the property's
        // range refuses throws.
        const std::int64_t v = NextValue() == TValueType::vaInt ? ReadInteger() : ReadBoolean() ? 1 : 0;
        if (!p->InRange(v)) throw EReadError("Invalid property value");
        p->SetOrd(instance, v);
    } else if (p->Kind == TTypeKind::tkFloat) {
        p->SetFloat(instance, ReadNumber());
    } else if (IsString(p->Kind)) {
        p->SetStr(instance, ReadString());
    } else if (p->Kind == TTypeKind::tkClass) {
        // vaNil sets the reference to null; vaRef queues a fixup by name for ReadRootComponent.
        const TValueType v = ReadValue();
        if (v == TValueType::vaNil)
            p->SetObject(instance, nullptr);
        else if (v == TValueType::vaRef)
            fixups_.push_back(Fixup{instance, p, ReadStr()});
        else
            throw EReadError("Invalid property value");
    } else {
        SkipValue();
    }
}

void TReader::ReadCollection(TCollection* collection) {
    // Consumes the vaCollection tag that ReadProperty only peeked.
    ReadValue();
    // Existing items are cleared, and one item is added per vaList. EndUpdate is called on both
    // the normal and the failing path.
    collection->BeginUpdate();
    try {
        collection->Clear();
        while (!EndOfList()) {
            if (ReadValue() != TValueType::vaList) throw EReadError("Invalid property value");
            TCollectionItem* item = collection->Add();
            for (std::string name = ReadStr(); !name.empty(); name = ReadStr()) ReadProperty(item, name);
        }
        ReadListEnd();
    } catch (...) {
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

void TReader::DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc, bool) {
    // Only the first definition with the wanted name takes the value, and its procedure must
    // consume it.
    if (taken_ || !ReadData || !SameText(Name, wanted_)) return;
    taken_ = true;
    ReadData(this);
}

void TReader::DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc, bool) {
    if (taken_ || !ReadData || !SameText(Name, wanted_)) return;
    taken_ = true;
    // The payload reaches ReadData as a memory stream built from the length-prefixed string.
    if (ReadValue() != TValueType::vaBinary) throw EReadError("Invalid property value");
    TMemoryStream data(ReadStr());
    ReadData(&data);
}

// --- Values the rules leave out --------------------------------------------------------------------

void DefineExplicitDefaults(TFiler* Filer, TPersistent* Instance,
                            std::initializer_list<std::string_view> Names) {
    // For each dotted name, walks to the object that holds the last property. When that property's
    // value is one the writer would leave out (its ordinal default, an empty string, a zero
    // float), it is defined as a custom property so it is written anyway. It reads back through
    // the published property of the same name, so no reader procedure is given.
    for (std::string_view name : Names) {
        TObject* holder = Instance;
        const TPropInfo* p = nullptr;
        for (std::string_view rest = name; holder;) {
            const std::size_t dot = rest.find('.');
            p = GetPropInfo(holder, std::string(rest.substr(0, dot)));
            // A property that is missing or not stored yields null, so leftOut stays false and
            // nothing extra is written.
            if (!p || !p->IsStored(holder)) p = nullptr;
            if (!p || dot == std::string_view::npos) break;
            holder = p->GetObject ? p->GetObject(holder) : nullptr;
            rest = rest.substr(dot + 1);
        }
        bool leftOut = false;
        if (p && holder && p->HasSetter()) {
            if (IsOrdinal(p->Kind))
                leftOut = p->Default && *p->Default == p->GetOrd(holder);
            else if (IsString(p->Kind))
                leftOut = p->GetStr(holder).empty();
            else if (p->Kind == TTypeKind::tkFloat)
                leftOut = p->GetFloat(holder) == 0;
        }
        Filer->DefineProperty(
            std::string(name), nullptr,
            [p, holder](TWriter* Writer) {
                // Anything neither ordinal nor string is written as a double.
                if (IsOrdinal(p->Kind))
                    Writer->WriteInteger(p->GetOrd(holder));
                else if (IsString(p->Kind))
                    Writer->WriteString(p->GetStr(holder));
                else
                    Writer->WriteFloat(p->GetFloat(holder));
            },
            leftOut);
    }
}

// --- Classes --------------------------------------------------------------------------------------

void RegisterClass(const std::string& ClassName, TComponentFactory Factory) {
    Classes& c = TheClasses();
    std::lock_guard<std::mutex> g(c.lock);
    // Registering a name again, in any case, replaces the earlier factory.
    c.byName[Upper(ClassName)] = TRegisteredClass{ClassName, std::move(Factory)};
}

std::vector<TRegisteredClass> GetRegisteredClasses() {
    Classes& c = TheClasses();
    std::lock_guard<std::mutex> g(c.lock);
    std::vector<TRegisteredClass> list;
    // Returned in order of the upper-cased names.
    for (const auto& [upper, entry] : c.byName) list.push_back(entry);
    return list;
}

TComponentFactory GetClass(const std::string& ClassName) {
    Classes& c = TheClasses();
    std::lock_guard<std::mutex> g(c.lock);
    auto it = c.byName.find(Upper(ClassName));
    // An unknown name gives an empty factory; FindClass turns that into EClassNotFound.
    return it == c.byName.end() ? TComponentFactory() : it->second.Factory;
}

TComponentFactory FindClass(const std::string& ClassName) {
    TComponentFactory f = GetClass(ClassName);
    if (!f) throw EClassNotFound("Class " + ClassName + " not found");
    return f;
}
