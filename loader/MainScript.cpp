// The script interpreter: reads a script file line by line and runs its command lines.
#include "loader/ClientSocketUnit.h"
#include "loader/MainUnit.h"
#include "loader/Progress.h"
#include "loader/ScriptText.h"

#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Sync.h"

#include <algorithm>

namespace {

// Gives the progress form's abort flag, or 0 while there is no progress form, so a run without one
// never counts as aborted.
int Aborted() {
    return ProgressForm ? ProgressForm->AbortFlag : 0;
}

// A script's bytes one at a time, read a block at a time as the run goes, as a text file is.
class TScriptFile {
public:
    explicit TScriptFile(TStream& stream) : stream_(stream) {}
    // Refills the buffer only when it is drained. A Read result below zero counts as zero bytes.
    // The first empty read sets ended_, and after that Get returns false without calling Read
    // again.
    bool Get(char& c) {
        if (pos_ == end_) {
            if (ended_) return false;
            end_ = std::max(stream_.Read(buffer_, sizeof buffer_), 0);
            pos_ = 0;
            if (end_ == 0) {
                ended_ = true;
                return false;
            }
        }
        c = buffer_[pos_++];
        return true;
    }
    // True only after a read came back empty, which tells the true end of the stream apart from a
    // loop that stopped early.
    bool Ended() const { return ended_; }

private:
    TStream& stream_;
    char buffer_[128];
    int pos_ = 0;
    int end_ = 0;
    bool ended_ = false;
};

} // namespace

std::string TQuillonForm::get_cur_path() const {
    return GetCurrentDir();
}

// Cancelling the dialog changes nothing. Otherwise CCHECKTimer1 and the keep-alive stay off for
// the whole of read_ini and are turned back on afterwards, whatever its result.
void TQuillonForm::PickButtonClick(TObject*) {
    INIOpenDialog->InitialDir = get_cur_path();
    if (!INIOpenDialog->Execute()) return;
    CCHECKTimer1->SetEnabled(false);
    KeepAliveEnabled = false;
    Screen->SetCursor(crHourGlass);
    clear_script_lines();
    ScriptPath = INIOpenDialog->FileName;
    INIOpenDialog->InitialDir.clear();
    // Cleared before the run because read_ini stops at once while Aborted() is nonzero, so an
    // abort left from an earlier run would end this one before its first line.
    if (ProgressForm) ProgressForm->AbortFlag = 0;
    read_ini();
    try {
        if (VxTerminal1->CanFocus()) VxTerminal1->SetFocus();
    } catch (const Exception&) {
    }
    Screen->SetCursor(crDefault);
    CCHECKTimer1->SetEnabled(true);
    KeepAliveEnabled = true;
}

void TQuillonForm::clear_script_lines() {
    LineIndex = 0;
    LineLength = 0;
    ScriptLines.clear();
}

// Example: n = 10 gives 44 sleeps. An n at or below 0 gives none, and any count at or above
// MaxUploadPause is cut to MaxUploadPause.
int TQuillonForm::DelaySleeps(int n) {
    // 4.4 sleeps a unit, counted in floating point: the product passes the range of an int long
    // before n does.
    const double sleeps = n * 8.8 * 0.5;
    if (sleeps <= 0) return 0;
    return sleeps >= MaxUploadPause ? MaxUploadPause : static_cast<int>(sleeps);
}

