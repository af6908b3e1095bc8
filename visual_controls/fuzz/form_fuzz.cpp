// libFuzzer target for component streams: any bytes read as a stream of any published class, with
// a new root. Reading succeeds or stops with one of the filer's errors (or a setter's own refusal of
// a value); a control that was read is then placed on a form and painted, and any other component
// is written back, so that a value the reader let through but the object cannot take shows.
// Run as: visual_controls_form_fuzz -max_len=4096 corpus/
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "visual_controls/VisualUnits.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TForm* const form = [] {
        // Here, not at static start-up: the library needs the application object.
        Application->Initialize();
        InitializeVisualUnits();
        auto* f = new TForm(nullptr);
        f->SetClientSize(160, 120);
        return f;
    }();
    TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<TComponent> root;
    try {
        root.reset(TReader(&in).ReadRootComponent(nullptr));
    } catch (const Exception&) {
        return 0;
    }
    if (auto* control = dynamic_cast<TControl*>(root.get()); control && !dynamic_cast<TCustomForm*>(control)) {
        control->SetParent(form);
        TBitmap shot;
        shot.SetSize(form->ClientWidth(), form->ClientHeight());
        form->PaintTo(shot.Canvas()->Handle(), 0, 0);
    } else {
        TMemoryStream out;
        TWriter(&out).WriteRootComponent(root.get());
    }
    return 0;
}
