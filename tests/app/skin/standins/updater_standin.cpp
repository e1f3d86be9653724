// A stand-in for the updater, for the skin's tests (never installed):
// writes its arguments after its own path, one per line, to "<argv[0]>.args"
// and ends.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 1) return 2;
    const std::string record = std::string(argv[0]) + ".args";
    FILE* file = std::fopen(record.c_str(), "w");
    if (!file) return 2;
    for (int i = 1; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
    return 0;
}
