/*
 * Reads the command line in one pass from left to right into a COMMAND_OPTIONS and holds the text
 * that --help prints. Options that take a value consume the following word as well, flags and the
 * mode a single word. The first word that does not fit ends the pass with false and a message for
 * the user. Whether a mode was required is decided only after the last word, because options and
 * mode may come in any order.
 */
#include "app/shell/command_options.h"

#include <cstring>

#include "app/skin/generic_mergebox_skin.h"

// The status is defined in two places; changing one of them alone stops the build here.
static_assert(EXIT_HANDED_OVER == GENERIC_MERGEBOX_SKIN::EXIT_HANDED_OVER, "the skin sets the status listed here");

namespace {

// One string literal joined from its lines. Statuses, defaults and option names in it are typed by
// hand, so a change to any of them in code has to be repeated here. main prints it with fputs, not
// as a format, which is why the percent signs stand single.
const char USAGE[] =
    "usage: mergebox [--headless] [--yes] [--root DIR] [--writable DIR] [--device-library NAME] [--screenshot FILE]\n"
    "                [--card PATH]... [--card-mount PATH]... MODE [system options]\n"
    "       mergebox [--headless] [--root DIR] [--writable DIR] --screenshot FILE\n"
    "\n"
    "Runs one step of the update engine and exits with its result.\n"
    "\n"
    "modes:\n"
    "  update          validate the update on the medium and apply it to the device\n"
    "  store-status    store the device's status and checksums on the medium\n"
    "  auto            the medium decides, as in the window: an update it holds is applied,\n"
    "                  else the device's status is stored; waits for the medium (\"waiting for\n"
    "                  the update medium\") unless generic_mergebox wait_for_storage_media is 0\n"
    "\n"
    "options:\n"
    "  --headless      run without a window; the screen presses its own buttons, as with --yes\n"
    "  --yes           the screen presses its own buttons: the OK that closes the program at the\n"
    "                  end of the run; after a refused update it closes the program instead of\n"
    "                  storing the device status, and the run ends with the refusal's status\n"
    "  --root DIR      the folder that the device root \\ stands for (default: the current folder);\n"
    "                  the program's own folder should lie below it\n"
    "  --writable DIR  the folder of the instance lock, the socket and other state files\n"
    "                  (default: $XDG_STATE_HOME/mergebox)\n"
    "  --device-library NAME\n"
    "                  the device library's file name in the program's own folder (default: zephal.so)\n"
    "  --card PATH     a storage-card folder, as a device path (\\card); each --card or --card-mount\n"
    "                  is the next volume DSK1:, DSK2:, …; the card is there while its folder exists\n"
    "  --card-mount PATH\n"
    "                  the same for a folder where the card is mounted: there while something is\n"
    "                  mounted on it\n"
    "  --screenshot FILE\n"
    "                  write the first frame drawn once the program runs to FILE: JPEG (quality 80)\n"
    "                  when FILE ends in .jpg or .jpeg, else BMP; without a MODE the program then\n"
    "                  ends (status 0 when the picture was written, else 1; a pass the UI\n"
    "                  started fails it with 1)\n"
    "  --help          show this text\n"
    "\n"
    "system options:\n"
    "  Any other word that begins with - or / belongs to the system's own command line, which\n"
    "  the framework reads itself; words it does not know are ignored.\n"
    "  -LCID:N         start in the language whose Windows language id is N (e.g. -LCID:1033\n"
    "                  for English) when a package of it is installed\n"
    "  /updater        a command line that ends in \"updater\" says that the updater started the\n"
    "                  program: the skin then does not hand over to an updater again\n"
    "\n"
    "output: one line \"progress: N%\" per second while files are copied (100% only when the\n"
    "step succeeded), then \"result: N\"; on failure the error text follows on the error stream\n"
    "(for 1 with the result of the job that failed, e.g. 212 for a full volume). Under auto\n"
    "the progress lines are the progress bar's (each change of it; the engine's 100% is 71% of\n"
    "an update) and the result is the first failure of the run, else 0.\n"
    "\n"
    "exit status:\n"
    "   0  success\n"
    "   1  a job failed or the step was interrupted (\"The update did not complete.\"; SIGINT,\n"
    "      SIGTERM, also while auto waits for the medium; a signal once the screen shows the\n"
    "      run's end keeps its status); a run that needs the screen finds no UI file in the\n"
    "      skin (\"Failed to open file: …\")\n"
    "   2  \"An error occured during initialization.\"\n"
    "   5  \"Content error.\" (nothing to update; under auto also: nothing to do)\n"
    "   7  \"Update package is invalid.\" (also: a named pipe, device or socket in the update\n"
    "      folder, or a file name too long for the device's file system)\n"
    "  10  \"Not enough space on device.\"\n"
    "  11  \"Storage media not found.\" (update, store-status: no medium or no update folder on\n"
    "      it; every mode: the medium removed during the step, also when the step's reads fail\n"
    "      on it before the removal is seen)\n"
    "  13  \"Not enough space for fingerprint on disk.\"\n"
    "  20  the program closed before the step ended (e.g. \"global_cfg not found\", the window\n"
    "      closed)\n"
    "  21  another instance runs with the same writable folder or on the same device root\n"
    "  22  bad command line or unusable writable folder (also: its lock file is a symbolic link)\n"
    "  23  handed over to the updater (the medium carries a new copy of the program and\n"
    "      \"allow_self_update\" is on)\n";

}  // namespace

