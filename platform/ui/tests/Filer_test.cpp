/*
 * Round-trips components through the binary filer: TWriter writes a root with the components it
 * reports as children, their published and defined properties and their event names, and TReader
 * rebuilds them, either creating the root or filling one it is given. The test classes publish
 * their properties and register their classes in static initializers before any test runs, so the
 * reader can find classes and properties by name. The tests check which values are left out at
 * their defaults, that damaged or out-of-range input throws and leaves the target's value as it
 * was, that references and events are resolved against the root, and that a collection loads in
 * one update.
 */
#include "platform/ui/Filer.h"
#include "platform/ui/PublishedRows.h"

#include "platform/ui/Collection.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"
#include "platform/ui/tests/support/ComponentStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// Outside the anonymous namespace, so that their class names are plain.
enum TShade { shLight, shMedium, shDark };
// Gives the property machinery the enumeration's first and last member, which the range check on
// read ordinals uses: a Shade outside shLight..shDark is refused.
VX_ENUM_RANGE(TShade, shLight, shDark)
enum class TMark { mkA, mkB, mkC };
// The range of the scoped enumeration bounds the set's members, so a Marks value with a bit above
// mkC is refused.
VX_ENUM_RANGE(TMark, TMark::mkA, TMark::mkC)

class TPen2 : public TPersistent {
public:
    // Published with default 1, so a pen at width 1 writes no Width.
    int Width = 1;
    std::string Style;
};

// A component with one property of every kind, a sub-object, a reference and two defined ones.
class TItem : public TComponent {
public:
    explicit TItem(TComponent* AOwner) : TComponent(AOwner) {}
    ~TItem() override = default;

    // Starts at the published default 3, so an untouched item writes no Count.
    int Count = 3;
    TShade Shade = shMedium;
    TSet<TMark> Marks;
    double Ratio = 0;
    std::string Caption;
    char Letter = 'x';
    bool Flag = true;
    TPen2 Pen;
    TComponent* Link = nullptr;
    std::string Data;               // the binary property "Data"
    std::vector<std::string> Extra; // the property "Extra", a list
    // Set in ReadState to show which parent the reader had set while this item was read.
    TComponent* ReaderParent = nullptr;
    int LoadedCalls = 0;
    // Whether csLoading is still on right after the inherited ReadState, that is, before Loaded
    // has run.
    bool LoadingWhileRead = false;

    // Each defined property is written only when its last argument is true, so an empty Data or
    // Extra adds nothing to the stream.
    void DefineProperties(TFiler* Filer) override {
        Filer->DefineBinaryProperty(
            "Data",
            [this](TStream* s) {
                // The comma joins two steps: assign sizes Data to the handed stream, then
                // ReadBuffer reads exactly that many bytes.
                Data.assign(static_cast<std::size_t>(s->Size()), '\0'),
                    s->ReadBuffer(Data.data(), static_cast<std::int32_t>(Data.size()));
            },
            [this](TStream* s) { s->WriteBuffer(Data.data(), static_cast<std::int32_t>(Data.size())); },
            !Data.empty());
        Filer->DefineProperty(
            "Extra",
            [this](TReader* r) {
                Extra.clear();
                // Strings are read until the end marker, so an empty string in the middle, as in
                // one, empty, three, is kept.
                r->ReadListBegin();
                while (!r->EndOfList()) Extra.push_back(r->ReadString());
                r->ReadListEnd();
            },
            [this](TWriter* w) {
                w->WriteListBegin();
                for (const auto& e : Extra) w->WriteString(e);
                w->WriteListEnd();
            },
            !Extra.empty());
    }
    // The parent is captured before the inherited ReadState and the loading flag after it, so the
    // test sees the parent the reader set and that csLoading is on while properties are read.
    void ReadState(TReader* Reader) override {
        ReaderParent = Reader->Parent();
        TComponent::ReadState(Reader);
        LoadingWhileRead = ComponentState().Contains(TComponentStateItem::csLoading);
    }

protected:
    // Counts calls, so the test can require one call per read and csLoading cleared afterwards.
    void Loaded() override { ++LoadedCalls; }
};

