// Times the whole headless update against its peer, the same work done by
// standard tools, on sample devices made in the folder given:
//
//     mergebox_update_bench FOLDER [--tiny N] [--big-mib N] [--small-files N]
//                          [--many-files N] [--mixed-mib N] [--md5-mib N]
//                          [--heap N] [--runs N]
//
// For each sample device (the tiny update of the sample device alone,
// large files, many small files, many more small files, mixed sizes; a
// count or size of 0 leaves that device out, --tiny 0 the tiny update)
// it runs the update and the peer alternately,
// `--runs` times each (default 5), on a fresh copy of the device, synced
// so that neither side flushes the other's set-up, and with the medium
// read once before (warm caches). The peer is `md5sum` of the medium's
// files, then `cp -r` of them into a fresh folder, then `sync`: checking
// and copying. Each run is timed from the start to the end of its process,
// and its peak memory taken (the largest resident set among its
// processes). Then the program's MD5 against `md5sum` on one large file,
// and the program's heap against malloc (the heap benchmark of
// mergebox_bench; --heap 0 leaves it out). It prints the medians and their
// ratios, and for each device the largest peak memory of either side. The
// first update of each device is checked against what the generator says
// it must leave. FOLDER is made when missing and emptied of what the
// driver made when it ends.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filesys/md5_context.h"
#include "platform/process.h"

namespace {

struct OPTIONS {
    std::string folder;
    long tiny = 1;
    long heap = 1;
    long bigMib = 1024;
    long smallFiles = 200;
    long manyFiles = 2000;
    long mixedMib = 256;
    long md5Mib = 1024;
    int runs = 5;
};

std::string Quote(const std::string& text) { return "'" + text + "'"; }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds the command took; negative when it failed. With peakKib, the
// largest resident set (KiB) of the shell and the processes it waited for.
double TimedShell(const std::string& command, long* peakKib = nullptr) {
    const double start = NowSeconds();
    std::fflush(nullptr);
    const int status = platform::RunToEnd({"/bin/sh", "-c", command}, peakKib);
    const double seconds = NowSeconds() - start;
    if (status != 0) return -1;
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintPair(const char* work, const char* ours, double oursValue, const char* peer, double peerValue,
               const char* unit) {
    std::printf("%-38s %-10s %10.3f %s   %-16s %10.3f %s   ratio %.3f\n", work, ours, oursValue, unit, peer,
                peerValue, unit, peerValue > 0 ? oursValue / peerValue : 0.0);
    std::fflush(stdout);
}

// The program's MD5 of a file, read in pieces of 1 MiB; empty when it
// cannot be read.
std::string Md5OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::vector<char> buffer(size_t(1) << 20);
    MD5_CONTEXT context;
    context.Init();
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got > 0) context.Update(buffer.data(), uint32_t(got));
    }
    context.Final();
    return context.GetDigest().ToHexString().GetText();
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Whether the update left the device as the generator's manifest says:
// every copied file with its new MD5, every deleted file gone. A run that
// did less would time nothing worth comparing.
bool UpdateLeftTheManifest(const std::string& tree) {
    std::ifstream manifest(tree + "/manifest.txt");
    if (!manifest) return false;
    std::string line;
    int checked = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) fields.push_back(cell);
        if (fields.size() < 2) continue;
        const std::string path = tree + "/device/" + fields[1];
        if (fields[0] == "copy" && fields.size() >= 4) {
            if (Lower(Md5OfFile(path)) != fields[3]) {
                std::fprintf(stderr, "update bench: %s was not copied as it should be\n", fields[1].c_str());
                return false;
            }
            ++checked;
        } else if (fields[0] == "delete" && std::ifstream(path)) {
            std::fprintf(stderr, "update bench: %s was not deleted\n", fields[1].c_str());
            return false;
        }
    }
    return checked > 0;
}

