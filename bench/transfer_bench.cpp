// MD5 and file copies on one large file: the MD5 service's DigestStream
// against md5sum, and a transfer queue's copy job against cp.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "basic/text_convert.h"
#include "filesys/file_stream.h"
#include "filesys/md5_imp.h"
#include "filesys/os_rootdir.h"
#include "filesys/stream_codes.h"
#include "filesys/transfer_queue.h"
#include "platform/device_root.h"

namespace {

// A whole number of the 1 MiB blocks the constructor writes (128 of them), so the file is exactly
// this long and the throughput figures, which multiply by it, hold.
constexpr size_t FILE_SIZE = 128u * 1024 * 1024;

// A folder with the large file "src/big.bin", the device root while the
// benchmarks run; removed at exit.
class BENCH_FOLDER {
public:
    // The clock's tick count in the folder name keeps runs apart. The stream closes when the
    // constructor returns, so the file is complete before a benchmark gets the folder.
    BENCH_FOLDER() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = std::filesystem::temp_directory_path() / ("mergebox_bench_" + std::to_string(stamp));
        std::filesystem::create_directories(root_ / "src");
        std::filesystem::create_directories(root_ / "dst");
        std::ofstream out(Source(), std::ios::binary);
        std::vector<char> block(1 << 20);
        // A fixed seed gives the same bytes on each run. Bits 16 to 23 are taken because the low
        // bits of such a generator repeat after short cycles.
        uint32_t x = 12345;
        for (size_t written = 0; written < FILE_SIZE; written += block.size()) {
            for (char& c : block) {
                x = x * 1103515245u + 12345u;
                c = char(x >> 16);
            }
            out.write(block.data(), std::streamsize(block.size()));
        }
        platform::SetDeviceRoot(root_.string());
    }
    ~BENCH_FOLDER() {
        platform::SetDeviceRoot(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string Source() const { return (root_ / "src" / "big.bin").string(); }
    std::string Target() const { return (root_ / "dst" / "big.bin").string(); }

private:
    std::filesystem::path root_;
};

// Made on the first call and shared by the benchmarks, which call it before their timed loops, so
// writing the file is not counted.
BENCH_FOLDER& Folder() {
    static BENCH_FOLDER folder;
    return folder;
}

WSTRING Wide(const char* text) { return Utf8ToWString(text, int32_t(std::char_traits<char>::length(text))); }

void RunCommand(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) != 0) state.SkipWithError(("command failed: " + command).c_str());
}

void BM_DigestStream(benchmark::State& state) {
    Folder();
    OS_ROOTDIR source(Wide("/src"), false);
    MD5_IMP md5;
    for (auto _ : state) {
        FILE_STREAM* stream = source.Open(CSTRING::ConstructLiteral("big.bin"), OPEN_READ, OPEN_EXISTING_DISPOSITION);
        MD5_DIGEST digest;
        if (!stream || !md5.DigestStream(stream, &digest)) state.SkipWithError("cannot digest the file");
        delete stream;
        benchmark::DoNotOptimize(digest);
    }
    // Total bytes over the measured time give the rate: 10 iterations in 2 seconds are 1280 MiB,
    // or 640 MiB/s.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE));
}
BENCHMARK(BM_DigestStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Md5sum(benchmark::State& state) {
    const std::string command = "md5sum '" + Folder().Source() + "' > /dev/null";
    for (auto _ : state) RunCommand(state, command);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE));
}
// Wall-clock time is needed because the hashing happens in a child process, which the CPU time of
// this process leaves out.
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime();

// One copy job, from the start of the queue to the end of its worker.
void BM_TransferCopyJob(benchmark::State& state) {
    Folder();
    WRITABLE_OS_ROOTDIR source(Wide("/src"), false, false);
    WRITABLE_OS_ROOTDIR target(Wide("/dst"), false, false);
    TRANSFER queue;
    for (auto _ : state) {
        queue.Clear();
        if (!queue.AddCopy(Wide("copy"), &source, Wide("big.bin"), nullptr, &target, Wide("big.bin"), false, 0, 0,
                           COPY_CHECKPOINT_REF(), false, 0, nullptr, nullptr, false)) {
            state.SkipWithError("the copy was not queued");
            // SkipWithError does not leave a range-based loop by itself; the break keeps Start
            // from running without the job.
            break;
        }
        if (!queue.Start()) state.SkipWithError("the queue did not start");
        while (queue.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Asked once the worker has stopped, so the result is final. The 1 ms polling can add
        // about that much to an iteration.
        if (queue.HasFailed()) state.SkipWithError("the copy failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE));
}
BENCHMARK(BM_TransferCopyJob)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cp(benchmark::State& state) {
    // The queue's copy job writes the same target, and cp overwrites its own file from the second
    // iteration on.
    const std::string command = "cp '" + Folder().Source() + "' '" + Folder().Target() + "'";
    for (auto _ : state) RunCommand(state, command);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE));
}
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
