/*
 * Socket-free simulator core: bytes received on each connection are cut into lines at CR or LF,
 * each non-empty line goes to the device model, and its answer is queued with a due time of now
 * plus the current delay. The caller drains due bytes with TakeOutput, asks NextDue when to come
 * back, and closes the sockets that TakeDrops lists. Operator control lines change the delay,
 * mute, stall and device state, or push unasked messages to every connected client ahead of
 * held-back replies. Every step is logged through the shared ByteLog.
 */
#include "tools/switcher_sim/SimCore.h"

#include <algorithm>
#include <charconv>

namespace switchersim {

namespace {

const char* const ControlWho = "control";

// Accepts only a whole decimal from 0 up to a day with nothing around it: "" and "5s" fail in
// from_chars or stop short of the end, and "-5" parses but is refused by the range check.
std::optional<int64_t> ParseMs(std::string_view text) {
    int64_t v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    // A day is far beyond any wait a test or a user means.
    if (ec != std::errc() || p != end || v < 0 || v > 86'400'000) return std::nullopt;
    return v;
}

// Only spaces and tabs are stripped at the front, but CR and LF also go at the back, so a control
// line read with its ending still yields a bare word.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Runs of blanks separate pieces and no empty piece is kept, so "  LAYERA  blink   ON" gives
// exactly three.
std::vector<std::string_view> SplitBlanks(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

} // namespace

std::string PopupMessage(std::string_view text) {
    return "<POPUPMSG>" + std::string(text) + "</POPUPMSG>\r\n";
}

std::string ErrorReport(std::string_view text) {
    return "!ERR_" + std::string(text) + "\r\n";
}

std::string QueueFullNotice() {
    return "\"TaskEnet msq queue getting full\", waiting for it \"to empty\"\r\n";
}

// Whole copies of the line are appended and the last one is cut short, so the result is exactly
// bytes long: 100 bytes with the 36-byte line gives two copies and the first 28 bytes of a third;
// 0 gives an empty string.
std::string EndlessData(size_t bytes) {
    const std::string line = "<1><PVW>ON</PVW><PGM>OFF</PGM></1>\r\n";
    std::string out;
    out.reserve(bytes);
    while (out.size() < bytes) out.append(line, 0, std::min(line.size(), bytes - out.size()));
    return out;
}

void SimCore::Connect(int id, std::string peer, int64_t now) {
    Log.Event(now, peer, "connected");
    // An id already in the map is replaced, losing its partial line and any queued output.
    Connections[id] = Connection{std::move(peer), {}, false, {}};
}

void SimCore::Disconnect(int id, int64_t now) {
    auto it = Connections.find(id);
    if (it == Connections.end()) return;
    Log.Event(now, it->second.Peer, "disconnected");
    Connections.erase(it);
}

void SimCore::Receive(int id, std::string_view bytes, int64_t now) {
    auto it = Connections.find(id);
    // Bytes for an id that was dropped or never connected are ignored and not logged.
    if (it == Connections.end()) return;
    Connection& c = it->second;
    Log.Received(now, c.Peer, bytes);
    // Any of CR, LF, CR LF or LF CR ends a command; the empty lines between them mean nothing.
    for (char ch : bytes) {
        if (ch == '\r' || ch == '\n') {
            // The fate of a long line is settled at its ending: once MaxLine bytes are held, one
            // more byte marks it, and the whole line, kept part included, is skipped. A line of
            // exactly MaxLine bytes followed by CR still runs.
            if (c.Overlong) {
                Log.Event(now, c.Peer, "line longer than " + std::to_string(MaxLine) + " bytes, ignored");
            } else if (!c.Line.empty()) {
                Command(c, c.Line, now);
            }
            // Both resets happen after every ending, so a line split over several Receive calls
            // keeps building in c.Line until its ending arrives.
            c.Line.clear();
            c.Overlong = false;
        } else if (c.Line.size() < MaxLine) {
            c.Line += ch;
        } else {
            c.Overlong = true;
        }
    }
}

void SimCore::Command(Connection& c, std::string_view line, int64_t now) {
    Answer a = Device.Execute(line);
    // A line the model gives no bytes for is neither logged nor queued.
    if (a.Bytes.empty()) return;
    Log.Event(now, c.Peer, a.Note);
    // The model has already executed the command, so mute changes state but withholds only the
    // reply.
    if (Mute) {
        Log.Event(now, c.Peer, "muted, no answer");
        return;
    }
    // Replies keep their order even when the delay shrinks between them.
    int64_t due = now + Delay;
    // Raising due to the last entry keeps the queue sorted by Due: delay 7000 at 100 gives 7100,
    // and a reply at 300 after delay 0 is raised from 300 to 7100.
    if (!c.Queue.empty()) due = std::max(due, c.Queue.back().Due);
    c.Queue.push_back({due, std::move(a.Bytes)});
}

void SimCore::Unasked(const std::string& bytes, int64_t now, std::string_view what, bool stream) {
    if (Connections.empty()) {
        Log.Event(now, ControlWho, std::string(what) + ": no client connected, not sent");
        return;
    }
    // Each message goes after every entry already due and before the first one still held, so the
    // queue stays sorted; with a reply due at 500, a popup at 10 goes out at 10.
    for (auto& [id, c] : Connections) {
        // The switcher sends it at once, ahead of replies that a delay holds back.
        auto pos =
            std::find_if(c.Queue.begin(), c.Queue.end(), [&](const Pending& p) { return p.Due > now; });
        c.Queue.insert(pos, Pending{now, bytes, stream});
    }
}

std::string SimCore::TakeOutput(int id, int64_t now) {
    auto it = Connections.find(id);
    if (it == Connections.end()) return {};
    Connection& c = it->second;
    std::string out;
    std::string logged;
    // The queue is sorted, so stopping at the first entry not yet due takes everything due.
    while (!c.Queue.empty() && c.Queue.front().Due <= now) {
        Pending& p = c.Queue.front();
        if (p.Stream) {
            // Plain bytes gathered so far are logged before a stream's size, so the log keeps wire
            // order while a stream's contents never enter it.
            if (!logged.empty()) Log.Sent(now, c.Peer, logged);
            logged.clear();
            Log.Event(now, c.Peer, "streamed " + std::to_string(p.Bytes.size()) + " bytes");
        } else {
            logged += p.Bytes;
        }
        out += p.Bytes;
        c.Queue.pop_front();
    }
    if (!logged.empty()) Log.Sent(now, c.Peer, logged);
    return out;
}

std::optional<int64_t> SimCore::NextDue() const {
    std::optional<int64_t> next;
    for (const auto& [id, c] : Connections)
        if (!c.Queue.empty() && (!next || c.Queue.front().Due < *next)) next = c.Queue.front().Due;
    return next;
}

std::vector<int> SimCore::TakeDrops() {
    std::vector<int> out;
    // Swapping leaves Dropped empty, so each dropped id is reported once.
    out.swap(Dropped);
    return out;
}

ControlResult SimCore::Control(std::string_view line, int64_t now) {
    ControlResult r;
    line = TrimBlanks(line);
    // Blank lines and lines starting with '#' after trimming return None and are not logged.
    if (line.empty() || line.front() == '#') return r;
    const size_t space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(space));
    Log.Event(now, ControlWho, line);
    // Every refusal returns before any state is assigned, so a refused line changes nothing.
    auto refuse = [&](std::string message) {
        Log.Event(now, ControlWho, "refused: " + message);
        return ControlResult{ControlResult::Error, 0, std::move(message)};
    };