// Writes the items it owns as its children.
class TBox : public TComponent {
public:
    using TComponent::TComponent;
    int Size = 0;
    // Reports every owned component as a child so the writer streams them; GetChildOwner makes the
    // box the owner of what the reader creates.
    void GetChildren(TGetChildProc Proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
    TComponent* GetChildOwner() override { return this; }
};

// Declares Shade again with another default.
class TDarkItem : public TItem {
public:
    // Starts at the redeclared default shDark, so a fresh TDarkItem writes no Shade.
    explicit TDarkItem(TComponent* AOwner) : TItem(AOwner) { Shade = shDark; }
};

namespace {

// Runs during static initialization of this file, before any test. Publishing with a base class
// puts the base's properties first, which is why Name and Tag lead the list checked below.
const bool kRegistered = [] {
    using namespace published;
    PublishProperties<TPen2>({Field<TPen2>("Width", &TPen2::Width, 1), Field<TPen2>("Style", &TPen2::Style)});
    PublishProperties<TItem, TComponent>({
        Field<TItem>("Count", &TItem::Count, 3),
        Field<TItem>("Shade", &TItem::Shade, shMedium),
        Field<TItem>("Marks", &TItem::Marks, 0),
        Field<TItem>("Ratio", &TItem::Ratio),
        Field<TItem>("Caption", &TItem::Caption),
        Field<TItem>("Letter", &TItem::Letter, 'x'),
        Field<TItem>("Flag", &TItem::Flag, 1),
        Property<TItem>(
            "Pen", [](const TItem& i) { return const_cast<TPen2*>(&i.Pen); }, nullptr),
        Field<TItem>("Link", &TItem::Link),
    });
    // Shade is declared again through accessors with default shDark; the next test shows it keeps
    // its place among TItem's properties.
    PublishProperties<TDarkItem, TItem>({Property<TDarkItem>(
        "Shade", [](const TDarkItem& i) { return i.Shade; }, [](TDarkItem& i, TShade v) { i.Shade = v; },
        shDark)});
    PublishProperties<TBox, TComponent>({Field<TBox>("Size", &TBox::Size)});
    RegisterClass<TItem>();
    RegisterClass<TBox>();
    return true;
}();

// Writes the root into a memory stream and returns every byte, so tests can search or patch the
// result as a string.
std::string Save(TComponent* root) {
    TMemoryStream stream;
    TWriter writer(&stream);
    writer.WriteRootComponent(root);
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<std::size_t>(stream.Size()));
}

// A nullptr root makes the reader create the root from the class named in the stream; the caller
// owns it.
std::unique_ptr<TComponent> Load(const std::string& bytes) {
    TMemoryStream stream(bytes);
    TReader reader(&stream);
    return std::unique_ptr<TComponent>(reader.ReadRootComponent(nullptr));
}

bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

} // namespace

// Lookup by name ignores case, as count and MARKS show, and a bool property reports tkEnumeration.
TEST(Filer, PublishedPropertiesOfTheMostDerivedClassAncestorsFirst) {
    TItem item(nullptr);
    std::vector<std::string> names;
    for (const TPropInfo* p : GetPropList(&item)) names.push_back(p->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Count", "Shade", "Marks", "Ratio", "Caption",
                                               "Letter", "Flag", "Pen", "Link"}));
    const struct {
        const char* name;
        TTypeKind kind;
    } kinds[] = {{"count", TTypeKind::tkInteger},    {"Shade", TTypeKind::tkEnumeration},
                 {"MARKS", TTypeKind::tkSet},        {"Ratio", TTypeKind::tkFloat},
                 {"Caption", TTypeKind::tkLString},  {"Letter", TTypeKind::tkChar},
                 {"Flag", TTypeKind::tkEnumeration}, {"Pen", TTypeKind::tkClass}};
    for (const auto& k : kinds) {
        const TPropInfo* p = GetPropInfo(&item, k.name);
        ASSERT_NE(p, nullptr) << k.name;
        EXPECT_EQ(p->Kind, k.kind) << k.name;
    }
    EXPECT_EQ(GetPropInfo(&item, "Missing"), nullptr);
    EXPECT_FALSE(GetPropInfo(&item, "Pen")->HasSetter())
        << "a sub-object is changed through its own properties";
}

TEST(Filer, APropertyDeclaredAgainKeepsItsPlaceWithTheNewDefault) {
    TDarkItem item(nullptr);
    std::vector<std::string> names;
    for (const TPropInfo* p : GetPropList(&item)) names.push_back(p->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Count", "Shade", "Marks", "Ratio", "Caption",
                                               "Letter", "Flag", "Pen", "Link"}));
    EXPECT_EQ(GetPropInfo(&item, "shade")->Default, shDark);
    // A fresh TDarkItem at shDark writes no Shade, so the redeclared default, not shMedium, is the
    // one compared.
    EXPECT_FALSE(Contains(Save(&item), "Shade")) << "the new default is not written";
}