// One sample device: made once, copied afresh for every update run.
bool BenchDevice(const OPTIONS& options, const char* name, const std::string& generatorOptions) {
    const std::string base = options.folder + "/" + name;
    const std::string pristine = base + "/pristine";
    const std::string run = base + "/run";
    const std::string target = base + "/cp-target";
    if (!Shell("rm -rf " + Quote(base) + " && mkdir -p " + Quote(base))) return false;
    if (!Shell("python3 " + Quote(std::string(MERGEBOX_SOURCE_DIR) + "/tools/make_sample_device.py") + " " +
               Quote(pristine) + " --exe " + Quote(MERGEBOX_EXE) + " " + generatorOptions + " > /dev/null")) {
        std::fprintf(stderr, "update bench: the sample device %s could not be made\n", name);
        return false;
    }
    const std::string media = run + "/device/card/update";
    const std::string warm = "find " + Quote(media) + " -type f -exec cat {} + > /dev/null";
    const std::string update = Quote(run + "/device/mergebox/mergebox") + " --headless --root " +
                               Quote(run + "/device") + " --writable " + Quote(run + "/state") + " update > /dev/null";
    const std::string peer = "cd " + Quote(media) + " && find . -type f -print0 | xargs -0 md5sum > /dev/null && cp -r " +
                             Quote(media) + " " + Quote(target) + " && sync";
    std::vector<double> ours, theirs;
    long oursPeak = 0, theirsPeak = 0;
    for (int round = 0; round < options.runs; ++round) {
        for (int step = 0; step < 2; ++step) {
            const bool oursFirst = round % 2 == 0;
            const bool ourTurn = (step == 0) == oursFirst;
            if (!Shell("rm -rf " + Quote(run) + " " + Quote(target) + " && cp -a " + Quote(pristine) + " " +
                       Quote(run) + " && sync")) {
                return false;
            }
            Shell(warm);
            long peak = 0;
            const double seconds = TimedShell(ourTurn ? update : peer, &peak);
            if (seconds < 0) {
                std::fprintf(stderr, "update bench: %s failed on %s\n", ourTurn ? "the update" : "the peer", name);
                return false;
            }
            if (ourTurn && ours.empty() && !UpdateLeftTheManifest(run)) {
                std::fprintf(stderr, "update bench: the update on %s did not do its work\n", name);
                return false;
            }
            (ourTurn ? ours : theirs).push_back(seconds);
            long& largest = ourTurn ? oursPeak : theirsPeak;
            largest = std::max(largest, peak);
        }
    }
    const std::string work = std::string("whole update, ") + name;
    PrintPair(work.c_str(), "mergebox", Median(ours), "md5sum+cp+sync", Median(theirs), "s");
    const std::string memory = std::string("peak memory, ") + name;
    PrintPair(memory.c_str(), "mergebox", double(oursPeak) / 1024, "largest process", double(theirsPeak) / 1024, "MiB");
    Shell("rm -rf " + Quote(base));
    return true;
}

bool BenchMd5(const OPTIONS& options) {
    const std::string file = options.folder + "/md5-input.bin";
    if (!Shell("head -c " + std::to_string(options.md5Mib) + "M /dev/urandom > " + Quote(file))) return false;
    Shell("cat " + Quote(file) + " > /dev/null");
    std::vector<double> ours, theirs;
    std::string digest;
    for (int round = 0; round < options.runs; ++round) {
        for (int step = 0; step < 2; ++step) {
            const bool ourTurn = (step == 0) == (round % 2 == 0);
            if (ourTurn) {
                const double start = NowSeconds();
                digest = Md5OfFile(file);
                ours.push_back(NowSeconds() - start);
            } else {
                const double seconds = TimedShell("md5sum " + Quote(file) + " > /dev/null");
                if (seconds < 0) return false;
                theirs.push_back(seconds);
            }
        }
    }
    // The digests must agree, or the timing means nothing.
    const std::string lower = Lower(digest);
    const bool same = Shell("md5sum " + Quote(file) + " | grep -q '^" + lower + " '");
    Shell("rm -f " + Quote(file));
    if (!same) {
        std::fprintf(stderr, "update bench: the program's MD5 differs from md5sum's\n");
        return false;
    }
    const std::string work = "MD5 of " + std::to_string(options.md5Mib) + " MiB";
    PrintPair(work.c_str(), "mergebox", Median(ours), "md5sum", Median(theirs), "s");
    return true;
}

