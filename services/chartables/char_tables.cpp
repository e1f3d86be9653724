/*
 * Supplies per-character data for text layout: line break classes, directions, mirrored pairs and
 * substitutes. LoadTable fills a table from its binary cache, else from its text file, whose
 * parsed result is written out as the new cache, else from built-in defaults. Find then answers
 * for one 16-bit code and memoizes hits as pointers into the table's records, so whatever replaces
 * the records must clear the memo too. GetTextLayoutTables builds the shared set on first use and
 * arranges its release at the close signal.
 */
#include "services/chartables/char_tables.h"

#include <algorithm>
#include <cstring>

#include "basic/memory_buffer.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Records hold 16-bit codes, so a text line for a larger one, such as 1F600, gives no record.
constexpr uint32_t LAST_CODE = 0xFFFF;

// Pairs a class name, spelled as in the text files, with the number stored in the records.
struct CLASS_NAME {
    const char* name;
    int32_t value;
};

// Line break class names of Unicode. Several share one number, so a name cannot be recovered from
// a record. A name not listed, such as AL, gives its line no record.
const CLASS_NAME LINE_BREAK_CLASSES[] = {
    {"SP", 0}, {"ZW", 0}, {"BB", 1}, {"JL", 1}, {"PR", 1}, {"OP", 1}, {"B2", 2}, {"BA", 2}, {"CL", 2},
    {"CP", 2}, {"EX", 2}, {"JT", 2}, {"PO", 2}, {"SY", 2}, {"HY", 10}, {"IS", 10}, {"CB", 3}, {"H2", 3},
    {"H3", 3}, {"ID", 3}, {"AI", 3}, {"BK", 6}, {"CR", 6}, {"LF", 6}, {"NL", 6}, {"NU", 8}, {"SA", 16},
    {"QU", 32},
};

// Bidirectional class names of Unicode. The isolates, such as LRI, are not listed, so their lines
// give no record.
const CLASS_NAME DIRECTION_CLASSES[] = {
    {"L", 0x00000001},   {"EN", 0x00040001},  {"ET", 0x00040001},  {"R", 0x0000FFFF},   {"AL", 0x0000FFFF},
    {"AN", 0x0004FFFF},  {"LRE", 0x00010001}, {"LRO", 0x00020001}, {"RLE", 0x0001FFFF}, {"RLO", 0x0002FFFF},
    {"BN", 0x00040000},  {"PDF", 0x00040000}, {"NSM", 0x00040000}, {"ES", 0x00040000},  {"CS", 0x00040000},
    {"B", 0},            {"S", 0},            {"WS", 0},           {"ON", 0},
};

// Compares whole names with case, so "sp" does not match "SP". The array's size is deduced, so
// entries can be added without touching a count.
template <size_t N>
int32_t Lookup(const CLASS_NAME (&names)[N], const std::string& name) {
    for (const CLASS_NAME& entry : names) {
        if (name == entry.name) return entry.value;
    }
    return UNKNOWN_CLASS;
}

