// Times the script engine against its peer, the Debian "lua5.1"
// interpreter, on the scripts in bench/scripts/:
//
//     script_bench [PEER]        (the peer program, default "lua5.1"; a name
//                                without a folder is looked for on PATH)
//
// Each script runs three times in each engine (compiled once, then called);
// the driver prints one line per script: its name, the result and the best
// time in milliseconds of this engine, then those of the peer, and the
// ratio of the two times (this engine's over the peer's). The scripts
// use only what this dialect shares with Lua 5.1, so both must agree on the
// result. Run by hand; CI only builds it.
#include "platform/process.h"
#include "platform/wait.h"
#include "script/engine/lua_api.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void* Allocate(void*, void* block, size_t, size_t newSize, const char*, int) {
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}

struct Timing {
    std::string result;
    double bestMs = 0;
};

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

Timing RunOwn(const std::string& path) {
    Timing timing;
    std::string source;
    if (!ReadFile(path, &source)) return Timing{"cannot read", 0};
    lua_State* L = LuaNewState(&Allocate, nullptr);
    if (L == nullptr) return Timing{"no state", 0};
    const std::string name = "@" + path;
    if (LuaLoadBuffer(L, source.data(), source.size(), name.c_str()) != 0) {
        timing.result = LuaToLString(L, -1, nullptr) != nullptr ? LuaToLString(L, -1, nullptr) : "load error";
        LuaCloseState(L);
        return timing;
    }
    for (int run = 0; run < 3; ++run) {
        LuaPushValue(L, -1);
        const auto start = std::chrono::steady_clock::now();
        const int32_t status = LuaPCall(L, 0, 1, 0);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const char* text = LuaToLString(L, -1, nullptr);
        timing.result = text != nullptr ? text : (status == 0 ? "no result" : "error");
        LuaPop(L, 1);
        if (run == 0 || ms < timing.bestMs) timing.bestMs = ms;
    }
    LuaCloseState(L);
    return timing;
}

// Runs the peer on the script; it writes its result and time into a file.
Timing RunPeer(const std::string& peer, const std::string& path) {
    const std::string runner = std::string(MERGEBOX_SOURCE_DIR) + "/bench/script/peer_run.lua";
    const std::string output = std::string(MERGEBOX_BINARY_DIR) + "/script_bench_peer.txt";
    std::remove(output.c_str());
    const platform::LAUNCH_RESULT launch = platform::LaunchProcess(peer, {peer, runner, path, output}, "");
    if (launch.status != platform::LAUNCH_STARTED) return Timing{"no peer", 0};
    platform::WaitForSingleObject(launch.process, platform::INFINITE);
    uint32_t exitCode = 1;
    platform::GetExitCodeProcess(launch.process, &exitCode);
    platform::CloseHandle(launch.process);
    Timing timing;
    std::string text;
    const bool read = ReadFile(output, &text);
    std::remove(output.c_str());
    std::istringstream line(text);
    if (exitCode != 0 || !read || !(line >> timing.result >> timing.bestMs)) return Timing{"peer failed", 0};
    return timing;
}

// The program a name without a folder stands for: the first executable
// file of that name in a folder of PATH; the name itself when none is.
std::string FindOnPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        std::error_code error;
        const auto status = std::filesystem::status(candidate, error);
        const auto exec = std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                          std::filesystem::perms::others_exec;
        if (!error && std::filesystem::is_regular_file(status) &&
            (status.permissions() & exec) != std::filesystem::perms::none) {
            return candidate.string();
        }
    }
    return name;
}

// The benchmark scripts, in name order (listed here so that the driver
// needs no folder listing).
const char* const kScripts[] = {"fib.lua", "int_loop.lua", "int_table.lua", "string_build.lua", "string_table.lua"};

}  // namespace

int main(int argc, char** argv) {
    const std::string peer = FindOnPath(argc > 1 ? argv[1] : "lua5.1");
    const std::string folder = std::string(MERGEBOX_SOURCE_DIR) + "/bench/scripts";
    std::printf("%-14s %12s %10s   %12s %10s %7s\n", "script", "result", "best ms", peer.c_str(), "best ms", "ratio");
    int mismatches = 0;
    for (const std::string name : kScripts) {
        const std::string path = folder + "/" + name;
        const Timing own = RunOwn(path);
        const Timing other = RunPeer(peer, path);
        if (own.result != other.result) ++mismatches;
        char ratio[16] = "-";
        if (other.bestMs > 0) std::snprintf(ratio, sizeof ratio, "%.2f", own.bestMs / other.bestMs);
        std::printf("%-14s %12s %10.1f   %12s %10.1f %7s%s\n", name.substr(0, name.size() - 4).c_str(),
                    own.result.c_str(), own.bestMs, other.result.c_str(), other.bestMs, ratio,
                    own.result != other.result ? "  (results differ)" : "");
    }
    return mismatches == 0 ? 0 : 1;
}
