/*
 * Drives the loader core through a small harness that connects link 1 at time 0 and returns what
 * the core sends back for given input. The tests cover echo and line ends, the two prompts ("#"
 * normally, ">" in loader mode), uploads checked by announced size and byte sum, refusals and
 * reset, the control commands, triggers and ignored lines. Every test builds its own Unit, so no
 * state carries from one case to the next. Times are milliseconds passed in by hand.
 */
#include "tools/loader_sim/LoaderCore.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace loadersim;

namespace {

struct Unit {
    // Members are built in declaration order, so Text must come before Log and Log before Core,
    // which writes to it.
    explicit Unit(UnitConfig config = {}) : Log(Text, {}), Core(std::move(config), Log) {
        Core.Connect(1, "loader", 0);
    }
    // What the unit sends, by `now`, for bytes received at `at`.
    std::string Ask(std::string_view bytes, int64_t at = 0, int64_t now = 0) {
        // Output is taken at max(at, now), never before the bytes arrived; an answer due later,
        // such as one waiting on the flash delay, comes back empty here.
        Core.Receive(1, bytes, at);
        return Core.TakeOutput(1, std::max(at, now));
    }
    std::ostringstream Text;
    ByteLog Log;
    LoaderCore Core;
};

// Builds "LF <address> <size> <hex sum> <version>\r"; for "abc" the sum is 0x61+0x62+0x63 = 0x126,
// giving "LF 10000 3 126 2.18\r".
std::string Header(std::string_view body, std::string_view version = "2.18") {
    // ByteSum is taken modulo 65536, so at most four hex digits and the terminator fit.
    char sum[8];
    std::snprintf(sum, sizeof sum, "%x", ByteSum(body));
    return "LF 10000 " + std::to_string(body.size()) + " " + sum + " " + std::string(version) + "\r";
}

} // namespace

TEST(LoaderCore, ConsoleAnswersEachLineWithItsEchoAndThePrompt) {
    struct Case {
        const char* Name;
        bool Loader;
        std::string In;
        std::string Out;
    };
    const Case cases[] = {
        {"line end", false, "\r\n", "\r\n#"},
        {"lone LF", false, "\n", "\r\n#"},
        {"LF CR is one end", false, "\n\r", "\r\n#"},
        {"two CRs are two lines", false, "\r\r", "\r\n#\r\n#"},
        {"unknown command", false, "HELLO\r", "HELLO\r\n#"},
        {"loader mode", false, "LOADR\r\n", "LOADR\r\nEntering loader mode\r\n>"},
        {"loader command any case", false, " loadr \r", " loadr \r\nEntering loader mode\r\n>"},
        {"in loader mode", true, "\r\n", "\r\n>"},
        {"loader command in loader mode", true, "LOADR\r", "LOADR\r\n>"},
        {"query", false, "ver\r\n", "ver\r\nVersion 3.10\r\n#"},
        {"bad header", true, "LF 10000 x 1f 2.18\r", "LF 10000 x 1f 2.18\r\nBad header\r\n>"},
        {"header in normal mode", false, "LF 1 0 0 V\r", "LF 1 0 0 V\r\n#"},
    };
    for (const Case& c : cases) {
        Unit u;
        // The answer is set for "VER", but the "query" case types "ver", so queries match
        // regardless of case.
        u.Core.SetAnswer("VER", "Version 3.10");
        if (c.Loader) u.Core.Control("loader", 0);
        // Each case gets a fresh unit, so a case that entered loader mode cannot change the next
        // one.
        EXPECT_EQ(u.Ask(c.In), c.Out) << c.Name;
    }
}

// The unit echoes each byte as it comes and acts only at a line end, and the LF of a CR LF pair
// adds nothing.
TEST(LoaderCore, CommandsMaySplitAcrossReads) {
    Unit u;
    EXPECT_EQ(u.Ask("LO"), "LO") << "each byte is echoed as it arrives";
    EXPECT_EQ(u.Ask("ADR\r"), "ADR\r\nEntering loader mode\r\n>");
    EXPECT_EQ(u.Ask("\n"), ""); // the LF of the CR LF pair
    EXPECT_TRUE(u.Core.InLoaderMode());
}

