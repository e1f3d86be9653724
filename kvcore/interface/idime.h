// IDIME: an input method. A soft-keyboard panel that names one gets it from
// the repository by implementation name and attaches it to the text being
// edited: the input method then decides which typed characters the text
// takes and which characters may come next.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

// The text an input method types into. The input method borrows it between
// Attach and Detach.
class TEXT_INPUT_TARGET {
public:
    virtual ~TEXT_INPUT_TARGET() = default;

    virtual void InsertText(const WSTRING& text) = 0;
    virtual void InsertChar(char16_t character) = 0;
    // Ends the input; the answer is handed on by the input method's "done".
    virtual int32_t FinishInput() = 0;
    // Shows the text as it is now.
    virtual void Refresh() = 0;
    virtual void DeleteBeforeCursor() = 0;
    virtual bool IsEmpty() = 0;
    virtual WSTRING GetText() = 0;
};

class IDIME : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Takes the panel's settings; false makes the panel drop the method.
    virtual bool Init(const WSTRING& panelSettings) = 0;
    // Whether the method takes over keys of the given kind.
    virtual bool IsOnDuty(int32_t a, int32_t b) = 0;
    // Starts typing into the target (borrowed until Detach).
    virtual void Attach(int32_t index, TEXT_INPUT_TARGET* target) = 0;
    virtual void Detach() = 0;
    // Inserts a whole text, as a paste does.
    virtual void InsertText(const WSTRING& text, int32_t index) = 0;
    // A typed key (a character, 8 backspace, 27 escape); true when handled.
    virtual bool OnKey(int32_t key, int32_t index) = 0;
    // A command by name with its argument ("done", "cancel", "recog" with
    // the recognition kind, "~").
    virtual int32_t OnCommand(const WSTRING& command, const WSTRING& argument) = 0;
    // The characters that may come next.
    virtual WSTRING GetAllowedCharacters() = 0;
    // The characters that may come next after the given composition; a
    // method that follows its target's text itself ignores the text.
    virtual WSTRING GetAllowedCharactersAfter(const WSTRING& /*composition*/) { return GetAllowedCharacters(); }
};