// Saves a box holding one item at its defaults and one with every property changed, reads it back
// and checks each value, that defaults were left out, that Link points to the new first item and
// that writing again gives the same bytes.
TEST(Filer, ARootWithChildrenComesBackWithEveryPropertyAndItsDefinedBytes) {
    TBox box(nullptr);
    box.SetName("Box1");
    box.Size = 7;
    auto* first = new TItem(&box);
    first->SetName("First");
    auto* second = new TItem(&box);
    second->SetName("Second");
    second->Count = -5;
    second->Shade = shDark;
    second->Marks = {TMark::mkA, TMark::mkC};
    second->Ratio = 2.5;
    // Carries a NUL and a non-ASCII byte with an explicit length of 6, so the string must be
    // stored by its length, not up to a terminator.
    second->Caption = std::string("caf\xe9\0!", 6);
    second->Letter = 'q';
    second->Flag = false;
    second->Tag = 99;
    second->Pen.Width = 4;
    second->Pen.Style = "dash";
    second->Link = first;
    // Every byte value from 0 to 255 once.
    for (int b = 0; b < 256; ++b) second->Data += static_cast<char>(b);
    second->Extra = {"one", "", "three"};

    const std::string bytes = Save(&box);
    // The stream opens with a four-byte signature that the reader checks.
    EXPECT_EQ(bytes.substr(0, 4), "VXF1");
    EXPECT_TRUE(Contains(bytes, second->Data)) << "a binary property is stored as its writer wrote it";
    // Values at their declared default are not written.
    const std::string firstPart = bytes.substr(0, bytes.find("Second"));
    for (const char* name :
         {"Count", "Shade", "Marks", "Ratio", "Caption", "Letter", "Flag", "Data", "Extra", "Pen."})
        EXPECT_FALSE(Contains(firstPart, name)) << name;

    auto loaded = Load(bytes);
    auto* box2 = dynamic_cast<TBox*>(loaded.get());
    ASSERT_NE(box2, nullptr);
    EXPECT_EQ(box2->Name(), "Box1");
    EXPECT_EQ(box2->Size, 7);
    ASSERT_EQ(box2->ComponentCount(), 2);
    auto* a = dynamic_cast<TItem*>(box2->Components(0));
    auto* b = dynamic_cast<TItem*>(box2->Components(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Name(), "First");
    EXPECT_EQ(a->Count, 3);
    EXPECT_TRUE(a->Data.empty());
    EXPECT_EQ(b->Name(), "Second");
    EXPECT_EQ(b->Count, -5);
    EXPECT_EQ(b->Shade, shDark);
    EXPECT_TRUE(b->Marks == (TSet<TMark>{TMark::mkA, TMark::mkC}));
    EXPECT_EQ(b->Ratio, 2.5);
    EXPECT_EQ(b->Caption, second->Caption);
    EXPECT_EQ(b->Letter, 'q');
    EXPECT_FALSE(b->Flag);
    EXPECT_EQ(b->Tag, 99);
    EXPECT_EQ(b->Pen.Width, 4);
    EXPECT_EQ(b->Pen.Style, "dash");
    EXPECT_EQ(b->Link, a) << "a reference is resolved once every component is read";
    EXPECT_EQ(b->Data, second->Data);
    EXPECT_EQ(b->Extra, second->Extra);
    for (TItem* item : {a, b}) {
        EXPECT_EQ(item->ReaderParent, box2) << "children are read with their parent in the reader";
        EXPECT_TRUE(item->LoadingWhileRead);
        EXPECT_EQ(item->LoadedCalls, 1);
        EXPECT_FALSE(item->ComponentState().Contains(TComponentStateItem::csLoading));
    }
    EXPECT_EQ(Save(box2), bytes) << "written again, the same bytes";

    // Read into an existing root of the same class.
    TBox into(nullptr);
    TMemoryStream stream(bytes);
    TReader reader(&stream);
    // Given an existing root of the stream's class, the reader fills and returns it; a root of
    // another class throws EReadError.
    EXPECT_EQ(reader.ReadRootComponent(&into), &into);
    EXPECT_EQ(into.ComponentCount(), 2);
    TItem wrong(nullptr);
    TMemoryStream again(bytes);
    TReader reader2(&again);
    EXPECT_THROW(reader2.ReadRootComponent(&wrong), EReadError);
}

// Every prefix of a good stream, from zero bytes up to one byte short, must throw EReadError.
TEST(Filer, DamagedStreamsAreRefused) {
    TBox box(nullptr);
    auto* item = new TItem(&box);
    item->SetName("It");
    item->Caption = "text";
    item->Data = "0123456789";
    item->Extra = {"a"};
    const std::string good = Save(&box);

    // Cut off anywhere: refused, and nothing made is left behind (the leak checker watches).
    for (std::size_t n = 0; n < good.size(); ++n) EXPECT_THROW(Load(good.substr(0, n)), EReadError) << n;

    // Returns a copy of the good stream with the first match of what replaced by with; EXPECT_NE
    // reports a pattern that is not found.
    auto patched = [&](const std::string& what, const std::string& with) {
        std::string s = good;
        const std::size_t at = s.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return s.replace(at, what.size(), with);
    };
    // Each stream changes one thing in the good bytes, and every one must be refused as a read
    // error.
    const struct {
        const char* why;
        std::string bytes;
    } refused[] = {
        {"not our signature", "VXF2" + good.substr(4)},
        {"a length past the end", patched(std::string("\x0a\0\0\0"
                                                      "0123456789",
                                                      14),
                                          std::string("\xff\xff\xff\x7f"
                                                      "0123456789",
                                                      14))},
        {"a property nobody has", patched("Caption", "Caxtion")},
        {"a defined property nobody defines", patched("Extra", "Extro")},
        {"a value of the wrong kind",
         patched(std::string("\x04\x04\0\0\0text", 9), std::string("\x06\x04\0\0\0text", 9))},
        {"an unknown value tag",
         patched(std::string("\x04\x04\0\0\0text", 9), std::string("\x3f\x04\0\0\0text", 9))},
    };
    for (const auto& r : refused) EXPECT_THROW(Load(r.bytes), EReadError) << r.why;
    // An unknown class name throws EClassNotFound instead, as FindClass does; GetClass answers
    // null without throwing.
    EXPECT_THROW(Load(patched("TItem", "TNone")), EClassNotFound);
    EXPECT_THROW(FindClass("TNone"), EClassNotFound);
    EXPECT_FALSE(GetClass("TNone"));
    EXPECT_TRUE(GetClass("titem")) << "class names are found without regard to case";
}

// Each ordinal kind by its type's range: an enumeration from its first to its last member, a
// boolean 0 and 1, a set only its members, a character and a 32-bit integer by their width.
TEST(Filer, AnOrdinalOutsideItsTypeIsRefusedAndThePropertyStaysAsItWas) {
    // 64-bit bounds, so values one past the char and 32-bit ranges can be expressed: intMax + 1 is
    // 2147483648.
    constexpr std::int64_t charMin = std::numeric_limits<char>::min();
    constexpr std::int64_t charMax = std::numeric_limits<char>::max();
    constexpr std::int64_t intMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t intMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        const char* property;
        std::int64_t value;
        bool taken;
    } cases[] = {
        {"Shade", shDark, true},
        {"Shade", shDark + 1, false},
        {"Shade", -1, false},
        {"Shade", 13107712, false},
        {"Flag", 0, true},
        {"Flag", 2, false},
        {"Flag", -1, false},
        {"Marks", 0b111, true},
        {"Marks", 0b1000, false},
        {"Marks", -1, false},
        {"Letter", charMin, true},
        {"Letter", charMax, true},
        {"Letter", charMin - 1, false},
        {"Letter", charMax + 1, false},
        {"Count", intMin, true},
        {"Count", intMax, true},
        {"Count", intMin - 1, false},
        {"Count", intMax + 1, false},
        {"Count", std::int64_t{1} << 40, false},
    };
    // A default item is saved once, and each case appends one property with its integer, whatever
    // that property's kind, so the reader's range check is the only guard.
    TItem source(nullptr);
    source.SetName("It");
    const TStreamedComponent written = ParseComponentStream(Save(&source));
    for (const auto& c : cases) {
        TStreamedComponent patched = written;
        patched.Properties.emplace_back(c.property, FilerInteger(c.value));
        TMemoryStream stream(ComponentStreamBytes(patched));
        TItem target(nullptr);
        // Each target starts away from the declared defaults, so an unchanged value after a
        // refused read shows that nothing was written to it.
        target.Count = 5;
        target.Shade = shLight;
        target.Marks = TSet<TMark>{TMark::mkB};
        target.Letter = 'q';
        target.Flag = false;
        const TPropInfo* p = GetPropInfo(&target, c.property);
        ASSERT_NE(p, nullptr) << c.property;
        const std::int64_t before = p->GetOrd(&target);
        if (c.taken) {
            EXPECT_NO_THROW(TReader(&stream).ReadRootComponent(&target)) << c.property << " " << c.value;
            EXPECT_EQ(p->GetOrd(&target), c.value) << c.property;
            continue;
        }
        try {
            TReader(&stream).ReadRootComponent(&target);
            ADD_FAILURE() << c.property << " " << c.value << " was taken";
        } catch (const EReadError& e) {
            // A refusal is a read error carrying exactly this message.
            EXPECT_EQ(e.Message, "Invalid property value") << c.property << " " << c.value;
        }
        EXPECT_EQ(p->GetOrd(&target), before) << c.property << " " << c.value;
    }
}

