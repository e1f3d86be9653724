#include "tests/app/skin/media_test_fixture.h"

#include <cstring>

#include "app/engine/mergebox_events.h"
#include "basic/some_model.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/md5_context.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_set.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ithread_server.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace skin_test {

namespace {

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void Put16(std::string& out, uint32_t value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

std::string StoredZip(const std::map<std::string, std::string>& entries) {
    std::string archive;
    std::string directory;
    for (const auto& [name, bytes] : entries) {
        const uint32_t offset = uint32_t(archive.size());
        const uint32_t crc = Crc32(bytes);
        // Local header: version 20, no flags, stored, no time.
        Put32(archive, 0x04034b50);
        Put16(archive, 20);
        Put16(archive, 0);
        Put16(archive, 0);
        Put32(archive, 0);
        Put32(archive, crc);
        Put32(archive, uint32_t(bytes.size()));
        Put32(archive, uint32_t(bytes.size()));
        Put16(archive, uint32_t(name.size()));
        Put16(archive, 0);
        archive += name + bytes;
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, uint32_t(bytes.size()));
        Put32(directory, uint32_t(bytes.size()));
        Put16(directory, uint32_t(name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += name;
    }
    const uint32_t directoryAt = uint32_t(archive.size());
    archive += directory;
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, uint32_t(entries.size()));
    Put16(archive, uint32_t(entries.size()));
    Put32(archive, uint32_t(directory.size()));
    Put32(archive, directoryAt);
    Put16(archive, 0);
    return archive;
}

std::string Md5LowerHex(const std::string& bytes) {
    MD5_CONTEXT md5;
    md5.Init();
    md5.Update(bytes.data(), uint32_t(bytes.size()));
    md5.Final();
    std::string hex = md5.GetDigest().ToHexString().GetText();
    for (char& c : hex) c = char(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

void MEDIA_TEST::SetUp() {
    clock_ = std::make_unique<thread_test::FAKE_CLOCK>(1000000);
    SKIN_TEST::SetUp();
    if (HasFatalFailure()) return;
    if (!GetThreadServer()) threadService_ = repository_->GetService(ITHREAD_SERVER::NAME());
    ASSERT_NE(GetThreadServer(), nullptr);
    MERGEBOX_INIT_DONE_EVENT::Connect(events_, &initHolder_, NewCallback(this, &MEDIA_TEST::OnInitDone), nullptr, 50);
}

void MEDIA_TEST::TearDown() {
    initHolder_.Reset(0);
    if (skin_) repository_->ReleaseService(IMERGEBOX_SKIN::NAME(), skin_);
    skin_ = nullptr;
    if (threadService_) {
        GetThreadServer()->GetMainThread()->GetLoop()->OnSingleThreaded();
        repository_->ReleaseService(ITHREAD_SERVER::NAME(), threadService_);
    }
    threadService_ = nullptr;
    SKIN_TEST::TearDown();
    clock_.reset();
}

GENERIC_MERGEBOX_SKIN* MEDIA_TEST::Started(const std::string& config) {
    Configure(config);
    GENERIC_MERGEBOX_SKIN* skin = Skin();
    if (skin) skin->Init_ConfigReady();
    return skin;
}

void MEDIA_TEST::WritePackage(const std::string& name, const std::map<std::string, std::string>& entries,
                              const char* side) {
    const std::string archive = StoredZip(entries);
    device_.Write("/card/update/" + name, archive);
    if (side) device_.Write("/card/update/" + name + ".md5", side);
}

std::string MEDIA_TEST::ReadThroughRoot(const std::string& path) {
    std::unique_ptr<FILE_STREAM> stream(fileSystem_->GetRoot("root")->Open(
        CSTRING::ConstructCopy(path.c_str()), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
    if (!stream) return std::string();
    std::string bytes(size_t(stream->GetSize()), '\0');
    if (!bytes.empty() && stream->Read(&bytes[0], uint32_t(bytes.size())) != int32_t(bytes.size())) return "(short)";
    return bytes;
}

void MEDIA_TEST::Advance(uint32_t ms) {
    clock_->Advance(ms);
    TIMER_SET* timers = GetThreadServer()->GetMainThread()->GetLoop()->GetTimers();
    TimerQueueRunDue(timers, &timers->GetNormalList(), KernelTickCount64());
}

std::string MEDIA_TEST::EngineText(const char* name) {
    const std::string path = std::string("mergebox.") + name;
    IMODEL* model = GetSysModelLookup()->TryGetModel(MODEL_KIND_CSTRING, path.c_str(), int32_t(path.size()), false, 0);
    auto* text = dynamic_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(model);
    return text ? text->Get().GetText() : std::string("(no model)");
}

}  // namespace skin_test
