// WAV_FILE_LOGGER ("wav_file_logger"): the tap between the mixer and the
// speaker. With a file opened (the sound system opens "ovu_sound.wav" when
// "log_audio" is set) every buffer that passes is also appended to that
// WAV file and flushed; Stop writes the header (44 zero bytes when no
// buffer came and no format is expected) and closes the file. Without a file buffers only pass.
//
// Open and Stop hold the graph lock (the "soundsystem" thread parked, when
// called from another thread); the buffers pass on that thread.
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"
#include "drivers/sound/sound_node.h"

class FILE_STREAM;
class SOUND_FORMAT;
class WAV_FILE_WRITER;
class WORKER_THREAD;

class WAV_FILE_LOGGER : public SOUND_NODE {
public:
    // soundThread: the graph's thread whose parking is the graph lock
    // (borrowed; null takes no lock).
    explicit WAV_FILE_LOGGER(WORKER_THREAD* soundThread);
    // Closes an open file as Stop does.
    ~WAV_FILE_LOGGER() override;

    // Creates the file: path resolved by the file system ("%root%/..." or
    // a path in the root "app"); when the creation fails, the folders of
    // the path are made and the creation is tried once more. False, with
    // no file, when the path names no root or the file cannot be made. A
    // file open already is closed first.
    bool Open(const WSTRING& path);
    bool IsOpen() const { return writer_ != nullptr; }
    // The format of the first buffer seen, or null.
    const SOUND_FORMAT* GetFormat() const { return format_; }
    // The format of the audio that will pass (the device format): a file
    // that gets no buffer is still a whole WAV file of that format.
    void SetExpectedFormat(const SOUND_FORMAT* format);

    int32_t ProcessPulled(SOUND_BUFFER_OWNER in, SOUND_BUFFER_OWNER* out) override;
    void ProcessPushed(SOUND_BUFFER_OWNER in) override;
    // Finishes and closes the file, then the node's own stop.
    void Stop() override;

private:
    void Record(const SOUND_BUFFER& buffer);
    void CloseFile();

    WORKER_THREAD* soundThread_;
    WSTRING fileName_;
    const SOUND_FORMAT* format_ = nullptr;
    const SOUND_FORMAT* expected_ = nullptr;
    std::unique_ptr<FILE_STREAM> file_;
    std::unique_ptr<WAV_FILE_WRITER> writer_;  // writes into file_
};