// The medians of the heap benchmark's two cases, from its CSV report.
bool BenchHeap(const OPTIONS& options) {
    const std::string report = options.folder + "/heap.csv";
    if (!Shell(Quote(MERGEBOX_BENCH_EXE) + " --benchmark_filter=BM_MixedSmall --benchmark_repetitions=" +
               std::to_string(options.runs) + " --benchmark_report_aggregates_only=true" +
               " --benchmark_format=csv --benchmark_time_unit=ms > " + Quote(report) + " 2> /dev/null")) {
        std::fprintf(stderr, "update bench: the heap benchmark failed\n");
        return false;
    }
    std::ifstream in(report);
    std::string line;
    double own = -1, malloc = -1;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) fields.push_back(cell);
        if (fields.size() < 3) continue;
        // One repetition reports the run itself, more report a median.
        const std::string suffix = options.runs > 1 ? "_median\"" : "\"";
        if (fields[0] == "\"BM_MixedSmall_AllocMemory" + suffix) own = std::atof(fields[2].c_str());
        if (fields[0] == "\"BM_MixedSmall_Malloc" + suffix) malloc = std::atof(fields[2].c_str());
    }
    Shell("rm -f " + Quote(report));
    if (own < 0 || malloc < 0) {
        std::fprintf(stderr, "update bench: the heap benchmark's report lacks its medians\n");
        return false;
    }
    PrintPair("own heap, mixed small blocks", "own heap", own, "glibc malloc", malloc, "ms");
    return true;
}

bool ParseOptions(int argc, char** argv, OPTIONS* options) {
    if (argc < 2 || argv[1][0] == '-') return false;
    options->folder = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const long value = std::atol(argv[i + 1]);
        if (value < 0) return false;
        if (name == "--tiny") {
            options->tiny = value;
        } else if (name == "--heap") {
            options->heap = value;
        } else if (name == "--big-mib") {
            options->bigMib = value;
        } else if (name == "--small-files") {
            options->smallFiles = value;
        } else if (name == "--many-files") {
            options->manyFiles = value;
        } else if (name == "--mixed-mib") {
            options->mixedMib = value;
        } else if (name == "--md5-mib") {
            options->md5Mib = value;
        } else if (name == "--runs" && value > 0) {
            options->runs = int(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 0;
}

}  // namespace

int main(int argc, char** argv) {
    OPTIONS options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: mergebox_update_bench FOLDER [--tiny N] [--big-mib N] [--small-files N] [--many-files N] [--mixed-mib N]"
                     " [--md5-mib N] [--heap N] [--runs N]\n");
        return 2;
    }
    if (!Shell("mkdir -p " + Quote(options.folder))) return 1;
    std::printf("medians of %d runs each, alternating; ratio = mergebox / peer\n", options.runs);
    bool ok = true;
    if (options.tiny > 0) ok = BenchDevice(options, "the sample device alone (tiny)", "") && ok;
    if (options.bigMib > 0) {
        const std::string name = "4 x " + std::to_string(options.bigMib / 4) + " MiB";
        ok = BenchDevice(options, name.c_str(), "--big-mib " + std::to_string(options.bigMib)) && ok;
    }
    if (options.smallFiles > 0) {
        const std::string name = std::to_string(options.smallFiles) + " files of 4-64 KiB";
        ok = BenchDevice(options, name.c_str(), "--small-files " + std::to_string(options.smallFiles)) && ok;
    }
    if (options.manyFiles > 0) {
        const std::string name = std::to_string(options.manyFiles) + " files of 4-64 KiB";
        ok = BenchDevice(options, name.c_str(), "--small-files " + std::to_string(options.manyFiles)) && ok;
    }
    if (options.mixedMib > 0) {
        const std::string name = std::to_string(options.mixedMib) + " MiB of mixed sizes";
        ok = BenchDevice(options, name.c_str(), "--mixed-mib " + std::to_string(options.mixedMib)) && ok;
    }
    if (options.md5Mib > 0) ok = BenchMd5(options) && ok;
    if (options.heap > 0) ok = BenchHeap(options) && ok;
    return ok ? 0 : 1;
}
