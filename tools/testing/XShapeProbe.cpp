/*
 * Implements an Xlib client for tests that look at real windows: it finds a viewable window by
 * name, reads a window's origin, size, bounding shape and frame extents, checks whether a window
 * manager runs and reparents windows, and reads or sets screen colours. Each query holds a
 * TErrorTrap, which installs one process-wide error handler while any trap is alive and notes the
 * first X error per Display instead of letting it reach the default handler. Colours are packed
 * with red in the low byte, then green, then blue, the same way in both directions.
 */
#include "tools/testing/XShapeProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace xshape_probe {

namespace {
Display* D(void* p) {
    return static_cast<Display*>(p);
}

// An error on a probe's connection is noted, not fatal: a window of another program can go away
// between two requests about it, which is no fault of the program under test. Errors on other
// connections of the process go to the handler there was before.
struct TTrapped {
    int Depth = 0;
    int Error = Success;
};
std::mutex trapLock;
// Holds one entry per Display with a live trap: Depth counts the traps alive on it and Error holds
// the first error code seen there.
std::map<Display*, TTrapped> trapped;
XErrorHandler previousHandler = nullptr;

int NoteError(Display* d, XErrorEvent* e) {
    XErrorHandler other = nullptr;
    {
        const std::lock_guard<std::mutex> lock(trapLock);
        const auto it = trapped.find(d);
        if (it != trapped.end()) {
            // Only the first error is kept; later ones on the same connection are dropped.
            if (it->second.Error == Success) it->second.Error = e->error_code;
            return 0;
        }
        other = previousHandler;
    }
    // The earlier handler is called after trapLock is released.
    return other ? other(d, e) : 0;
}

// For its lifetime, the connection's errors are noted. It waits for the server's answer to every
// request made meanwhile before it ends, so that no late error reaches the default handler.
class TErrorTrap {
public:
    explicit TErrorTrap(Display* d) : d_(d) {
        const std::lock_guard<std::mutex> lock(trapLock);
        // The handler is installed when the first trap of any connection appears, and the one it
        // replaces is saved for the moment the last trap ends.
        if (trapped.empty()) previousHandler = XSetErrorHandler(NoteError);
        ++trapped[d_].Depth;
    }
    ~TErrorTrap() {
        // Syncing before taking the lock delivers errors for the trap's own requests while its
        // entry still exists, so NoteError still claims them.
        XSync(d_, False);
        const std::lock_guard<std::mutex> lock(trapLock);
        if (--trapped[d_].Depth > 0) return;
        trapped.erase(d_);
        if (trapped.empty()) XSetErrorHandler(previousHandler);
    }
    TErrorTrap(const TErrorTrap&) = delete;
    TErrorTrap& operator=(const TErrorTrap&) = delete;

private:
    Display* d_;
};

// Depth-first search that passes every visited window to hook and returns the first one whose name
// matches and which is viewable, or 0. A matching name on an unmapped window does not end the
// search; its children are still searched.
unsigned long FindIn(Display* d, Window w, const std::string& name,
                     const std::function<void(unsigned long)>& hook) {
    if (hook) hook(w);
    char* found = nullptr;
    if (XFetchName(d, w, &found) && found) {
        const bool same = name == found;
        XFree(found);
        XWindowAttributes a;
        if (same && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    // A window gone meanwhile lists no children.
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    unsigned long result = 0;
    // Topmost first.
    for (unsigned int i = count; i-- > 0 && !result;) result = FindIn(d, children[i], name, hook);
    if (children) XFree(children);
    return result;
}
} // namespace

// display_ is null when XOpenDisplay fails; the destructor closes only an open display.
Connection::Connection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

Connection::~Connection() {
    if (display_) XCloseDisplay(D(display_));
}

bool Connection::WindowManagerRuns() const {
    const TErrorTrap trap(D(display_));
    Display* d = D(display_);
    // With only_if_exists set, None means the atom was never interned on this server, so no window
    // manager can have set it.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                          &format, &items, &after, &data) == Success &&
                       items > 0;
    if (data) XFree(data);
    return found;
}

// A 10x10 window is created and its parent polled every 20 ms until the deadline; a window manager
// that frames windows reparents it, so its parent stops being the root. It is mapped again every
// 25 passes, roughly every 500 ms.
bool Connection::WindowManagerFrames(int timeoutMs) const {
    const TErrorTrap trap(D(display_));
    Display* d = D(display_);
    const Window root = DefaultRootWindow(d);
    const Window w = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    bool framed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int pass = 0; !framed && std::chrono::steady_clock::now() < end; ++pass) {
        if (pass % 25 == 0) {
            XMapWindow(d, w);
            XSync(d, False);
        }
        Window top = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, w, &top, &parent, &children, &count)) framed = parent != root;
        if (children) XFree(children);
        if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The probe window is destroyed and synced before the result is returned.
    XDestroyWindow(d, w);
    XSync(d, False);
    return framed;
}