// The lines of a text, without what follows "#".
std::vector<std::string> Lines(const std::string& text, bool stripComments) {
    std::vector<std::string> lines;
    size_t start = 0;
    // With <= a text that ends in a newline yields one last empty line: "a\nb\n" gives "a", "b"
    // and "". An empty text gives one empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Without a '#', find gives npos and substr keeps the whole line.
        if (stripComments) line = line.substr(0, line.find('#'));
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Runs of separators count as one and no empty part is returned: "0030..0039;NU" split at "; ."
// gives "0030", "0039" and "NU".
std::vector<std::string> Split(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    std::string part;
    for (char ch : text) {
        // strchr also finds the terminating zero of the separators, so a zero character in the
        // text splits as well.
        if (std::strchr(separators, ch) != nullptr) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

bool IsHexDigit(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// Little-endian reading with bounds.
class READER {
public:
    explicit READER(const std::string& data) : data_(data) {}
    // Builds the number from the highest byte down: the bytes 02 01 00 00 give 258. On failure
    // neither the value nor the position changes.
    bool Int32(int32_t& value) {
        if (data_.size() - at_ < 4 || at_ > data_.size()) return false;
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(data_[at_ + static_cast<size_t>(i)]);
        // The position moves only after the length check, so it cannot pass the end and the
        // unsigned subtraction in Left does not wrap.
        at_ += 4;
        value = static_cast<int32_t>(v);
        return true;
    }
    bool Uint16(uint16_t& value) {
        if (data_.size() - at_ < 2 || at_ > data_.size()) return false;
        value = static_cast<uint16_t>(static_cast<uint8_t>(data_[at_]) | (static_cast<uint8_t>(data_[at_ + 1]) << 8));
        at_ += 2;
        return true;
    }
    size_t Left() const { return data_.size() - at_; }

private:
    // Only a reference: the string must outlive the reader.
    const std::string& data_;
    size_t at_ = 0;
};

// The counterpart of READER::Int32. Shifting the unsigned copy keeps negative values well defined:
// -1 becomes four FF bytes.
void PutInt32(std::string& out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutUint16(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

// Owns the shared tables; null before the first use and again after they are destroyed.
std::unique_ptr<TEXT_LAYOUT_TABLES> g_tables;

void OnCloseSignal(void*) { DestroyTextLayoutTables(); }

}  // namespace

int32_t ParseLineBreakClass(const std::string& name) { return Lookup(LINE_BREAK_CLASSES, name); }

int32_t ParseDirectionClass(const std::string& name) { return Lookup(DIRECTION_CLASSES, name); }

// Gives a number for any text instead of reporting an error, so callers must check the range
// themselves. "2F" gives 2, then 2 * 16 + 15 = 47; an empty text gives 0, and beyond eight digits
// the leading ones are shifted out.
uint32_t ParseHexField(const std::string& text) {
    uint32_t value = 0;
    for (char ch : text) {
        uint32_t digit;
        if (ch >= '0' && ch <= '9') digit = static_cast<uint32_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'f') digit = static_cast<uint32_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F') digit = static_cast<uint32_t>(ch - 'A' + 10);
        else digit = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch)));
        value = (value << 4) | digit;
    }
    return value;
}

// --- Range tables ---

void RANGE_TABLE::SetRecords(std::vector<RANGE_RECORD> records) {
    // The memo points into the old records, which the next line frees.
    memo_.clear();
    records_ = std::move(records);
}

// Makes one single-code record for each default character. The map puts them in code order, which
// the search in Find relies on, whatever order the default text has.
void RANGE_TABLE::BuildDefaults() {
    std::map<char16_t, int32_t> byCharacter;
    // Stops at the shorter of the two lists, so a character without a value gets no record.
    for (size_t i = 0; i < defaultText_.size() && i < defaultValues_.size(); ++i) {
        // emplace keeps the first value when a character is listed twice.
        byCharacter.emplace(defaultText_[i], defaultValues_[i]);
    }
    std::vector<RANGE_RECORD> records;
    for (const auto& entry : byCharacter) records.push_back(RANGE_RECORD{entry.first, entry.first, entry.second});
    SetRecords(std::move(records));
}

// Accepts "0028;OP" for one code and "0030..0039;NU" for a range. Lines with fewer than two parts,
// codes above FFFF or unknown class names are skipped without failing the rest.
void RANGE_TABLE::ParseText(const std::string& text) {
    std::map<uint16_t, RANGE_RECORD> byFirst;
    for (const std::string& line : Lines(text, true)) {
        const std::vector<std::string> parts = Split(line, "; .\t");
        if (parts.size() < 2) continue;
        const uint32_t first = ParseHexField(parts[0]);
        if (first > LAST_CODE) continue;
        uint32_t last = first;
        std::string name = parts[1];
        // The dots are separators too, so a range shows up as a third part, and the name moves
        // from the second place to the third.
        if (parts.size() >= 3) {
            last = ParseHexField(parts[1]);
            name = parts[2];
            if (last > LAST_CODE) continue;
        }
        const int32_t value = parser_(name);
        if (value == UNKNOWN_CLASS) continue;
        // The first line for a start code wins. The max turns a reversed range such as 0039..0030
        // into the single code 0039.
        byFirst.emplace(static_cast<uint16_t>(first),
                        RANGE_RECORD{static_cast<uint16_t>(first), static_cast<uint16_t>(std::max(first, last)), value});
    }
    // Sorted by first code; a range that reaches into the next is cut
    // there, so that the search sees no overlaps.
    std::vector<RANGE_RECORD> records;
    for (const auto& entry : byFirst) {
        if (!records.empty() && records.back().last >= entry.second.first) {
            // With 0041..005A and 0050..0055 the first becomes 0041..004F, and 0056..005A then
            // lies in no record. The subtraction cannot wrap: start codes are distinct and
            // ascending, so this one is at least 1.
            records.back().last = static_cast<uint16_t>(entry.second.first - 1);
        }
        records.push_back(entry.second);
    }
    SetRecords(std::move(records));
}

// Expects a 4-byte count, then 8 bytes a record. A false result leaves the table as it was, so the
// caller can try another source.
bool RANGE_TABLE::ReadBinary(const std::string& data) {
    READER reader(data);
    int32_t count = 0;
    // Checked before the vector is sized, so a damaged count cannot ask for a huge allocation, and
    // dividing avoids an overflow in count * 8. With 20 bytes and count 2, 16 are left and 16 / 8
    // = 2 is enough. The reads below then cannot run out of data.
    if (!reader.Int32(count) || count < 1 || reader.Left() / 8 < static_cast<size_t>(count)) return false;
    std::vector<RANGE_RECORD> records(static_cast<size_t>(count));
    for (RANGE_RECORD& record : records) {
        reader.Uint16(record.first);
        reader.Uint16(record.last);
        reader.Int32(record.value);
    }
    SetRecords(std::move(records));
    return true;
}

// Must match ReadBinary field for field, since a cache file is read back in later runs. A count of
// 0 is refused there, so an empty table is not restored from its cache.
std::string RANGE_TABLE::WriteBinary() const {
    std::string out;
    PutInt32(out, GetCount());
    for (const RANGE_RECORD& record : records_) {
        PutUint16(out, record.first);
        PutUint16(out, record.last);
        PutInt32(out, record.value);
    }
    return out;
}

// A binary search that needs records sorted by first code without overlaps. The result points into
// the table and holds until its records are replaced; null means that no record covers the code.
const RANGE_RECORD* RANGE_TABLE::Find(char16_t ch) {
    auto memo = memo_.find(ch);
    if (memo != memo_.end()) return memo->second;
    if (records_.empty()) return nullptr;
    auto holds = [&](size_t i) { return records_[i].first <= ch && ch <= records_[i].last; };
    size_t low = 0;
    size_t high = records_.size() - 1;
    const RANGE_RECORD* found = nullptr;
    // Tests both ends, then halves the gap. With 20..20, 28..29 and 41..5A, code 29 fails at both
    // ends; the middle record starts at 28, so it becomes the low end and holds the code.
    for (;;) {
        if (holds(low)) {
            found = &records_[low];
            break;
        }
        if (holds(high)) {
            found = &records_[high];
            break;
        }
        // Neighbours have both been tested, so the code lies in a gap or outside the table. With a
        // wider gap, mid is strictly between the ends and the loop always shrinks.
        if (high - low <= 1) break;
        const size_t mid = low + (high - low) / 2;
        if (ch < records_[mid].first) {
            high = mid;
        } else {
            low = mid;
        }
    }
    // Misses are not remembered, so they are searched for again.
    if (found) memo_[ch] = found;
    return found;
}

// --- Mirrored pairs ---

void MIRROR_TABLE::BuildDefaults() {
    memo_.clear();
    records_ = {{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}};
}

// Keeps one record for a pair listed in both directions: after "0028; 0029", the line "0029; 0028"
// adds nothing, because Find matches either side.
void MIRROR_TABLE::ParseText(const std::string& text) {
    std::vector<PAIR_RECORD> records;
    for (const std::string& line : Lines(text, true)) {
        const std::vector<std::string> parts = Split(line, "; \t");
        if (parts.size() < 2) continue;
        const uint32_t a = ParseHexField(parts[0]);
        const uint32_t b = ParseHexField(parts[1]);
        if (a > LAST_CODE || b == 0 || b > LAST_CODE) continue;
        const bool known = std::any_of(records.begin(), records.end(), [&](const PAIR_RECORD& r) {
            return (r.a == a && r.b == b) || (r.a == b && r.b == a);
        });
        if (!known) records.push_back(PAIR_RECORD{static_cast<uint16_t>(a), static_cast<uint16_t>(b)});
    }
    memo_.clear();
    records_ = std::move(records);
}

bool MIRROR_TABLE::ReadBinary(const std::string& data) {
    READER reader(data);
    int32_t count = 0;
    // A pair takes 4 bytes, so this check covers the unchecked reads below.
    if (!reader.Int32(count) || count < 1 || reader.Left() / 4 < static_cast<size_t>(count)) return false;
    std::vector<PAIR_RECORD> records(static_cast<size_t>(count));
    for (PAIR_RECORD& record : records) {
        reader.Uint16(record.a);
        reader.Uint16(record.b);
    }
    memo_.clear();
    records_ = std::move(records);
    return true;
}

std::string MIRROR_TABLE::WriteBinary() const {
    std::string out;
    PutInt32(out, GetCount());
    for (const PAIR_RECORD& record : records_) {
        PutUint16(out, record.a);
        PutUint16(out, record.b);
    }
    return out;
}

// Returns the whole pair whichever side was asked for, so the caller must pick the other member:
// both '(' and ')' give the record of '(' and ')'. If a code is in several pairs, the first one
// wins.
const PAIR_RECORD* MIRROR_TABLE::Find(char16_t ch) {
    auto memo = memo_.find(ch);
    if (memo != memo_.end()) return memo->second;
    for (const PAIR_RECORD& record : records_) {
        if (record.a == ch || record.b == ch) return memo_[ch] = &record;
    }
    return nullptr;
}

// --- Substitutes ---

void NAMES_TABLE::BuildDefaults() {
    memo_.clear();
    // Prime and double prime get the ASCII apostrophe and quotation mark as substitutes.
    records_ = {{0x2032, {0x0027}}, {0x2033, {0x0022}}};
}

// Reads entries in the layout of the Unicode names list: a line that starts with a code opens an
// entry, and the tabbed lines below belong to it. "2032", a tab and a name, followed by a tabbed
// "x (apostrophe - 0027)", gives 2032 the substitute 0027.
void NAMES_TABLE::ParseText(const std::string& text) {
    std::vector<NAMES_RECORD> records;
    NAMES_RECORD entry{0, {}};
    bool open = false;     // an entry takes cross references
    bool ignored = false;  // the entry's code had more than four digits
    auto close = [&]() {
        // Entries without a cross reference are dropped, so a record from the text has at least
        // one substitute.
        if (open && !ignored && !entry.replacements.empty()) records.push_back(entry);
        open = false;
        ignored = false;
        entry = NAMES_RECORD{0, {}};
    };
    for (const std::string& line : Lines(text, false)) {
        if (line.empty()) {
            close();
            continue;
        }
        const char first = line[0];
        if (first == ';') continue;
        // Codes are written in capitals here, so a line starting with a small a to f is not taken
        // as one and ends the entry instead.
        if (IsHexDigit(first) && !(first >= 'a' && first <= 'f')) {
            close();
            const std::string code = line.substr(0, line.find('\t'));
            open = true;
            // Needed because the cast below keeps 16 bits: 1F600 would otherwise be filed under
            // F600. The entry stays open, so its tabbed lines are consumed and then dropped with
            // it.
            ignored = code.size() > 4;
            entry.character = static_cast<uint16_t>(ParseHexField(code));
            continue;
        }
        if (first == '\t') {
            if (!open) continue;
            const std::vector<std::string> parts = Split(line, "\t ()-");
            if (parts.size() >= 2 && parts[0] == "x") {
                // The code is the last part, however many words or hyphens the name before it has.
                const uint32_t code = ParseHexField(parts.back());
                if (code <= LAST_CODE) entry.replacements.push_back(static_cast<uint16_t>(code));
            }
            continue;
        }
        // Any other line, such as a heading, ends the entry, so later tabbed lines are not added
        // to it.
        close();
    }
    // Keeps the last entry when the text ends without a newline.
    close();
    memo_.clear();
    records_ = std::move(records);
}

bool NAMES_TABLE::ReadBinary(const std::string& data) {
    READER reader(data);
    int32_t count = 0;
    // Only a lower bound: a record takes at least 4 bytes, its code and the number of its
    // substitutes.
    if (!reader.Int32(count) || count < 1 || reader.Left() / 4 < static_cast<size_t>(count)) return false;
    std::vector<NAMES_RECORD> records(static_cast<size_t>(count));
    for (NAMES_RECORD& record : records) {
        uint16_t n = 0;
        // Record lengths vary, so the space is checked record by record. The records stay local
        // until the end, so a cut-off file leaves the table untouched.
        if (!reader.Uint16(record.character) || !reader.Uint16(n) || reader.Left() / 2 < n) return false;
        record.replacements.resize(n);
        for (uint16_t& replacement : record.replacements) reader.Uint16(replacement);
    }
    memo_.clear();
    records_ = std::move(records);
    return true;
}

std::string NAMES_TABLE::WriteBinary() const {
    std::string out;
    PutInt32(out, GetCount());
    for (const NAMES_RECORD& record : records_) {
        PutUint16(out, record.character);
        PutUint16(out, static_cast<uint16_t>(record.replacements.size()));
        for (uint16_t replacement : record.replacements) PutUint16(out, replacement);
    }
    return out;
}

const NAMES_RECORD* NAMES_TABLE::Find(char16_t ch) {
    auto memo = memo_.find(ch);
    if (memo != memo_.end()) return memo->second;
    for (const NAMES_RECORD& record : records_) {
        if (record.character == ch) return memo_[ch] = &record;
    }
    return nullptr;
}

// --- Loading ---

namespace {

// False when the file cannot be opened or read; bytes is then left alone.
bool ReadWhole(FILESYS_ROOT* root, const std::string& path, std::string& bytes) {
    std::unique_ptr<FILE_STREAM> stream(
        root->Open(CSTRING::ConstructCopy(path.c_str()), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
    if (!stream) return false;
    std::unique_ptr<MEMORY_BUFFER> data(stream->ReadAll(false));
    if (!data) return false;
    bytes.assign(reinterpret_cast<const char*>(data->GetData()), data->GetSize());
    return true;
}

// False when there is no information on the file, which LoadTable takes as the file being absent.
bool Modified(FILESYS_ROOT* root, const std::string& path, DATETIMETYPE& when) {
    std::unique_ptr<FILE_INFO> info(root->GetFileInfo(CSTRING::ConstructCopy(path.c_str()), -1));
    if (!info) return false;
    when = info->modified;
    return true;
}

}  // namespace

// Leaves the table filled from the first source that works. A missing or unreadable file is no
// error, only a reason to try the next source.
void LoadTable(CHAR_TABLE& table, const std::string& path) {
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* app = fileSystem.Acquire() ? fileSystem->GetRoot("app") : nullptr;
    if (app == nullptr) {
        table.BuildDefaults();
        return;
    }
    const std::string binary = path + ".bin";
    const std::string text = path + ".txt";
    DATETIMETYPE binaryTime;
    DATETIMETYPE textTime;
    const bool hasText = Modified(app, text, textTime);
    // A cache older than its text is stale: the text was updated.
    const bool stale = hasText && Modified(app, binary, binaryTime) && DATETIMETYPE::Less(binaryTime, textTime);
    std::string bytes;
    // Without a text file the cache is never stale, so a .bin alone is enough; equal times also
    // count as fresh. A cache that ReadBinary refuses falls through to the text.
    if (!stale && ReadWhole(app, binary, bytes) && table.ReadBinary(bytes)) return;
    if (hasText && ReadWhole(app, text, bytes)) {
        table.ParseText(bytes);
        const std::string cache = table.WriteBinary();
        std::unique_ptr<FILE_STREAM> out(app->Open(CSTRING::ConstructCopy(binary.c_str()), OPEN_WRITE,
                                                   CREATE_ALWAYS_DISPOSITION, -1, false));
        // A cache that cannot be opened for writing is passed over: the table is already filled
        // from the text.
        if (out) out->Write(cache.data(), static_cast<uint32_t>(cache.size()));
        return;
    }
    table.BuildDefaults();
}

TEXT_LAYOUT_TABLES::TEXT_LAYOUT_TABLES()
    : lineBreak_(ParseLineBreakClass, std::u16string(u" /\t\n()+-,.;!?\"'[]{}\u1C20\u1D20\u3002"),
                 {0, 2, 0, 6, 1, 2, 3, 3, 2, 2, 2, 2, 2, 3, 3, 1, 2, 1, 2, 3, 3, 3}),
      direction_(ParseDirectionClass, std::u16string(), {}) {
    // The paths carry no extension; LoadTable adds ".bin" and ".txt".
    LoadTable(lineBreak_, "config/linebreak");
    LoadTable(direction_, "config/directions");
    LoadTable(mirror_, "config/mirroring");
    LoadTable(names_, "config/names");
    if (direction_.GetCount() == 0) {
        // Listed in ascending order without overlaps, as SetRecords neither sorts nor checks and
        // Find depends on it.
        direction_.SetRecords({{0x0590, 0x08FF, -1}, {0xFB1D, 0xFB4F, -1}, {0xFB50, 0xFDFF, -1}, {0xFE70, 0xFEFF, -1}});
    }
}

// The first call reads the files, later ones only return the pointer. The tables stay owned here,
// so callers must not delete them.
TEXT_LAYOUT_TABLES* GetTextLayoutTables() {
    if (g_tables) return g_tables.get();
    g_tables.reset(new TEXT_LAYOUT_TABLES());
    // Released at CloseSignal; a use after that keeps the tables to the end.
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (director && director->GetCurrentPhase() < PHASE_CLOSE_SIGNAL) {
        const PHASE_CALLBACK_SPEC spec{PHASE_CLOSE_SIGNAL, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER unused;
        director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), &OnCloseSignal), &spec);
    }
    return g_tables.get();
}

// Ends the life of the tables and of any record pointer obtained from them. A later
// GetTextLayoutTables builds a new set.
void DestroyTextLayoutTables() { g_tables.reset(); }
