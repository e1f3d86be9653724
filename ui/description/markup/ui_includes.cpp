// The texts a UI description is read from: files of the "app" root, the
// include stack, import statements and their paths.
#include "basic/debug_logger.h"
#include "basic/memory.h"
#include "basic/text_types.h"
#include "filesys/dir_entry.h"
#include "filesys/filesys_root.h"
#include "kvcore/implementation/ui_error_log.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/description_files.h"
#include "ui/description/expressions/ui_script_context.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/parse_error.h"
#include "ui/description/styles/icss_parser.h"
#include "ui/description/ui_parser.h"

#include <cstring>
#include <memory>

namespace {

// The top bit of a saved frame's flags records whether the parser owned that text's buffer. No
// parser flag may use this bit.
constexpr uint32_t OWNED_FRAME = 0x80000000u;

// Logs a file that did not open; a required one ends the program.
void ReportOpenFailure(const CSTRING& path, bool required) {
    LOG(main, 1, "Parser failed to open \"%s\"", path.GetText());
    if (required) ExitOnFileOpenError(Utf8ToWString(path.GetText(), path.GetLength()).GetText());
}

// Searches strictly after `position` and accepts both kinds of slash; -1 when there is none.
int32_t FirstSeparatorAfter(const CSTRING& path, int32_t position) {
    const char* text = path.GetText();
    for (int32_t i = position + 1; i < path.GetLength(); ++i) {
        if (text[i] == '/' || text[i] == '\\') return i;
    }
    return -1;
}

// The last component of a listed path.
WSTRING_REF LastComponent(const WSTRING& path) {
    const char16_t* text = path.GetText();
    // A path that ends in a separator gives an empty component, which ImportWildcard skips.
    int32_t start = path.GetLength();
    while (start > 0 && text[start - 1] != u'/' && text[start - 1] != u'\\') --start;
    return WSTRING_REF(text + start, path.GetLength() - start);
}

}  // namespace

// Unlike an include, which goes through ReadFile alone, this also records the path as the parser's
// own file.
bool UI_PARSER::OpenFile(const CSTRING& path, bool quiet, int32_t location) {
    if (!ReadFile(path, quiet, location)) return false;
    filePath_ = path;
    return true;
}

// Replaces the current text without saving or freeing it, so the caller must have taken care of
// that first. On failure the current text is untouched.
bool UI_PARSER::ReadFile(const CSTRING& path, bool quiet, int32_t location) {
    int32_t size = 0;
    char* buffer = ReadDescriptionFile(path, location, size);
    if (buffer == nullptr) {
        // A failure is always logged, but it ends the program only when neither the caller nor the
        // parser's flags make the file optional.
        ReportOpenFailure(path, !quiet && (flags_ & OPTIONAL_INCLUDES) == 0);
        return false;
    }
    start_ = current_ = buffer;
    end_ = buffer + size;
    ownsBuffer_ = true;
    flags_ |= FROM_FILE;
    return true;
}

bool UI_PARSER::IsFileOpen(const CSTRING& path, int32_t location) const {
    for (const OPEN_INCLUDE& file : openFiles_) {
        if (file.location == location && SameIncludePath(file.path, path)) return true;
    }
    return false;
}

