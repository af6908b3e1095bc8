// Each file the loader reads, named by a path that is a folder: the script (from the script
// button), the upload file (from "_LF", from Send File, and swapped for a folder after its header
// went), and the settings file. Each gives its own message, or none where a missing file gives
// none, and the program goes on as it does for a missing file.
#include "support/LoaderTest.h"

#include "platform/rtl/Strings.h"
#include "platform/win/Messages.h"

#include <filesystem>

namespace {

class QuillonFolders : public LoaderTest {
protected:
    // The settings test makes its folder before the forms read it.
    QuillonFolders() { CreateFormsInSetUp = false; }

    // A folder at name in the working folder, with a file inside it; its full path.
    std::string Folder(const std::string& name) {
        std::filesystem::create_directories(Dir() + "/" + name);
        WriteFile(name + "/inside.txt", "_SC \"inside\"\r\n");
        return Dir() + "/" + name;
    }
};

} // namespace

TEST_F(QuillonFolders, AScriptThatIsAFolderIsReportedAndNothingRuns) {
    CreateForms();
    StartSim(4);
    Start();
    TakeReceived();
    const std::string folder = Folder("scripts.sld");
    Seam->AnswerOpen(folder);
    Main()->PickButton->Click();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error opening file " + folder + " for read."});
    EXPECT_EQ(Main()->InfoStatusBar->SimpleText(), " ");
    EXPECT_TRUE(Main()->PickButton->Enabled());
    EXPECT_TRUE(Main()->CCHECKTimer1->Enabled());
    EXPECT_EQ(TakeReceived(), "");
}

TEST_F(QuillonFolders, AnUploadFileThatIsAFolderIsReportedAndTheScriptGoesOn) {
    CreateForms();
    StartSim(4);
    Start();
    TakeReceived();
    const std::string folder = Folder("image.bin");
    // As for a missing file: the chain stops at _LF, and _LD tries the raw send of the path named.
    EXPECT_TRUE(RunScript("_LF " + folder + "\r\n_LA 10000\r\n_LV 1.0\r\n_LD\r\n_SC \"after\"\r\n"));
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"Error! Unable to open file " + folder + ". Cannot upload file.",
                                        "Error opening " + folder + ".\r"}));
    EXPECT_EQ(Main()->InfoStatusBar->SimpleText(), "SUCCESS. Reading script file complete");
    EXPECT_TRUE(Main()->PickButton->Enabled());
    EXPECT_EQ(TakeReceived(6), "after\r");

    // Send File, from the hidden menu item.
    Seam->Clear();
    Seam->AnswerOpen(folder);
    Main()->SendFile1Click(nullptr);
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"Error opening file " + folder + ". Unable to get file checksum"});
    EXPECT_TRUE(NoUploadRunning);
    EXPECT_TRUE(Main()->CCHECKTimer1->Enabled());
    EXPECT_EQ(TakeReceived(), "");
}

TEST_F(QuillonFolders, AnUploadFileThatBecameAFolderAfterItsHeaderIsNotSent) {
    CreateForms();
    StartSim(4);
    Start();
    WriteFile("image.bin", std::string(3000, 'i'));
    const std::string path = Dir() + "/image.bin";
    const auto timer = WhenSimReceived(*Sim, "LF 10000 3000 ", [path] {
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
    });
    EXPECT_TRUE(RunScript("_TC \"LOADR^M\"\r\n_LF " + path + "\r\n_LA 10000\r\n_LV 1.0\r\n_LD\r\n"));
    KillTimer(0, timer);
    const std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], "Error opening " + path + ".\r");
    EXPECT_TRUE(NoUploadRunning);
    EXPECT_FALSE(ProgressForm->Visible());
    EXPECT_EQ(Sim->Received().find(std::string(100, 'i')), std::string::npos);
    EXPECT_FALSE(Sim->HasEvent("image accepted"));
}

TEST_F(QuillonFolders, ASettingsFileThatIsAFolderIsSilentAndKeepsTheDefaults) {
    Folder("LoaderDefault.ini");
    StartSim(4);
    CreateForms();
    EXPECT_EQ(Main()->Caption(), "Pellory Research Inc. :- Quillon");
    Start();
    EXPECT_TRUE(Main()->Visible());
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    EXPECT_EQ(Main()->ComNumberLabel->Caption(), "4");
    EXPECT_EQ(Main()->ComBaudLabel->Caption(), "38400");
    EXPECT_FALSE(AutomaticMode);
    EXPECT_EQ(LoaderPrompt, '>');
    EXPECT_TRUE(Main()->PickButton->Enabled());
}

// The script dialog makes the chosen script's folder the current one: a script picked in another
// folder names its image relatively, and the next pick starts where this one ended.
TEST_F(QuillonFolders, AScriptPickedInAnotherFolderUploadsTheImageNamedNextToIt) {
    CreateForms();
    StartSim(4);
    Start();
    const std::string folder = Dir() + "/release";
    std::filesystem::create_directories(folder);
    std::string body;
    for (int i = 0; i < 4500; ++i) body += static_cast<char>(i * 7);
    WriteFile("release/image.bin", body);
    WriteFile("release/load.sld", "_TC \"LOADR^M\"\r\n_LF image.bin\r\n_LA 10000\r\n_LV 2.18\r\n_LD\r\n");
    Seam->AnswerOpen(folder + "/load.sld");
    Main()->PickButton->Click();
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    EXPECT_EQ(Main()->InfoStatusBar->SimpleText(), "SUCCESS. Reading script file complete");
    EXPECT_EQ(Sim->Image(1), body);
    EXPECT_EQ(GetCurrentDir(), folder);
    // The next pick (cancelled here) opens in that folder.
    Main()->PickButton->Click();
    EXPECT_EQ(Main()->INIOpenDialog->InitialDir, folder);
}
