// COMMAND_LINE: one command line cut into arguments, answering option
// queries. The process's own command line and each command line that a
// second start hands over become one object each, kept in arrival order in
// the application's list (a PTRARRAY that owns them).
//
//     COMMAND_LINE line(u"-LCID:1033 /debug", u"/-");
//     int32_t lcid = line.GetOptionInt(u"LCID", -1, false);  // 1033
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "basic/ptr_array.h"

namespace platform {
class INSTANCE_CONNECTION;
}

class COMMAND_LINE : public PTRARRAY_OBJECT {
public:
    static constexpr int32_t MAX_ARGUMENTS = 100;
    // The option prefixes every command line of the system uses.
    static constexpr const char16_t* DEFAULT_PREFIXES = u"/-";

    // Copies `text` (null: empty) and cuts the copy into arguments: spaces
    // separate them, a double quote starts one that runs to the next
    // double quote. At most MAX_ARGUMENTS; the rest of the text is ignored.
    COMMAND_LINE(const char16_t* text, const char16_t* prefixes);
    ~COMMAND_LINE() override;
    COMMAND_LINE(const COMMAND_LINE&) = delete;
    COMMAND_LINE& operator=(const COMMAND_LINE&) = delete;

    int Matches(void*) override { return 0; }

    // The text as received.
    const WSTRING& GetText() const { return text_; }
    int32_t GetArgumentCount() const { return count_; }
    const char16_t* GetArgument(int32_t index) const;

    // The index of the first argument that is the option, or -1. A leading
    // prefix of `name` is skipped; a "*" in it asks for a prefix match. An
    // argument with ":" only has to begin with the name. An empty name is
    // never found.
    int32_t FindOption(const char16_t* name, bool caseSensitive) const;
    // The option's value: the text after the argument's first ":", else the
    // next argument unless it is an option; otherwise `defaultValue`.
    WSTRING GetOptionValue(const char16_t* name, const char16_t* defaultValue, bool caseSensitive) const;
    // The value read as a decimal number (a text that is not one gives 0);
    // `defaultValue` when the option has no value.
    int32_t GetOptionInt(const char16_t* name, int32_t defaultValue, bool caseSensitive) const;

    // The process's own command line (the arguments after the program's
    // name, as the platform reports them).
    static WSTRING GetProcessCommandLine();
    // Sends the process's whole command line to the running instance
    // reached by `instance`; false when it could not be sent (or is null).
    static bool SendCommandLine(platform::INSTANCE_CONNECTION* instance);

private:
    bool IsPrefix(char16_t ch) const;
    void Split();

    WSTRING prefixes_;
    const char16_t* arguments_[MAX_ARGUMENTS];
    char16_t* copy_;
    int32_t count_;
    WSTRING text_;
};

// The language asked for on the command lines of `lines` (COMMAND_LINE
// elements, in arrival order): the value of the first "LCID" option
// (any case) other than -1; -1 when none gives one. Null gives -1.
int32_t GetCommandLineLcid(const PTRARRAY* lines);
