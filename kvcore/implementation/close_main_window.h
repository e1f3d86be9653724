// CloseMainWindow: ends the application's main loop at the end of the
// close walk. With a main window the installed closer destroys it (the
// window layer installs one); without one the quit is posted to the main
// thread, where it clears the main loop's running flag, the same flag that
// CloseStart clears to end the first stage of the loop.
#pragma once

#include "kvcore/slots.h"

// Closes the main window, or posts the quit to the main thread when there
// is no window. Nothing when no thread server exists.
void CloseMainWindow();