bool TQuillonForm::read_ini() {
    disable_btns();
    StopFlag = false;
    ScriptError = false;
    ErrorReconnected = false;
    SetStatusText("Reading script file. Please wait....");
    Application->ProcessMessages();

    const std::unique_ptr<TFileStream> stream = OpenForRead(ScriptPath);
    if (!stream) {
        LastMessage = "Error opening file " + ScriptPath + " for read.";
        Fail(LastMessage);
        SetStatusText(" ");
        enable_btns();
        return false;
    }
    // Taken once, before any line runs: only a run that started on a socket tries to reconnect
    // when a line leaves it closed.
    const bool onSocket = SocketActive();
    TScriptLineReader reader;
    bool ended = false;
    // Runs the command line just read; false ends the run with the result in `result`.
    bool result = true;
    const auto runLine = [&]() -> bool {
        if (StopFlag) return false;
        // The line goes into the slot LineIndex names. exec_script_line advances LineIndex only
        // after a command, so a blank or non-command line is overwritten by the next line read.
        if (static_cast<std::size_t>(LineIndex) >= ScriptLines.size())
            ScriptLines.resize(static_cast<std::size_t>(LineIndex) + 1);
        ScriptLines[static_cast<std::size_t>(LineIndex)] = reader.Line();
        LineLength = static_cast<int>(reader.Line().size());
        // A command that returns false ends the run here with result false. Status and buttons are
        // reset now because read_ini returns straight after the loop.
        if (!exec_script_line()) {
            SetStatusText(" ");
            if (PortOpen() || SocketActive()) enable_btns();
            result = false;
            ended = true;
            return false;
        }
        // A run that ends here ("_FT" closed the link on purpose, or a failure aborted it and the
        // error handler closed the link) is not connected again.
        if (onSocket && !SocketActive() && !StopFlag && !Aborted()) {
            if (ClientSocketForm) ClientSocketForm->ConnectButtonClick(this);
            Application->ProcessMessages();
            if (!SocketActive()) {
                Fail("Exiting script. Socket closed");
                SetStatusText(" ");
                enable_btns();
                RetryCount = 0;
                result = false;
                ended = true;
                return false;
            }
        }
        Application->ProcessMessages();
        return true;
    };
    TScriptFile file(*stream);
    char c;
    bool going = true;
    // Each true from Feed hands reader.Line() to runLine. A false from runLine, an abort, program
    // termination or the end of the file stops the reading.
    while (going && Aborted() == 0 && !Application->Terminated() && file.Get(c)) {
        if (reader.Feed(c)) going = runLine();
    }
    // Ended() is true only when Get ran out of bytes, so Finish is asked for one last line only
    // when the file was read to its end, not when the loop stopped for another reason.
    if (going && Aborted() == 0 && !Application->Terminated() && file.Ended() && reader.Finish()) runLine();
    // A run ended by a failed command or a lost socket returns false with its status already set.
    // A StopFlag stop or an abort falls through and returns true.
    if (ended) return result;

    SetStatusText(" ");
    SetStatusText(Aborted() != 0 ? "Script file reading terminated by user/error(s)."
                                 : "SUCCESS. Reading script file complete");
    enable_btns();
    return true;
}

// A line not starting with '_', empty ones included, is skipped and leaves LineIndex where it is.
// A command waits a scaled 1 ms with messages pumped on both sides, then advances LineIndex and
// clears LineLength whatever RunCommand returns.
bool TQuillonForm::exec_script_line() {
    const std::string line = static_cast<std::size_t>(LineIndex) < ScriptLines.size()
                                 ? ScriptLines[static_cast<std::size_t>(LineIndex)]
                                 : std::string();
    if (line.empty() || line[0] != '_') return true;
    Application->ProcessMessages();
    Delay(1);
    Application->ProcessMessages();
    const bool result = RunCommand(line);
    ++LineIndex;
    LineLength = 0;
    return result;
}

// Runs R of a conditional line whose condition held, in the conditional line's slot.
bool TQuillonForm::RunRemainder(const std::string& Remainder, const char* EmptyMessage) {
    // An empty remainder is reported through Fail but still returns true, so the run goes on with
    // ScriptError set.
    if (Remainder.empty()) {
        Fail(EmptyMessage);
        return true;
    }
    if (static_cast<std::size_t>(LineIndex) >= ScriptLines.size())
        ScriptLines.resize(static_cast<std::size_t>(LineIndex) + 1);
    // When the remainder is itself a command, the nested exec_script_line advances LineIndex, and
    // the caller's exec_script_line advances it once more.
    ScriptLines[static_cast<std::size_t>(LineIndex)] = Remainder;
    LineLength = static_cast<int>(Remainder.size());
    return exec_script_line();
}

