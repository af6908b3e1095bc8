/*
 * Converts fonts, points and rectangles to and from delimited text, places windows on the screen
 * or against a target rectangle, trims window menus, runs an "explode" animation, keeps custom
 * colour lists in ini or registry stores, and paints gradients and bevelled frames. Gradients are
 * built in stages: LuxGradientCreateColorList fills a TList with COLORREFs,
 * LuxGradientCreatePalette can turn that list into a palette, and LuxGradientPaintExt paints the
 * list with one shape per colour. The explode functions compute a list of screen rectangles first,
 * and Animate then draws that list in focus-rectangle style. The frame painters shrink the
 * rectangle they are given by the width they take up, so a caller can chain painters or paint the
 * client area inside.
 */
#include "visual_controls/Luxutils.h"

#include "platform/gdi/Draw.h"
#include "platform/gdi/Region.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/IniFiles.h"
#include "platform/ui/Registry.h"
#include "platform/ui/SystemMenu.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"
#include "visual_controls/Luxclass.h"
#include "visual_controls/Luxstrings.h"
#include "visual_controls/luxsysin.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

void LuxParseToStrList(const std::string& Text, char Delimiter, TStringList* Strings) {
    // Empty text returns without clearing Strings. Otherwise every delimiter splits, so "a,,b,"
    // with a comma delimiter gives "a", "" and "b": a leading delimiter gives an empty first item,
    // but a trailing one adds no empty last item.
    if (!Strings || Text.empty()) return;
    Strings->Clear();
    std::size_t start = 0;
    while (start < Text.size()) {
        std::size_t end = Text.find(Delimiter, start);
        if (end == std::string::npos) end = Text.size();
        Strings->Add(Text.substr(start, end - start));
        start = end + 1;
    }
}

std::string LuxFontToString(TFont* Font) {
    const TFontStyles s = Font->Style();
    // The seven fields are name, size, colour and the bold, italic, underline and strike-out flags
    // as "1"/"0". LuxStringToFont reads them back in this order and rejects any other field count.
    const std::string fields[] = {Font->Name(),
                                  IntToStr(Font->Size()),
                                  ColorToString(Font->Color()),
                                  s.Contains(fsBold) ? "1" : "0",
                                  s.Contains(fsItalic) ? "1" : "0",
                                  s.Contains(fsUnderline) ? "1" : "0",
                                  s.Contains(fsStrikeOut) ? "1" : "0"};
    return LuxCodeString(fields, IDS_DEFAULTDELIMITER);
}

