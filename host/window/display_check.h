#pragma once
// Whether the window can be shown at all: a DISPLAY left over from an ssh
// session or a sudo without the X cookie names a display that does not answer.
#include <string>

namespace host {

// Starts and stops SDL's driver for the display the environment names
// (Wayland, else X11) in a child process; false with SDL's reason in `why`
// when it does not answer, or when it has not answered within 2 s.
bool DisplayAnswers(std::string& why);

}  // namespace host