// Style sheets and scripts are consumed within this call. A mark-up file only becomes the current
// text, and ParseTopLevel reads it in later steps.
bool UI_PARSER::IncludeFile(const INCLUDE_ENTRY& entry, bool quiet) {
    // The suffix tests keep letter case: "x.LUA" is mark-up.
    if (entry.path.EndsWithCStr(".css")) {
        const bool read = ReadStyleSheetFile(entry.path, entry.location, [this](const char* text, int32_t size) {
            if (styleSheets_ == nullptr) return;
            styleSheets_->ReadStyleText(text, size, ICSSPARSER::DESCRIPTION_ORIGIN, false);
        });
        if (!read) ReportOpenFailure(entry.path, !quiet && (flags_ & OPTIONAL_INCLUDES) == 0);
        return read;
    }
    const bool script = entry.path.EndsWithCStr(".lua");
    // Only files still open count, so the same file may be included again once its first reading
    // has ended.
    if (!script && IsFileOpen(entry.path, entry.location)) {
        ReportError(PARSE_ERROR_CODE, RECURSIVE_IMPORT);
        return true;
    }
    // The frame is taken before ReadFile overwrites these fields, but pushed only after it
    // succeeds, so a file that does not open leaves the stack alone.
    const INCLUDE_FRAME frame = {start_, current_, end_, flags_ | (ownsBuffer_ ? OWNED_FRAME : 0)};
    const bool owned = ownsBuffer_;
    if (!ReadFile(entry.path, quiet, entry.location)) return false;
    INCLUDE_FRAME* pushed = includes_.AppendZeroed();
    if (pushed == nullptr) {
        // Without a frame the includer could not be resumed, so the new buffer is freed and the
        // old text put back.
        FreeMemory(const_cast<char*>(start_));
        start_ = frame.start;
        current_ = frame.current;
        end_ = frame.end;
        flags_ = frame.flags & ~OWNED_FRAME;
        ownsBuffer_ = owned;
        return false;
    }
    *pushed = frame;
    if (script) {
        UI_SCRIPT_CONTEXT* context =
            owner_ != nullptr ? dynamic_cast<UI_SCRIPT_CONTEXT*>(owner_->GetEnvironment()) : nullptr;
        if (context != nullptr) context->RunBuffer(start_, int32_t(end_ - start_), entry.path.GetText(), false);
        PopInclude();
    } else {
        // The depth is the stack height with this file's frame on it. With mark-up at depth 1, a
        // script it includes raises the height to 2; PopInclude then finds 1 != 2 and keeps the
        // mark-up's entry.
        openFiles_.push_back({entry.path, entry.location, includes_.GetCount()});
    }
    return true;
}

// Ends the current text and resumes the one that included it, with that text's flags, so changes
// made by the include do not leak out. False means the outermost text ended and the parser is
// reset.
bool UI_PARSER::PopInclude() {
    if (ownsBuffer_) FreeMemory(const_cast<char*>(start_));
    ownsBuffer_ = false;
    // Must run before the frame is removed, because the entry's depth was recorded with that frame
    // counted.
    if (!openFiles_.empty() && openFiles_.back().depth == includes_.GetCount()) openFiles_.pop_back();
    const int32_t count = includes_.GetCount();
    if (count > 0) {
        const INCLUDE_FRAME frame = includes_[count - 1];
        includes_.Truncate(count - 1);
        start_ = frame.start;
        current_ = frame.current;
        end_ = frame.end;
        ownsBuffer_ = (frame.flags & OWNED_FRAME) != 0;
        flags_ = frame.flags & ~OWNED_FRAME;
        return true;
    }
    flags_ = INITIAL_FLAGS;
    start_ = current_ = end_ = nullptr;
    openFiles_.clear();
    return false;
}

// Drops all texts without resuming any. The current buffer has no frame of its own and is freed
// separately.
void UI_PARSER::UnwindIncludes() {
    for (INCLUDE_FRAME* frame = includes_.Begin(); frame != includes_.End(); ++frame) {
        if ((frame->flags & OWNED_FRAME) != 0) FreeMemory(const_cast<char*>(frame->start));
    }
    includes_.Free();
    if (ownsBuffer_) FreeMemory(const_cast<char*>(start_));
    ownsBuffer_ = false;
    flags_ = INITIAL_FLAGS;
    start_ = current_ = end_ = nullptr;
    openFiles_.clear();
}

// Reads one expression from a separate text and then returns to the parser's own position. A null
// text is read as an empty one.
void UI_PARSER::CompileExpressionString(VARIANT& cell, const char* text) {
    const SAVED_TEXT saved = SwapText(text, text != nullptr ? int32_t(std::strlen(text)) : 0);
    ReadExpressionToken(cell, nullptr);
    RestoreText(saved);
}