void LuxStringToFont(const std::string& Text, TFont* Font) {
    // Any text that does not hold exactly seven coded fields leaves the font untouched.
    if (!Font || LuxGetCodedCount(Text, IDS_DEFAULTDELIMITER) != 7) return;
    auto field = [&](int i) { return LuxGetCodedString(Text, IDS_DEFAULTDELIMITER, i); };
    // Everything is read first, so that a bad field leaves the font as it was.
    const std::string name = field(0);
    // An unreadable size falls back to 10.
    const int size = StrToIntDef(field(1), 10);
    const TColor color = StringToColor(field(2));
    TFontStyles style;
    const TFontStyle styles[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
    for (int i = 0; i < 4; ++i)
        if (StrToInt(field(3 + i)) != 0) style.Include(styles[i]);
    Font->SetName(name);
    Font->SetSize(size);
    Font->SetColor(color);
    Font->SetStyle(style);
}

std::string LuxPointToString(const TPoint& P) {
    // Gives "[x<delimiter>y]"; LuxStringToPoint below reads this form back.
    return Format("[%d" + std::string(1, IDS_DEFAULTDELIMITER) + "%d]", {P.X, P.Y});
}

TPoint LuxStringToPoint(const std::string& Text) {
    TPoint p(0, 0);
    // Pos is 1-based. A result of 0 means no delimiter, 1 means the delimiter is first, and Length
    // means it is last; all three give (0,0). Only the first delimiter splits the text.
    const int at = Pos(std::string(1, IDS_DEFAULTDELIMITER), Text);
    if (at <= 1 || at >= Length(Text)) return p;
    // Trims the piece, drops one leading '[' and one trailing ']', and reads the rest as a number
    // or 0. "[5" + delimiter + " 7]" gives X = 5, Y = 7.
    auto number = [](std::string s) {
        s = Trim(s);
        if (!s.empty() && s.front() == '[') s.erase(0, 1);
        if (!s.empty() && s.back() == ']') s.pop_back();
        return StrToIntDef(Trim(s), 0);
    };
    p.X = number(Copy(Text, 1, at - 1));
    p.Y = number(Copy(Text, at + 1, Length(Text) - at));
    return p;
}

std::string LuxRectToString(const TRect& R) {
    // Left, Top, Right, Bottom in that order; LuxStringToRect expects the same four.
    const int values[] = {R.Left, R.Top, R.Right, R.Bottom};
    return LuxCodeInt(values, IDS_DEFAULTDELIMITER);
}

TRect LuxStringToRect(const std::string& Text) {
    // Any other field count gives a default-constructed TRect, and any unreadable field reads as
    // 0.
    if (LuxGetCodedCount(Text, IDS_DEFAULTDELIMITER) != 4) return TRect();
    auto field = [&](int i) { return StrToIntDef(Trim(LuxGetCodedString(Text, IDS_DEFAULTDELIMITER, i)), 0); };
    return TRect(field(0), field(1), field(2), field(3));
}

void LuxGetDivider(TStringList* List, int N) {
    if (!List) return;
    List->Clear();
    // N of 1 or less leaves the list empty. Otherwise every divisor is listed in ascending order,
    // so 12 gives 1, 2, 3, 4, 6, 12.
    if (N <= 1) return;
    // Sorted as numbers: as text, 12 would come before 2.
    for (int d = 1; d <= N; ++d)
        if (N % d == 0) List->Add(IntToStr(d));
}

bool LuxIsChild(TControl* Control, TControl* Parent) {
    // The walk starts at Control itself, so a control counts as its own child. A null Control
    // gives false.
    for (TControl* c = Control; c; c = c->Parent())
        if (c == Parent) return true;
    return false;
}

// Only acts when the application reports an earlier instance. It looks for that instance's
// application window by this run's title and restores it when minimised, or brings it to the front
// otherwise.
void LuxActivatePrevInstance() {
    if (!LuxApplication || !LuxApplication->PrevInstance() || !Application) return;
    const std::string title = Application->Title();
    SetWindowText(Application->Handle(), ""); // so that this run does not find itself
    const HWND wnd = FindWindow("TApplication", title.c_str());
    if (wnd == 0) return;
    if (IsIconic(wnd))
        ShowWindow(wnd, SW_RESTORE);
    else
        SetForegroundWindow(wnd);
}

void LuxWait(DWORD Milliseconds) {
    // Unlike LuxDelay, this handles messages while it waits and stops early once the application
    // is terminating. The loop runs while elapsed time is at most Milliseconds, so it waits just
    // past the limit.
    if (Milliseconds == 0) return;
    const std::uint64_t start = MonotonicMs();
    while (MonotonicMs() - start <= Milliseconds && !(Application && Application->Terminated())) {
        if (Application) Application->ProcessMessages();
        WaitMessageTimeout(1);
    }
}

void LuxCenterForm(TForm* Form) {
    if (!Form) return;
    // Centres on the full screen without clamping, so a form larger than the screen gets a
    // negative position.
    Form->SetBounds((Screen->Width() - Form->Width()) / 2, (Screen->Height() - Form->Height()) / 2, Form->Width(),
                    Form->Height());
}

void LuxCenterWindow(HWND Wnd, bool Upper) {
    RECT r{};
    if (!GetWindowRect(Wnd, &r)) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int x = (sw - w) / 2;
    // Upper places the window a third of the way down instead of halfway: with a screen 768 high
    // and a window 300 high, y is 156 rather than 234.
    int y = Upper ? (sh - h) / 3 : (sh - h) / 2;
    // Keeps the window on screen. When the window is wider or taller than the screen, the min
    // gives a negative value and the max then pins that side to 0.
    x = std::max(0, std::min(x, sw - w));
    y = std::max(0, std::min(y, sh - h));
    SetWindowPos(Wnd, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- Placement ------------------------------------------------------------------------------------

int LuxCenterChild(TForm* Parent, TForm* Child, bool Modal) {
    if (!Parent || !Child) return 0;
    Child->SetPosition(poDefault);
    int x = Parent->Left() + (Parent->Width() - Child->Width()) / 2;
    // The right edge is pulled back onto the screen first. The max in SetBounds then wins when the
    // child is wider than the screen, pinning it to 0.
    if (x + Child->Width() > Screen->Width()) x = Screen->Width() - Child->Width();
    int y = Parent->Top() + (Parent->Height() - Child->Height()) / 2;
    if (y + Child->Height() > Screen->Height()) y = Screen->Height() - Child->Height();
    Child->SetBounds(std::max(x, 0), std::max(y, 0), Child->Width(), Child->Height());
    // Returns the ShowModal result only for Modal; non-modal calls and null forms give 0.
    return Modal ? Child->ShowModal() : 0;
}

// The last parameter is not used.
void LuxCenterChildWindow(HWND Parent, HWND Child, bool) {
    RECT p{}, c{};
    if (!GetWindowRect(Parent, &p) || !GetWindowRect(Child, &c)) return;
    const int w = c.right - c.left, h = c.bottom - c.top;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int x = p.left + ((p.right - p.left) - w) / 2;
    int y = p.top + ((p.bottom - p.top) - h) / 2;
    if (x + w > sw) x = sw - w;
    if (y + h > sh) y = sh - h;
    SetWindowPos(Child, 0, x, std::max(y, 0), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void LuxPositionWindow(HWND Wnd, const TRect& R, TLuxDlgPosition Position, bool) {
    RECT wr{};
    if (!GetWindowRect(Wnd, &wr)) return;
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    int x = R.Left, y = R.Top;
    // The first switch picks the column and the second the row; any position not listed keeps R's
    // left or top. For example, R = (100,100,500,400) and a 200-wide window at bpCenter give x =
    // 100 + (400-200)/2 = 200.
    switch (Position) {
    case bpTopCenter:
    case bpCenter:
    case bpBottomCenter:
        x = R.Left + (R.Width() - w) / 2;
        break;
    case bpTopRight:
    case bpCenterRight:
    case bpBottomRight:
        x = R.Right - w;
        break;
    default:
        break;
    }
    switch (Position) {
    case bpCenterLeft:
    case bpCenter:
    case bpCenterRight:
        y = R.Top + (R.Height() - h) / 2;
        break;
    case bpBottomLeft:
    case bpBottomCenter:
    case bpBottomRight:
        y = R.Bottom - h;
        break;
    default:
        break;
    }
    // A window that would spill past the screen's bottom or right is aligned to R's bottom or
    // right edge instead, then clamped at 0.
    if (y + h > GetSystemMetrics(SM_CYSCREEN)) y = R.Bottom - h;
    if (x + w > GetSystemMetrics(SM_CXSCREEN)) x = R.Right - w;
    SetWindowPos(Wnd, 0, std::max(x, 0), std::max(y, 0), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TRect LuxDlgGetTargetRect(TLuxDlgPosRel PosRel) {
    TCustomForm* form = nullptr;
    switch (PosRel) {
    case brScreenWorkArea: {
        RECT area{};
        // Uses the work area only when the query succeeds. Otherwise, and whenever no form is
        // found for the other cases, the full screen rectangle is returned.
        if (SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0)) return area;
        break;
    }
    case brMainForm:
        form = Application ? Application->MainForm() : nullptr;
        break;
    case brActiveWindow:
        form = Screen ? Screen->ActiveForm() : nullptr;
        break;
    default:
        break;
    }
    if (form) return form->BoundsRect();
    return TRect(0, 0, Screen->Width(), Screen->Height());
}

int LuxShowModal(const std::function<TForm*(TComponent*)>& Create, TComponent* Owner) {
    // The form is owned here and destroyed once ShowModal returns or throws. Create must return a
    // form, because the result is dereferenced without a check.
    std::unique_ptr<TForm> form(Create(Owner));
    return form->ShowModal();
}

// --- Window menus ---------------------------------------------------------------------------------

void LuxCheckFormSysMenu(TForm* Form, TLuxSysMenuEntries Entries) {
    if (!Form) return;
    // With FALSE, GetSystemMenu returns the window's own menu copy, which can be modified, rather
    // than resetting it to the default.
    LuxCheckSystemMenu(Entries, GetSystemMenu(Form->Handle(), FALSE), false);
}

void LuxCheckApplicationSysMenu(TLuxSysMenuEntries Entries) {
    if (!Application) return;
    // true tells LuxCheckSystemMenu to use the menu positions of the application window.
    LuxCheckSystemMenu(Entries, GetSystemMenu(Application->Handle(), FALSE), true);
}

// --- Explode animation ----------------------------------------------------------------------------

namespace {

TRect FrameAt(int left, int top, int width, int height) {
    // Converts width and height into the right and bottom edges.
    return TRect(left, top, left + width, top + height);
}

// The coordinate i steps of the way, truncated as a whole.
int Step(int from, int to, int i, int steps) {
    // With from 100, to 300, i 10 and steps 40, this gives 100 + 10·200/40 = 150. i equal to steps
    // lands exactly on to.
    return static_cast<int>(from + static_cast<double>(i) * (to - from) / steps);
}

int Grow(int size, int i, int steps) {
    // The fraction i/steps of size; for i == steps this is size itself.
    return static_cast<int>(static_cast<double>(i) * size / steps);
}

void ResolveStart(int& X, int& Y) {
    // A negative X starts the animation at the mouse cursor, and then Y is taken from the cursor
    // as well.
    if (X >= 0) return;
    POINT p{};
    GetCursorPos(&p);
    X = p.x;
    Y = p.y;
}

// Each frame drawn as a focus rectangle and the run repeated, so the second run takes the first
// away again. Drawing on the screen goes to the program's own window: the main form, or the form
// being animated while there is none.
void Animate(TForm* Form, const std::vector<TRect>& frames, int Delay) {
    // Falls back to Form when there is no main form or it is not showing.
    TCustomForm* target = Application ? Application->MainForm() : nullptr;
    if (!target || !target->Showing()) target = Form;
    const HWND wnd = target->Handle();
    // The frames are screen coordinates. Subtracting the client origin maps them into the
    // client-area DC of the target window.
    const TPoint origin = target->ClientOrigin();
    HDC dc = GetDC(wnd);
    // Without a DC nothing is drawn.
    if (!dc) return;
    for (int run = 0; run < 2; ++run)
        for (const TRect& f : frames) {
            // The pause comes before each frame. Forty frames at 3 ms make each of the two runs
            // last about 120 ms.
            Sleep(static_cast<DWORD>(Delay));
            RECT r{f.Left - origin.X, f.Top - origin.Y, f.Right - origin.X, f.Bottom - origin.Y};
            DrawFocusRect(dc, &r);
        }
    ReleaseDC(wnd, dc);
}

TRect WindowRectOf(TForm* Form) {
    RECT r{};
    // GetWindowRect gives screen coordinates; BoundsRect is used only if that call fails.
    if (!GetWindowRect(Form->Handle(), &r)) return Form->BoundsRect();
    return r;
}

} // namespace

std::vector<TRect> LuxExplodeFrames(const TRect& W, int X, int Y, int Steps) {
    // Step counts of 3 or less are replaced by 40.
    if (Steps <= 3) Steps = 40;
    std::vector<TRect> frames;
    // Frame i grows from zero size at (X,Y) toward W, and frame Steps equals W. For example, W =
    // (100,100,500,400), start (0,0) and Steps 40 give frame 20 at left 50, top 50, 200 wide, 150
    // high.
    for (int i = 1; i <= Steps; ++i)
        frames.push_back(FrameAt(Step(X, W.Left, i, Steps), Step(Y, W.Top, i, Steps),
                                 Grow(W.Width(), i, Steps), Grow(W.Height(), i, Steps)));
    return frames;
}

std::vector<TRect> LuxExplodeFrames2(const TRect& W, int X, int Y, int Steps, int MinWidth, int MinHeight,
                                     bool TwoStage) {
    if (Steps <= 3) Steps = 40;
    std::vector<TRect> frames;
    // m lies halfway between X and W's left edge; with X = 0 and W.Left = 200, m is 100.
    const int m = X + (W.Left - X) / 2;
    // In the first stage a fixed MinWidth x MinHeight box slides from (X,Y) to (m, W.Bottom).
    // Without TwoStage the animation starts directly at that point.
    if (TwoStage)
        for (int i = 1; i <= Steps; ++i)
            frames.push_back(FrameAt(Step(X, m, i, Steps), Step(Y, W.Bottom, i, Steps), MinWidth, MinHeight));
    // In the second stage the box moves from (m, W.Bottom) to W's top-left while growing from the
    // minimum size to W's full size.
    for (int i = 1; i <= Steps; ++i)
        frames.push_back(FrameAt(Step(m, W.Left, i, Steps), Step(W.Bottom, W.Top, i, Steps),
                                 MinWidth + Grow(W.Width() - MinWidth, i, Steps),
                                 MinHeight + Grow(W.Height() - MinHeight, i, Steps)));
    return frames;
}

void LuxExplodeFormExt(TForm* Form, int X, int Y, int Steps, int Delay) {
    if (!Form) return;
    ResolveStart(X, Y);
    // The delay is at least 1 ms per frame.
    Animate(Form, LuxExplodeFrames(WindowRectOf(Form), X, Y, Steps), std::max(Delay, 1));
}

void LuxExplodeFormExt2(TForm* Form, int X, int Y, int Steps, int MinWidth, int MinHeight, int Delay,
                        bool TwoStage) {
    if (!Form) return;
    ResolveStart(X, Y);
    Animate(Form, LuxExplodeFrames2(WindowRectOf(Form), X, Y, Steps, MinWidth, MinHeight, TwoStage),
            std::max(Delay, 1));
}

void LuxExplodeForm(TForm* Form) {
    // X of -1 starts from the cursor. The delay comes from the application object, or is 3 ms when
    // there is none.
    LuxExplodeFormExt(Form, -1, 0, 40, LuxApplication ? LuxApplication->ExplodeDelay : 3);
}

void LuxExplodeForm2(TForm* Form) {
    // A two-stage animation with a 20 x 10 minimum box.
    LuxExplodeFormExt2(Form, -1, 0, 40, 20, 10, LuxApplication ? LuxApplication->ExplodeDelay : 3, true);
}

// --- Custom colours -------------------------------------------------------------------------------

void LuxLoadCustomColorList(TCustomIniFile* Store, const std::string& Section, TStringList* Strings) {
    // Only ini-file and registry stores are read; a null Store fails both casts. In either case
    // Strings keeps its contents. Otherwise Strings is replaced by the section's name=value lines.
    if (!Strings || !(dynamic_cast<TIniFile*>(Store) || dynamic_cast<TRegistryIniFile*>(Store))) return;
    Strings->Clear();
    Store->ReadSectionValues(Section, Strings);
}

void LuxSaveCustomColorList(TCustomIniFile* Store, const std::string& Section, TStringList* Strings) {
    if (!Store || !Strings) return;
    for (int i = 0; i < Strings->Count(); ++i) {
        const std::string& line = Strings->Strings(i);
        const int eq = Pos("=", line);
        // Lines without '=' are skipped.
        if (eq == 0) continue;
        // Pos is 1-based, so substr(eq) starts just after the first '='. For "Color1=FF00", eq is
        // 7 and the value written is "FF00".
        Store->WriteString(Section, Strings->Names(i), line.substr(static_cast<std::size_t>(eq)));
    }
}

void LuxLoadCustomColorFromIniFile(const std::string& FileName, const std::string& Section,
                                   TStringList* Strings) {
    TIniFile ini(FileName);
    LuxLoadCustomColorList(&ini, Section, Strings);
}

void LuxSaveCustomColorToIniFile(const std::string& FileName, const std::string& Section,
                                 TStringList* Strings) {
    TIniFile ini(FileName);
    LuxSaveCustomColorList(&ini, Section, Strings);
    // UpdateFile runs after every line has been written. The load function above only reads and
    // does not call it.
    ini.UpdateFile();
}

namespace {

// The development environment's settings file, in the Windows directory.
std::string IDESettingsFile() {
    return LuxSlashAdd(LuxWindowsDirectory()) + "LuxIDE.INI";
}

} // namespace

void LuxLoadIDECustomColor(TStringList* Strings) {
    LuxLoadCustomColorFromIniFile(IDESettingsFile(), "Custom Colors", Strings);
}

void LuxSaveIDECustomColor(TStringList* Strings) {
    LuxSaveCustomColorToIniFile(IDESettingsFile(), "Custom Colors", Strings);
}

TRect LuxAlignRect(TLuxAlignment Alignment, const TRect& R, const TRect& Bounds) {
    // Only R's size is used, not its position.
    const int w = R.Right - R.Left, h = R.Bottom - R.Top;
    const int W = Bounds.Right - Bounds.Left, H = Bounds.Bottom - Bounds.Top;
    // The enum's ordinal is read as a 3x3 grid: ordinal % 3 is the column (left, centre, right)
    // and ordinal / 3 is the row (top, middle, bottom). Ordinal 4 centres R. A 100x50 R in
    // (0,0,300,200) then lands at x = 100, y = 75.
    const int column = static_cast<int>(Alignment) % 3, row = static_cast<int>(Alignment) / 3;
    const int x = column == 0 ? 0 : column == 1 ? (W - w) / 2 : W - w;
    const int y = row == 0 ? 0 : row == 1 ? (H - h) / 2 : H - h;
    return TRect{Bounds.Left + x, Bounds.Top + y, Bounds.Left + x + w, Bounds.Top + y + h};
}

// --- Gradients ---------------------------------------------------------------------------------

namespace {

// The top byte that marks a COLORREF as palette-relative, the same byte that PALETTERGB sets.
inline constexpr COLORREF kPaletteRelative = 0x02000000;

BYTE Channel(TColor c, int shift) {
    // Shift 0, 8 and 16 give the red, green and blue bytes of a COLORREF layout.
    return static_cast<BYTE>(static_cast<std::uint32_t>(c) >> shift);
}

} // namespace

TRect LuxOffsetRect(const TRect& Rect, int Offset) {
    // Offset packs dx into its low 16 bits and dy into its high 16 bits, both unsigned: 0x00050003
    // moves the rectangle 3 right and 5 down.
    const auto packed = static_cast<std::uint32_t>(Offset);
    const int dx = static_cast<int>(packed & 0xFFFF);
    const int dy = static_cast<int>(packed >> 16);
    return TRect(Rect.Left + dx, Rect.Top + dy, Rect.Right + dx, Rect.Bottom + dy);
}

TColor LuxGradientGetColor(TColor Color1, TColor Color2, int Index, int Count) {
    // Count 0 returns Color1 rebuilt from its three low bytes.
    if (Count == 0)
        return static_cast<TColor>(RGB(Channel(Color1, 0), Channel(Color1, 8), Channel(Color1, 16)));
    auto step = [&](int shift) {
        const double c1 = Channel(Color1, shift);
        const double c2 = Channel(Color2, shift);
        // Each channel goes Index/Count of the way from Color1 to Color2, truncated. With red 0
        // and 200, Index 1 and Count 4, red is 50; Index == Count gives Color2.
        return static_cast<BYTE>(static_cast<int>(std::trunc(c1 + (c2 - c1) * Index / Count)));
    };
    return static_cast<TColor>(RGB(step(0), step(8), step(16)));
}

void LuxGradientCreateColorList(TColor Color1, TColor Color2, BYTE Count, TList* List, bool Clear) {
    if (!List || Count == 0) return;
    if (Clear) List->Clear();
    const COLORREF c1 = ColorToRGB(Color1);
    const COLORREF c2 = ColorToRGB(Color2);
    const int r1 = GetRValue(c1), g1 = GetGValue(c1), b1 = GetBValue(c1);
    const int r2 = GetRValue(c2), g2 = GetGValue(c2), b2 = GetBValue(c2);
    // One colour is the first: there is no step to divide.
    auto step = [&](int i, int from, int to) {
        // MulDiv by Count - 1 makes the first and last entries exactly Color1 and Color2, with
        // rounded steps between: Count 5 from 0 to 200 gives 0, 50, 100, 150, 200.
        return static_cast<BYTE>(Count > 1 ? from + MulDiv(i, to - from, Count - 1) : from);
    };
    // When appending, index 0 is skipped, so a list that already ends with Color1 does not get it
    // twice.
    for (int i = Clear ? 0 : 1; i < Count; ++i)
        LuxListAddColor(*List, RGB(step(i, r1, r2), step(i, g1, g2), step(i, b1, b2)));
}

HPALETTE LuxGradientCreatePalette(const TList* List) {
    if (!List || List->Count() == 0) return nullptr;
    // Capped at 0xFFFF because the entry count is stored in a WORD.
    const int count = std::min(List->Count(), 0xFFFF);
    // The buffer is sized in 32-bit words and rounded up by one, so it holds the header plus count
    // entries with alignment suited to LOGPALETTE.
    std::vector<std::uint32_t> block(
        (sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<std::size_t>(count)) /
            sizeof(std::uint32_t) +
        1);
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i) {
        const COLORREF c = LuxListColor(*List, i);
        // Flag 4 is PC_NOCOLLAPSE. The caller owns the returned palette, as LuxGradientPaint shows
        // by deleting it.
        palette->palPalEntry[i] = PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 4};
    }
    return CreatePalette(palette);
}

void LuxGradientPaintExt(TCanvas* Canvas, const TRect& Rect, TLuxGradientStyle Style, const TList* List,
                         HPALETTE Palette, WORD Flags, int Offset) {
    // An empty list, a null canvas or a rectangle with no area paints nothing.
    if (!Canvas || !List || List->Count() == 0 || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
    const int n = List->Count();
    const int W = Rect.Right - Rect.Left;
    const int H = Rect.Bottom - Rect.Top;
    bool usePalette = (Flags & LuxGradientPalette) != 0 && Palette;
    // The palette is not used when the application is set to realise palettes itself and the
    // display has 8 bits per pixel or fewer.
    if (LuxApplication && LuxApplication->Options.Contains(aoAutoRealizePalette) && LuxSIColorDepth() <= 8)
        usePalette = false;

    TRect B;
    // B is each style's anchor in local coordinates: the whole area for bands, the centre point
    // for square and elliptic, and a corner for the corner and diagonal styles.
    switch (Style) {
    case gstHorizontal:
    case gstVertical:
        B = TRect(0, 0, W, H);
        break;
    case gstSquare:
    case gstElliptic:
        B = TRect(W / 2, H / 2, W / 2, H / 2);
        break;
    case gstTopLeft:
    case gstTopLeftDiagonal:
        B = TRect(0, 0, 1, 1);
        break;
    case gstTopRight:
        B = TRect(W, 1, W + 1, 0);
        break;
    case gstBottomLeft:
        B = TRect(1, H, 0, H + 1);
        break;
    case gstBottomRight:
        B = TRect(W, H, W + 1, H + 1);
        break;
    case gstTopRightDiagonal:
        B = TRect(W, 0, W + 1, 0);
        break;
    }

    std::unique_ptr<TBitmap> offscreen;
    std::optional<ClipScope> clip;
    TCanvas* c = Canvas;
    if (Flags & LuxGradientBitmap) {
        offscreen = std::make_unique<TBitmap>();
        offscreen->SetSize(W, H);
        c = offscreen->Canvas();
    } else {
        if (Flags & LuxGradientClip) {
            clip.emplace(Canvas->Handle());
            // The clip is held by clip until the function returns, and covers Rect, shifted by the
            // packed Offset when that is non-zero.
            clip->Intersect(Offset == 0 ? Rect : LuxOffsetRect(Rect, Offset));
        }
        // When drawing directly, the anchor moves to Rect's position. In bitmap mode drawing
        // starts at 0,0 and the bitmap is copied to Rect at the end.
        B = TRect(B.Left + Rect.Left, B.Top + Rect.Top, B.Right + Rect.Left, B.Bottom + Rect.Top);
    }
    if (usePalette) {
        SelectPalette(c->Handle(), Palette, FALSE);
        RealizePalette(c->Handle());
    }
    c->Brush()->SetStyle(bsSolid);
    c->Pen()->SetStyle(psClear);
    auto color = [&](int i) {
        COLORREF rgb = LuxListColor(*List, i);
        if (usePalette) rgb |= kPaletteRelative;
        return static_cast<TColor>(rgb);
    };

    if (Style == gstHorizontal) {
        for (int i = 0; i < n; ++i) {
            c->Brush()->SetColor(color(i));
            // Strip i runs from MulDiv(i,W,n) to MulDiv(i+1,W,n), so the strips meet without gaps:
            // W 100 and n 3 give 0-33, 33-67, 67-100.
            c->FillRect(TRect(B.Left + MulDiv(i, W, n), B.Top, B.Left + MulDiv(i + 1, W, n), B.Bottom));
        }
    } else {
        // Drawn from the last colour down, so each smaller shape paints over the larger one and
        // colour 0 ends up nearest the anchor. Because k = i + 1, the last colour's shape spans
        // the full W and H.
        for (int i = n - 1; i >= 0; --i) {
            const int k = i + 1;
            const int x = MulDiv(k, W, n);
            const int y = MulDiv(k, H, n);
            c->Brush()->SetColor(color(i));
            switch (Style) {
            case gstVertical:
                c->FillRect(TRect(B.Left, B.Top + MulDiv(i, H, n), B.Right, B.Top + MulDiv(k, H, n)));
                break;
            case gstSquare:
                c->Rectangle(B.Left - x / 2, B.Top - y / 2, B.Left + x / 2 + 2, B.Top + y / 2 + 2);
                break;
            case gstElliptic: {
                // Dividing by 1.4 makes the largest ellipse cover the corners: the corner (W/2,
                // H/2) gives 0.49 + 0.49 = 0.98, which is inside the ellipse.
                const int a = static_cast<int>(std::lround(x / 1.4));
                const int b = static_cast<int>(std::lround(y / 1.4));
                c->Ellipse(B.Left - a, B.Top - b, B.Left + a, B.Top + b);
                break;
            }
            case gstTopLeft:
                c->Rectangle(B.Left, B.Top, B.Right + x, B.Bottom + y);
                break;
            case gstTopRight:
                c->Rectangle(B.Left - x, B.Top + y, B.Right, B.Bottom);
                break;
            case gstBottomLeft:
                c->Rectangle(B.Left + x, B.Top - y, B.Right, B.Bottom);
                break;
            case gstBottomRight:
                c->Rectangle(B.Left - x, B.Top - y, B.Right, B.Bottom);
                break;
            case gstTopLeftDiagonal:
                c->Polygon({TPoint(B.Left, B.Top), TPoint(B.Left + 2 * x, B.Top),
                            TPoint(B.Left, B.Bottom + 2 * y), TPoint(B.Left - 2 * x, B.Bottom + 2 * y)});
                break;
            case gstTopRightDiagonal:
                c->Polygon({TPoint(B.Right, B.Top), TPoint(B.Right - 2 * x, B.Top),
                            TPoint(B.Right, B.Bottom + 2 * y), TPoint(B.Right + 2 * x, B.Bottom + 2 * y)});
                break;
            case gstHorizontal:
                break;
            }
        }
    }
    if (usePalette) {
        // The palette is also selected into the target canvas, which differs from c in bitmap
        // mode, before the bitmap is copied onto it.
        SelectPalette(Canvas->Handle(), Palette, FALSE);
        RealizePalette(Canvas->Handle());
    }
    if (offscreen) Canvas->Draw(Rect.Left, Rect.Top, offscreen.get());
}

void LuxGradientPaint(TCanvas* Canvas, const TRect& Rect, TColor Color1, TColor Color2, BYTE ColorCount,
                      TLuxGradientStyle Style, WORD Flags, int Offset) {
    TList list;
    LuxGradientCreateColorList(Color1, Color2, ColorCount, &list, true);
    // A palette is built only when the flag asks for one, and it is deleted on both the normal and
    // the exception path.
    HPALETTE palette = (Flags & LuxGradientPalette) ? LuxGradientCreatePalette(&list) : nullptr;
    try {
        LuxGradientPaintExt(Canvas, Rect, Style, &list, palette, Flags, Offset);
    } catch (...) {
        if (palette) DeleteObject(palette);
        throw;
    }
    if (palette) DeleteObject(palette);
}

void LuxSuperGradientPaint(TCanvas* Canvas, const TRect& Rect, const TColor* Colors, int ColorsCount,
                           BYTE ColorCount, TLuxGradientStyle Style, WORD Flags, int Offset) {
    // h is the number of segments between neighbouring colours, so at least two colours are
    // needed.
    const int h = ColorsCount - 1;
    if (!Colors || h < 1) return;
    TList list;
    for (int i = 0; i < h; ++i)
        LuxGradientCreateColorList(Colors[i], Colors[i + 1], static_cast<BYTE>(ColorCount / h), &list, false);
    LuxGradientPaintExt(Canvas, Rect, Style, &list, nullptr, Flags, Offset);
}

// --- Frame painters --------------------------------------------------------------------------------

namespace {

bool IsEmpty(const TRect& R) {
    return R.Right <= R.Left || R.Bottom <= R.Top;
}

void Shrink(TRect& R, int N) {
    R.Left += N;
    R.Top += N;
    R.Right -= N;
    R.Bottom -= N;
}

// One DrawEdge step on the canvas's DC; the rectangle shrinks when BF_ADJUST is in flags.
void Edge(TCanvas* Canvas, TRect& R, UINT Edge, UINT Flags) {
    RECT r{R.Left, R.Top, R.Right, R.Bottom};
    if (!IsEmpty(R)) {
        DrawEdge(Canvas->Handle(), &r, Edge, Flags);
    } else if (Flags & BF_ADJUST) {
        // Nothing to paint; the rectangle shrinks as the edge would have made it.
        const int w = ((Edge & BDR_OUTER) ? 1 : 0) + ((Edge & BDR_INNER) ? 1 : 0);
        if (Flags & BF_LEFT) r.left += w;
        if (Flags & BF_TOP) r.top += w;
        if (Flags & BF_RIGHT) r.right -= w;
        if (Flags & BF_BOTTOM) r.bottom -= w;
    }
    // With BF_ADJUST, DrawEdge shrinks r in place, and this copies the result back into R.
    R = Rect(r.left, r.top, r.right, r.bottom);
}

} // namespace

bool LuxDrawFrame3D(TCanvas* Canvas, TRect& R, TLuxBevelStyle Style, TColor LightColor, TColor ShadowColor,
                    int Width) {
    // These cases return false and leave R unchanged. Every other style returns true and shrinks
    // R, even with no canvas, so callers can measure without painting.
    if (Width <= 0 || Style == bvNone || Style == bvShadow) return false;
    TColor top = LightColor, bottom = ShadowColor;
    if (Style == bvLowered || Style == bvFrameLowered) std::swap(top, bottom);
    // bvNormal ignores both colours and draws black.
    if (Style == bvNormal) top = bottom = clBlack;
    const bool paint = Canvas && !IsEmpty(R);

    if (Style == bvFrameLowered || Style == bvFrameRaised) {
        if (paint) {
            for (int i = 0; i < Width; ++i) {
                Canvas->Brush()->SetStyle(bsSolid);
                Canvas->Brush()->SetColor(bottom);
                // Each pass frames in the shadow colour offset one pixel right and down, then in
                // the light colour one pixel smaller. With Width 1 this gives (L+1,T+1,R,B) and
                // (L,T,R-1,B-1). R then loses Width + 1 on each side.
                Canvas->FrameRect(Rect(R.Left + i + 1, R.Top + i + 1, R.Right, R.Bottom));
                Canvas->Brush()->SetColor(top);
                Canvas->FrameRect(Rect(R.Left, R.Top, R.Right - i - 1, R.Bottom - i - 1));
            }
        }
        Shrink(R, Width + 1);
        return true;
    }

    if (paint) {
        // Width nested one-pixel rings: each band is exactly Width wide, the corners step along
        // the diagonal without gaps, and nothing reaches the rectangle left inside.
        Canvas->Pen()->SetStyle(psSolid);
        Canvas->Pen()->SetWidth(1);
        for (int i = 0; i < Width; ++i) {
            const int l = R.Left + i, t = R.Top + i, r = R.Right - 1 - i, b = R.Bottom - 1 - i;
            // Stops once the rings would cross, for rectangles thinner than twice Width.
            if (r < l || b < t) break;
            Canvas->Pen()->SetColor(top);
            Canvas->Polyline({Point(l, b), Point(l, t), Point(r, t)});
            Canvas->Pen()->SetColor(bottom);
            Canvas->Polyline({Point(r, t), Point(r, b), Point(l, b)});
        }
    }
    Shrink(R, Width);
    return true;
}

bool LuxDrawFrameShadow(TCanvas* Canvas, TRect& R, TColor LightColor, TColor ShadowColor, TColor BorderColor,
                        unsigned char Depth, unsigned char Width, bool BorderTransparent, unsigned short) {
    const int d = Depth;
    const bool paint = Canvas && !IsEmpty(R);
    if (paint) {
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Pen()->SetStyle(psClear);
        Canvas->Brush()->SetColor(ShadowColor);
        // The shadow fills a Depth-wide strip on the right and at the bottom, each starting Depth
        // in from its far end.
        Canvas->FillRect(Rect(R.Right - d, R.Top + d, R.Right, R.Bottom));
        Canvas->FillRect(Rect(R.Left + d, R.Bottom - d, R.Right, R.Bottom));
        if (!BorderTransparent) {
            Canvas->Brush()->SetColor(BorderColor);
            // With an opaque border, the two corner squares left by the shadow are filled in
            // BorderColor.
            Canvas->FillRect(Rect(R.Right - d, R.Top, R.Right, R.Top + d));
            Canvas->FillRect(Rect(R.Left, R.Bottom - d, R.Left + d, R.Bottom));
        }
        Canvas->Pen()->SetStyle(psSolid);
        Canvas->Pen()->SetWidth(1);
    }
    // R loses Depth on the right and bottom, then Width one-pixel light frames go inward. R =
    // (0,0,100,50) with Depth 4 and Width 2 ends as (2,2,94,44).
    R = Rect(R.Left, R.Top, R.Right - d, R.Bottom - d);
    if (paint) Canvas->Brush()->SetColor(LightColor);
    for (int i = 0; i < Width; ++i) {
        if (paint && !IsEmpty(R)) Canvas->FrameRect(R);
        Shrink(R, 1);
    }
    return true;
}

bool LuxDrawStdFrame(TCanvas* Canvas, TRect& R, TLuxBorderStyle Style, unsigned short Flags) {
    // Adding BF_ADJUST makes each Edge call that uses f shrink R by the edge it draws.
    const UINT f = Flags | BF_ADJUST;
    switch (Style) {
    case lsNone:
        break;
    case lsSingle:
        Edge(Canvas, R, BDR_SUNKENOUTER, f | BF_LEFT | BF_TOP | BF_SOFT);
        Edge(Canvas, R, BDR_RAISEDOUTER, BF_RIGHT | BF_BOTTOM);
        break;
    case lsLowered:
        Edge(Canvas, R, EDGE_SUNKEN, f | BF_RECT | BF_SOFT);
        break;
    case lsRaised:
        Edge(Canvas, R, EDGE_RAISED, f | BF_RECT | BF_SOFT);
        break;
    case lsRaisedspb:
    case lsRaisedExt:
        Edge(Canvas, R, BDR_RAISEDOUTER, f | BF_RECT | BF_SOFT);
        Edge(Canvas, R, BDR_RAISEDINNER, BF_RIGHT | BF_BOTTOM | BF_ADJUST);
        if (Style == lsRaisedExt) {
            // lsRaisedExt takes one more pixel off the left and top than lsRaisedspb.
            ++R.Left;
            ++R.Top;
        }
        break;
    case lsLoweredspb:
        Edge(Canvas, R, BDR_SUNKENOUTER, f | BF_RECT);
        Edge(Canvas, R, BDR_SUNKENINNER, f | BF_LEFT | BF_TOP);
        break;
    case lsLoweredExt:
        Edge(Canvas, R, BDR_SUNKENOUTER, f | BF_RECT);
        Edge(Canvas, R, BDR_SUNKENINNER, BF_LEFT | BF_TOP | BF_ADJUST);
        --R.Right;
        --R.Bottom;
        break;
    case lsFrameInset:
        Edge(Canvas, R, EDGE_ETCHED, f | BF_RECT);
        break;
    case lsFrameOffset:
        Edge(Canvas, R, BDR_RAISEDINNER, f | BF_RECT);
        Edge(Canvas, R, BDR_SUNKENOUTER, f | BF_RECT);
        break;
    case lsWindowBorder:
        Edge(Canvas, R, BDR_RAISEDOUTER, f | BF_RIGHT | BF_BOTTOM);
        // The right and bottom outer edge comes first, then one pixel is skipped on the left and
        // top before the inner ring.
        ++R.Left;
        ++R.Top;
        Edge(Canvas, R, BDR_RAISEDINNER, f | BF_RECT);
        break;
    case lsSingleRaised:
        Edge(Canvas, R, BDR_RAISEDINNER, f | BF_RECT);
        break;
    case lsSingleLowered:
        Edge(Canvas, R, BDR_SUNKENOUTER, f | BF_RECT);
        break;
    case lsDoubleRaised:
        Edge(Canvas, R, BDR_RAISEDINNER, f | BF_RECT);
        Edge(Canvas, R, BDR_RAISEDINNER, f | BF_RECT);
        break;
    case lsDoubleLowered:
        Edge(Canvas, R, BDR_SUNKENOUTER, f | BF_RECT);
        Edge(Canvas, R, BDR_SUNKENOUTER, f | BF_RECT);
        break;
    }
    return true;
}

int LuxDrawStdFrameExt(TLuxBorderStyle Style) {
    // The width per side that a style takes. For example, lsLowered draws EDGE_SUNKEN, both outer
    // and inner, which is 2.
    switch (Style) {
    case lsNone:
        return 0;
    case lsSingle:
    case lsSingleRaised:
    case lsSingleLowered:
        return 1;
    default:
        return 2;
    }
}

void LuxDrawBorder(TCanvas* Canvas, const TRect& R, TColor TopLeftColor, TColor BottomRightColor) {
    if (!Canvas) return;
    Canvas->Pen()->SetColor(TopLeftColor);
    // Draws inside R: the right and bottom lines are at Right-1 and Bottom-1. The pen keeps its
    // width and style, and ends back at the start point.
    Canvas->MoveTo(R.Left, R.Bottom - 1);
    Canvas->LineTo(R.Left, R.Top);
    Canvas->LineTo(R.Right - 1, R.Top);
    Canvas->Pen()->SetColor(BottomRightColor);
    Canvas->LineTo(R.Right - 1, R.Bottom - 1);
    Canvas->LineTo(R.Left, R.Bottom - 1);
}

int LuxGetCtrlBorderWidth(bool Ctl3D, TFormBorderStyle BorderStyle) {
    // Only bsSingle has a border: 2 pixels with Ctl3D, otherwise 1.
    if (BorderStyle != bsSingle) return 0;
    return Ctl3D ? 2 : 1;
}
