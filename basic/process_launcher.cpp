/*
 * Turns a stored program, directory and parameter text into a direct process launch, and offers
 * the splitting and path mapping to other callers. Start maps the program path, puts it ahead of
 * the split parameters, launches, and translates a failure's error number into a result code. A
 * process that is not waited for stays in process_, and that kept handle is what makes later Start
 * calls return early.
 */
#include "basic/process_launcher.h"

#include <cerrno>
#include <utility>

#include "platform/device_root.h"
#include "platform/process.h"
#include "platform/utf8_text.h"
#include "platform/wait.h"

namespace {

// A missing file, a non-directory within the path and denied access all become NOT_FOUND, so
// callers cannot tell them apart.
int32_t StatusOfError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
        return PROCESS_LAUNCHER::NOT_FOUND;
    case ENOMEM:
        return PROCESS_LAUNCHER::NO_MEMORY;
    case ENOEXEC:
        return PROCESS_LAUNCHER::NOT_A_PROGRAM;
    case ENAMETOOLONG:
        return PROCESS_LAUNCHER::BAD_NAME;
    default:
        return PROCESS_LAUNCHER::FAILED;
    }
}

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t';
}

}  // namespace

// Each outer pass reads one argument. For x\\"a b" c the two backslashes halve to one and the
// quote then opens a group that keeps the blank, giving x\a b and c.
std::vector<std::string> SplitCommandLine(const char16_t* commandLine) {
    std::vector<std::string> arguments;
    if (!commandLine) return arguments;
    const char16_t* p = commandLine;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (*p == 0) break;
        std::u16string argument;
        bool quoted = false;
        // Inside quotes only the terminator ends the argument, so an unclosed quote takes in the
        // rest of the text.
        while (*p != 0 && (quoted || !IsBlank(*p))) {
            if (*p == u'\\') {
                size_t backslashes = 0;
                while (*p == u'\\') {
                    ++backslashes;
                    ++p;
                }
                if (*p == u'"') {
                    argument.append(backslashes / 2, u'\\');
                    // The escaped quote is consumed here and leaves the quoted state alone: \"
                    // gives 1 / 2 = 0 backslashes and one quote.
                    if (backslashes % 2 == 1) {
                        argument.push_back(u'"');
                        ++p;
                    }
                    // An even count leaves the quote to group below.
                } else {
                    argument.append(backslashes, u'\\');
                }
            } else if (*p == u'"') {
                quoted = !quoted;
                ++p;
            } else {
                argument.push_back(*p);
                ++p;
            }
        }
        arguments.push_back(platform::Utf16ToUtf8(argument));
    }
    return arguments;
}

std::string HostPathOf(const WSTRING& path) {
    return platform::MapSystemPath(platform::Utf16ToUtf8(path.GetText()).c_str());
}

PROCESS_LAUNCHER::PROCESS_LAUNCHER(bool useShell, const WSTRING& program, const WSTRING& directory,
                                   const WSTRING& parameters)
    : useShell_(useShell), program_(program), directory_(directory), parameters_(parameters) {
    directory_.NormalizePath();
}

PROCESS_LAUNCHER::~PROCESS_LAUNCHER() = default;

int32_t PROCESS_LAUNCHER::Start(bool wait) {
    if (process_) return STILL_KEPT;
    if (program_.IsEmpty()) return NOT_FOUND;
    const std::string program = HostPathOf(program_);
    std::vector<std::string> argv{program};
    for (std::string& argument : SplitCommandLine(parameters_.GetText())) argv.push_back(std::move(argument));
    const std::string folder = useShell_ && !directory_.IsEmpty() ? HostPathOf(directory_) : std::string();

    const platform::LAUNCH_RESULT launched = platform::LaunchProcess(program, argv, folder);
    if (!launched.process) return StatusOfError(launched.error);
    // Owned at once, so the handle is closed on return after a wait; only the other branch moves
    // it into the member.
    HANDLE_OWNER process(launched.process);
    if (wait) {
        platform::WaitForSingleObject(process.get(), platform::INFINITE);
    } else {
        process_ = std::move(process);
    }
    return STARTED;
}