// A published collection: rows of a table, each with published properties of its own.
class TRow : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    std::string Title;
    int Width = 0;
    TPen2 Pen;
};

class TRows : public TCollection {
public:
    // The item class is given to the collection, so Add creates TRow objects.
    TRows() : TCollection(ItemClassOf<TRow>()) {}
    TRow* Row(int i) const { return static_cast<TRow*>(Items(i)); }
    // Counts Update calls; a whole read is expected to end in exactly one.
    int updates = 0;

protected:
    void Update(TCollectionItem*) override { ++updates; }
};

class TTable : public TComponent {
public:
    using TComponent::TComponent;
    // Held by value and published through a getter with no setter, so the reader fills the
    // existing collection.
    TRows Rows;
};

namespace {

const bool kRowsRegistered = [] {
    using namespace published;
    PublishProperties<TRow>({Field<TRow>("Title", &TRow::Title), Field<TRow>("Width", &TRow::Width, 0),
                             Property<TRow>(
                                 "Pen", [](const TRow& r) { return const_cast<TPen2*>(&r.Pen); }, nullptr)});
    PublishProperties<TTable, TComponent>({Property<TTable>(
        "Rows", [](const TTable& t) { return const_cast<TRows*>(&t.Rows); }, nullptr)});
    RegisterClass<TTable>();
    return true;
}();

// Creates the row through the collection's Add and sets its title, width and pen width.
TRow* AddRow(TTable& t, const std::string& title, int width, int penWidth = 1) {
    auto* row = static_cast<TRow*>(t.Rows.Add());
    row->Title = title;
    row->Width = width;
    row->Pen.Width = penWidth;
    return row;
}

} // namespace

