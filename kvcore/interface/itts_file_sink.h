// ITTS_FILE_SINK: where captured speech goes instead of the speaker. The
// system looks it up but provides none; when one is registered, the
// speech channel ends in a file sink bridge that writes each captured part
// as a WAV file into a stream the sink hands out.
//
//     FILE_STREAM* stream = sink->BeginFile();   // null: capture nothing
//     ... WAV data written to *stream ...
//     sink->FinishFile(NewCallback(this, &BRIDGE::OnFinished));
#pragma once

#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class FILE_STREAM;

class ITTS_FILE_SINK : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Called once when a finished file is complete; the sink owns it.
    typedef CALLBACK_OBJECT<void()> FINISHED_CALLBACK;

    // A writable stream for a new file, or null to capture nothing. The
    // stream stays the sink's; the caller writes to it until EndFile or
    // FinishFile.
    virtual FILE_STREAM* BeginFile() = 0;
    // The current file is given up.
    virtual void EndFile() = 0;
    // The current file is complete as written: the sink finishes it and
    // then invokes `finished` (owned), once, on any thread.
    virtual void FinishFile(FINISHED_CALLBACK* finished) = 0;
    // The pending completion is dropped: once this returns it is not
    // invoked.
    virtual void CancelFinish() = 0;
};