std::optional<std::pair<int, int>> Connection::Origin(unsigned long window) const {
    const TErrorTrap trap(D(display_));
    Display* d = D(display_);
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's (0, 0) into root coordinates gives its place on the screen, frame
    // offset included.
    if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
    return std::make_pair(x, y);
}

std::optional<std::pair<int, int>> Connection::Size(unsigned long window) const {
    const TErrorTrap trap(D(display_));
    XWindowAttributes a;
    if (!XGetWindowAttributes(D(display_), window, &a)) return std::nullopt;
    return std::make_pair(a.width, a.height);
}

std::vector<Rect> Connection::BoundingShape(unsigned long window) const {
    const TErrorTrap trap(D(display_));
    int count = 0, ordering = 0;
    // On failure the rectangle count stays 0 and the result is empty.
    XRectangle* rects = XShapeGetRectangles(D(display_), window, ShapeBounding, &count, &ordering);
    std::vector<Rect> result;
    for (int i = 0; i < count; ++i)
        result.push_back(Rect{rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects) XFree(rects);
    return result;
}

std::optional<Extents> Connection::FrameExtents(unsigned long window) const {
    const TErrorTrap trap(D(display_));
    Display* d = D(display_);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", True);
    if (extents == None) return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<Extents> result;
    // Only a property of exactly four 32-bit CARDINALs is taken, in the order the property stores
    // them; anything else gives nullopt.
    if (XGetWindowProperty(d, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 32 && items == 4) {
        // Format 32 comes as longs.
        const auto* v = reinterpret_cast<const long*>(data);
        result = Extents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                         static_cast<int>(v[3])};
    }
    if (data) XFree(data);
    return result;
}

// Polls Origin every 50 ms, for at most seconds, until it can be read and differs from from;
// returns the last origin read, or nullopt on timeout.
std::optional<std::pair<int, int>> Connection::MovedFrom(unsigned long window, std::pair<int, int> from,
                                                         int seconds) const {
    std::optional<std::pair<int, int>> now;
    const bool moved = testing_display::WaitUntil(
        [&] {
            now = Origin(window);
            return now && *now != from;
        },
        seconds);
    if (!moved) return std::nullopt;
    return now;
}

unsigned long Connection::FindWindow(const std::string& name) const {
    const TErrorTrap trap(D(display_));
    Display* d = D(display_);
    return FindIn(d, DefaultRootWindow(d), name, searchHook_);
}

std::optional<std::uint32_t> Connection::ScreenPixel(int x, int y) const {
    const TErrorTrap trap(D(display_));
    Display* d = D(display_);
    const int screen = DefaultScreen(d);
    // A point outside the screen is refused before XGetImage is asked for it.
    if (x < 0 || y < 0 || x >= DisplayWidth(d, screen) || y >= DisplayHeight(d, screen)) return std::nullopt;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    XColor c;
    c.pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    XQueryColor(d, DefaultColormap(d, screen), &c);
    // Each 16-bit channel keeps its top 8 bits: full red 0xFFFF becomes 0x0000FF.
    return static_cast<std::uint32_t>((c.red >> 8) | (c.green >> 8) << 8 | (c.blue >> 8) << 16);
}

void Connection::SetDesktopColor(std::uint32_t color) const {
    const TErrorTrap trap(D(display_));
    Display* d = D(display_);
    const int screen = DefaultScreen(d);
    XColor c;
    // Multiplying by 257 spreads 8 bits over 16 (0xFF becomes 0xFFFF), the reverse of
    // ScreenPixel's shift.
    c.red = static_cast<unsigned short>((color & 0xFF) * 257);
    c.green = static_cast<unsigned short>((color >> 8 & 0xFF) * 257);
    c.blue = static_cast<unsigned short>((color >> 16 & 0xFF) * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    // When the colour cannot be allocated the desktop is left unchanged, with no error returned.
    if (!XAllocColor(d, DefaultColormap(d, screen), &c)) return;
    XSetWindowBackground(d, DefaultRootWindow(d), c.pixel);
    XClearWindow(d, DefaultRootWindow(d));
    XSync(d, False);
}

} // namespace xshape_probe