// Reading into a table that already holds a row replaces all rows with the stream's, so an empty
// collection in the stream leaves none. Rows get pen widths 2, 3 and 4 in order, and the whole
// read reports one Update.
TEST(Filer, ACollectionComesBackWithEveryItemInOneUpdate) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> rows;
    } cases[] = {
        {"three rows", {{"alpha", 10}, {"", 0}, {"gamma", -3}}},
        {"no rows: the reader's rows go", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTable table(nullptr);
        table.SetName("Table1");
        int pen = 2;
        for (const auto& [title, width] : c.rows) AddRow(table, title, width, pen++);
        const std::string bytes = Save(&table);

        TTable into(nullptr);
        AddRow(into, "old", 99);
        // Reset after AddRow, so only updates caused by the read are counted.
        into.Rows.updates = 0;
        TMemoryStream stream(bytes);
        TReader reader(&stream);
        reader.ReadRootComponent(&into);
        ASSERT_EQ(into.Rows.Count(), static_cast<int>(c.rows.size()));
        for (int i = 0; i < into.Rows.Count(); ++i) {
            EXPECT_EQ(into.Rows.Row(i)->Title, c.rows[static_cast<std::size_t>(i)].first);
            EXPECT_EQ(into.Rows.Row(i)->Width, c.rows[static_cast<std::size_t>(i)].second);
            EXPECT_EQ(into.Rows.Row(i)->Pen.Width, 2 + i);
        }
        EXPECT_EQ(into.Rows.updates, 1);
    }
}

