// The loader's windows: branding from the settings file, the progress window's labels, closing
// with and without an upload running, the hidden Send File item, the terminal menu and typed keys.
#include "support/LoaderTest.h"

#include "platform/ui/TypInfo.h"

#include <string>
#include <utility>
#include <vector>

namespace {

class QuillonWindows : public LoaderTest {
protected:
    // Forms are not built in the fixture's set-up, so each test can write LoaderDefault.ini first
    // and then call CreateForms to build the forms against that file.
    QuillonWindows() { CreateFormsInSetUp = false; }
};

} // namespace

// Each case writes a settings file, builds the forms, checks four captions and the splash, then
// destroys the forms so the next case starts from a fresh set.
TEST_F(QuillonWindows, BrandingFromSettingsLine23) {
    struct Case {
        // Absent means a settings file holding only the unrelated line "a=1", not a missing file.
        const char* Value; // nullptr: no line 23
        const char* Main;
        const char* Progress;
        const char* Ethernet;
        const char* Info;
        bool Splash;
        bool Nimbet;
    };
    const Case cases[] = {
        {"0", "Marveth Pellory LLC :- Quillon", "Marveth Pellory LLC :- File Upload Progress",
         "Marveth Pellory LLC :- Ethernet Connection", "Marveth Pellory LLC :- Information", true, true},
        {"abc", "Marveth Pellory LLC :- Quillon", "Marveth Pellory LLC :- File Upload Progress",
         "Marveth Pellory LLC :- Ethernet Connection", "Marveth Pellory LLC :- Information", true, true},
        {"100", "Kelt :- Quillon", "Kelt :- File Upload Progress", "Kelt :- Ethernet Connection",
         "Kelt :- Information", true, false},
        {"50", "Quillon", "Quillon", "Pellory Research Inc. :- Quillon - Ethernet", "Quillon", false, false},
        {nullptr, "Pellory Research Inc. :- Quillon", "Pellory Research Inc. :- File Upload Progress",
         "Pellory Research Inc. :- Quillon - Ethernet", "Information", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value ? c.Value : "absent");
        if (c.Value)
            WriteFile("LoaderDefault.ini", Settings({{23, c.Value}}));
        else
            WriteFile("LoaderDefault.ini", "a=1\r\n");
        CreateForms();
        EXPECT_EQ(Main()->Caption(), c.Main);
        EXPECT_EQ(ProgressForm->Caption(), c.Progress);
        EXPECT_EQ(ClientSocketForm->Caption(), c.Ethernet);
        EXPECT_EQ(InfoForm->Caption(), c.Info);
        EXPECT_EQ(SplashForm->Visible(), c.Splash);
        if (c.Splash) {
            EXPECT_EQ(SplashForm->NimbetImage->Visible(), c.Nimbet);
            EXPECT_EQ(SplashForm->KeltImage->Visible(), !c.Nimbet);
            EXPECT_FALSE(SplashForm->MarvethImage->Visible());
            // The splash's client width follows which image is shown: 600 with the first image,
            // 800 with the other.
            EXPECT_EQ(SplashForm->ClientWidth(), c.Nimbet ? 600 : 800);
            // The image must also have a loaded graphic, not merely be marked visible.
            EXPECT_FALSE(SplashForm->NimbetImage->Picture()->Graphic() == nullptr);
        }
        Application->DestroyForms();
    }
}