TEST(LoaderCore, AcceptsAnImageOfExactlyTheAnnouncedSizeAndSum) {
    UnitConfig config;
    config.StartInLoader = true;
    config.FlashDelayMs = 500;
    Unit u(config);
    std::string body;
    // i * 7 runs through every byte value, CR and LF among them, so the body must be read by count
    // and not by lines.
    for (int i = 0; i < 5000; ++i) body += static_cast<char>(i * 7);
    body[0] = '\n'; // a body may begin with a line end
    // The header comes back as typed, without its "\r": the body follows it at once.
    const std::string header = Header(body);
    EXPECT_EQ(u.Ask(header), header.substr(0, header.size() - 1));
    // Body bytes are not echoed.
    EXPECT_EQ(u.Ask(body.substr(0, 1999), 10), "");
    // The rest and a line end after it: the answer waits for the flash.
    EXPECT_EQ(u.Ask(body.substr(1999) + "\r\n", 20), "");
    // 20, when the last byte came, plus the 500 ms flash delay.
    EXPECT_EQ(u.Core.NextDue(), 520);
    // The image answer comes first; the CR LF after the body is then an ordinary empty line and
    // earns "\r\n>".
    EXPECT_EQ(u.Core.TakeOutput(1, 520), "\r\nImage OK\r\n>\r\n>");
    ASSERT_EQ(u.Core.Images().size(), 1u);
    const Image& image = u.Core.Images()[0];
    EXPECT_TRUE(image.Accepted);
    EXPECT_EQ(image.Bytes, body);
    EXPECT_EQ(image.Address, "10000");
    EXPECT_EQ(image.Version, "2.18");
    EXPECT_EQ(image.DeclaredSize, 5000u);
}

TEST(LoaderCore, ChecksumIsTheByteSumModulo65536) {
    // 300 * 255 = 76500, and 76500 - 65536 = 10964 = 0x2AD4. The bytes count as unsigned, 0xFF as
    // 255.
    EXPECT_EQ(ByteSum(std::string(300, '\xFF')), 0x2AD4);
    EXPECT_EQ(ByteSum(""), 0);
}

TEST(LoaderCore, EmptyImageNeedsNoBody) {
    UnitConfig config;
    config.StartInLoader = true;
    config.FlashDelayMs = 0;
    Unit u(config);
    // Size 0 and sum 0 end the upload at the header, and with no flash delay the answer is there
    // at time 0.
    EXPECT_EQ(u.Ask("LF 10000 0 0 DATE\r"), "LF 10000 0 0 DATE\r\nImage OK\r\n>");
    ASSERT_EQ(u.Core.Images().size(), 1u);
    EXPECT_TRUE(u.Core.Images()[0].Accepted);
}

TEST(LoaderCore, RefusedImageLeavesTheUnitSilentUntilReset) {
    struct Case {
        const char* Name;
        bool Refuse;
        bool BadSum;
    };
    // Both ways end with "Checksum error" and no prompt, and the image is kept as not accepted.
    for (const Case c : {Case{"bad sum", false, true}, Case{"refused on request", true, false}}) {
        Unit u;
        u.Core.Control("loader", 0);
        if (c.Refuse) u.Core.Control("refuse", 0);
        const std::string body(100, 'a');
        std::string header = Header(body);
        // The size matches the body, but 100 'a' bytes sum to 0x25E4, not 1.
        if (c.BadSum) header = "LF 10000 100 1 V\r";
        EXPECT_EQ(u.Ask(header + body + "\r\n"), header.substr(0, header.size() - 1) + "\r\nChecksum error\r\n")
            << c.Name;
        EXPECT_FALSE(u.Core.Images().at(0).Accepted) << c.Name;
        // After the refusal not even the echo comes back.
        EXPECT_EQ(u.Ask("\r\n"), "") << c.Name;
        u.Core.Control("reset", 5);
        EXPECT_EQ(u.Core.TakeOutput(1, 5), "\r\nBoot\r\n#") << c.Name;
        // After the reset the unit is back in normal mode with the "#" prompt.
        EXPECT_EQ(u.Ask("\r\n", 6), "\r\n#") << c.Name;
    }
}

TEST(LoaderCore, SilenceStallAndDrop) {
    Unit u;
    // While muted, input is neither echoed nor acted on: LOADR does not switch modes.
    u.Core.Control("mute", 0);
    EXPECT_EQ(u.Ask("LOADR\r\n"), "");
    EXPECT_FALSE(u.Core.InLoaderMode());
    u.Core.Control("unmute", 0);
    EXPECT_EQ(u.Ask("\r\n"), "\r\n#");

    u.Core.Control("stall", 0);
    EXPECT_TRUE(u.Core.Stalled());
    u.Core.Control("unstall", 0);
    EXPECT_FALSE(u.Core.Stalled());

    u.Core.Control("drop", 0);
    // Each Take empties its queue, so the second call finds nothing.
    EXPECT_EQ(u.Core.TakeDrops(), std::vector<int>{1});
    EXPECT_TRUE(u.Core.TakeDrops().empty());

    u.Core.Control("abort", 0);
    EXPECT_TRUE(u.Core.TakeDrops().empty());
    // An abort queues a reset, not a drop.
    EXPECT_EQ(u.Core.TakeResets(), std::vector<int>{1});
    EXPECT_TRUE(u.Core.TakeResets().empty());
}

