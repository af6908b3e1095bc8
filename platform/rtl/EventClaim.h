// An event of an object that outlives the component setting it (the application's, the screen's, a
// process-wide record's), set through a claim the component holds. Given back (when the component
// goes), the claim puts back what it replaced, as long as the event still holds the claim's own
// handler; a handler someone else put there since stays.
//
// Claims on one event stack up: a claim that replaced another's handler gives that claim's current
// handler back, and a claim given back out of order hands what it replaced on to the claim that
// replaced it. So nothing put back is bound to a component that has gone. GUI thread only.
//
//   TEventClaim<TNotifyEvent> hint{Application->OnHint};
//   hint.Set(TNotifyEvent::Bind<&TMyForm::Hint>(form));   // ... hint.GiveBack() or its destructor
#pragma once

#include <algorithm>
#include <vector>

template <class M> class TEventClaim {
public:
    explicit TEventClaim(M& Event) : event_(&Event) {}
    ~TEventClaim() { GiveBack(); }
    TEventClaim(const TEventClaim&) = delete;
    TEventClaim& operator=(const TEventClaim&) = delete;

    void Set(M Value) {
        // Taken over again after another holder: remembers what it replaces now.
        if (!joined_ || Top() != this || !(*event_ == own_)) {
            Leave(false);
            Join();
        }
        own_ = Value;
        *event_ = Value;
    }

    void GiveBack() { Leave(true); }

private:
    static std::vector<TEventClaim*>& Claims() {
        // Never freed: a claim may be given back while statics go at exit.
        static auto* claims = new std::vector<TEventClaim*>;
        return *claims;
    }
    // The claim that set the event last.
    TEventClaim* Top() const {
        const auto& claims = Claims();
        for (auto it = claims.rbegin(); it != claims.rend(); ++it)
            if ((*it)->event_ == event_) return *it;
        return nullptr;
    }
    void Join() {
        TEventClaim* top = Top();
        below_ = top && *event_ == top->own_ ? top : nullptr;
        replaced_ = below_ ? M() : *event_;
        Claims().push_back(this);
        joined_ = true;
    }
    void Leave(bool restore) {
        if (!joined_) return;
        if (restore && Top() == this && *event_ == own_) *event_ = below_ ? below_->own_ : replaced_;
        auto& claims = Claims();
        for (TEventClaim* c : claims) {
            if (c->below_ != this) continue;
            c->below_ = below_;
            c->replaced_ = replaced_;
        }
        claims.erase(std::remove(claims.begin(), claims.end(), this), claims.end());
        joined_ = false;
        below_ = nullptr;
    }

    M* event_;
    M own_{};
    // What this claim found when it took the event: another claim's handler, or else a value.
    TEventClaim* below_ = nullptr;
    M replaced_{};
    bool joined_ = false;
};
