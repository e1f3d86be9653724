#include "ui/screen/msgbox/kvui_msgbox_manager.h"

#include "basic/kvstring.h"
#include "config/sysconfig.h"
#include "kvcore/interface/ievent_server.h"
#include "ui/elements/kvui_layer.h"
#include "ui/screen/msgbox/msgbox_events.h"

#include <algorithm>

namespace {

constexpr uint32_t LAYER_KIND = 1;

MESSAGEBOX* AsBox(const DYNAMIC_OBJECT_REF& held) { return static_cast<MESSAGEBOX*>(held.Get()); }

}  // namespace

KVUI_MSGBOX_MANAGER::KVUI_MSGBOX_MANAGER() = default;

KVUI_MSGBOX_MANAGER::~KVUI_MSGBOX_MANAGER() = default;

std::string KVUI_MSGBOX_MANAGER::GetDefaultLayerName() {
    SYSCONFIG* config = GetSysConfig();
    if (config == nullptr) return DEFAULT_LAYER_NAME;
    const CSTRING name = config->GetNarrowString(DEFAULT_LAYER_NAME, "default_ui_layer_name", "messagebox");
    return name.GetText() != nullptr && *name.GetText() != '\0' ? name.GetText() : DEFAULT_LAYER_NAME;
}

KVUI_LAYER* KVUI_MSGBOX_MANAGER::GetDefaultLayer() const {
    return static_cast<KVUI_LAYER*>(defaultLayer_.Get());
}

void KVUI_MSGBOX_MANAGER::OnLayerReady(DYNAMIC_OBJECT* layer) {
    defaultLayer_.Assign(layer != nullptr && layer->GetKind() == LAYER_KIND ? layer : nullptr);
    ready_ = true;
    ShowNext();
}

void KVUI_MSGBOX_MANAGER::Add(MESSAGEBOX* box) {
    if (box == nullptr) return;
    queue_.emplace_back(box);
    ShowNext();
}

void KVUI_MSGBOX_MANAGER::Remove(MESSAGEBOX* box) {
    DYNAMIC_OBJECT_REF held(box);
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [box](const DYNAMIC_OBJECT_REF& queued) { return queued.Get() == box; }),
                 queue_.end());
    if (current_.Get() == box) current_.Assign(nullptr);
    ShowNext();
}

int32_t KVUI_MSGBOX_MANAGER::SwitchTo(MESSAGEBOX* box) {
    MESSAGEBOX* current = GetCurrent();
    if (box == nullptr || box == current || !ready_) return 0;
    if (current != nullptr && current->GetPriority() >= box->GetPriority()) return 0;
    if (current != nullptr && onScreen_) Hide(current);
    RememberFocus();
    current_.Assign(box);
    onScreen_ = true;
    SHOW_MESSAGEBOX_EVENT::FireFirst(SHOW_MESSAGEBOX_EVENT::GetSignal(GetGlobalEventServer()), box);
    return 1;
}

MESSAGEBOX* KVUI_MSGBOX_MANAGER::PickNext() const {
    if (!ready_ || paused_ || switchedOff_) return nullptr;
    MESSAGEBOX* best = nullptr;
    for (const DYNAMIC_OBJECT_REF& queued : queue_) {
        MESSAGEBOX* box = AsBox(queued);
        if (box->HasTagIn(pausedTags_)) continue;
        if (best == nullptr || box->GetPriority() > best->GetPriority()) best = box;
    }
    return best;
}

void KVUI_MSGBOX_MANAGER::ShowNext() {
    MESSAGEBOX* next = PickNext();
    if (next == nullptr || next == GetCurrent()) return;
    SwitchTo(next);
}

void KVUI_MSGBOX_MANAGER::Hide(MESSAGEBOX* box) {
    if (box == nullptr) return;
    box->SetFlags8(uint8_t(box->GetFlags() & ~MESSAGEBOX::TIMEOUT_STARTED));
    if (box != GetCurrent()) return;
    onScreen_ = false;
    HIDE_MESSAGEBOX_EVENT::FireFirst(HIDE_MESSAGEBOX_EVENT::GetSignal(GetGlobalEventServer()), nullptr);
}

MESSAGEBOX* KVUI_MSGBOX_MANAGER::FindById(int32_t id) const {
    for (const DYNAMIC_OBJECT_REF& queued : queue_) {
        if (AsBox(queued)->GetId() == id) return AsBox(queued);
    }
    return nullptr;
}

MESSAGEBOX* KVUI_MSGBOX_MANAGER::FindByTitle(const std::string& title) const {
    for (const DYNAMIC_OBJECT_REF& queued : queue_) {
        if (AsBox(queued)->GetTitle() == title) return AsBox(queued);
    }
    return nullptr;
}

void KVUI_MSGBOX_MANAGER::CloseById(int32_t id) {
    MESSAGEBOX* box = FindById(id);
    if (box == nullptr || box->GetSticky() != 0) return;
    Hide(box);
    Remove(box);
}

void KVUI_MSGBOX_MANAGER::CloseByTitle(const std::string& title) {
    MESSAGEBOX* box = FindByTitle(title);
    if (box == nullptr || box->GetSticky() != 0) return;
    Hide(box);
    Remove(box);
}

void KVUI_MSGBOX_MANAGER::DropCurrent() {
    MESSAGEBOX* current = GetCurrent();
    if (current == nullptr || !onScreen_) return;
    Hide(current);
    current_.Assign(nullptr);
}

void KVUI_MSGBOX_MANAGER::Pause(bool hide) {
    paused_ = true;
    if (!hide || !onScreen_ || GetCurrent() == nullptr) return;
    DropCurrent();
    ShowNext();
}

void KVUI_MSGBOX_MANAGER::Resume() {
    paused_ = false;
    ShowNext();
}

void KVUI_MSGBOX_MANAGER::PauseTags(const std::string& tags, bool hide) {
    size_t start = 0;
    while (start <= tags.size()) {
        size_t end = tags.find(',', start);
        if (end == std::string::npos) end = tags.size();
        const std::string tag = tags.substr(start, end - start);
        auto at = std::lower_bound(pausedTags_.begin(), pausedTags_.end(), tag);
        if (!tag.empty() && (at == pausedTags_.end() || *at != tag)) pausedTags_.insert(at, tag);
        start = end + 1;
    }
    MESSAGEBOX* current = GetCurrent();
    if (!hide || !onScreen_ || current == nullptr || !current->HasTagIn(pausedTags_)) return;
    DropCurrent();
    ShowNext();
}

void KVUI_MSGBOX_MANAGER::SwitchOff() {
    switchedOff_ = true;
    DropCurrent();
}

void KVUI_MSGBOX_MANAGER::OnStateChanged() {
    MESSAGEBOX* current = GetCurrent();
    if (current != nullptr && onScreen_ && PickNext() == current) {
        RememberFocus();
        SHOW_MESSAGEBOX_EVENT::FireFirst(SHOW_MESSAGEBOX_EVENT::GetSignal(GetGlobalEventServer()), current);
        return;
    }
    ShowNext();
}

void KVUI_MSGBOX_MANAGER::RememberFocus() {
    if (savedFocus_.Get() != nullptr || !focusSource_) return;
    savedFocus_.Set(focusSource_());
}
