// Times the script engine against its peer, the Debian "lua5.1"
// interpreter, on the scripts in bench/scripts/:
//
//     script_bench [PEER]        (PEER defaults to "lua5.1")
//
// Each script runs three times in each engine (compiled once, then called);
// the driver prints one line per script: its name, the result and the best
// time in milliseconds of this engine, then those of the peer. The scripts
// use only what this dialect shares with Lua 5.1, so both must agree on the
// result. Run by hand; CI only builds it.
#include "script/engine/lua_api.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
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

// Runs the peer on the script (no shell: the arguments go to exec as they are).
Timing RunPeer(const std::string& peer, const std::string& path) {
    const std::string runner = std::string(MERGEBOX_SOURCE_DIR) + "/bench/script/peer_run.lua";
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return Timing{"no pipe", 0};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execlp(peer.c_str(), peer.c_str(), runner.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    Timing timing;
    std::istringstream line(output);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(line >> timing.result >> timing.bestMs)) {
        return Timing{"peer failed", 0};
    }
    return timing;
}

std::vector<std::string> Scripts(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string peer = argc > 1 ? argv[1] : "lua5.1";
    const std::string folder = std::string(MERGEBOX_SOURCE_DIR) + "/bench/scripts";
    std::printf("%-14s %12s %10s   %12s %10s\n", "script", "result", "best ms", peer.c_str(), "best ms");
    int mismatches = 0;
    for (const std::string& name : Scripts(folder)) {
        const std::string path = folder + "/" + name;
        const Timing own = RunOwn(path);
        const Timing other = RunPeer(peer, path);
        if (own.result != other.result) ++mismatches;
        std::printf("%-14s %12s %10.1f   %12s %10.1f%s\n", name.substr(0, name.size() - 4).c_str(), own.result.c_str(),
                    own.bestMs, other.result.c_str(), other.bestMs, own.result != other.result ? "  (results differ)" : "");
    }
    return mismatches == 0 ? 0 : 1;
}