void UI_PARSER::SkipImportStatement() {
    while (!AtEnd() && *current_ != '\n' && *current_ != ';' && *current_ != '{') ++current_;
    const uint32_t saved = flags_;
    flags_ &= ~LINE_COMMENTS;
    SkipSpace();
    if (Peek() == '{') {
        // Skips a block with its nested braces: in "{ a { b } c }" the depth goes 1, 2, 1, 0, and
        // the skipping stops at the last brace.
        int32_t depth = 0;
        while (!AtEnd()) {
            const char c = *current_++;
            if (c == '{') ++depth;
            if (c == '}' && --depth == 0) break;
        }
        SkipSpace();
    }
    if (Peek() == ';') ++current_;
    flags_ = saved;
}

int32_t UI_PARSER::ParseImport() {
    VARIANT token;
    ReadExpressionToken(token, nullptr);
    if (token.GetType() != VT_TEXT) {
        // Not a quoted path: never used as one.
        token.Clear();
        SkipImportStatement();
        return TOP_LEVEL_RESULT::NOTHING;
    }
    CSTRING path;
    token.ToString(path);
    token.Clear();
    if ((flags_ & NO_IMPORTS) != 0) return TOP_LEVEL_RESULT::NOTHING;
    if (path.FindChar('*') >= 0) {
        bool optional = false;
        const CSTRING resolved = ResolveIncludePath(path, optional);
        // The path is resolved first, and only a star that is still there makes a wildcard import;
        // otherwise the path is handled as a plain one below.
        const int32_t star = resolved.FindChar('*');
        if (star >= 0) {
            ImportWildcard(resolved, star);
            return TOP_LEVEL_RESULT::NOTHING;
        }
    }
    std::vector<INCLUDE_ENTRY> entries;
    BuildIncludeList(path, entries);
    bool complete = true;
    for (const INCLUDE_ENTRY& entry : entries) {
        const bool optional = entry.optional || (flags_ & OPTIONAL_INCLUDES) != 0;
        // A required file that fails does not stop the others. Mark-up files are stacked, so with
        // entries A and B the text of B is read first, then A, then the importer.
        if (!IncludeFile(entry, optional) && !optional) complete = false;
    }
    return complete ? TOP_LEVEL_RESULT::NOTHING : TOP_LEVEL_RESULT::FAILED;
}

void UI_PARSER::ImportWildcard(const CSTRING& path, int32_t star) {
    const int32_t before = LastSeparatorBefore(path, star);
    const int32_t after = FirstSeparatorAfter(path, star);
    CSTRING base = before >= 0 ? path.Left(before) : CSTRING();
    base.ReplaceChar('\\', '/');
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* root = AppRoot(fileSystem);
    if (root == nullptr) return;
    // With no separator after the star, the pattern names files in the base folder rather than
    // folders.
    if (after < 0) {
        std::unique_ptr<DIR_LISTING> files(root->ListFiles(base, path.Tail(before + 1)));
        if (files == nullptr) return;
        for (const auto& pair : *files) IncludeFile({WideToUtf8(pair.second.key), -1, true}, true);
        return;
    }
    const CSTRING pattern = path.Mid(before + 1, after - before - 1);
    const CSTRING rest = path.Tail(after + 1);
    std::unique_ptr<DIR_LISTING> folders(root->ListDirs(base, pattern));
    if (folders == nullptr) return;
    for (const auto& pair : *folders) {
        const WSTRING_REF name = LastComponent(pair.second.key);
        // Names that start with a dot are passed over, which includes "." and "..".
        if (name.length == 0 || name.text[0] == u'.') continue;
        CSTRING file = WideToUtf8(pair.second.key);
        file.AppendChar('/');
        file.AppendChars(rest.GetText(), rest.GetLength());
        // Quiet and optional: a matching folder without this file costs only a log entry.
        IncludeFile({file, -1, true}, true);
    }
}