// Each damaged stream must throw and leave UpdateCount back at 0, so the update bracket the read
// opens is closed even when it fails.
TEST(Filer, ADamagedCollectionIsRefusedAndLeavesItsBracketClosed) {
    TTable table(nullptr);
    table.SetName("Table1");
    AddRow(table, "alpha", 10);
    AddRow(table, "beta", 20);
    const std::string bytes = Save(&table);
    const std::size_t at = bytes.find("beta");
    ASSERT_NE(at, std::string::npos);

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut inside the second row", bytes.substr(0, at + 2)},
        {"an item that is not a list",
         [&] {
             std::string b = bytes;
             const std::size_t rows = b.find("Rows");
             b[rows + 4] = static_cast<char>(10); // vaCollection, then a first item marker spoilt
             b[rows + 5] = static_cast<char>(2);
             return b;
         }()},
        {"a property the item lacks",
         [&] {
             std::string b = bytes;
             b.replace(b.find("Title"), 5, "Tithe");
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTable into(nullptr);
        TMemoryStream stream(c.bytes);
        TReader reader(&stream);
        EXPECT_THROW(reader.ReadRootComponent(&into), Exception);
        EXPECT_EQ(into.Rows.UpdateCount(), 0);
    }
}

// A component with events, and a data module that publishes handlers for them.
class TTicker : public TComponent {
public:
    using TComponent::TComponent;
    int Count = 0;
    TNotifyEvent OnTick;
    TMouseMoveEvent OnMove;
};

// Only HandleTick and HandleMove are published, so only those two names can be written and bound
// as event handlers.
class TTickModule : public TDataModule {
public:
    using TDataModule::TDataModule;
    void HandleTick(TObject*) { ++ticks; }
    void HandleMove(TObject*, TShiftState, int, int) {}
    void Unpublished(TObject*) {}
    int ticks = 0;
};

namespace {

const bool kTickRegistered = [] {
    using namespace published;
    PublishProperties<TTicker, TComponent>({
        Field<TTicker>("Count", &TTicker::Count, 0),
        Field<TTicker>("OnTick", &TTicker::OnTick),
        Field<TTicker>("OnMove", &TTicker::OnMove),
    });
    // Registers handlers by name together with their signatures, which the reader uses to bind
    // events on the root.
    PublishMethods<TTickModule, TDataModule>({
        Method<&TTickModule::HandleTick>("HandleTick"),
        Method<&TTickModule::HandleMove>("HandleMove"),
    });
    RegisterClass<TTicker>();
    RegisterClass<TTickModule>();
    return true;
}();

} // namespace

// An event is written as the name of a method the root's class publishes, found by the method
// whatever object it was bound to. An unpublished method or an empty event is not written and
// reads back empty.
TEST(Filer, AnEventIsStoredAsTheNameTheRootPublishesAndBoundToTheRootOnReading) {
    TTickModule module(nullptr);
    TTickModule sibling(nullptr);
    const struct {
        const char* name;
        TNotifyEvent handler;
        const char* storedAs; // nullptr: not stored
    } cases[] = {
        {"Own", TNotifyEvent::Bind<&TTickModule::HandleTick>(&module), "HandleTick"},
        // Found by its code in the root's class, whatever object it was bound to.
        {"Sibling", TNotifyEvent::Bind<&TTickModule::HandleTick>(&sibling), "HandleTick"},
        {"Stray", TNotifyEvent::Bind<&TTickModule::Unpublished>(&module), nullptr},
        {"None", TNotifyEvent(), nullptr},
    };
    for (const auto& c : cases) {
        auto* ticker = new TTicker(&module);
        ticker->SetName(c.name);
        ticker->Count = 5;
        ticker->OnTick = c.handler;
    }
    const std::string bytes = Save(&module);
    EXPECT_EQ(bytes.find("Unpublished"), std::string::npos);

    std::unique_ptr<TComponent> back(Load(bytes));
    auto* backModule = dynamic_cast<TTickModule*>(back.get());
    ASSERT_NE(backModule, nullptr);
    for (const auto& c : cases) {
        auto* ticker = dynamic_cast<TTicker*>(backModule->FindComponent(c.name));
        ASSERT_NE(ticker, nullptr) << c.name;
        EXPECT_EQ(ticker->Count, 5);
        // Every stored name binds to the new root, whichever module held the original handler.
        if (c.storedAs) {
            EXPECT_EQ(ticker->OnTick, TNotifyEvent::Bind<&TTickModule::HandleTick>(backModule)) << c.name;
        } else {
            EXPECT_FALSE(ticker->OnTick) << c.name;
        }
    }
    // Calling the read event reaches the new module's counter.
    dynamic_cast<TTicker*>(backModule->FindComponent("Own"))->OnTick(nullptr);
    EXPECT_EQ(backModule->ticks, 1);
}

// One handler name is swapped for an unknown one or for a published one of the wrong signature.
// The read must throw, yet every other property and event read into the given root stays set, and
// only the misnamed event remains empty.
TEST(Filer, AHandlerTheRootDoesNotPublishIsAReadErrorThatKeepsEverythingElse) {
    TTickModule module(nullptr);
    module.Tag = 9;
    for (const char* name : {"First", "Second"}) {
        auto* ticker = new TTicker(&module);
        ticker->SetName(name);
        ticker->Count = 3;
        ticker->OnTick = TNotifyEvent::Bind<&TTickModule::HandleTick>(&module);
        ticker->OnMove = TMouseMoveEvent::Bind<&TTickModule::HandleMove>(&module);
    }
    const std::string good = Save(&module);
    const std::size_t at = good.find("HandleTick");
    ASSERT_NE(at, std::string::npos);
    // Unknown, and published but of another signature.
    for (const char* name : {"HandleTock", "HandleMove"}) {
        std::string bad = good;
        // HandleTick, HandleTock and HandleMove are all 10 characters, so the replacement keeps
        // every length and offset in the stream.
        bad.replace(at, 10, name);
        TTickModule into(nullptr);
        EXPECT_THROW(
            {
                TMemoryStream stream(bad);
                TReader(&stream).ReadRootComponent(&into);
            },
            EReadError)
            << name;
        EXPECT_EQ(into.Tag, 9) << name;
        auto* first = dynamic_cast<TTicker*>(into.FindComponent("First"));
        auto* second = dynamic_cast<TTicker*>(into.FindComponent("Second"));
        ASSERT_TRUE(first && second) << name;
        EXPECT_FALSE(first->OnTick) << "the event named wrongly stays as it was";
        EXPECT_EQ(first->Count, 3);
        EXPECT_EQ(first->OnMove, TMouseMoveEvent::Bind<&TTickModule::HandleMove>(&into));
        EXPECT_EQ(second->OnTick, TNotifyEvent::Bind<&TTickModule::HandleTick>(&into));
        // A root the reader made is not handed out.
        EXPECT_THROW(Load(bad), EReadError);
    }
}

// An extended float and a double, and a number and a text whose constructor gives another value
// than their default.
class TMeasure : public TComponent {
public:
    explicit TMeasure(TComponent* AOwner) : TComponent(AOwner) {}
    // Kept as a long double so values beyond double's range can round-trip; Rough is a plain
    // double.
    long double Exact = 0;
    double Rough = 0;
    // The constructor gives 7 while the published default is 0, so only WriteDefault makes a 0 get
    // written.
    int Level = 7;
    std::string Label = "start";
};

namespace {

const bool kMeasureRegistered = [] {
    using namespace published;
    // WriteDefault is set on the property infos before publishing, so Level and Label are written
    // even at their declared defaults.
    TPropInfo level = Field<TMeasure>("Level", &TMeasure::Level, 0);
    level.WriteDefault = true;
    TPropInfo label = Field<TMeasure>("Label", &TMeasure::Label);
    label.WriteDefault = true;
    PublishProperties<TMeasure, TComponent>({Field<TMeasure>("Exact", &TMeasure::Exact),
                                             Field<TMeasure>("Rough", &TMeasure::Rough), level, label});
    RegisterClass<TMeasure>();
    return true;
}();

} // namespace

TEST(Filer, AnExtendedValueComesBackWholeAndADoubleAsItWas) {
    using L = std::numeric_limits<long double>;
    // Includes values beyond double's range (1e-4000, -1e4000), the extremes, both infinities and
    // NaN; equality is checked except for NaN, and the sign bit for all.
    const long double values[] = {1.0L / 3,        -2.0L / 3,      1e-4000L,      -1e4000L,
                                  L::denorm_min(), L::min(),       L::max(),      L::lowest(),
                                  L::infinity(),   -L::infinity(), L::quiet_NaN()};
    for (const long double v : values) {
        TMeasure m(nullptr);
        m.Exact = v;
        m.Rough = 1.0 / 3;
        auto back = Load(Save(&m));
        auto* read = dynamic_cast<TMeasure*>(back.get());
        ASSERT_NE(read, nullptr);
        if (std::isnan(v)) {
            EXPECT_TRUE(std::isnan(read->Exact));
        } else {
            EXPECT_EQ(read->Exact, v);
        }
        EXPECT_EQ(std::signbit(read->Exact), std::signbit(v));
        EXPECT_EQ(read->Rough, 1.0 / 3);
    }

    // A stream that holds a double where the property is extended reads it.
    TMeasure m(nullptr);
    m.Rough = 0.5;
    std::string bytes = Save(&m);
    // Rough and Exact have the same length, so the renamed stream stays valid and the double is
    // read into the extended field.
    bytes.replace(bytes.find("Rough"), 5, "Exact");
    auto back = Load(bytes);
    EXPECT_EQ(dynamic_cast<TMeasure*>(back.get())->Exact, 0.5L);
}

TEST(Filer, AValueAtItsDefaultIsWrittenWhereTheConstructorGivesAnother) {
    TMeasure m(nullptr);
    m.Level = 0;
    m.Label.clear();
    const std::string bytes = Save(&m);
    EXPECT_TRUE(Contains(bytes, "Level"));
    EXPECT_TRUE(Contains(bytes, "Label"));
    auto back = Load(bytes);
    auto* read = dynamic_cast<TMeasure*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Level, 0);
    EXPECT_EQ(read->Label, "");
    EXPECT_FALSE(Contains(Save(read), "Exact")) << "a number at 0 is still left out";
}