// The text is static: the caller neither frees it nor needs to copy it.
const char* GetUsageText() { return USAGE; }

// Starts from a fresh COMMAND_OPTIONS, so nothing of an earlier call survives. After false,
// options still hold what was read before the bad word, so they are to be used only after true. A
// single-valued option given twice keeps its last value. argv[0], the program's name, is skipped.
bool ParseCommandOptions(int argc, const char* const* argv, COMMAND_OPTIONS* options, std::string* error) {
    *options = COMMAND_OPTIONS();
    error->clear();
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (std::strcmp(word, "--screenshot") == 0) {
            // The count is tested first, since the entry after the last word is a null pointer.
            // The next word is taken as the value whatever it looks like, even when it begins with
            // a dash.
            if (i + 1 >= argc || argv[i + 1][0] == 0) {
                *error = "option --screenshot needs a file";
                return false;
            }
            // Advancing i consumes the value; otherwise the loop would read the file name again as
            // a mode or an option.
            options->screenshot = argv[++i];
            continue;
        }
        if (std::strcmp(word, "--card") == 0 || std::strcmp(word, "--card-mount") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == 0) {
                *error = std::string("option ") + word + " needs a folder";
                return false;
            }
            // Two parallel lists: entry n of both describes the same card. The value is checked
            // before either grows, so their lengths stay equal. "--card \a --card-mount \b" gives
            // the flags false, true and the folders \a, \b; the order given is kept because it
            // decides the volume numbers.
            options->cardMountPoints.push_back(std::strcmp(word, "--card-mount") == 0);
            options->cards.push_back(argv[++i]);
            continue;
        }
        if (std::strcmp(word, "--device-library") == 0) {
            // Only a file of the program's own folder: no folder part.
            const char* name = i + 1 < argc ? argv[i + 1] : "";
            // A missing value was turned into an empty name above, so one test refuses both. Both
            // kinds of slash count as a folder part, and two dots are refused anywhere, so
            // "a..b.so" fails too.
            if (name[0] == 0 || std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr ||
                std::strstr(name, "..") != nullptr) {
                *error = "option --device-library needs a file name without a folder";
                return false;
            }
            // A name that passed the test is not empty, so the next word exists.
            options->deviceLibrary = argv[++i];
            continue;
        }
        const bool takesValue = std::strcmp(word, "--root") == 0 || std::strcmp(word, "--writable") == 0;
        // Both folder options share the check and the message; the conditional expression below
        // then picks the member that receives the value.
        if (takesValue) {
            if (i + 1 >= argc || argv[i + 1][0] == 0) {
                *error = std::string("option ") + word + " needs a folder";
                return false;
            }
            (std::strcmp(word, "--root") == 0 ? options->root : options->writable) = argv[++i];
        } else if (std::strcmp(word, "--headless") == 0) {
            // Leaves yes unset; main derives the automatic confirmation from either flag.
            options->headless = true;
        } else if (std::strcmp(word, "--yes") == 0) {
            options->yes = true;
        } else if (std::strcmp(word, "--help") == 0) {
            // Does not end the pass: a wrong word elsewhere on the line still fails the call, so
            // the usage text appears only for a line that parses.
            options->help = true;
        } else if (std::strncmp(word, "--", 2) == 0) {
            *error = std::string("unknown option '") + word + "'";
            // Words are compared whole, so "--root=DIR" ends here as well. This branch has to
            // stand before the one for a single dash, which would otherwise accept a mistyped long
            // option silently.
            return false;
        } else if (word[0] == '-' || word[0] == '/') {
            // The system's own options.
        } else {
            // NONE doubles as the mark for a word that matches no mode. The comparison is exact,
            // so "Update" is refused.
            RUN_MODE mode = RUN_MODE::NONE;
            if (std::strcmp(word, "update") == 0) mode = RUN_MODE::UPDATE;
            if (std::strcmp(word, "store-status") == 0) mode = RUN_MODE::STORE_STATUS;
            if (std::strcmp(word, "auto") == 0) mode = RUN_MODE::AUTO;
            if (mode == RUN_MODE::NONE) {
                *error = std::string("unknown mode '") + word + "'";
                return false;
            }
            // A second mode is refused even when it repeats the first, as in "update update".
            if (options->mode != RUN_MODE::NONE) {
                *error = "give one mode only";
                return false;
            }
            options->mode = mode;
        }
    }
    // Help and a screenshot can do without a mode: "--screenshot a.bmp" passes and leaves NONE,
    // while "--headless" alone fails.
    if (options->mode == RUN_MODE::NONE && !options->help && options->screenshot.empty()) {
        *error = "no mode given (update, store-status or auto)";
        return false;
    }
    return true;
}