TEST_F(QuillonWindows, SettingsLinesShapeTheTerminalAndTheEthernetDialog) {
    struct Case {
        std::vector<std::pair<int, std::string>> Lines;
        int Height;
        TColor Back;
        TColor Text;
        // The four edit texts are joined with dots, so "..." means all four fields stayed empty.
        const char* Address; // the four fields joined by dots
        const char* Port;
    };
    const Case cases[] = {
        {{{20, "0"}, {21, "2"}, {22, "3"}, {26, "10.1.2.254"}, {27, "4001"}},
         139,
         0x0000FF,
         0x008000,
         "10.1.2.254",
         "4001"},
        {{{20, "1"}, {21, "5"}, {22, "0"}, {26, "0.0.0.0"}, {27, "65535"}},
         420,
         0xFFFFFF,
         0xC0C0C0,
         "0.0.0.0",
         "65535"},
        // Out of range or incomplete: the dialog keeps its fields.
        {{{21, "4"}, {22, "1"}, {26, "256.1.1.1"}, {27, "65536"}}, 425, 0xFF0000, 0x000000, "...", "3000"},
        {{{21, "0"}, {22, "5"}, {26, "1.2.3"}, {27, "port"}}, 425, 0x000000, 0xFFFFFF, "...", "3000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Address);
        WriteFile("LoaderDefault.ini", Settings(c.Lines));
        CreateForms();
        Start();
        EXPECT_EQ(Main()->ClientHeight(), c.Height);
        // The visible menu is checked whenever the height is not the collapsed 139, the default
        // 425 included.
        EXPECT_EQ(Main()->VisibleMenu->Checked(), c.Height != 139);
        EXPECT_EQ(Main()->VxTerminal1->Color(), c.Back);
        EXPECT_EQ(Main()->VxTerminal1->Font()->Color(), c.Text);
        const TClientSocketForm* d = ClientSocketForm;
        EXPECT_EQ(d->IPEdit1->Text() + "." + d->IPEdit2->Text() + "." + d->IPEdit3->Text() + "." +
                      d->IPEdit4->Text(),
                  c.Address);
        EXPECT_EQ(d->PortNumberTxEdit->Text(), c.Port);
        Application->DestroyForms();
    }
}

// The upload fields are set by hand; ShowProgressForm copies them into the labels, clears
// AbortFlag, and sizes the bar.
TEST_F(QuillonWindows, ProgressWindowLabels) {
    CreateForms();
    Main()->UploadFile = "/tmp/some/file.bin";
    Main()->FileChecksum = 0x0A5;
    Main()->FileSize = 1500;
    Main()->LoadAddress = "10000";
    Main()->VersionText = "2.18";
    ProgressForm->AbortFlag = 1;
    ProgressForm->ShowProgressForm(0);
    EXPECT_EQ(ProgressForm->AbortFlag, 0);
    EXPECT_TRUE(ProgressForm->Visible());
    EXPECT_EQ(ProgressForm->BlockNameLabel->Caption(), "/tmp/some/file.bin");
    // The checksum is shown in hex without leading zeros: 0x0A5 becomes "A5".
    EXPECT_EQ(ProgressForm->ChecksumLabel->Caption(), "A5");
    EXPECT_EQ(ProgressForm->FileSizeLabel->Caption(), "1500");
    EXPECT_EQ(ProgressForm->LoadAddressLabel->Caption(), "10000");
    EXPECT_EQ(ProgressForm->DateModifiedLabel->Caption(), "2.18");
    // A size of 1500 is below 2000, so the bar gets one step, as in the block rule where a size of
    // 4000 gives 2.
    EXPECT_EQ(ProgressForm->FileProgressBar->Max(), 1);
    ProgressForm->FileProgressBar->StepIt();
    ProgressForm->HideProgressForm();
    EXPECT_FALSE(ProgressForm->Visible());
    // Hiding resets the bar: the one StepIt above leaves no trace.
    EXPECT_EQ(ProgressForm->FileProgressBar->Position(), 0);
    ProgressForm->CancelButtonClick(nullptr);
    // Cancel sets AbortFlag back to 1.
    EXPECT_EQ(ProgressForm->AbortFlag, 1);
}

// Close asks only while NoUploadRunning is false; answering No records no exit, answering Yes
// records one exit with code 0.
TEST_F(QuillonWindows, ClosingAsksOnlyWhileAnUploadRuns) {
    CreateForms();
    NoUploadRunning = false;
    Seam->AnswerBox(mbNo);
    Main()->Close();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Seam->Entries[0].Box.Caption, "Loader GUI : Confirm Exit");
    EXPECT_EQ(Boxes()[0],
              "File upload in progress.\rAre you sure you want to cancel upload and exit the application?");
    EXPECT_TRUE(Seam->Of(TSeamRecorder::kExit).empty());

    Seam->Clear();
    Seam->AnswerBox(mbYes);
    Main()->Close();
    ASSERT_EQ(Seam->Of(TSeamRecorder::kExit).size(), 1u);
    EXPECT_EQ(Seam->Of(TSeamRecorder::kExit)[0].ExitCode, 0);

    // The accepted exit leaves the application terminated; this clears that state so the third
    // Close is handled again.
    Application->ResetTerminated();
    Seam->Clear();
    NoUploadRunning = true;
    Main()->Close();
    EXPECT_TRUE(Boxes().empty());
    ASSERT_EQ(Seam->Of(TSeamRecorder::kExit).size(), 1u);
}

