// TOleControl: the class library's host of an embedded OLE control. Nothing on this platform embeds
// one, so the class stands as a plain windowed control: components built on it are windows like any
// other and stream their bounds and published properties as such.
#pragma once

#include "platform/ui/Controls.h"

class TOleControl : public TWinControl {
public:
    using TWinControl::TWinControl;
};
