/* A program for the launcher tests. It appends its arguments (after the
 * program name) to the file named by MERGEBOX_ARGV_DUMP, one per line
 * between brackets, and ends the record with "--". When MERGEBOX_ARGV_MARKER
 * names a file, it also creates that file in its working folder. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const char* dump = getenv("MERGEBOX_ARGV_DUMP");
    const char* marker = getenv("MERGEBOX_ARGV_MARKER");
    if (dump && *dump) {
        FILE* out = fopen(dump, "a");
        if (!out) return 2;
        for (int i = 1; i < argc; ++i) fprintf(out, "[%s]\n", argv[i]);
        fputs("--\n", out);
        fclose(out);
    }
    if (marker && *marker) {
        FILE* here = fopen(marker, "w");
        if (!here) return 3;
        fclose(here);
    }
    return 0;
}
