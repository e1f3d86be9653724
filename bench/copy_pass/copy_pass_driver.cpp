// Times the engine's copy pass against `cp -r` of the same files, on the
// same file system, and prints both throughputs and their ratio.
//
//     mergebox_copy_bench [MiB] [work folder]
//
// It generates a sample device whose update copies MiB (default 300) of
// files of mixed sizes, warms the cache by reading the files, then runs
// two rounds in alternating order: the program's update (the copy pass is
// timed from its log lines "StartUpdate(0) started" to "Update finished")
// and `cp -r` of the medium's files into a fresh folder.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/clock.h"

namespace {

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return status;
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Milliseconds of the day of a log line's time stamp "[hh:mm:ss(mmm)".
long StampOf(const std::string& line) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex("\\[(\\d+):(\\d+):(\\d+)\\((\\d+)\\)"))) return -1;
    return ((std::stol(match[1]) * 60 + std::stol(match[2])) * 60 + std::stol(match[3])) * 1000 + std::stol(match[4]);
}

// The copy pass's duration from the log; -1 when the lines are missing.
long CopyPassMs(const std::string& logFile) {
    std::ifstream log(logFile);
    std::string line;
    long start = -1, end = -1;
    while (std::getline(log, line)) {
        if (line.find("StartUpdate(0) started") != std::string::npos) start = StampOf(line);
        if (line.find("Update finished 1") != std::string::npos) end = StampOf(line);
    }
    if (start < 0 || end < 0) return -1;
    return end >= start ? end - start : end + 86400000 - start;
}

}  // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::atol(argv[1]) : 300;
    const std::string work = argc > 2 ? argv[2] : std::string(MERGEBOX_BENCH_DIR) + "/copy-pass-bench";
    const std::string tree = work + "/tree";
    const std::string device = tree + "/device";
    if (Shell("rm -rf " + Quote(work) + " && mkdir -p " + Quote(work)) != 0) return 1;
    if (Shell("python3 " + Quote(std::string(MERGEBOX_SOURCE_DIR) + "/tools/make_sample_device.py") + " " +
              Quote(tree) + " --exe " + Quote(MERGEBOX_EXE) + " --mixed-mib " + std::to_string(mib)) != 0) {
        std::fprintf(stderr, "copy bench: the sample device could not be made\n");
        return 1;
    }
    const std::string media = device + "/card/update/content";
    const std::string warm = "find " + Quote(media) + " -type f -exec cat {} + > /dev/null";
    const std::string update = Quote(device + "/mergebox/mergebox") + " --headless --root " + Quote(device) +
                               " --writable " + Quote(tree + "/state") + " update > /dev/null";
    double engineMs = 0, copyMs = 0;
    for (int round = 0; round < 2; ++round) {
        for (int step = 0; step < 2; ++step) {
            const bool engineTurn = (step == 0) == (round == 0);
            Shell(warm);
            if (engineTurn) {
                Shell("rm -f " + Quote(device + "/log/mergebox.txt"));
                if (Shell(update) != 0) {
                    std::fprintf(stderr, "copy bench: the update failed\n");
                    return 1;
                }
                const long ms = CopyPassMs(device + "/log/mergebox.txt");
                if (ms < 0) {
                    std::fprintf(stderr, "copy bench: the copy pass's log lines are missing\n");
                    return 1;
                }
                engineMs += double(ms);
            } else {
                const std::string target = work + "/cp-target";
                Shell("rm -rf " + Quote(target));
                const uint64_t start = platform::GetTickCount64();
                if (Shell("cp -r " + Quote(media) + " " + Quote(target)) != 0) return 1;
                copyMs += double(platform::GetTickCount64() - start);
            }
        }
    }
    const double bytes = double(mib) * 1024 * 1024 * 2;
    const double engine = bytes / (1024 * 1024) / (engineMs > 0 ? engineMs / 1000 : 1e-3);
    const double copy = bytes / (1024 * 1024) / (copyMs > 0 ? copyMs / 1000 : 1e-3);
    std::printf("engine copy pass: %.1f MiB/s\ncp -r:            %.1f MiB/s\nratio engine/cp:  %.2f\n", engine, copy,
                engine / copy);
    Shell("rm -rf " + Quote(work));
    return 0;
}
