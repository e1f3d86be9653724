// DIME_THAI: the Thai input method. A table of character classes for
// U+0E00 to U+0E5B decides whether a typed Thai character may follow the
// one before it; refused characters are dropped, and the method keeps the
// list of Thai characters that may come next for the keyboard's keys.
// Characters outside the range are always taken and start afresh.
#pragma once

#include <cstdint>

#include "kvcore/interface/idime.h"

class DIME_THAI : public IDIME {
public:
    DIME_THAI();

    // The classes of a Thai character; 0 outside U+0E00 to U+0E5B.
    static uint8_t ClassesOf(char16_t character);

    bool Init(const WSTRING& panelSettings) override;
    bool IsOnDuty(int32_t a, int32_t b) override;
    void Attach(int32_t index, TEXT_INPUT_TARGET* target) override;
    void Detach() override;
    void InsertText(const WSTRING& text, int32_t index) override;
    bool OnKey(int32_t key, int32_t index) override;
    int32_t OnCommand(const WSTRING& command, const WSTRING& argument) override;
    WSTRING GetAllowedCharacters() override;

    // The state machine: true when c may follow the previous character,
    // which it then becomes.
    bool Accept(char16_t c);

private:
    void RebuildAllowed();
    // The state as if the target's last character had just been typed.
    void Rederive();

    TEXT_INPUT_TARGET* target_ = nullptr;
    uint8_t previous_ = 0;
    uint8_t excluded_ = 0x60;
    WSTRING allowed_;
};
