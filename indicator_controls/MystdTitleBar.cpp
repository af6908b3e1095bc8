/*
 * Implements a component that takes its form's caption out of, or puts it back into, the window
 * style and resizes the form to match. While the caption is hidden, it subclasses the form's
 * window procedure so that the client area can drag the form. Loaded applies TitleBarOnFormShow
 * and installs the hook. captionShown_ records the style as last read, for WndProc to use.
 */
#include "indicator_controls/MystdTitleBar.h"

#include "indicator_controls/Mystd.h"
#include "platform/gdi/System.h"
#include "platform/ui/ControlMessages.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"
#include "platform/ui/WindowQueries.h"

namespace {

// A dialog frame's bit in the window style (DS_MODALFRAME), kept with the caption.
constexpr DWORD kModalFrame = 0x80;

using published::Field;

} // namespace

void PublishMystdTitleBar() {
    using T = TvTitleBar;
    PublishProperties<T, TComponent>({
        Field<T>("AllowMoveWhitoutTitle", &T::AllowMoveWhitoutTitle, true),
        Field<T>("TitleBarOnFormShow", &T::TitleBarOnFormShow, true),
        Field<T>("OnChange", &T::OnChange),
    });
    RegisterClass<TvTitleBar>();
}

TvTitleBar::TvTitleBar(TComponent* AOwner) : TComponent(AOwner) {
    // With no owner form yet, captionShown_ starts false.
    captionShown_ = IsShowTitleBar();
}

TvTitleBar::~TvTitleBar() {
    // The hook is removed so the form no longer calls into this object after it is gone.
    hook_.Remove();
}

bool TvTitleBar::Designing() const {
    return ComponentState().Contains(TComponentStateItem::csDesigning);
}

bool TvTitleBar::IsShowTitleBar() {
    TForm* form = OwnerForm(this);
    if (!form) return false;
    return (static_cast<DWORD>(GetWindowLong(form->Handle(), GWL_STYLE)) & WS_CAPTION) == WS_CAPTION;
}

void TvTitleBar::SetTitleBar(bool Show) {
    if (Designing()) return;
    TForm* form = FindForm(this);
    if (form->BorderStyle() == bsNone) return;
    const HWND wnd = form->Handle();
    const DWORD style = static_cast<DWORD>(GetWindowLong(wnd, GWL_STYLE));
    const bool shown = (style & WS_CAPTION) == WS_CAPTION;
    const bool framed = form->BorderStyle() == bsSingle || form->BorderStyle() == bsSizeable;
    const bool dialog = form->BorderStyle() == bsDialog;
    // Tool windows keep their caption, so their height stays too: shrinking it would take a caption's
    // height of client area away at every hide, and a show would never give it back.
    if ((framed || dialog) && Show != shown) {
        DWORD changed = style;
        if (Show)
            changed |= dialog ? WS_CAPTION | kModalFrame : WS_CAPTION;
        else
            changed = dialog ? (style & ~(WS_CAPTION | kModalFrame)) | WS_DLGFRAME
                             : (style & ~WS_CAPTION) | WS_BORDER;
        SetWindowLong(wnd, GWL_STYLE, static_cast<LONG>(changed));
        const int caption = GetSystemMetrics(SM_CYCAPTION);
        // For example, with a caption 23 pixels high, a 400-pixel form becomes 423 on show and
        // goes back to 400 on hide.
        form->SetHeight(form->Height() + (Show ? caption : -caption));
    }
    DoOnChange();
    form->Repaint();
    // The flag is re-read even when nothing changed, so WndProc follows the real style.
    captionShown_ = IsShowTitleBar();
}

void TvTitleBar::DoOnChange() {
    if (OnChange) OnChange(this);
}

void TvTitleBar::Loaded() {
    TComponent::Loaded();
    // At design time the style is left alone and no hook is installed.
    if (Designing()) return;
    SetTitleBar(TitleBarOnFormShow);
    if (TForm* form = OwnerForm(this))
        hook_.Install(form->Handle(), TWindowProcMethod::Bind<&TvTitleBar::WndProc>(this));
}

void TvTitleBar::WndProc(TMessage& Message) {
    // The previous procedure answers first. Only its HTCLIENT answers are turned into HTCAPTION,
    // which makes the system drag the window.
    hook_.CallPrevious(Message);
    if (Message.Msg == WM_NCHITTEST && AllowMoveWhitoutTitle && !captionShown_ && Message.Result == HTCLIENT)
        Message.Result = HTCAPTION;
}
