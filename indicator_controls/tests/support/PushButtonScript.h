// The scripts every push button of the library follows, whatever it looks like: the mouse (drag out
// and back, releases outside the client rectangle and inside it outside the region the button
// shows, presses that do not take it down, a right release during a left press) and, for the windowed ones,
// the keys (space, Enter on the focused button, Enter and Escape on the form with the default and cancel
// buttons across focus changes, the accelerator). Where a kind of button has a rule of its own, the script
// takes it as a parameter.
#pragma once

#include "LedTest.h"

#include <gtest/gtest.h>

#include "indicator_controls/PushBtn.h"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The paint states of the buttons that name them: the one shown now, and its values up, held down,
// and focused but not down.
struct TPaintStates {
    std::function<int(TControl*)> Of;
    int Up = 0;
    int Down = 0;
    int Focused = 0;
};

struct TMouseScript {
    explicit TMouseScript(TPoint AInside) : Inside(AInside) {}

    // Where presses start and drags come back to: inside what the button shows.
    TPoint Inside;
    // A point in the client rectangle outside the region the button shows, for the shaped buttons:
    // dragged there the button lets go, released there it clicks.
    std::optional<TPoint> OutOfRegion;
    // The row just below the client rectangle keeps a press down.
    bool RowBelowCounts = false;
    // A press outside the client rectangle takes the button down too.
    bool PressAnywhere = false;
    TPaintStates Look;
};

// Drives a button on a shown form, its clicks logged as "click <name>" in Log (cleared first).
void RunMouseScript(TvPushButton<TCustomControl>* Button, TEventLog& Log, const TMouseScript& Script);
void RunMouseScript(TvPushButton<TGraphicControl>* Button, TEventLog& Log, const TMouseScript& Script);

// Makes a button of one kind on the form, named, at (left, top), its clicks logged.
using TAddButton = std::function<TvcPushButton*(const std::string& name, int left, int top)>;

struct TKeyScript {
    explicit TKeyScript(TAddButton AAdd) : Add(std::move(AAdd)) {}

    // The default ("ok") and cancel ("cancel") buttons.
    TAddButton Add;
    // A third button ("other") whose focus takes the default role away; Add when not given.
    TAddButton AddKin;
    // Run once the buttons are made, before they are driven: what the form needs first.
    std::function<void()> Ready;
    TPaintStates Look;
};

// Makes its buttons and a field to move the focus to on Form, drives them and deletes them again.
void RunKeyScript(TForm* Form, TEventLog& Log, const TKeyScript& Script);

// The owner of a drawn-outline button's region (its OnGetRegion handler): hands out Mine, which the
// test may change, and counts how often it was asked.
struct TRegionOwner {
    RegionValue Mine = RegionValue::Rect(0, 0, 20, 10);
    int Asked = 0;
    void Get(TObject*, RegionValue& Region, int, int) {
        ++Asked;
        Region = Mine;
    }
};

// A mouse message to a button as its window (or, for a light one, its parent) hands it on.
template <class B> void SendMouse(B* Button, UINT Msg, WPARAM Keys, int X, int Y) {
    if constexpr (std::is_base_of_v<TWinControl, B>)
        Button->MainWndProc(Msg, Keys, MakeMouseLParam(X, Y));
    else
        Button->Perform(Msg, Keys, MakeMouseLParam(X, Y));
}

// How a change of look shows after an event: painted before the event returns, only at the next
// paint, or not at all.
enum class TPaintAt { Now, Later, Not };

// One row of a button's table of events: what brings a new button to the row's condition, the
// event, then the flags, how the look is painted, and the events the button fired ("enter b",
// "leave b", "click b", and "move b down" or "move b up" as OnMouseMove found the down flag).
template <class B> struct TPushRow {
    const char* Row;
    std::function<void(B*)> Given;
    std::function<void(B*)> Event;
    bool Down;
    bool Pressing;
    bool Hot;
    TPaintAt Paint;
    const char* Fired;
};

// The steps one after the other.
template <class B> std::function<void(B*)> Steps(std::vector<std::function<void(B*)>> List) {
    return [List = std::move(List)](B* b) {
        for (const auto& step : List) step(b);
    };
}

// Runs each row on a new button from Make, whose enter, leave and click events go to Log.
template <class B>
void RunPushRows(const std::function<B*()>& Make, TEventLog& Log, const std::vector<TPushRow<B>>& Rows) {
    struct TWatch : TObject {
        B* Button = nullptr;
        TEventLog* Log = nullptr;
        int Paints = 0;
        void Paint(TObject*) { ++Paints; }
        void Move(TObject* Sender, TShiftState, int, int) {
            Log->Add("move", Sender);
            Log->Events += Button->IsDown() ? " down" : " up";
        }
    };
    for (const TPushRow<B>& row : Rows) {
        SCOPED_TRACE(row.Row);
        TWatch watch;
        B* b = Make();
        watch.Button = b;
        watch.Log = &Log;
        b->OnPaint = TNotifyEvent::Bind<&TWatch::Paint>(&watch);
        b->OnMouseMove = TMouseMoveEvent::Bind<&TWatch::Move>(&watch);
        Pump();
        if (row.Given) row.Given(b);
        Pump();
        b->Update();
        watch.Paints = 0;
        Log.Events.clear();
        row.Event(b);
        EXPECT_EQ(b->IsDown(), row.Down);
        EXPECT_EQ(b->IsPressing(), row.Pressing);
        EXPECT_EQ(b->IsHot(), row.Hot);
        EXPECT_EQ(Log.Events, row.Fired);
        const int now = watch.Paints;
        // The next paint: what is invalid now.
        b->Update();
        const int later = watch.Paints - now;
        switch (row.Paint) {
        case TPaintAt::Now:
            EXPECT_GT(now, 0) << "painted at once";
            break;
        case TPaintAt::Later:
            EXPECT_EQ(now, 0) << "not painted at once";
            EXPECT_GT(later, 0) << "painted at the next paint";
            break;
        case TPaintAt::Not:
            EXPECT_EQ(now + later, 0) << "not painted";
            break;
        }
        delete b;
        Pump();
    }
}
