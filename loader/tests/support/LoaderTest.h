// Shared by the loader's tests: the program's five forms in a fresh working folder and settings
// home, a dialog seam that answers in place of the user, short waits (TimeScale), and the
// loader-unit simulator on a pseudo-terminal mapped to a COM number.
#pragma once

#include "LoaderSim.h"

#include "loader/ClientSocketUnit.h"
#include "loader/InfoUnit.h"
#include "loader/MainUnit.h"
#include "loader/Progress.h"
#include "loader/SplashUnit.h"
#include "platform/ui/SeamRecorder.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the forms as the program does (done by SetUp unless CreateFormsInSetUp is false).
    void CreateForms();
    TQuillonForm* Main() const { return QuillonForm; }
    // Starts the simulator ("--flash 50" unless options name a flash time) with its pty as COM n.
    TLoaderSim& StartSim(int com, std::vector<std::string> options = {});
    // The start-up, as when the main window is first shown.
    void Start();
    // The simulator on loopback TCP ("--port 0" and options; its pseudo-terminal mapped to no COM
    // number), the start-up with the keep-alive off, and the Ethernet dialog's fields filled with
    // its address.
    void StartTcp(std::vector<std::string> options = {});
    void FillAddress(const std::string& address, int port);
    // Ethernet > Connect, then the dialog's Connect button.
    void Connect();
    // Runs a script file holding text as the script button does.
    bool RunScript(const std::string& text, const std::string& name = "test.sld");
    // Waits until the simulator has received at least `bytes` bytes in all, pumping messages.
    bool SimReceivedAtLeast(std::size_t bytes, int timeoutMs = 5000);
    std::vector<std::string> Boxes() const { return Seam->BoxTexts(); }
    // The bytes the simulator received since the last call.
    std::string TakeReceived();
    // As TakeReceived, once at least AtLeast new bytes have come (or fifteen seconds have passed: the
    // simulator logs what it reads, and a busy machine can keep it from that for a while).
    std::string TakeReceived(std::size_t AtLeast);
    // Runs then once the simulator has received text, checked from a timer, so while the loader
    // handles messages; returns the timer, for KillTimer.
    static std::uintptr_t WhenSimReceived(TLoaderSim& sim, const std::string& text,
                                          std::function<void()> then);
    // The TCP connections the simulator has taken so far: counted once a connection of the test's
    // own, opened now, has reached it, so that none opened before it is still on its way.
    int SimConnections();

    // The raw send ("_LF", "_LD") of a file holding raw to a unit that answers nothing and reads
    // nothing until a timer of afterMs, during the send, lets it read again and then runs then.
    void RawSendToALateUnit(const std::string& raw, unsigned afterMs, void (*then)() = nullptr);
    // No message was shown, nothing was aborted, and the unit received exactly raw since the last
    // TakeReceived.
    void ExpectDelivered(const std::string& raw);

    static void WriteFile(const std::string& name, const std::string& bytes);
    static std::string Settings(const std::vector<std::pair<int, std::string>>& values);
    std::string Dir() const { return dir_; }

    std::unique_ptr<TSeamRecorder> Seam;
    std::unique_ptr<TLoaderSim> Sim;
    double Scale = 0.02;
    bool CreateFormsInSetUp = true;

private:
    std::unique_ptr<TempHome> home_;
    std::string oldDir_;
    std::string dir_;
    std::size_t taken_ = 0;
    std::vector<std::string> markers_; // the peers of SimConnections' own connections
};

// Pumps messages until done() holds or timeoutMs passes; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