TEST(LoaderCore, ControlLines) {
    Unit u;
    // "\r\n" written as escapes in a control line becomes a real CR LF in the answer.
    EXPECT_EQ(u.Core.Control("answer VER = Ver 1.0\\r\\nBuilt today", 0).What, ControlResult::None);
    EXPECT_EQ(u.Ask("VER\r"), "VER\r\nVer 1.0\r\nBuilt today\r\n#");
    EXPECT_EQ(u.Core.Control("flash 250", 0).What, ControlResult::None);
    EXPECT_EQ(u.Core.Config().FlashDelayMs, 250);
    EXPECT_EQ(u.Core.Control("sleep 40", 0).SleepMs, 40);
    EXPECT_EQ(u.Core.Control("quit", 0).What, ControlResult::Quit);
    EXPECT_EQ(u.Core.Control("# a comment", 0).What, ControlResult::None);
    // A missing or bad number, a missing "=" or key, an unknown escape and an unknown command are
    // all errors.
    for (const char* bad : {"flash", "flash x", "answer VER", "answer = x", "answer V = \\q", "frobnicate"})
        EXPECT_EQ(u.Core.Control(bad, 0).What, ControlResult::Error) << bad;
}

TEST(LoaderCore, ALinkClosedDuringAnUploadLosesIt) {
    Unit u;
    u.Core.Control("loader", 0);
    // The header announces 10 bytes and only 5 arrive.
    u.Ask("LF 1 10 0 V\r12345");
    u.Core.Disconnect(1, 1);
    // Reconnecting under the same id finds the unit still in loader mode, but the partial upload
    // is gone and is only logged.
    u.Core.Connect(1, "again", 2);
    EXPECT_EQ(u.Ask("\r", 3), "\r\n>");
    EXPECT_TRUE(u.Core.Images().empty());
    EXPECT_NE(u.Text.str().find("link closed during an upload after 5 of 10 bytes"), std::string::npos);
}

TEST(LoaderCore, TriggersAndIgnoredLines) {
    UnitConfig config;
    config.FlashDelayMs = 0;
    Unit u(config);
    // "loadr" matches the line "LOADR": triggers compare the start of a line regardless of case.
    EXPECT_EQ(u.Core.Control("on loadr = mute", 0).What, ControlResult::None);
    EXPECT_EQ(u.Ask("VER\r"), "VER\r\n#") << "a line that does not begin with the text";
    // Mute takes effect once the line is seen, so its echo goes out but neither its line end nor
    // the next line's does.
    EXPECT_EQ(u.Ask("LOADR\r\n\r\n"), "LOADR") << "silent from the line on, its echo aside";
    EXPECT_FALSE(u.Core.InLoaderMode());
    EXPECT_TRUE(u.Core.Muted());
    u.Core.Control("unmute", 0);
    EXPECT_EQ(u.Ask("LOADR\r"), "LOADR\r\nEntering loader mode\r\n>") << "a trigger fires once";

    // An upload header sets one off too.
    u.Core.Control("on LF 10000 = stall", 0);
    // The header's echo is discarded, and the stall stops the upload from going on.
    u.Ask(Header("abc"));
    EXPECT_TRUE(u.Core.Stalled());
    u.Core.Control("unstall", 0);
    // Once unstalled, the three body bytes finish the upload, and with no flash delay the answer
    // comes at once.
    EXPECT_EQ(u.Ask("abc"), "\r\nImage OK\r\n>");

    // A line that begins with "ver", regardless of case, is echoed but gets neither a line end nor
    // an answer.
    u.Core.Control("ignore ver", 0);
    EXPECT_EQ(u.Ask("VERSION\r"), "VERSION");
    EXPECT_EQ(u.Ask("\r"), "\r\n>");
    // "ignore" with no text clears the rule; the prompt is ">" because the LOADR above entered
    // loader mode.
    u.Core.Control("ignore", 0);
    EXPECT_EQ(u.Ask("VER\r"), "VER\r\n>");

    // Besides missing parts, quit, sleep and a nested trigger are refused as trigger actions.
    for (const char* bad :
         {"on", "on X", "on = mute", "on X =", "on X = quit", "on X = sleep 5", "on X = on Y = mute"})
        EXPECT_EQ(u.Core.Control(bad, 0).What, ControlResult::Error) << bad;
}
