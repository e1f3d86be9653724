// The four character tables of the text layout: line-break classes
// ("config/linebreak"), bidirectional classes ("config/directions"),
// mirrored pairs ("config/mirroring") and substitute characters
// ("config/names"). Each is read from its binary cache ".bin" in the
// application root, else from the Unicode-database text ".txt" (which then
// writes the cache), else built from defaults. Characters are 16-bit; codes
// above U+FFFF are skipped. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Class value that makes the text parser skip a line.
constexpr int32_t UNKNOWN_CLASS = 47789;

// "SP" 0, "OP" 1, "CL" 2, "HY" 10, "ID" 3, "LF" 6, "NU" 8, "SA" 16, "QU" 32, ...
int32_t ParseLineBreakClass(const std::string& name);
// Low 16 bits the signed direction, bits 16-17 embedding (1) or override
// (2), bit 18 weak.
int32_t ParseDirectionClass(const std::string& name);
// Each character shifts the result left by four bits and ORs in its digit
// value (0-9, a-f, A-F), or its own code as a signed byte.
uint32_t ParseHexField(const std::string& text);

struct RANGE_RECORD {
    uint16_t first;
    uint16_t last;
    int32_t value;
};

struct PAIR_RECORD {
    uint16_t a;
    uint16_t b;
};

struct NAMES_RECORD {
    uint16_t character;
    std::vector<uint16_t> replacements;
};

class CHAR_TABLE {
public:
    virtual ~CHAR_TABLE() = default;
    virtual int32_t GetCount() const = 0;
    virtual void BuildDefaults() = 0;
    virtual void ParseText(const std::string& text) = 0;
    // False for a count below 1, or a count the data does not hold.
    virtual bool ReadBinary(const std::string& data) = 0;
    virtual std::string WriteBinary() const = 0;
};

// Line-break or direction classes: ranges sorted by first code, without overlaps.
class RANGE_TABLE : public CHAR_TABLE {
public:
    typedef int32_t (*CLASS_PARSER)(const std::string& name);
    RANGE_TABLE(CLASS_PARSER parser, std::u16string defaultText, std::vector<int32_t> defaultValues)
        : parser_(parser), defaultText_(std::move(defaultText)), defaultValues_(std::move(defaultValues)) {}

    int32_t GetCount() const override { return static_cast<int32_t>(records_.size()); }
    void BuildDefaults() override;
    void ParseText(const std::string& text) override;
    bool ReadBinary(const std::string& data) override;
    std::string WriteBinary() const override;
    // The record whose range holds ch (memoised), else null.
    const RANGE_RECORD* Find(char16_t ch);

    void SetRecords(std::vector<RANGE_RECORD> records);
    const std::vector<RANGE_RECORD>& GetRecords() const { return records_; }

private:
    CLASS_PARSER parser_;
    std::u16string defaultText_;
    std::vector<int32_t> defaultValues_;
    std::vector<RANGE_RECORD> records_;
    std::map<char16_t, const RANGE_RECORD*> memo_;
};

class MIRROR_TABLE : public CHAR_TABLE {
public:
    int32_t GetCount() const override { return static_cast<int32_t>(records_.size()); }
    void BuildDefaults() override;
    void ParseText(const std::string& text) override;
    bool ReadBinary(const std::string& data) override;
    std::string WriteBinary() const override;
    // The first pair holding ch on either side (memoised), else null.
    const PAIR_RECORD* Find(char16_t ch);
    const std::vector<PAIR_RECORD>& GetRecords() const { return records_; }

private:
    std::vector<PAIR_RECORD> records_;
    std::map<char16_t, const PAIR_RECORD*> memo_;
};

class NAMES_TABLE : public CHAR_TABLE {
public:
    int32_t GetCount() const override { return static_cast<int32_t>(records_.size()); }
    void BuildDefaults() override;
    void ParseText(const std::string& text) override;
    bool ReadBinary(const std::string& data) override;
    std::string WriteBinary() const override;
    // The first record of ch (memoised), else null.
    const NAMES_RECORD* Find(char16_t ch);

private:
    std::vector<NAMES_RECORD> records_;
    std::map<char16_t, const NAMES_RECORD*> memo_;
};

// Loads the table from path + ".bin" in the application root unless it is
// older than path + ".txt" or does not read; else parses the ".txt" and
// writes the ".bin" (a failed write leaves the table usable); else the
// defaults.
void LoadTable(CHAR_TABLE& table, const std::string& path);

class TEXT_LAYOUT_TABLES {
public:
    // Loads the four tables (four right-to-left ranges when the direction
    // table is empty).
    TEXT_LAYOUT_TABLES();

    const RANGE_RECORD* LookupLineBreak(char16_t ch) { return lineBreak_.Find(ch); }
    const RANGE_RECORD* LookupDirection(char16_t ch) { return direction_.Find(ch); }
    const PAIR_RECORD* LookupMirror(char16_t ch) { return mirror_.Find(ch); }
    const NAMES_RECORD* LookupNames(char16_t ch) { return names_.Find(ch); }

    RANGE_TABLE& GetLineBreakTable() { return lineBreak_; }
    RANGE_TABLE& GetDirectionTable() { return direction_; }
    MIRROR_TABLE& GetMirrorTable() { return mirror_; }

private:
    RANGE_TABLE lineBreak_;
    RANGE_TABLE direction_;
    MIRROR_TABLE mirror_;
    NAMES_TABLE names_;
};

// The process-wide tables, created on first use; destroyed at CloseSignal
// (and at exit), made again by a later use.
TEXT_LAYOUT_TABLES* GetTextLayoutTables();
// Destroys the process-wide tables (the CloseSignal callback).
void DestroyTextLayoutTables();
