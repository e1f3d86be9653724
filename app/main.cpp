// Program entry of mergebox: reads the program's own options, chooses the
// writable folder and the display, then hands over to WinMain, which runs
// the framework on the thread "main" and ends the process.
//
// Options that begin with "--" are the program's own; every other argument
// is part of the system's command line (options with "/" or "-", such as
// "-LCID:1033"), which the framework reads and hands to a running instance.

#include <cstdio>
#include <cstring>
#include <string>

#include "basic/implementation_registry.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/win_main.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/writable_folder.h"

namespace {

void PrintUsage() {
    std::printf("usage: mergebox [--headless] [--data FOLDER] [--writable FOLDER] [system options]\n");
}

// Until the update skin exists, a run has nothing to do once
// it is up: it says so and closes, which walks the closing phases.
void NothingToUpdate(void*) {
    std::printf("mergebox: the update skin is not built yet; nothing to update\n");
    std::fflush(stdout);
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(0, 0);
}

HOOK_REGISTRATION g_nothingToUpdate(11, &NothingToUpdate, nullptr, 1000);

}  // namespace

int main(int argc, char** argv) {
    std::string dataFolder = ".";
    std::string writableFolder;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            dataFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--writable") == 0 && i + 1 < argc) {
            writableFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            PrintUsage();
            return 0;
        } else if (std::strncmp(argv[i], "--", 2) == 0) {
            std::fprintf(stderr, "mergebox: unknown argument '%s'\n", argv[i]);
            PrintUsage();
            return 2;
        }
    }
    if (!platform::SetWritableFolder(writableFolder)) {
        std::fprintf(stderr, "mergebox: the writable folder '%s' cannot be used (it must be this user's alone)\n",
                     writableFolder.empty() ? platform::DefaultWritableFolder().c_str() : writableFolder.c_str());
        return 2;
    }
    platform::DISPLAY_OPTIONS display;
    display.headless = headless;
    platform::StartDisplay(display);
    std::printf("mergebox: started at tick %llu with data folder '%s', writable folder '%s'\n",
                static_cast<unsigned long long>(platform::GetTickCount64()), dataFolder.c_str(),
                platform::GetWritableFolder().c_str());
    std::fflush(stdout);
    WinMain(nullptr, nullptr, nullptr, 0);
}