    if (word == "popup" || word == "error") {
        // The text may carry any byte, written with the log's escapes.
        const auto text = UnescapeBytes(rest);
        if (!text) return refuse("bad escape in \"" + std::string(rest) + "\"");
        Unasked(word == "popup" ? PopupMessage(*text) : ErrorReport(*text), now, word);
    } else if (word == "queuefull" && rest.empty()) {
        Unasked(QueueFullNotice(), now, word);
    } else if (word == "stream") {
        int64_t bytes = 0;
        const char* end = rest.data() + rest.size();
        auto [p, ec] = std::from_chars(rest.data(), end, bytes);
        // Allowed is 1 through MaxStream; an empty rest, 0, -5, "12x" and 1000000001 are each
        // refused.
        if (ec != std::errc() || p != end || bytes < 1 || bytes > MaxStream)
            return refuse("stream needs a number of bytes up to " + std::to_string(MaxStream));
        Unasked(EndlessData(static_cast<size_t>(bytes)), now, word, true);
    } else if (word == "delay" || word == "sleep") {
        const auto ms = ParseMs(rest);
        if (!ms) return refuse(std::string(word) + " needs a number of milliseconds");
        // Sleep changes no state here; the caller waits SleepMs.
        if (word == "sleep") return ControlResult{ControlResult::Sleep, *ms, {}};
        Delay = *ms;
    } else if (word == "mute" && rest.empty()) {
        Mute = true;
    } else if (word == "unmute" && rest.empty()) {
        Mute = false;
    } else if ((word == "stall" || word == "unstall") && rest.empty()) {
        Stall = word == "stall";
    } else if (word == "drop" && rest.empty()) {
        // Ids are recorded before the map is cleared, which drops every queue and partial line;
        // the device model keeps its state.
        for (auto& [id, c] : Connections) {
            Log.Event(now, c.Peer, "dropped");
            Dropped.push_back(id);
        }
        Connections.clear();
    } else if (word == "version") {
        if (!Device.SetVersion(rest)) return refuse("version needs a printable text");
    } else if (word == "set") {
        const std::vector<std::string_view> args = SplitBlanks(rest);
        if (args.size() != 3 || !Device.SetSection(args[0], args[1], args[2]))
            return refuse("set needs a section and two of ON, OFF, BLINK, N/A");
    } else if (word == "quit" && rest.empty()) {
        r.What = ControlResult::Quit;
    } else {
        return refuse("unknown control command");
    }
    return r;
}

} // namespace switchersim