bool TQuillonForm::RunCommand(const std::string& line) {
    // The command is the line's first three characters. The quoted and word operands are parsed
    // once for every command, and a command whose operand is missing does nothing and returns
    // true.
    const std::string command = line.substr(0, 3);
    const std::optional<std::string> q = QuotedOperand(line);
    const std::optional<std::string> w = WordOperand(line);

    // _SC sends and keeps the link. _ST sends, closes the link and ends the run. _SR sends,
    // closes, waits twice 3.8 s (scaled) and in COM mode reselects the last good port.
    if (command == "_SC" || command == "_SR" || command == "_ST") {
        if (!q) return true;
        CommandBuffer = ReplaceCaretM(*q, "\r\n") + "\r";
        SendCmdBuffer();
        Delay(100);
        if (command == "_SC") return true;
        // Read before CloseLink, since the socket is no longer active once the link is closed.
        const bool onSocket = !PortOpen() && SocketActive();
        CloseLink();
        // Returning false takes read_ini's failure path, but _ST calls no Fail, so ScriptError
        // stays clear.
        if (command == "_ST") return false;
        // This disconnect is the script's, not the user's: the reader's reconnect below must wait
        // for the restarted unit to accept again.
        if (onSocket) DisconnectRequested = false;
        Delay(3800);
        Application->ProcessMessages();
        Delay(3800);
        Application->ProcessMessages();
        if (ConnectionMode == 0) select_com(LastGoodComPort);
        if (ConnectionMode == 0 && !PortOpen()) {
            Fail("Error! Unable to connect to unit! Exiting script");
            disable_btns();
            return false;
        }
        return true;
    }
    // Up to four attempts at the loader prompt: the text itself, then the loader-mode command
    // followed by CRLF, then two more CRLFs after 2.5 s and 2 s waits. PromptWait is 620 during
    // the attempts and is set to 400 on success.
    if (command == "_TC") {
        if (!q) return true;
        const std::string text = ReplaceCaretM(*q, "\r\n");
        Delay(200);
        SetExpectedPrompt(LoaderPrompt);
        PromptWait = 620;
        bool got = SendCOMCmd_GetPrompt(text);
        if (!got) {
            SendString(LoaderModeCmd);
            Delay(500);
            got = SendCOMCmd_GetPrompt("\r\n");
        }
        if (!got) {
            Delay(2500);
            Application->ProcessMessages();
            got = SendCOMCmd_GetPrompt("\r\n");
        }
        if (!got) {
            Delay(2000);
            Application->ProcessMessages();
            got = SendCOMCmd_GetPrompt("\r\n");
        }
        // One more try with the normal prompt tells a unit that answers, but not in loader mode,
        // apart from one that does not answer at all.
        if (!got) {
            SetExpectedPrompt(NormalPrompt);
            if (SendCOMCmd_GetPrompt("\r\n"))
                Fail("Error! Unit not in Loader Mode! Exiting script");
            else
                Fail("Error! Unable to get response from unit(_TC)! Exiting script");
            if (SocketActive() || !PortOpen()) disable_btns();
            return false;
        }
        PromptWait = 400;
        Delay(500);
        return true;
    }
    if (command == "_DY") {
        if (!w) return true;
        // Example: _DY 10 at TimeScale 1.0 gives 44 Sleep(1) calls, plus one more after the loop.
        const int sleeps = DelaySleeps(StrToIntDef(Trim(*w), 0));
        for (int i = 0; i < Scaled(sleeps); ++i) Sleep(1);
        Sleep(1);
        Application->ProcessMessages();
        return true;
    }
    if (command == "_LP") {
        if (!w) return true;
        // Zero, or a word that is not a number, leaves UploadPause unchanged. The product is taken
        // in 64 bits, so a large n is clamped rather than overflowing; _LP 3 asks for 3000.
        const int n = StrToIntDef(Trim(*w), 0);
        // Seconds; below zero there is no pause, and none lasts longer than a user can wait.
        if (n != 0)
            UploadPause =
                static_cast<int>(std::clamp<std::int64_t>(std::int64_t{n} * 1000, 0, MaxUploadPause));
        return true;
    }
    if (command == "_LC") {
        if (q) LoadCmd = *q;
        return true;
    }
    // _LA runs only after _LF set FileOk, _LV only after _LA set AddressOk, and _LD uploads with a
    // header only after _LV set VersionOk. Each step clears the flag it consumes, so every upload
    // needs the steps again, in this order.
    if (command == "_LF") {
        if (!w) return true;
        UploadFile = *w;
        if (!OpenForRead(UploadFile)) {
            LastMessage = "Error! Unable to open file " + *w + ". Cannot upload file.";
            Fail(LastMessage);
        } else {
            FileOk = true;
        }
        return true;
    }
    if (command == "_LA") {
        if (!w || !FileOk) return true;
        FileOk = false;
        // The address is the word up to its first newline, or all of it when there is none.
        LoadAddress = w->substr(0, w->find('\n'));
        if (get_file_checksum()) AddressOk = true;
        return true;
    }
    if (command == "_LV") {
        if (!w || !AddressOk) return true;
        AddressOk = false;
        VersionText = UpperCase(*w);
        if (VersionText == "DATE") get_date();
        VersionOk = true;
        return true;
    }
    if (command == "_LD") {
        Application->ProcessMessages();
        // Without a completed _LF/_LA/_LV chain the file is sent raw instead, with no header.
        if (VersionOk) {
            // The prompt is looked for first as currently expected, then as the loader prompt,
            // with PromptWait at 130 and set back to 400 on both outcomes.
            PromptWait = 130;
            bool got = SendCOMCmd_GetPrompt("\r\n");
            if (!got) {
                SetExpectedPrompt(LoaderPrompt);
                got = SendCOMCmd_GetPrompt("\r\n");
            }
            if (!got) {
                Fail("Error! Unable to receive prompt before upload.... Exiting script.");
                PromptWait = 400;
                return false;
            }
            Application->ProcessMessages();
            PromptWait = 400;
            CommandBuffer = UploadHeader(LoadCmd, LoadAddress, FileSize,
                                         static_cast<std::uint32_t>(FileChecksum), VersionText);
            Application->ProcessMessages();
            SendCmdBuffer();
            Delay(2100);
            Application->ProcessMessages();
            Delay(500);
            Application->ProcessMessages();
            UploadByScript = true;
            UploadButtonClick(this);
            VersionOk = false;
        } else {
            send_file_raw();
        }
        Application->ProcessMessages();
        return true;
    }
    if (command == "_PC") {
        const std::size_t quote = line.find('"');
        // The loader prompt becomes the single character after the first double quote. With no
        // quote, or a quote at the end of the line, it is left as it was.
        if (quote != std::string::npos && quote + 1 < line.size()) LoaderPrompt = line[quote + 1];
        return true;
    }
    if (command == "_QC") {
        if (!q) return true;
        Delay(1);
        CommandBuffer = ReplaceCaretM(*q, " ");
        MinPromptIndex = q->rfind("VER", 0) == 0 ? 3 : 10;
        SendCmd_CollectReply(2000);
        Delay(100);
        Application->ProcessMessages();
        QcAnswer.clear();
        // The reply with its CR and LF characters removed becomes QcAnswer, which the version and
        // text tests below compare against.
        for (const char c : CaptureBuffer)
            if (c != '\r' && c != '\n') QcAnswer += c;
        if (QcAnswer.empty()) {
            Fail("Error! No response detected with _QC command");
            QcAnswerOk = false;
        } else {
            QcAnswerOk = true;
        }
        return true;
    }
    // The test uses the major and minor numbers ParseVersion takes from QcAnswer. With a version
    // of (3, 7), _AG 3 and _IL 8 hold, while _AL 3 and _IG 8 do not. A true test runs the
    // remainder of the line.
    if (command == "_AG" || command == "_AL" || command == "_IG" || command == "_IL") {
        const auto tr = TestOperands(line);
        if (!tr) return true;
        CommandBuffer = ReplaceEscapes(tr->first, false);
        const int n = StrToIntDef(Trim(CommandBuffer), 0);
        const auto version = ParseVersion(QcAnswer);
        if (!version) {
            Tell("Prev _QC does not have version info.");
            return true;
        }
        const auto [major, minor] = *version;
        const bool holds = command == "_AG"   ? major >= n
                           : command == "_AL" ? major < n
                           : command == "_IG" ? minor >= n
                                              : minor < n;
        if (!holds) return true;
        return RunRemainder(tr->second, "Error! No line found after successful version test");
    }
    // _CE needs QcAnswer to equal the operand, _CS needs it to contain the operand, and _CN needs
    // it not to.
    if (command == "_CE" || command == "_CS" || command == "_CN") {
        const auto tr = TestOperands(line);
        if (!tr) return true;
        CommandBuffer = ReplaceEscapes(tr->first, true);
        const bool contains = QcAnswer.find(CommandBuffer) != std::string::npos;
        const bool holds = command == "_CE"   ? QcAnswer == CommandBuffer
                           : command == "_CS" ? contains
                                              : !contains;
        if (!holds) return true;
        return RunRemainder(tr->second, command == "_CE" ? "Error! No line found after successful _CE"
                                                         : "Error! No line found after successful _CS/_CN");
    }
    if (command == "_DO" || command == "_DC") {
        if (!w) return true;
        // Both need an earlier _DQ. _DO runs its remainder after OK and _DC after Cancel, and the
        // latest _DQ answer holds for each later test.
        const bool holds = QueryAsked && (command == "_DO" ? QueryAnswer : !QueryAnswer);
        if (!holds) return true;
        return RunRemainder(*w, command == "_DO" ? "Error! No line found after successful _DO"
                                                 : "Error! No line found after successful _DC");
    }
    if (command == "_FI" || command == "_FT") {
        // StopFlag makes the next runLine return false before storing its line, so the run ends as
        // a success. The reconnect step also skips a link that _FT closed.
        StopFlag = true;
        if (command == "_FT") CloseLink();
        return true;
    }
    if (command == "_DM") {
        if (!q) return true;
        MessageBuffer = ReplaceCaretM(*q, "\r");
        Tell(MessageBuffer);
        return true;
    }
    if (command == "_DQ") {
        if (!q) return true;
        QueryAsked = true;
        CommandBuffer = ReplaceCaretM(*q, "\r");
        QueryAnswer = MessageBoxA(Handle(), CommandBuffer.c_str(), "Quillon - Query", MB_OKCANCEL) == IDOK;
        return true;
    }
    if (command == "_WP") {
        // Until a prompt comes, or the program ends.
        bool got = SendCOMCmd_GetPrompt("\r\n");
        // Neither StopFlag nor an abort ends this loop: it alternates between the normal and the
        // loader prompt until one of them answers.
        while (!got && !Application->Terminated()) {
            SetExpectedPrompt(NormalPrompt);
            got = SendCOMCmd_GetPrompt("\r\n");
            if (got || Application->Terminated()) break;
            SetExpectedPrompt(LoaderPrompt);
            got = SendCOMCmd_GetPrompt("\r\n");
        }
        return true;
    }
    if (command == "_LT") {
        if (!w) return true;
        // The byte value of the first character is stored, not its number: _LT 1 stores 49, and an
        // empty word stores 0.
        TerminalDuringUpload = w->empty() ? 0 : static_cast<unsigned char>((*w)[0]);
        return true;
    }
    return true;
}