// --- Values the constructor sets, and values a parent gives --------------------------------------

class TLogSettings : public TComponent {
public:
    using TComponent::TComponent;
    double Level = 0.6;
    std::string Path = "DEFAULT.LOG";
    double Ratio = 0.6; // declares nothing: 0 is not written
};

// A control whose colour and font may be its parent's.
class TTintedControl : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
};

namespace {

const bool kKeptRegistered = [] {
    using namespace published;
    TPropInfo level = Field<TLogSettings>("Level", &TLogSettings::Level);
    level.WriteDefault = true;
    TPropInfo path = Field<TLogSettings>("Path", &TLogSettings::Path);
    path.WriteDefault = true;
    PublishProperties<TLogSettings, TComponent>(
        {level, path, Field<TLogSettings>("Ratio", &TLogSettings::Ratio)});
    // Standard publishes the control's usual properties by name, the parent colour and font flags
    // included.
    PublishProperties<TTintedControl, TComponent>(Standard<TTintedControl>(
        {"Left", "Top", "Width", "Height", "Color", "Font", "ParentColor", "ParentFont"}));
    RegisterClass<TLogSettings>();
    RegisterClass<TTintedControl>();
    return true;
}();

} // namespace

// Level and Path are written at 0 and empty because of WriteDefault; Ratio has no such flag, so at
// 0 it is skipped and the read object keeps the constructor's 0.6.
TEST(Filer, AFloatOrStringAlwaysStoredIsWrittenAtZeroAndEmptyOverTheConstructorsValue) {
    TLogSettings settings(nullptr);
    settings.Level = 0;
    settings.Path.clear();
    settings.Ratio = 0;
    const std::string bytes = Save(&settings);
    EXPECT_TRUE(Contains(bytes, "Level"));
    EXPECT_TRUE(Contains(bytes, "Path"));
    EXPECT_FALSE(Contains(bytes, "Ratio"));

    auto back = Load(bytes);
    auto* read = dynamic_cast<TLogSettings*>(back.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Level, 0);
    EXPECT_EQ(read->Path, "");
    EXPECT_EQ(read->Ratio, 0.6) << "not written, so the constructor's";
}

