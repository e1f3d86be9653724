// CACHE_IMP::DumpStatistics: the report appended to "cache.txt".
#include <cstring>

#include "basic/format_engine.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/cache_map.h"
#include "kvcore/implementation/cacheobj.h"
#include "kvcore/implementation/debug_file.h"

namespace {

// Actual and accounted sizes are summed separately so that the report can print their difference.
struct INDEX_FIGURES {
    int32_t sizeSum = 0;
    int32_t accountedSum = 0;
    int32_t referenced = 0;
    int32_t unreferenced = 0;
};

// One cell of the type table of the provider "GEODB".
struct TYPE_CELL {
    int32_t referenced = 0;
    int32_t unreferenced = 0;
    int32_t bytes = 0;
};

const char* const TYPE_NAMES[16] = {"HEADER",    "AREATREE",   "AREADESC",       "AREAGFXDESC", "FILEBLOCK",  "TABLEHEADER",
                                    "TABLEBLOCK", "SAREADESC", "DATAAREA",       "BLOCKDESC",   "ONEINDEXHEADER",
                                    "NLETNODE",   "TMCDESC",   "SUBDECODEHELPER", "",            ""};

// Prints a byte figure as millions, thousands and units ("12 345 678"),
// followed by the rest of `format`.
void PrintBytes(DEBUG_FILE* file, const char* format, int32_t bytes) {
    // The callers' formats pad the last two groups with %03d, so 5000042 prints as 5 000 042.
    DebugPrintf(file, format, bytes / 1000000, (bytes / 1000) % 1000, bytes % 1000);
}

void PrintBytesWithCount(DEBUG_FILE* file, const char* format, int32_t bytes, int32_t count) {
    DebugPrintf(file, format, bytes / 1000000, (bytes / 1000) % 1000, bytes % 1000, count);
}

}  // namespace

// Sums everything in one walk over the maps and prints afterwards, because each provider's
// percentage needs the grand total. Returns without a report when the file cannot be opened; title
// may be null.
void CACHE_IMP::DumpStatistics(const char* title) {
    DEBUG_FILE* file = OpenFileBesideExe(u"cache.txt", 1);
    if (!file) return;
    // Held to the end, so maps and slots cannot change between walk and printing. Object sizes and
    // the byte totals can still move, as they are changed without the lock too.
    platform::CRITICAL_SECTION_GUARD guard(lock_);

    INDEX_FIGURES figures[MAX_PROVIDERS];
    TYPE_CELL cells[128];
    int32_t objects = 0;
    int32_t initialReport = 0;
    int32_t bytesInCache = 0;
    for (uint32_t index = 0; index < slotCount_; ++index) {
        const CACHE_MAP* map = slots_[index].map;
        // Indexes without a map keep zero figures but still get a line in the report.
        if (!map) continue;
        const bool typed = std::strcmp(slots_[index].provider->GetName(), "GEODB") == 0;
        INDEX_FIGURES& figure = figures[index];
        for (CACHEOBJ* object = map->First(); object; object = map->Next(object)) {
            const bool referenced = object->GetRefCount() != 0;
            figure.sizeSum += static_cast<int32_t>(object->GetSize());
            figure.accountedSum += static_cast<int32_t>(object->GetAccountedSize());
            (referenced ? figure.referenced : figure.unreferenced) += 1;
            ++objects;
            // Recounts from the objects what totalBytes_ and objectCount_ keep as running values;
            // the report prints both for comparison.
            initialReport += static_cast<int32_t>(object->GetAccountedSize());
            if (typed) {
                // Seven bits select the cell: the upper four pick the type name, the lower three
                // are printed after it. An idLow of 0x001B0000 gives cell 27, printed as
                // AREAGFXDESC:3.
                TYPE_CELL& cell = cells[(object->GetIdLow() >> 16) & 0x7F];
                (referenced ? cell.referenced : cell.unreferenced) += 1;
                cell.bytes += static_cast<int32_t>(object->GetSize());
            }
        }
        bytesInCache += figure.sizeSum;
    }

    if (title) DebugPrintf(file, "\n=>%s<=\n\n", title);
    PrintBytes(file, "%d %03d %03d bytes in cache\n", bytesInCache);
    PrintBytesWithCount(file, "%d %03d %03d bytes as initial report (%d objects)\n", initialReport, objects);
    PrintBytesWithCount(file, "%d %03d %03d bytes nActCacheSize (%d objects)\n", totalBytes_.load(), objectCount_);
    for (uint32_t index = 0; index < slotCount_; ++index) {
        const INDEX_FIGURES& figure = figures[index];
        int32_t share = 0;
        // Dividing the total first avoids a 32-bit overflow of sizeSum * 100: 6000 of 12345 bytes
        // gives 6000 / 123 = 48 percent. For small totals that would be too coarse, or a division
        // by zero below 100, so they multiply first in 64 bits: 50 of 200 gives 25.
        if (bytesInCache > 10000) {
            share = figure.sizeSum / (bytesInCache / 100);
        } else if (bytesInCache > 0) {
            share = static_cast<int32_t>(static_cast<int64_t>(figure.sizeSum) * 100 / bytesInCache);
        }
        char idName[16];
        const char* name = idName;
        if (slots_[index].provider) {
            name = slots_[index].provider->GetName();
        } else {
            // Free and reserved indexes have no provider to name them, so the number stands in, as
            // in "ID 7".
            FormatToBuffer(idName, sizeof idName, "ID %d", static_cast<int>(index));
        }
        const int32_t entries = figure.referenced + figure.unreferenced;
        // An index without objects gets an average of 0.0 instead of a division by zero.
        const double average = entries ? static_cast<double>(figure.sizeSum) / entries : 0.0;
        DebugPrintf(file,
                    "%#3d%% %s: %d entries (%d ref'd, %d unref'd), %d bytes (average size = %0.4f), %d bytes (diff: "
                    "%d)\n",
                    share, name, entries, figure.referenced, figure.unreferenced, figure.sizeSum, average,
                    figure.accountedSum, figure.sizeSum - figure.accountedSum);
    }
    for (int cell = 0; cell < 128; ++cell) {
        // This also leaves out types whose objects all have size 0.
        if (cells[cell].bytes == 0) continue;
        DebugPrintf(file, "Type: %s:%d (%d refd, %d unrefd) %d bytes\n", TYPE_NAMES[cell / 8], cell % 8,
                    cells[cell].referenced, cells[cell].unreferenced, cells[cell].bytes);
    }
    CloseDebugFile(file);
}
