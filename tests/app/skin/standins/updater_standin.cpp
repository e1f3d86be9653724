// A stand-in for the updater, for the skin's tests (never installed):
// writes its arguments after its own path, one per line, to "<argv[0]>.args"
// (renamed into place once whole) and ends.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 1) return 2;
    const std::string record = std::string(argv[0]) + ".args";
    const std::string part = record + ".part";
    FILE* file = std::fopen(part.c_str(), "w");
    if (!file) return 2;
    for (int i = 1; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
    if (std::fclose(file) != 0) return 2;
    return std::rename(part.c_str(), record.c_str()) == 0 ? 0 : 2;
}