TEST_F(QuillonWindows, MenusAndTypedKeys) {
    StartSim(4);
    CreateForms();
    Start();
    ASSERT_TRUE(Main()->VexComPort1->Open());
    EXPECT_EQ(Main()->VersionLabel->Caption(), "Version : 2.18");

    EXPECT_FALSE(Main()->SendFile1->Visible());
    // Each click on the version label toggles the hidden Send File item.
    Main()->VersionLabelClick(nullptr);
    EXPECT_TRUE(Main()->SendFile1->Visible());
    Main()->VersionLabelClick(nullptr);
    EXPECT_FALSE(Main()->SendFile1->Visible());

    // Unchecking collapses the client area to 139; checking again gives 420, not the 425 default.
    Main()->VisibleMenu->Click();
    EXPECT_FALSE(Main()->VisibleMenu->Checked());
    EXPECT_EQ(Main()->ClientHeight(), 139);
    Main()->VisibleMenu->Click();
    EXPECT_EQ(Main()->ClientHeight(), 420);
    Main()->BackgroundColor1->Items(1)->Click(); // Red
    // TColor keeps bytes in blue, green, red order, so red reads 0x0000FF.
    EXPECT_EQ(Main()->VxTerminal1->Color(), 0x0000FF);
    Main()->TextColor1->Items(6)->Click(); // Default
    EXPECT_EQ(Main()->VxTerminal1->Font()->Color(), 0xC0C0C0);

    // A backspace typed on the serial terminal goes out as backspace, blank, backspace; typing
    // stops the keep-alive.
    TakeReceived();
    char key = 8;
    // The key is passed by reference and is expected back as 0 once the three bytes have gone out
    // for it.
    Main()->VxTerminal1CharTyped(Main()->VxTerminal1, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(TakeReceived(3), "\b \b");
    EXPECT_FALSE(Main()->CCHECKTimer1->Enabled());
    EXPECT_FALSE(KeepAliveEnabled);
}

// The port, the terminal and the status lights come from the loader's own build of the library.
TEST_F(QuillonWindows, LibraryComponentsReadTheLoadersVersion) {
    CreateForms();
    std::vector<std::string> versions;
    // Each component of the main form with a Version property adds its name and version, in
    // component order.
    for (int i = 0; i < Main()->ComponentCount(); ++i) {
        TComponent* c = Main()->Components(i);
        if (const TPropInfo* p = GetPropInfo(c, "Version"))
            versions.push_back(c->Name() + " " + p->GetStr(c));
    }
    EXPECT_EQ(versions,
              (std::vector<std::string>{"VexStatusLight4 v4.05", "VexStatusLight3 v4.05",
                                        "VexStatusLight2 v4.05", "VexStatusLight1 v4.05", "VexComPort1 v4.05",
                                        "VxTerminal1 v4.05", "VexSLController1 v4.05"}));
}

TEST_F(QuillonWindows, SendFileUploadsBlocksWithoutHeader) {
    StartSim(4);
    CreateForms();
    Start();
    TakeReceived();
    const std::string body(4100, 'q');
    WriteFile("send.bin", body);
    Seam->AnswerOpen(Dir() + "/send.bin");
    Main()->SendFile1Click(nullptr);
    // The send goes out while messages are pumped, so the test waits until the simulator holds at
    // least as many bytes as the file.
    EXPECT_TRUE(PumpUntil([&] { return Sim->Received().size() >= body.size(); }));
    // The bytes match the file exactly, with no "LF" header before them.
    EXPECT_EQ(TakeReceived(body.size()), body);
    EXPECT_TRUE(Boxes().empty());
    // Unlike typing, sending a file leaves the keep-alive timer running.
    EXPECT_TRUE(Main()->CCHECKTimer1->Enabled());
}
