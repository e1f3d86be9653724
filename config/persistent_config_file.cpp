#include "config/persistent_config_file.h"

#include <memory>

#include "basic/debug_logger.h"
#include "basic/stream_encoding.h"
#include "basic/text_convert.h"
#include "config/config_include_opener.h"
#include "config/config_text_node.h"
#include "config/config_text_writer.h"
#include "config/save_filter.h"
#include "config/sysconfig.h"
#include "filesys/filesys_root.h"
#include "filesys/persistent_input_stream.h"
#include "filesys/persistent_output_stream.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Fires while minimised or unfocused, aligned with the frames.
constexpr uint32_t AUTO_SAVE_TIMER_FLAGS =
    TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED | TIMER_SPEC::FRAME_ALIGNED;


}  // namespace

PERSISTENT_CONFIG_FILE::PERSISTENT_CONFIG_FILE(const CSTRING& rootName, const WSTRING& path, bool writable,
                                               bool caseSensitive, bool checksum)
    : CONFIG_FILE(caseSensitive),
      rootName_(rootName),
      path_(path),
      writable_(writable),
      saveOnFlush_(writable),
      encoding_(STREAM_ENCODING_UTF16LE),
      checksum_(checksum) {
    Load();
}

PERSISTENT_CONFIG_FILE::PERSISTENT_CONFIG_FILE(PERSISTENT_CONFIG_FILE* owner, CONFIG_TEXT_NODE* node)
    : CONFIG_FILE(owner, node),
      autoSave_(owner->autoSave_),
      writable_(owner->writable_),
      saveOnFlush_(false),
      encoding_(STREAM_ENCODING_UTF16LE),
      checksum_(false) {}

PERSISTENT_CONFIG_FILE::~PERSISTENT_CONFIG_FILE() {
    // No timer tick may start a save while the object goes.
    timer_.Reset(2);
    if (owner_ == nullptr && autoSave_ && dirty_) (void)Save();  // logged; nobody left to tell
}

PERSISTENT_CONFIG_FILE* PERSISTENT_CONFIG_FILE::FileObject() {
    PERSISTENT_CONFIG_FILE* file = this;
    while (file->owner_ != nullptr) file = static_cast<PERSISTENT_CONFIG_FILE*>(file->owner_);
    return file;
}

void PERSISTENT_CONFIG_FILE::Load() {
    FILESYS_ROOT* root = nullptr;
    {
        SERVICE_REF<IFILESYS> fileSystem;
        if (fileSystem.Acquire()) root = fileSystem->GetRoot(rootName_);
    }
    PERSISTENT_INPUT_STREAM stream(rootName_, path_, checksum_ && writable_ ? 1 : 0, 0);
    // An empty file has no encoding to keep.
    if (stream.HasContent() && stream.GetSize() > 0) {
        encoding_ = DetectStreamEncoding(stream);
        CONFIG_INCLUDE_OPENER opener(root, OPEN_EXISTING_DISPOSITION);
        node_->Load(stream, encoding_, &opener, -1, path_);
    }
    SetAutoSave(writable_);
}

void PERSISTENT_CONFIG_FILE::Flush() {
    // Logged, and kept dirty for the next flush or tick.
    if (dirty_ && (saveOnFlush_ || autoSave_)) (void)Save();
}

void PERSISTENT_CONFIG_FILE::SetAutoSave(bool on) {
    // Sections never save on their own.
    if (owner_ != nullptr || !writable_ || autoSave_ == on) return;
    autoSave_ = on;
    if (!on) {
        timer_.Reset(2);
        timer_ = CALLBACK_HOLDER();
        return;
    }
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server ? server->GetMainThread() : nullptr;
    // Without a main thread the file saves on flush and at its end.
    if (!main) return;
    TIMER_SPEC spec{AUTO_SAVE_PERIOD_MS, AUTO_SAVE_TIMER_FLAGS, nullptr};
    timer_ = main->AddTimer(NewCallback(this, &PERSISTENT_CONFIG_FILE::OnTimerTick), &spec, 0, nullptr);
}

void PERSISTENT_CONFIG_FILE::OnTimerTick(const TIMER_PAYLOAD*) { OnAutoSaveTimer(); }

void PERSISTENT_CONFIG_FILE::OnAutoSaveTimer() {
    // Readers through the server may sort the text while it is written.
    SYSCONFIG* server = GetSysConfig();
    std::unique_ptr<CONFIG_TREE_GUARD> guard(server ? new CONFIG_TREE_GUARD(server->LockTree()) : nullptr);
    if (!dirty_) return;
    // A failed save is logged and stays dirty for the next tick.
    if (KernelTickCount64() - firstChange_ > SAVE_DELAY_MS) (void)SaveIfAutoSave();
}

SETTINGS_STORE* PERSISTENT_CONFIG_FILE::GetSubSection(const WSTRING& name, bool create) {
    const WSTRING key = SectionKey(name);
    const auto found = sections_.find(key);
    if (found != sections_.end()) return found->second.get();
    CONFIG_TEXT_NODE* child = node_->GetChild(key);
    if (child == nullptr) {
        if (!writable_ || !create) return nullptr;
        child = node_->AddChild(key);
    }
    PERSISTENT_CONFIG_FILE* section = new PERSISTENT_CONFIG_FILE(this, child);
    sections_[child->GetName()].reset(section);
    return section;
}

void PERSISTENT_CONFIG_FILE::SetString(const WSTRING& name, const WSTRING& text) {
    WSTRING current;
    if (CONFIG_FILE::GetString(name, current) && current.Equals(text)) return;
    // The key as the node stores it: as given when present, else folded.
    WSTRING stored = WSTRING::CloneText(name);
    if (node_->FindEntry(name) == nullptr && !node_->IsCaseSensitive()) stored.MakeLower();
    CONFIG_FILE::SetString(name, text);
    const SAVE_FILTER* filter = SAVE_FILTER::Get();
    if (filter && !filter->Passes(node_->GetName(), stored)) return;
    if (writable_) FileObject()->MarkDirty();
}

void PERSISTENT_CONFIG_FILE::MarkDirty() {
    PERSISTENT_CONFIG_FILE* file = FileObject();
    if (file->dirty_) return;
    file->dirty_ = true;
    file->firstChange_ = KernelTickCount64();
}

bool PERSISTENT_CONFIG_FILE::SaveIfAutoSave() {
    if (!autoSave_ || !dirty_) return false;
    return Save();
}

bool PERSISTENT_CONFIG_FILE::Save() {
    if (owner_ != nullptr) return FileObject()->Save();
    if (!writable_) return false;
    std::string bytes;
    AppendEncodingMark(bytes, encoding_);
    PERSISTENT_OUTPUT_STREAM stream(rootName_, path_, checksum_ ? 1 : 0, 0, -1);
    // Into memory, a few bytes: nothing to fail.
    if (!bytes.empty()) (void)stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    node_->Write(stream, encoding_);
    if (!stream.Close()) {
        // Kept dirty with its first-change tick: the next tick or flush
        // tries again.
        LOG(main, 1, "PERSISTENT_CONFIG_FILE::Save cannot save %s in root %s", WideToUtf8(path_).GetText(),
            rootName_.GetText());
        return false;
    }
    dirty_ = false;
    firstChange_ = 0;
    return true;
}
