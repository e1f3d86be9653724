/*
 * Lets sound buffers through unchanged while copying them into a WAV file when one is open. Both
 * entries, pulled and pushed, hand the buffer to the same recording step before passing it on.
 * Opening, stopping and setting the expected format take the graph lock, so the stream and the
 * writer do not change under a passing buffer. The writer borrows the stream, which fixes their
 * order: stream first when opening, writer first when closing.
 */
#include "drivers/sound/wav_file_logger.h"

#include "basic/text_types.h"
#include "drivers/sound/wav_file_writer.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

namespace {

constexpr char LOGGER_NAME[] = "wav_file_logger";

FILE_STREAM* CreateFileIn(FILESYS_ROOT* root, const WSTRING& path) {
    return OpenFileW(root, path, OPEN_WRITE, CREATE_ALWAYS_DISPOSITION, -1, 0);
}

}  // namespace

WAV_FILE_LOGGER::WAV_FILE_LOGGER(WORKER_THREAD* soundThread) : SOUND_NODE(LOGGER_NAME), soundThread_(soundThread) {}

WAV_FILE_LOGGER::~WAV_FILE_LOGGER() { CloseFile(); }

bool WAV_FILE_LOGGER::Open(const WSTRING& path) {
    THREAD_PAUSE_GUARD graphLock(soundThread_);
    CloseFile();
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return false;
    FILESYS_ROOT* root = nullptr;
    WSTRING relative = path;
    if (!fileSystem->ResolvePath(path, &root, relative, nullptr)) return false;
    if (root == nullptr) root = fileSystem->GetRoot("app");
    std::unique_ptr<FILE_STREAM> file(CreateFileIn(root, relative));
    if (!file) {
        const int32_t slash = relative.FindLastOf(u"/\\");
        // For "logs/a.wav" the slash is at 4 and the folder is "logs"; a slash at 0, or none at
        // all, leaves no folder to create.
        if (slash > 0) {
            const WSTRING folder = relative.Left(slash);
            (void)root->CreateDirectory(WideToUtf8N(folder.GetText(), folder.GetLength()));
        }
        file.reset(CreateFileIn(root, relative));
    }
    if (!file) return false;
    fileName_ = path;
    file_ = std::move(file);
    writer_ = std::make_unique<WAV_FILE_WRITER>(*file_, false);  // the place-holder header
    writer_->SetFormat(expected_);
    return true;
}

void WAV_FILE_LOGGER::SetExpectedFormat(const SOUND_FORMAT* format) {
    THREAD_PAUSE_GUARD graphLock(soundThread_);
    expected_ = format;
    if (writer_) writer_->SetFormat(format);
}

void WAV_FILE_LOGGER::Record(const SOUND_BUFFER& buffer) {
    // Kept even when no file is open, and closing a file does not clear it.
    if (format_ == nullptr) format_ = buffer.format;
    if (!writer_) return;
    (void)writer_->Write(buffer);
    (void)file_->Flush();
}

int32_t WAV_FILE_LOGGER::ProcessPulled(SOUND_BUFFER_OWNER in, SOUND_BUFFER_OWNER* out) {
    Record(*in);
    *out = std::move(in);
    return 0;
}

void WAV_FILE_LOGGER::ProcessPushed(SOUND_BUFFER_OWNER in) {
    // Recorded before it moves on, so the file holds the data as it came in.
    if (writer_) Record(*in);
    Emit(std::move(in), 0);
}

void WAV_FILE_LOGGER::CloseFile() {
    // The writer's destructor seeks and writes in *file_, so it must run while the stream still
    // exists.
    writer_.reset();  // writes the header over the place-holder
    file_.reset();
    fileName_ = WSTRING();
}

void WAV_FILE_LOGGER::Stop() {
    {
        // The inner scope gives the lock back before the base class stops.
        THREAD_PAUSE_GUARD graphLock(soundThread_);
        CloseFile();
    }
    SOUND_NODE::Stop();
}
