/*
 * Carries a few facts about the device between memory and a small key = value text file. On the
 * writing side Fill gathers the values, BuildText turns them into text and AddJobs queues that
 * text for the sink; on the reading side Read parses the same file back into the same members.
 * SetPath has to come first, since AddJobs and Read both use path_.
 */
#include "app/engine/device_status.h"

#include <memory>

#include "app/engine/capacity_datas.h"
#include "app/engine/device_info_provider.h"
#include "app/engine/job_sink.h"
#include "app/engine/root_file_access.h"
#include "basic/settings_store.h"
#include "basic/stream_encoding.h"
#include "basic/string_format.h"
#include "basic/string_list.h"
#include "basic/wide_path.h"
#include "config/config_file.h"
#include "config/config_text_node.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"

DEVICE_STATUS::DEVICE_STATUS(SYNC_DATA* syncData) : syncData_(syncData) {
    // BuildText writes the names of this table and Read matches against them, so a further
    // capability needs a row here as well as its bit in Fill.
    capabilityTable_.push_back({DEVICE_CAPABILITY_STORE_MD5_FILES, CSTRING::ConstructLiteral("store_md5_files")});
}

DEVICE_STATUS::~DEVICE_STATUS() { DestroyDeviceInfoProvider(); }

bool DEVICE_STATUS::SetPath(const WSTRING& rootPath) {
    path_ = PathCombineText(rootPath, u"device_status.ini");
    unused_ = WSTRING();
    return true;
}

bool DEVICE_STATUS::Fill(const CAPACITY_DATAS& deviceCapacities) {
    freeSize_ = 0;
    totalSize_ = 0;
    // Without a space checking path both sizes end as zero instead of keeping those of an earlier
    // Fill.
    if (deviceCapacities.GetCount() > 0) {
        freeSize_ = deviceCapacities[0].freeBytes;
        totalSize_ = deviceCapacities[0].totalBytes;
    }
    capabilities_ = DEVICE_CAPABILITY_STORE_MD5_FILES;
    // Without a provider the three texts keep what they held, which is nothing in a fresh object.
    if (DEVICE_INFO_PROVIDER* provider = GetDeviceInfoProvider()) {
        provider->GetOsInfo(osName_, osVersion_, osBuildVersion_);
    }
    return true;
}

CSTRING DEVICE_STATUS::BuildText() const {
    CSTRING text = FormatString("freesize = %I64u\ntotalsize = %I64u", freeSize_, totalSize_);
    text = ConcatCStringText(text, "\ncapabilities=\"");
    for (size_t i = 0; i < capabilityTable_.size(); ++i) {
        if (i != 0) text = ConcatCStringText(text, ",");
        text = ConcatCStrings(text, capabilityTable_[i].name);
    }
    text = ConcatCStringText(text, "\"");
    const struct {
        const char* format;
        const CSTRING& value;
    } optional[] = {
        {"\nos_name=\"%s\"", osName_},
        {"\nos_version=\"%s\"", osVersion_},
        {"\nos_build_version=\"%s\"", osBuildVersion_},
    };
    // Each format starts with its own line break, so an empty text leaves no blank line behind.
    for (const auto& line : optional) {
        if (!line.value.IsEmpty()) text = ConcatCStrings(text, FormatString(line.format, line.value.GetText()));
    }
    return text;
}

bool DEVICE_STATUS::AddJobs(JOB_SINK* sink) {
    sink->AddWriteFile(path_, BuildText());
    return true;
}

bool DEVICE_STATUS::Read() {
    // Cleared before the open, so a missing file leaves no values of an earlier Fill or Read.
    freeSize_ = 0;
    totalSize_ = 0;
    capabilities_ = 0;
    osName_ = CSTRING();
    osVersion_ = CSTRING();
    osBuildVersion_ = CSTRING();

    FILESYS_ROOT* root = ROOT_FILE_ACCESS::Get().GetRoot();
    std::unique_ptr<FILE_STREAM> stream(OpenFileW(root, path_, 1, 3, -1, 0));
    if (!stream) return false;
    CONFIG_FILE file(false);
    file.GetTextNode().Load(*stream, DetectStreamEncoding(*stream), nullptr, -1, WSTRING());
    stream.reset();

    file.GetUInt64(WSTRING::ConstructLiteral(u"freesize"), freeSize_);
    file.GetUInt64(WSTRING::ConstructLiteral(u"totalsize"), totalSize_);
    CSTRING names;
    if (file.GetNarrowString(WSTRING::ConstructLiteral(u"capabilities"), names)) {
        // The writer joins names with ','; white space separates them too.
        CSTRINGLIST parts(names.GetText(), " \t\r\n,", 5);
        for (int32_t i = 0; i < parts.GetCount(); ++i) {
            for (const CAPABILITY& capability : capabilityTable_) {
                // Unknown names match no row and are skipped: "store_md5_files, x" gives 1.
                if (parts.GetAt(i).Compare(capability.name.GetText()) == 0) capabilities_ |= capability.bit;
            }
        }
    }
    return true;
}
