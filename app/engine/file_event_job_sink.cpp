/*
 * Turns queued file operations into events: an Add method packs its arguments into a local payload
 * and fires it on the signal taken from the global event server. The result does not depend on
 * what a listener does. Wide content is encoded first and then takes the same path as a narrow
 * write, so listeners see one kind of create event.
 */
#include "app/engine/file_event_job_sink.h"

#include "app/engine/mergebox_events.h"
#include "app/engine/wide_content.h"
#include "kvcore/interface/ievent_server.h"

bool FILE_EVENT_JOB_SINK::AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST& expectedDigest,
                                  const FILE_DATA*) {
    // The payload is a local passed by address, so a listener must not keep the pointer after the
    // call. The file data argument is not passed on.
    const MERGEBOX_FILE_COPY_PAYLOAD payload{source, target, expectedDigest};
    MERGEBOX_FILE_COPY_EVENT::Fire(MERGEBOX_FILE_COPY_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    return true;
}

bool FILE_EVENT_JOB_SINK::AddDelete(const WSTRING& path, int32_t ignoreErrors) {
    // Any non-zero value becomes true; the number itself does not reach the listeners.
    const MERGEBOX_FILE_DELETE_PAYLOAD payload{path, ignoreErrors != 0};
    MERGEBOX_FILE_DELETE_EVENT::Fire(MERGEBOX_FILE_DELETE_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    return true;
}

bool FILE_EVENT_JOB_SINK::AddWriteFile(const WSTRING& target, const CSTRING& content) {
    const MERGEBOX_FILE_CREATE_PAYLOAD payload{target, content};
    MERGEBOX_FILE_CREATE_EVENT::Fire(MERGEBOX_FILE_CREATE_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    return true;
}

bool FILE_EVENT_JOB_SINK::AddWriteFileWide(const WSTRING& target, const WSTRING& content) {
    return AddWriteFile(target, EncodeWideContent(content));
}

bool FILE_EVENT_JOB_SINK::AddRename(const WSTRING& oldPath, const WSTRING& newPath) {
    const MERGEBOX_FILE_RENAME_PAYLOAD payload{oldPath, newPath};
    MERGEBOX_FILE_RENAME_EVENT::Fire(MERGEBOX_FILE_RENAME_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    return true;
}
