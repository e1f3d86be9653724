// The process-wide slots of the update engine: what the shell or a test
// installs here, reached without the service repository. New collaborators
// are repository services, not new slots.
//
// Kept with its owner: the device information provider
// (device_info_provider.h), which the engine owns once installed.
#pragma once

class CONTENT_HEADER_READER;
struct DEBUG_OPTIONS;

// The reader of content headers in use: the installed one, else the
// built-in one. An installed reader is not owned; null restores the
// built-in one and the previous installed one is answered
// (content_headers.h).
CONTENT_HEADER_READER& GetContentHeaderReader();
CONTENT_HEADER_READER* SetContentHeaderReader(CONTENT_HEADER_READER* reader);

// The debug switches of the living SYNC_DATA, or null (debug_options.h).
DEBUG_OPTIONS* GetDebugOptions();
void SetDebugOptions(DEBUG_OPTIONS* options);
