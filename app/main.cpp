// Program entry of mergebox.
//
// The framework and the update engine are built step by step; until the
// engine exists the program only reports what it can do and exits.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"

namespace {

void PrintUsage() {
    std::printf("usage: mergebox [--headless] [--data FOLDER]\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataFolder = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            continue;
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            dataFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            PrintUsage();
            return 0;
        } else {
            std::fprintf(stderr, "mergebox: unknown argument '%s'\n", argv[i]);
            PrintUsage();
            return 2;
        }
    }
    std::printf("mergebox: started at tick %llu with data folder '%s'\n",
                static_cast<unsigned long long>(platform::GetTickCount64()), dataFolder.c_str());
    std::printf("mergebox: the update engine is not built yet; nothing to update\n");
    return 0;
}
