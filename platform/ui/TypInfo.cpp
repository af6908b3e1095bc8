/*
 * Keeps one process-wide registry of per-class property tables and method tables, keyed by type
 * and guarded by a single mutex. Each table records its nearest registered ancestor and a
 * predicate that tells whether an object belongs to the class. Lookups test every registered class
 * against the object and rank the matches by the length of their parent chains. Property lists are
 * built from the deepest matching class up to its root, ancestors first; method lookups search the
 * matching method tables deepest first.
 */
#include "platform/ui/TypInfo.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

bool TPropInfo::InRange(std::int64_t value) const {
    // For a set the value is a bit mask, and members holds the bits from MinValue to MaxValue
    // clamped to 0..63: a range of 0..2 gives mask 7, so 5 passes and 8 fails.
    if (Kind != TTypeKind::tkSet) return value >= MinValue && value <= MaxValue;
    std::uint64_t members = 0;
    for (std::int64_t m = std::max<std::int64_t>(MinValue, 0); m <= std::min<std::int64_t>(MaxValue, 63); ++m)
        members |= std::uint64_t{1} << m;
    return (static_cast<std::uint64_t>(value) & ~members) == 0;
}

namespace {

struct ClassTable {
    std::type_index parent = std::type_index(typeid(void));
    std::function<bool(const TObject*)> isA;
    std::vector<TPropInfo> props;
};

struct MethodTable {
    std::type_index parent = std::type_index(typeid(void));
    std::function<bool(const TObject*)> isA;
    std::vector<TMethodEntry> methods;
};

struct Registry {
    std::mutex lock;
    std::map<std::type_index, ClassTable> classes;
    std::map<std::type_index, MethodTable> methods;
};

Registry& TheRegistry() {
    // Allocated with new and never deleted, so the registry outlives every static destructor that
    // might still register or look up.
    static auto* registry = new Registry;
    return *registry;
}

// Counts the registered classes on the parent chain, the type itself included: a class whose
// parent is unregistered has depth 1, and an unregistered type has 0.
int Depth(const Registry& r, std::type_index type) {
    int depth = 0;
    for (auto it = r.classes.find(type); it != r.classes.end(); it = r.classes.find(it->second.parent))
        ++depth;
    return depth;
}

// A class's distance from the root of the method tables, through the parents either table names.
int MethodDepth(const Registry& r, std::type_index type) {
    int depth = 0;
    // The guard stops the walk after 256 steps, so parents that form a cycle cannot loop forever.
    for (int guard = 0; guard < 256; ++guard) {
        std::type_index parent = std::type_index(typeid(void));
        // The method table's parent is taken first; a class with only a property table continues
        // through that table's parent.
        if (auto m = r.methods.find(type); m != r.methods.end())
            parent = m->second.parent;
        else if (auto c = r.classes.find(type); c != r.classes.end())
            parent = c->second.parent;
        else
            break;
        ++depth;
        type = parent;
    }
    return depth;
}

// The method tables of the object's class and its ancestors, the most derived first.
std::vector<const MethodTable*> MethodTablesOf(const Registry& r, const TObject* object) {
    std::vector<std::pair<int, const MethodTable*>> found;
    for (const auto& [type, table] : r.methods)
        if (table.isA(object)) found.emplace_back(MethodDepth(r, type), &table);
    // Deepest first; the sort is stable, so tables of equal depth keep the map's order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const MethodTable*> tables;
    for (const auto& f : found) tables.push_back(f.second);
    return tables;
}

bool SameName(const std::string& a, const std::string& b) {
    // Folds case byte by byte with tolower, so names of different lengths never match.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

void PublishProperties(std::type_index type, std::type_index parent, std::function<bool(const TObject*)> isA,
                       std::vector<TPropInfo> props) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    // Registering the same type again replaces its earlier table.
    r.classes[type] = ClassTable{parent, std::move(isA), std::move(props)};
}

TPropList GetPropList(const TObject* object) {
    TPropList list;
    if (!object) return list;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    // The most derived registered class the object belongs to.
    const ClassTable* best = nullptr;
    std::type_index bestType = std::type_index(typeid(void));
    // Only a strictly greater depth wins, so of two matching classes at equal depth the first in
    // map order is kept.
    int bestDepth = 0;
    for (const auto& [type, table] : r.classes) {
        if (!table.isA(object)) continue;
        const int depth = Depth(r, type);
        if (depth > bestDepth) {
            best = &table;
            bestType = type;
            bestDepth = depth;
        }
    }
    if (!best) return list;
    std::vector<const ClassTable*> chain;
    // The chain runs from the best class up to its root; the loop below walks it in reverse so
    // that ancestors come first.
    for (auto it = r.classes.find(bestType); it != r.classes.end(); it = r.classes.find(it->second.parent))
        chain.push_back(&it->second);
    // A property a descendant declares again (with another default, say) keeps its ancestor's place.
    for (auto c = chain.rbegin(); c != chain.rend(); ++c)
        for (const TPropInfo& p : (*c)->props) {
            auto same = std::find_if(list.begin(), list.end(),
                                     [&](const TPropInfo* q) { return SameName(q->Name, p.Name); });
            // The descendant's entry takes the ancestor's slot, so it keeps the ancestor's
            // position but carries the descendant's getter, setter and default.
            if (same != list.end())
                *same = &p;
            else
                list.push_back(&p);
        }
    return list;
}

const TPropInfo* GetPropInfo(const TObject* object, const std::string& name) {
    // The whole list is rebuilt on each lookup; a redeclared property yields the descendant's
    // entry.
    for (const TPropInfo* p : GetPropList(object))
        if (SameName(p->Name, name)) return p;
    return nullptr;
}

void PublishMethods(std::type_index type, std::type_index parent, std::function<bool(const TObject*)> isA,
                    std::vector<TMethodEntry> methods) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    r.methods[type] = MethodTable{parent, std::move(isA), std::move(methods)};
}

std::optional<TMethodEntry> FindPublishedMethod(const TObject* object, const std::string& name) {
    if (!object || name.empty()) return std::nullopt;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    // The deepest table is searched first, so a descendant's method shadows an ancestor's method
    // of the same name.
    for (const MethodTable* table : MethodTablesOf(r, object))
        for (const TMethodEntry& m : table->methods)
            if (SameName(m.Name, name)) return m;
    return std::nullopt;
}

TRawMethod::TCode MethodAddress(const TObject* object, const std::string& name) {
    const auto m = FindPublishedMethod(object, name);
    return m ? m->Code : nullptr;
}

std::string MethodName(const TObject* object, TRawMethod::TCode code) {
    if (!object || !code) return {};
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    // Matches on code alone, whatever the signature; the first match in deepest-first order wins.
    for (const MethodTable* table : MethodTablesOf(r, object))
        for (const TMethodEntry& m : table->methods)
            if (m.Code == code) return m.Name;
    return {};
}
