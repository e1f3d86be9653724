/*
 * Turns a name given by a script or UI file into a path, and moves whole files between memory and
 * the saved state. A name must pass the plain-name check before it becomes part of a path. The
 * path itself lives with the caller, so a later call with an empty name uses it again. Reading and
 * writing take that path and acquire the persistence manager anew in each call, so nothing is kept
 * here between calls.
 */
#include "ui/lists/userlists/userlist_file_io.h"

#include "basic/debug_logger.h"
#include "basic/text_types.h"
#include "filesys/filesys_root.h"
#include "filesys/persistent_output_stream.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/service_ref.h"

#include <memory>

namespace {

constexpr int32_t MAX_NAME_LENGTH = 128;

}  // namespace

bool IsPlainListFileName(const char* name, int32_t length) {
    if (name == nullptr || length <= 0 || length > MAX_NAME_LENGTH) return false;
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) return false;
    for (int32_t i = 0; i < length; ++i) {
        // Unsigned, because bytes from 0x80 up would be negative in a signed char and fail the
        // 0x20 test.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

bool ApplyListFileName(const CSTRING& name, const char16_t* prefix, WSTRING& path, const char* caller) {
    if (!name.IsEmpty()) {
        if (!IsPlainListFileName(name.GetText(), name.GetLength())) {
            LOG(ui, 2, "%s: refused the file name \"%s\": only a plain name is taken", caller, name.GetText());
            return false;
        }
        // With the prefix "userlists/" the name "rows.txt" gives "userlists/rows.txt".
        WSTRING named = FromStd(std::u16string(prefix));
        const WSTRING wide = WidenLatin1(name);
        named.Append(wide.GetText(), wide.GetLength());
        path = named;
    }
    if (path.IsEmpty()) {
        LOG(ui, 2, "%s: no file name given and none before", caller);
        return false;
    }
    return true;
}

bool ReadListFile(const CSTRING& owner, const WSTRING& path, std::vector<uint8_t>& out) {
    out.clear();
    SERVICE_REF<IPERSISTENCYMANAGER> manager;
    if (!manager.Acquire()) return false;
    std::unique_ptr<FILE_STREAM> stream(manager->OpenStream(owner, path, 0, OPEN_READ, -1));
    if (stream == nullptr) return false;
    // Checked before the resize, so a negative or too large size allocates nothing; the limit also
    // keeps the uint32_t cast below in range.
    const int64_t size = stream->GetSize();
    if (size < 0 || size > int64_t(USERLIST_FILE_LIMIT)) {
        LOG(ui, 2, "user list file %s of %lld bytes is not read", WideToUtf8(path).GetText(), static_cast<long long>(size));
        return false;
    }
    out.resize(size_t(size));
    int64_t got = 0;
    // Read may give fewer bytes than asked, so the loop asks for the rest; the resize after it
    // cuts off what was not filled.
    while (got < size) {
        const int32_t read = stream->Read(out.data() + got, uint32_t(size - got));
        if (read <= 0) break;
        got += read;
    }
    out.resize(size_t(got));
    return true;
}

void WriteListFile(const WSTRING& path, const std::vector<uint8_t>& bytes, const char* caller) {
    SERVICE_REF<IFILESYS> fileSystem;
    if (fileSystem.Acquire()) {
        if (FILESYS_ROOT* userdata = fileSystem->GetRoot(CSTRING::ConstructLiteral("userdata"))) {
            (void)userdata->CreateDirectory(CSTRING::ConstructLiteral("userlists"));   // present already is fine
        }
    }
    SERVICE_REF<IPERSISTENCYMANAGER> manager;
    // Declared after the manager, so the stream is destroyed while the service is still held.
    std::unique_ptr<FILE_STREAM> stream(
        manager.Acquire() ? manager->OpenStream(CSTRING(), path, 0, OPEN_WRITE, -1) : nullptr);
    if (stream == nullptr) {
        LOG(ui, 2, "%s: %s does not open for writing", caller, WideToUtf8(path).GetText());
        return;
    }
    bool written = bytes.empty() || stream->Write(bytes.data(), uint32_t(bytes.size())) == int32_t(bytes.size());
    // Close stands left of the && so that it runs even after a failed write; a failed close also
    // counts as not saved.
    if (auto* saved = dynamic_cast<PERSISTENT_OUTPUT_STREAM*>(stream.get())) written = saved->Close() && written;
    if (!written) LOG(ui, 2, "%s: %s was not saved", caller, WideToUtf8(path).GetText());
}
