// Input masks of the text input element: one key at a time they decide
// what the text may hold and shape it while it is typed (group separators,
// fixed literals). Every mask knows a maximum length (32 by default); the
// element owns its own copy, cloned from the validator factory.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DATE_FORMATTER;

// A new text: the character at the position (-1 or past the end: at the
// end); character 0 gives a copy. The text passed in stays as it is.
WSTRING InsertWideChar(const WSTRING& text, char16_t character, int32_t position);

class VALIDATOR {
public:
    static constexpr int32_t DEFAULT_MAX_LENGTH = 32;

    virtual ~VALIDATOR() = default;

    // The text as a whole: here, not longer than the maximum length.
    virtual bool IsValid(const WSTRING& text) const;
    // Applies one key at a position (-1 or past the end: at the end).
    // Key 0 types nothing: the text was just shortened and the mask may
    // tidy it. True when accepted; text and key hold the result.
    virtual bool Apply(WSTRING& text, char16_t& key, int32_t position) = 0;
    virtual std::unique_ptr<VALIDATOR> Clone() const = 0;
    // The two texts after the mask name; only "float" reads them.
    virtual void SetParameters(const WSTRING& first, const WSTRING& second);

    void SetMaxLength(int32_t length) { maxLength_ = length; }
    int32_t GetMaxLength() const { return maxLength_; }

protected:
    int32_t maxLength_ = DEFAULT_MAX_LENGTH;
};

// Whether a grouped text has its separator at the position: true when
// position + 1 is a multiple of groupSize + 1 (groups of 5: 5, 11, 17 ...).
bool IsGroupSeparatorPosition(int32_t position, int32_t groupSize);

// "none": the key is inserted as it is.
class PLAIN_MASK : public VALIDATOR {
public:
    bool Apply(WSTRING& text, char16_t& key, int32_t position) override;
    std::unique_ptr<VALIDATOR> Clone() const override { return std::make_unique<PLAIN_MASK>(*this); }
};

// "hex3x4": a fixed number of groups of upper-case hexadecimal digits,
// a '-' written after each full group but the last.
class SEPARATED_HEX_MASK : public VALIDATOR {
public:
    SEPARATED_HEX_MASK(int32_t groups, int32_t groupSize) : groups_(groups), groupSize_(groupSize) {}
    bool Apply(WSTRING& text, char16_t& key, int32_t position) override;
    std::unique_ptr<VALIDATOR> Clone() const override { return std::make_unique<SEPARATED_HEX_MASK>(*this); }

private:
    int32_t groups_;
    int32_t groupSize_;
};

// "hex4x8" and "alnum5x4": a '-' after each group of characters, without
// an end.
class RUNNING_GROUP_MASK : public VALIDATOR {
public:
    // The separator follows a key that makes the length a separator
    // position of the group size.
    RUNNING_GROUP_MASK(bool lettersToZ, int32_t groupSize) : lettersToZ_(lettersToZ), groupSize_(groupSize) {}
    bool Apply(WSTRING& text, char16_t& key, int32_t position) override;
    std::unique_ptr<VALIDATOR> Clone() const override { return std::make_unique<RUNNING_GROUP_MASK>(*this); }

private:
    bool lettersToZ_;
    int32_t groupSize_;
};

// "float": a decimal number with at most `decimals` places after the
// point and `integerDigits` before it (-1: any).
class FLOAT_MASK : public VALIDATOR {
public:
    bool Apply(WSTRING& text, char16_t& key, int32_t position) override;
    std::unique_ptr<VALIDATOR> Clone() const override { return std::make_unique<FLOAT_MASK>(*this); }
    // Each a whole base-10 integer; one that does not parse is ignored.
    void SetParameters(const WSTRING& first, const WSTRING& second) override;

    int32_t GetDecimals() const { return decimals_; }
    int32_t GetIntegerDigits() const { return integerDigits_; }

private:
    int32_t decimals_ = -1;
    int32_t integerDigits_ = -1;
};

// The decimal-number test of a text: '-', '.' and "1." pass, "1-" and
// "1.2.3" fail.
bool IsDecimalNumberText(const WSTRING& text);

// "base32_4x4", "base32_3_4", "base32_4_4_4_3": groups of the 32 letters
// and digits without I, O, S and U, typed at the end.
class BASE32_GROUP_MASK : public VALIDATOR {
public:
    explicit BASE32_GROUP_MASK(const std::vector<int32_t>& groupSizes);
    bool Apply(WSTRING& text, char16_t& key, int32_t position) override;
    std::unique_ptr<VALIDATOR> Clone() const override { return std::make_unique<BASE32_GROUP_MASK>(*this); }
    static bool IsAllowedChar(char16_t key);

    // The indices of the separators, the last one the full length.
    const std::vector<int32_t>& GetSeparatorPositions() const { return separators_; }

private:
    std::vector<int32_t> separators_;
};

// "date": the text must fit the current date format's pattern and, with
// the rest made up of plausible digits, be a date the format reads.
class DATE_MASK : public VALIDATOR {
public:
    bool Apply(WSTRING& text, char16_t& key, int32_t position) override;
    std::unique_ptr<VALIDATOR> Clone() const override { return std::make_unique<DATE_MASK>(*this); }
    // The same against a given format (the format store's current one in
    // Apply; without a store every key is refused).
    static bool ApplyWithFormat(const DATE_FORMATTER& format, WSTRING& text, char16_t key, int32_t position);
};

// "zipcode_japan": digits rendered through a template such as "000-0000",
// each '0' a digit place, other characters literals.
class TEMPLATE_MASK : public VALIDATOR {
public:
    explicit TEMPLATE_MASK(const char* pattern);
    bool Apply(WSTRING& text, char16_t& key, int32_t position) override;
    std::unique_ptr<VALIDATOR> Clone() const override { return std::make_unique<TEMPLATE_MASK>(*this); }

private:
    struct SEGMENT {
        int32_t first;
        int32_t last;
        bool digits;
        std::u16string literal;
    };
    int32_t length_ = 0;
    std::vector<SEGMENT> segments_;
};
