// Quillon: the firmware loader.
#include "communications/CommunicationsUnits.h"
#include "loader/ClientSocketUnit.h"
#include "loader/InfoUnit.h"
#include "loader/MainUnit.h"
#include "loader/Progress.h"
#include "loader/SplashUnit.h"

int main() {
#ifdef QUILLON_TIME_SCALE
    // A build for tests: every pause, tick and pass count shortened alike.
    TimeScale = QUILLON_TIME_SCALE;
#endif
    // Any exception that escapes start-up or the message loop is shown to the user, and main still
    // returns 0 afterwards.
    try {
        Application->Initialize();
        InitializeCommunicationsUnits();
        Application->SetTitle("Quillon");
        Application->CreateForm(QuillonForm);
        // Until ProgressForm exists, the upload's abort flag falls back to one static value
        // instead of the form's AbortFlag.
        Application->CreateForm(ProgressForm);
        Application->CreateForm(ClientSocketForm);
        Application->CreateForm(SplashForm);
        Application->CreateForm(InfoForm);
        Application->Run();
    } catch (Exception& e) {
        Application->ShowException(&e);
    } catch (...) {
        // A throw of any other type is reported through an Exception with an empty message.
        Exception e("");
        Application->ShowException(&e);
    }
    return 0;
}
