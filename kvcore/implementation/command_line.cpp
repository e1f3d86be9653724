/*
 * Cuts a command line into arguments and answers option queries on them. The constructor keeps the
 * received text whole in text_ and lets Split cut a second copy in place, so the argument pointers
 * live as long as copy_. GetOptionInt builds on GetOptionValue, which builds on FindOption.
 * GetCommandLineLcid asks several command lines in turn.
 */
#include "kvcore/implementation/command_line.h"

#include "basic/format_engine.h"
#include "basic/text_convert.h"
#include "basic/wide_runtime.h"
#include "platform/command_line_text.h"
#include "platform/single_instance.h"

namespace {

size_t Length(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

bool Contains(const char16_t* text, char16_t ch) {
    for (; *text; ++text) {
        if (*text == ch) return true;
    }
    return false;
}

}  // namespace

COMMAND_LINE::COMMAND_LINE(const char16_t* text, const char16_t* prefixes)
    : prefixes_(WSTRING::ConstructCopy(prefixes ? prefixes : u"")),
      arguments_(),
      copy_(nullptr),
      count_(0),
      text_(WSTRING::ConstructCopy(text ? text : u"")) {
    const size_t length = Length(text_.GetText());
    copy_ = new char16_t[length + 1];
    // The bound includes the terminating zero, which Split relies on to stop.
    for (size_t i = 0; i <= length; ++i) copy_[i] = text_.GetText()[i];
    Split();
}

COMMAND_LINE::~COMMAND_LINE() { delete[] copy_; }

// Ends each argument by writing a zero over its space or closing quote: -a "b c" d becomes -a, b c
// and d. A quote counts only at the start of an argument, so -f:"a b" is cut into -f:"a and b".
void COMMAND_LINE::Split() {
    char16_t* p = copy_;
    while (count_ < MAX_ARGUMENTS) {
        while (*p == u' ') ++p;
        if (!*p) return;
        const char16_t end = *p == u'"' ? u'"' : u' ';
        if (end == u'"') ++p;
        arguments_[count_++] = p;
        while (*p && *p != end) ++p;
        if (!*p) return;
        *p++ = 0;
    }
}

const char16_t* COMMAND_LINE::GetArgument(int32_t index) const {
    return index >= 0 && index < count_ ? arguments_[index] : nullptr;
}

bool COMMAND_LINE::IsPrefix(char16_t ch) const { return ch && Contains(prefixes_.GetText(), ch); }

int32_t COMMAND_LINE::FindOption(const char16_t* name, bool caseSensitive) const {
    if (!name) return -1;
    if (IsPrefix(*name)) ++name;
    // The name without its "*", which asks for a prefix match.
    char16_t wanted[256];
    size_t length = 0;
    bool byPrefix = false;
    for (; *name; ++name) {
        // Only the first "*" is dropped, wherever it stands; a second one is taken literally.
        if (*name == u'*' && !byPrefix) {
            byPrefix = true;
            continue;
        }
        // Leaves room for the terminator, so names of up to 255 characters can be searched.
        if (length + 1 >= sizeof wanted / sizeof wanted[0]) return -1;
        wanted[length++] = *name;
    }
    wanted[length] = 0;
    // A name of just "/" or "*" ends here; compared over zero characters it would match every
    // option.
    if (length == 0) return -1;

    for (int32_t i = 0; i < count_; ++i) {
        const char16_t* argument = arguments_[i];
        if (!IsPrefix(*argument)) continue;
        const char16_t* option = argument + 1;
        bool match;
        // The value after ":" must not take part in the comparison, so only the name's length is
        // compared. As a result "LC" finds /LCID:1033 but not /LCID.
        if (byPrefix || Contains(option, u':')) {
            match = caseSensitive ? wcsncmp16(option, wanted, length) == 0
                                  : WcsNCompareNoCase(option, wanted, length) == 0;
        } else {
            match = caseSensitive ? wcscmp16(option, wanted) == 0 : WcsCompareNoCase(option, wanted) == 0;
        }
        if (match) return i;
    }
    return -1;
}

WSTRING COMMAND_LINE::GetOptionValue(const char16_t* name, const char16_t* defaultValue, bool caseSensitive) const {
    const int32_t index = FindOption(name, caseSensitive);
    if (index >= 0) {
        const char16_t* argument = arguments_[index];
        for (const char16_t* p = argument; *p; ++p) {
            if (*p == u':') return WSTRING::ConstructCopy(p + 1);
        }
        // A separate value that starts with a prefix counts as the next option: with "-" as a
        // prefix, -N -5 gives the default while -N:-5 gives -5.
        if (index + 1 < count_ && !IsPrefix(*arguments_[index + 1])) {
            return WSTRING::ConstructCopy(arguments_[index + 1]);
        }
    }
    return WSTRING::ConstructCopy(defaultValue ? defaultValue : u"");
}

int32_t COMMAND_LINE::GetOptionInt(const char16_t* name, int32_t defaultValue, bool caseSensitive) const {
    char16_t text[16];
    // The default travels as text and is parsed back; the longest, -2147483648, needs 12 of the 16
    // characters with its terminator.
    FormatToBuffer(text, 16, u"%d", defaultValue);
    const WSTRING value = GetOptionValue(name, text, caseSensitive);
    return wcstol16(value.GetText(), nullptr, 10);
}

WSTRING COMMAND_LINE::GetProcessCommandLine() {
    const std::string text = platform::GetProcessArguments();
    return Utf8ToWString(text.c_str(), int32_t(text.size()));
}

bool COMMAND_LINE::SendCommandLine(platform::INSTANCE_CONNECTION* instance) {
    if (!instance) return false;
    const WSTRING text = GetProcessCommandLine();
    return instance->SendText(text.GetText(), size_t(text.GetLength()));
}

int32_t GetCommandLineLcid(const PTRARRAY* lines) {
    if (!lines) return -1;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        const COMMAND_LINE* line =
            static_cast<const COMMAND_LINE*>(static_cast<PTRARRAY_OBJECT*>(lines->GetAt(i)));
        if (!line) continue;
        // -1 doubles as "not given", so a line that explicitly asks for -1 is passed over as well.
        const int32_t lcid = line->GetOptionInt(u"LCID", -1, false);
        if (lcid != -1) return lcid;
    }
    return -1;
}
