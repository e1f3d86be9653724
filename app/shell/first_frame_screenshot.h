// --screenshot FILE: the first frame presented once the program runs,
// written through the GUI service to a host file: JPEG at quality 80 when
// the name ends in ".jpg" or ".jpeg", else BMP. Success and failure are
// logged on "main"; a run without a step then closes, with the exit status
// 0 when the picture was written, else 1.
#pragma once

#include <functional>
#include <string>

class IGUI;
class STREAM_SINK;

// `path` is an absolute host path.
void SetFirstFrameScreenshot(const std::string& path, bool closeWhenWritten);
// At Running: watches the GUI's frames for the first one presented.
void StartFirstFrameScreenshot();

// Writes the display's picture to the host file `path` (JPEG or BMP by
// its name); false, and no file, when that fails.
bool WriteScreenshotFile(IGUI* gui, const std::string& path);
// Writes the host file `path` through `write`, which writes the picture
// into the sink it is given; false, and no file, when either fails.
bool WriteHostFile(const std::string& path, const std::function<bool(STREAM_SINK*)>& write);
// Whether the name asks for JPEG.
bool IsJpegName(const std::string& path);
