// CloseMainWindow: ends the application's main loop at the end of the
// close walk. With a main window the installed closer destroys it (the
// window layer installs one); without one the quit is posted to the main
// thread, where it clears the main loop's running flag, the same flag that
// CloseStart clears to end the first stage of the loop.
#pragma once

// Destroys the main window, whose destruction posts the quit itself; false
// when there is no window to destroy (a close before it was made).
typedef bool (*MAIN_WINDOW_CLOSER)();

// Installs (or, with null, removes) the closer of the main window.
void SetMainWindowCloser(MAIN_WINDOW_CLOSER closer);

// Closes the main window, or posts the quit to the main thread when there
// is no window. Nothing when no thread server exists.
void CloseMainWindow();
