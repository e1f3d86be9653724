/*
 * Reads an information file into memory and picks its version entry out of the parsed text.
 * ReadVersion keeps the raw bytes as the content and parses the same stream a second time from its
 * start; GetContent then hands out those bytes without copying them.
 */
#include "kvcore/implementation/storage/info_file.h"

#include <cstring>

#include "basic/memory_buffer.h"
#include "basic/memory_hooks.h"
#include "basic/stream_encoding.h"
#include "basic/text_convert.h"
#include "config/config_text_node.h"
#include "config/text_ref.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root_base.h"
#include "filesys/stream_codes.h"

INFO_FILE::INFO_FILE(FILESYS_ROOT_BASE* directory, const CSTRING& path) : directory_(directory), path_(path) {}

INFO_FILE::~INFO_FILE() = default;

void INFO_FILE::GetKind(CSTRING* out) { *out = CSTRING::ConstructLiteral("file"); }

void INFO_FILE::GetFileName(CSTRING* out) {
    // For "a/info.ini" the slash is at 1 and the tail starts at 2; a path without a slash is
    // returned whole.
    const int32_t slash = path_.ReverseFindChar('/');
    *out = slash < 0 ? path_ : path_.Tail(slash + 1);
}

void INFO_FILE::ReadVersion(CSTRING* out) {
    *out = CSTRING();
    if (!directory_) return;
    FILE_STREAM* stream =
        directory_->Open(path_, OPEN_READ | OPEN_IN_MEMORY, OPEN_EXISTING_DISPOSITION, -1, false);
    if (!stream) return;
    MEMORY_BUFFER* text;
    {
        // The file comes from a medium: one too large to hold fails here.
        NON_FATAL_ALLOCATION_SCOPE nonFatal;
        text = stream->ReadAll(true);
    }
    if (!text) {
        // The stream belongs to this method, so each exit after the opening has to delete it.
        delete stream;
        return;
    }
    // Frees the previous content, so pointers from an earlier GetContent end here. The new content
    // stays even when no version is found below.
    content_.reset(text);
    // ReadAll has moved the stream position, so encoding detection and parsing need a rewind
    // first. If it fails, the version stays empty.
    if (stream->Seek(0, SEEK_FROM_START)) {
        const int encoding = DetectStreamEncoding(*stream);
        CONFIG_TEXT_NODE document(WSTRING(), false);
        // A rejected line is skipped; the lines around it still count.
        (void)document.Load(*stream, encoding, nullptr, -1, Utf8ToWString(path_.GetText(), path_.GetLength()));
        // Names are stored lower-case.
        if (CONFIG_TEXT_NODE* section = document.GetChild(WSTRING::ConstructLiteral(u"info"))) {
            section->Normalize();
            if (const CONFIG_ENTRY* entry = section->FindEntry(WSTRING::ConstructLiteral(u"version"))) {
                *out = WideToUtf8N(entry->value.GetText(), entry->value.GetLength());
            }
        }
    }
    delete stream;
}

void INFO_FILE::GetContent(const char** text, uint32_t* length) {
    if (!content_ || !content_->GetData()) {
        *text = nullptr;
        *length = 0;
        return;
    }
    // The pointer goes into the buffer owned by this object. Bounding the scan by the buffer size
    // means the data needs no terminating zero.
    const char* bytes = reinterpret_cast<const char*>(content_->GetData());
    *text = bytes;
    *length = static_cast<uint32_t>(strnlen(bytes, content_->GetSize()));
}
