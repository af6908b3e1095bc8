/*
 * Implements the component model's owner tree, destruction order and free notifications. Insert
 * and RemoveComponent keep each owner's components_ list and each child's owner_ pointer in step,
 * and removals tell the remaining siblings and the owner. A component constructed with an owner
 * joins the tree at once, but its opInsert notice waits in a process-wide list keyed by thread.
 * That notice goes out when a thread-local message window pumps, when EndLoading runs on an owner
 * above it, or when DeliverInsertion is called for it. Destruction first marks the whole subtree
 * csDestroying, then unlinks free-notification peers, then frees owned components in reverse
 * order.
 */
#include "platform/ui/Classes.h"

#include "platform/rtl/Exceptions.h"
#include "platform/ui/Filer.h"
#include "platform/ui/TypInfo.h"
#include "platform/win/Messages.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>
#include <typeinfo>

namespace {

// Components taken in by their owner from their constructor. Until that constructor returns, the
// object is only a TComponent to whoever looks at it, so the owner's other components hear of it
// later: when the thread next pumps its messages, when the owner's loading ends, or (streaming)
// as soon as the reader has made it.
struct PendingInsertions {
    // Components may be constructed on any thread, so every access to the list holds this lock.
    std::mutex lock;
    // Each entry is a component and the thread that constructed it; only that thread delivers its
    // notice.
    std::vector<std::pair<TComponent*, std::thread::id>> list;
};

PendingInsertions& Pending() {
    // Never deleted, so the list stays usable for thread-exit and static destructors that call
    // ForgetWhere.
    static auto* pending = new PendingInsertions;
    return *pending;
}

constexpr UINT kDeliverInsertions = WM_USER + 1;

template <typename Pred>
void ForgetWhere(Pred pred) {
    PendingInsertions& p = Pending();
    std::lock_guard<std::mutex> g(p.lock);
    p.list.erase(std::remove_if(p.list.begin(), p.list.end(), pred), p.list.end());
}

// Called on destruction, removal and direct delivery, so no later delivery reaches a freed or
// removed component.
void Forget(TComponent* component) {
    ForgetWhere([&](const auto& e) { return e.first == component; });
}

// The thread's window whose message delivers what waits. A thread that ends without pumping again
// takes its notices with it: a later thread given the same id must not deliver them.
struct DeliveryWindow {
    HWND wnd = 0;
    // Runs at thread exit because the window is held thread_local.
    ~DeliveryWindow() {
        const std::thread::id self = std::this_thread::get_id();
        ForgetWhere([&](const auto& e) { return e.second == self; });
        if (wnd) DestroyWindow(wnd);
    }
};

// Walks the whole owner chain, so components owned through intermediate owners count too.
bool OwnedBy(const TComponent* component, const TComponent* owner) {
    for (const TComponent* o = component->Owner(); o; o = o->Owner())
        if (o == owner) return true;
    return false;
}

} // namespace

// Double dispatch: a non-null source copies itself through AssignTo, whose base version throws, so
// an assignment succeeds only if some override handles it. A null source throws.
void TPersistent::Assign(const TPersistent* source) {
    if (source) {
        source->AssignTo(this);
        return;
    }
    throw EConvertError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) const {
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest->ClassName());
}

std::string TObject::ClassName() const {
    return ClassNameOfType(typeid(*this));
}

// For example "7TButton" gives "TButton". A name with no leading digits, such as a nested name
// beginning with N, or one made only of digits, is returned whole.
std::string ClassNameOfType(const std::type_info& type) {
    // Type names carry their length as a prefix in the Itanium mangling of plain class names.
    std::string n = type.name();
    std::size_t i = 0;
    while (i < n.size() && n[i] >= '0' && n[i] <= '9') ++i;
    return i > 0 && i < n.size() ? n.substr(i) : n;
}

TComponent::TComponent(TComponent* owner) {
    if (!owner) return;
    // Inserted at once, so Owner() and ComponentIndex() already work inside derived constructors;
    // only the notice is deferred.
    owner->Insert(this);
    {
        PendingInsertions& p = Pending();
        std::lock_guard<std::mutex> g(p.lock);
        p.list.emplace_back(this, std::this_thread::get_id());
    }
    // Each thread makes one delivery window, on the first owned construction it runs.
    thread_local DeliveryWindow window;
    if (!window.wnd)
        window.wnd =
            CreateMessageWindow("TComponentInsertions", [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
                if (msg == kDeliverInsertions) DeliverInsertions(nullptr);
                return 0;
            });
    // Without a window, the notice waits for EndLoading or for the reader.
    if (window.wnd) PostMessageOnce(window.wnd, kDeliverInsertions, 0, 0);
}

void TComponent::DeliverInsertions(const TComponent* owner) {
    PendingInsertions& p = Pending();
    const std::thread::id self = std::this_thread::get_id();
    // The lock is released before NotifyInserted, so handlers can construct components (which lock
    // again). The search restarts each time because the list may have changed.
    for (;;) {
        TComponent* next = nullptr;
        {
            std::lock_guard<std::mutex> g(p.lock);
            auto it = std::find_if(p.list.begin(), p.list.end(), [&](const auto& e) {
                // A null owner delivers all of this thread's notices; otherwise only those for
                // components under owner, at any depth.
                return e.second == self && (!owner || OwnedBy(e.first, owner));
            });
            if (it == p.list.end()) return;
            next = it->first;
            p.list.erase(it);
        }
        next->NotifyInserted();
    }
}