TEST(Filer, AControlReadTakesItsParentsColourAndFontOnlyAsItsFlagsSay) {
    // The form's colour and font differ from a control's declared defaults (clWindow, and a font
    // colour of clWindowText), so a control that set those defaults back writes neither.
    const auto makeForm = [] {
        auto form = std::make_unique<TForm>(nullptr);
        form->SetColor(clYellow);
        form->Font()->SetColor(clRed);
        return form;
    };
    // Own sets the declared defaults back, after which both its parent flags are off and it writes
    // no colour or font; Taking keeps its flags and shows the form's yellow.
    auto form = makeForm();
    auto* own = new TTintedControl(form.get());
    own->SetName("Own");
    own->SetParent(form.get());
    own->SetColor(clWindow);
    own->Font()->SetColor(clWindowText);
    auto* taking = new TTintedControl(form.get());
    taking->SetName("Taking");
    taking->SetParent(form.get());
    ASSERT_FALSE(own->ParentColor() || own->ParentFont());
    ASSERT_EQ(taking->Color(), clYellow);

    const std::string bytes = Save(form.get());
    // Read into a fresh form with the same colours: Taking gets yellow and red from it again,
    // while Own keeps clWindow and clWindowText.
    auto copy = makeForm();
    {
        TMemoryStream stream(bytes);
        TReader(&stream).ReadRootComponent(copy.get());
    }
    auto* ownBack = dynamic_cast<TTintedControl*>(copy->FindComponent("Own"));
    auto* takingBack = dynamic_cast<TTintedControl*>(copy->FindComponent("Taking"));
    ASSERT_TRUE(ownBack && takingBack);
    EXPECT_FALSE(ownBack->ParentColor());
    EXPECT_EQ(ownBack->Color(), clWindow);
    EXPECT_FALSE(ownBack->ParentFont());
    EXPECT_EQ(ownBack->Font()->Color(), clWindowText);
    EXPECT_TRUE(takingBack->ParentColor());
    EXPECT_EQ(takingBack->Color(), clYellow);
    EXPECT_TRUE(takingBack->ParentFont());
    EXPECT_EQ(takingBack->Font()->Color(), clRed);
}