void TComponent::DeliverInsertion(TComponent* component) {
    // Dropping the pending entry first keeps the notice from being delivered a second time.
    Forget(component);
    component->NotifyInserted();
}

void TComponent::NotifyInserted() {
    TComponent* const owner = owner_;
    if (!owner) return;
    // Those taken in before it, that is, those that were there when it came.
    const auto& now = owner->components_;
    // A copy of the components ahead of this one, because the Notification calls may change the
    // owner's list.
    const std::vector<TComponent*> earlier(now.begin(), std::find(now.begin(), now.end(), this));
    for (TComponent* c : earlier) {
        const auto& list = owner->components_;
        // Skipped if this component has left the owner, or c was removed, during an earlier
        // notification.
        if (owner_ != owner || std::find(list.begin(), list.end(), c) == list.end()) continue;
        c->Notification(this, TOperation::opInsert);
    }
}

TComponent::~TComponent() {
    // Dropping the pending notice first keeps a later pump from announcing a freed object.
    Forget(this);
    Destroying();
    // Peers that asked to hear of our end forget us first.
    auto peers = std::move(freeNotifies_);
    for (TComponent* peer : peers) {
        auto& back = peer->freeNotifies_;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        peer->Notification(this, TOperation::opRemove);
    }
    // Last inserted is freed first. RemoveComponent runs before delete, so siblings hear opRemove
    // and the child's owner_ is null, which stops its destructor from removing itself from this
    // component again.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        RemoveComponent(c);
        c->BeforeDestruction();
        delete c;
    }
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::Destroying() {
    // A second call, such as one from the base destructor after a derived one, does nothing, so
    // DestroyingStarted runs once.
    if (state_.Contains(TComponentStateItem::csDestroying)) return;
    state_.Include(TComponentStateItem::csDestroying);
    // Owned components are marked, and hear DestroyingStarted, before this one does.
    for (TComponent* c : components_) c->Destroying();
    // From a destructor this reaches the class being destroyed, whose parts still exist.
    DestroyingStarted();
}

void TComponent::SetName(const std::string& name) {
    name_ = name;
}

int TComponent::ComponentIndex() const {
    if (!owner_) return -1;
    auto& list = owner_->components_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // Components with no name are never found.
    if (name.empty()) return nullptr;
    auto same = [&](const std::string& other) {
        // Compares names case-insensitively, byte by byte, and returns the first match in
        // insertion order.
        return other.size() == name.size() &&
               std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
                   return std::toupper(static_cast<unsigned char>(a)) ==
                          std::toupper(static_cast<unsigned char>(b));
               });
    };
    for (TComponent* c : components_)
        if (same(c->name_)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    Insert(component);
    // Unlike the constructor path, this notifies at once.
    component->NotifyInserted();
}

void TComponent::Insert(TComponent* component) {
    // Moving a component from another owner first tells that owner's components that it has gone.
    if (component->owner_) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    if (state_.Contains(TComponentStateItem::csDesigning)) component->SetDesigning(true);
}

void TComponent::SetDesigning(bool value, bool setChildren) {
    if (value)
        state_.Include(TComponentStateItem::csDesigning);
    else
        state_.Exclude(TComponentStateItem::csDesigning);
    if (setChildren)
        for (TComponent* c : components_) c->SetDesigning(value);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end()) return;
    components_.erase(it);
    component->owner_ = nullptr;
    Forget(component);
    // The remaining siblings hear it first, then the owner itself.
    for (TComponent* c : components_) c->Notification(component, TOperation::opRemove);
    Notification(component, TOperation::opRemove);
}

void TComponent::FreeNotification(TComponent* component) {
    // Null and self are ignored. The link is recorded at both ends without duplicates, so
    // whichever side is freed first unlinks the other.
    if (!component || component == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    auto& back = component->freeNotifies_;
    if (std::find(back.begin(), back.end(), this) == back.end()) back.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component) return;
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                        freeNotifies_.end());
    auto& back = component->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::BeginLoading() {
    state_.Include(TComponentStateItem::csLoading);
    for (TComponent* c : components_) c->BeginLoading();
}

void TComponent::EndLoading() {
    // Built in code, the components are whole by now: their Loaded finds them taken up.
    DeliverInsertions(this);
    for (TComponent* c : components_) c->EndLoading();
    // Owned components finish first; Loaded runs only on components still marked csLoading.
    if (!state_.Contains(TComponentStateItem::csLoading)) return;
    state_.Exclude(TComponentStateItem::csLoading);
    Loaded();
}

void TComponent::Loaded() {}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::GetChildren(TGetChildProc, TComponent*) {}

void TComponent::ReadState(TReader* Reader) {
    Reader->ReadComponentData(this);
}

namespace {

// Registration runs during static initialisation; the bool exists only to trigger it.
const bool kPublished = [] {
    using namespace published;
    // Name is set through SetName, so overrides apply when it is streamed; Tag defaults to 0.
    PublishProperties<TComponent>({
        Property<TComponent>(
            "Name", [](const TComponent& c) { return c.Name(); },
            [](TComponent& c, const std::string& v) { c.SetName(v); }),
        Field<TComponent>("Tag", &TComponent::Tag, 0),
    });
    return true;
}();

} // namespace
