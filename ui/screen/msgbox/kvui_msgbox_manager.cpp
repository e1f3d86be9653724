/*
 * Feeds message boxes through a priority queue to the screen. A new box goes through Enqueue to
 * ShowNext, which takes PickNext's choice and calls its Show; that calls back into SwitchTo, which
 * makes the box current and fires the show event. Hiding comes back through OnBoxHidden, and
 * Remove drops the box and asks for the next. A queued box stays in the queue while it is current,
 * so one that is dropped as current but not removed can be picked again. Nothing is shown before
 * OnLayerReady.
 */
#include "ui/screen/msgbox/kvui_msgbox_manager.h"

#include "basic/kvstring.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "config/sysconfig.h"
#include "kvcore/interface/ievent_server.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/msgbox/msgbox_events.h"
#include "ui/screen/msgbox/msgbox_model.h"
#include "ui/screen/object_value.h"
#include "ui/screen/ui_model_node.h"

#include <algorithm>

namespace {

constexpr uint32_t LAYER_KIND = 1;

MESSAGEBOX* AsBox(const DYNAMIC_OBJECT_REF& held) { return static_cast<MESSAGEBOX*>(held.Get()); }

// Calls `visit` with each non-empty text between commas.
template <typename VISIT>
void ForEachTag(const std::string& tags, VISIT visit) {
    // For "a,,b" this visits "a" at 0, skips the empty piece at 2 and visits "b" at 3. An empty
    // text gives no visit, and neither does a trailing comma.
    size_t start = 0;
    while (start <= tags.size()) {
        size_t end = tags.find(',', start);
        if (end == std::string::npos) end = tags.size();
        if (end > start) visit(tags.substr(start, end - start));
        start = end + 1;
    }
}

// Keeps the set sorted and free of duplicates; MESSAGEBOX::HasTagIn searches it by halving and
// would miss tags in an unsorted one.
void AddSorted(std::vector<std::string>& set, const std::string& tag) {
    auto at = std::lower_bound(set.begin(), set.end(), tag);
    if (at == set.end() || *at != tag) set.insert(at, tag);
}

class KVUI_MSGBOX_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new KVUI_MSGBOX_MANAGER(); }
    int IsAvailable() override { return 1; }
};

KVUI_MSGBOX_MANAGER_FACTORY g_factory;
// The manager lives while a screen holds it: the last release destroys it.
IMPL_REGISTRATION g_registration(&g_factory, &IKVUI_MSGBOX_MANAGER::NAME(), "KVUI_MSGBOX_MANAGER",
                                 2 | IMPL_RELEASE_UNREFERENCED);

}  // namespace

DEFINE_INTERFACE_NAME(IKVUI_MSGBOX_MANAGER)

KVUI_MSGBOX_MANAGER::KVUI_MSGBOX_MANAGER() : KVUI_MSGBOX_MANAGER(MainThreadTimerHost()) {}

KVUI_MSGBOX_MANAGER::KVUI_MSGBOX_MANAGER(ANIMATION_TIMER_HOST& timers) : timers_(timers) {
    if (SYSCONFIG* config = GetSysConfig()) {
        asrTextRequired_ = config->GetBoolW(u"messagebox", u"asr_text_required", false);
        queueMaxSize_ = config->GetIntW(u"messagebox", u"queue_max_size", DEFAULT_QUEUE_MAX_SIZE);
    }
    // Enqueue compares the limit as size_t, where a negative number would turn into a huge one and
    // lift the limit.
    if (queueMaxSize_ < 0) {
        LOG(kvui, 1, "messagebox: queue_max_size %d is below 0; %d is taken", queueMaxSize_, DEFAULT_QUEUE_MAX_SIZE);
        queueMaxSize_ = DEFAULT_QUEUE_MAX_SIZE;
    }
    priorities_.Load();
    model_ = std::make_unique<MSGBOX_MODEL>(*this);
    RegisterModel();
}

void KVUI_MSGBOX_MANAGER::RegisterModel() {
    if (MODEL_NODE* screen = ScreenModelNode()) {
        screen->SetChild(model_.get(), "msgbox");
        // Set only when a screen node took the model, so UnregisterModel does nothing for a
        // manager that was never registered.
        registered_ = true;
    }
}

void KVUI_MSGBOX_MANAGER::UnregisterModel() {
    if (!registered_) return;
    registered_ = false;
    if (MODEL_NODE* screen = ScreenModelNode()) screen->RemoveChildModel(model_.get());
}

KVUI_MSGBOX_MANAGER::~KVUI_MSGBOX_MANAGER() {
    UnregisterModel();
    // The model's list items hold boxes: they go before the boxes lose
    // their manager.
    model_.reset();
    // Others may still hold references to these boxes. Detaching stops their timers and clears
    // their manager pointer, so a surviving box does not call into a destroyed manager. The
    // current box may be detached twice, which does no harm.
    for (const DYNAMIC_OBJECT_REF& queued : queue_) AsBox(queued)->DetachManager();
    if (MESSAGEBOX* current = GetCurrent()) current->DetachManager();
}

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
    // The kind is checked here because GetDefaultLayer casts without a check. Boxes made before
    // this call took no default layer in their constructor.
    defaultLayer_.Assign(layer != nullptr && layer->GetKind() == LAYER_KIND ? layer : nullptr);
    ready_ = true;
    ShowNext();
}

void KVUI_MSGBOX_MANAGER::Clear() {
    // The swap keeps the old boxes alive until the method returns, so their last references go
    // when the queue, the current box and the template are already reset.
    std::vector<DYNAMIC_OBJECT_REF> released;
    released.swap(queue_);
    for (const DYNAMIC_OBJECT_REF& box : released) AsBox(box)->StopTimeout();
    if (MESSAGEBOX* current = GetCurrent()) current->StopTimeout();
    current_.Assign(nullptr);
    isOnScreen_.Set(false);
    OnQueueChanged();
    template_.Reset();
}

// Uses up the creator's reference on each path: released here when the bound model reads false,
// handed to Enqueue otherwise. A box without a model has no condition to meet.
int32_t KVUI_MSGBOX_MANAGER::Submit(MESSAGEBOX* box) {
    const VARIANT& bound = box->GetModelValue();
    if (bound.GetType() != VT_NIL && !ModelReadsTrue(bound.GetModel())) {
        box->Release();
        return -1;
    }
    // The id is read first because Enqueue releases a refused box, which may destroy it.
    const int32_t id = box->GetId();
    const bool queued = Enqueue(box);
    ShowNext();
    if (queued) return id;
    LOG(kvui, 1, "messagebox: the queue is full (%d boxes); box %d is dropped", GetQueueLength(), id);
    return -1;
}

int32_t KVUI_MSGBOX_MANAGER::CreateFrom(const VARIANT& value) {
    DYNAMIC_OBJECT* script = ObjectOf(value);
    if (switchedOff_ || script == nullptr) return -1;
    return Submit(MESSAGEBOX::FromScriptObject(this, *script));
}

int32_t KVUI_MSGBOX_MANAGER::CreateFromTemplate(const MESSAGEBOX_TEMPLATE& source) {
    if (switchedOff_) return -1;
    IMODEL* bound = source.model.GetType() == VT_NIL ? nullptr : source.model.GetModel();
    // Testing the model before the box is made saves an id. CreateFrom cannot do so, since its
    // model is known only after the script object is read.
    if (source.model.GetType() != VT_NIL && !ModelReadsTrue(bound)) return -1;
    return Submit(MESSAGEBOX::FromTemplate(this, source));
}

bool KVUI_MSGBOX_MANAGER::Add(MESSAGEBOX* box) {
    if (box == nullptr) return false;
    // Enqueue gives up one reference whether it takes the box or not, so the caller's own is
    // protected by this extra one.
    box->AddRef();
    const bool queued = Enqueue(box);
    ShowNext();
    return queued;
}

bool KVUI_MSGBOX_MANAGER::Enqueue(MESSAGEBOX* box) {
    if (box == nullptr) return false;
    // With a limit of 50, a box still joins 50 queued ones and is refused when 51 are there.
    if (queue_.size() > size_t(queueMaxSize_)) {
        box->Release();
        return false;
    }
    // The queue runs from the highest priority down. With 5, 3, 3 queued, a 4 goes before the
    // first 3, while another 3 goes to the end and keeps arrival order.
    auto at = std::find_if(queue_.begin(), queue_.end(), [box](const DYNAMIC_OBJECT_REF& queued) {
        return AsBox(queued)->GetPriority() < box->GetPriority();
    });
    queue_.insert(at, DYNAMIC_OBJECT_REF(box));
    // The queue took the creator's reference over.
    box->Release();
    OnQueueChanged();
    return true;
}

void KVUI_MSGBOX_MANAGER::OnQueueChanged() {
    // The waiting model still holds the length from the last change, so the event fires once on
    // the step from some boxes to none. It is set to 0 first, so listeners already read the new
    // count.
    if (messagesWaiting_.Get() > 0 && queue_.empty()) {
        messagesWaiting_.Set(0);
        MESSAGEBOX_QUEUE_EMPTIED_EVENT::Fire(MESSAGEBOX_QUEUE_EMPTIED_EVENT::GetSignal(GetGlobalEventServer()), nullptr);
    }
    // The length is read again, because a listener of the event may have queued a box.
    messagesWaiting_.Set(GetQueueLength());
    if (model_ != nullptr) model_->RebuildList();
}

void KVUI_MSGBOX_MANAGER::Remove(MESSAGEBOX* box) {
    if (box == nullptr) {
        current_.Assign(nullptr);
        return;
    }
    // Keeps the box alive while the current reference and the queue entry go. It is given up
    // before ShowNext, so the removed box can be destroyed before the next one appears.
    DYNAMIC_OBJECT_REF held(box);
    // Must precede ShowNext: a box left as current would hold back each box of equal or lower
    // priority.
    if (current_.Get() == box) current_.Assign(nullptr);
    auto at = std::find_if(queue_.begin(), queue_.end(),
                           [box](const DYNAMIC_OBJECT_REF& queued) { return queued.Get() == box; });
    if (at != queue_.end()) {
        queue_.erase(at);
        OnQueueChanged();
    }
    held.Assign(nullptr);
    ShowNext();
}

MESSAGEBOX* KVUI_MSGBOX_MANAGER::GetQueued(int32_t index) const {
    // With three boxes, -1 becomes 2, the last one; -4 becomes -1 and gives null.
    if (index < 0) index += GetQueueLength();
    if (index < 0 || index >= GetQueueLength()) return nullptr;
    return AsBox(queue_[size_t(index)]);
}

int32_t KVUI_MSGBOX_MANAGER::SwitchTo(MESSAGEBOX* box) {
    MESSAGEBOX* current = GetCurrent();
    if (box == nullptr || box == current || !ready_) return 0;
    if (current != nullptr && current->GetPriority() >= box->GetPriority()) return 0;
    // The old box must hide while it is still current, since OnBoxHidden ignores other boxes. That
    // call also gives the focus back and forgets it, so RememberFocus below can record it anew for
    // the new box.
    if (current != nullptr && isOnScreen_.Get()) current->Hide();
    RememberFocus();
    // The state is complete before the event fires, so listeners already find the new box as
    // current and on screen.
    current_.Assign(box);
    isOnScreen_.Set(true);
    SHOW_MESSAGEBOX_EVENT::FireFirst(SHOW_MESSAGEBOX_EVENT::GetSignal(GetGlobalEventServer()), box);
    return 1;
}

MESSAGEBOX* KVUI_MSGBOX_MANAGER::PickNext() const {
    if (queue_.empty() || paused_ || switchedOff_) return nullptr;
    // The queue is sorted by priority, so the first box without a paused tag is the most urgent
    // one allowed. One paused tag is enough to pass a box over.
    for (const DYNAMIC_OBJECT_REF& queued : queue_) {
        if (pausedTags_.empty() || !AsBox(queued)->HasTagIn(pausedTags_)) return AsBox(queued);
    }
    return nullptr;
}

void KVUI_MSGBOX_MANAGER::ShowNext() {
    if (queue_.empty()) return;
    MESSAGEBOX* next = PickNext();
    MESSAGEBOX* current = GetCurrent();
    if (next == nullptr || next == current || !ready_) return;
    // Equal priority does not displace the current box: a 3 waits behind a current 3, a 4 replaces
    // it.
    if (current != nullptr && current->GetPriority() >= next->GetPriority()) return;
    // A listener of the notification event may remove the box from the queue; this reference keeps
    // it valid for Show.
    DYNAMIC_OBJECT_REF held(next);
    if (!notificationTags_.empty() && next->HasTagIn(notificationTags_)) {
        NOTIFICATION_TAGGED_MESSAGEBOX_EVENT::Fire(
            NOTIFICATION_TAGGED_MESSAGEBOX_EVENT::GetSignal(GetGlobalEventServer()), &next->GetTags());
    }
    next->Show();
}

void KVUI_MSGBOX_MANAGER::Hide(MESSAGEBOX* box) {
    if (box != nullptr) box->Hide();
}

void KVUI_MSGBOX_MANAGER::OnBoxHidden(MESSAGEBOX* box) {
    // Makes repeated hides harmless: a box already off screen, or one that is not current, fires
    // no event and moves no focus.
    if (!isOnScreen_.Get() || box != GetCurrent()) return;
    HIDE_MESSAGEBOX_EVENT::FireFirst(HIDE_MESSAGEBOX_EVENT::GetSignal(GetGlobalEventServer()), nullptr);
    DYNAMIC_OBJECT* focus = savedFocus_.Get();
    // The slot is emptied before the focus goes back, so the next box can remember a fresh
    // element.
    savedFocus_.Set(nullptr);
    if (focus != nullptr && focusTarget_) focusTarget_(focus);
    isOnScreen_.Set(false);
}

MESSAGEBOX* KVUI_MSGBOX_MANAGER::FindById(int32_t id) const {
    MESSAGEBOX* current = GetCurrent();
    if (current != nullptr && current->GetId() == id) return current;
    for (const DYNAMIC_OBJECT_REF& queued : queue_) {
        if (AsBox(queued)->GetId() == id) return AsBox(queued);
    }
    return nullptr;
}

MESSAGEBOX* KVUI_MSGBOX_MANAGER::FindByTitle(const std::string& title) const {
    // When several boxes share a title, the current one wins, then the most urgent in the queue.
    MESSAGEBOX* current = GetCurrent();
    if (current != nullptr && current->GetTitle() == title) return current;
    for (const DYNAMIC_OBJECT_REF& queued : queue_) {
        if (AsBox(queued)->GetTitle() == title) return AsBox(queued);
    }
    return nullptr;
}

void KVUI_MSGBOX_MANAGER::CloseById(int32_t id) {
    if (MESSAGEBOX* box = FindById(id)) box->Close();
}

void KVUI_MSGBOX_MANAGER::CloseByTitle(const std::string& title) {
    if (MESSAGEBOX* box = FindByTitle(title)) box->Close();
}

void KVUI_MSGBOX_MANAGER::DropCurrent() {
    MESSAGEBOX* current = GetCurrent();
    if (current == nullptr || !isOnScreen_.Get()) return;
    // Hide comes before the reference is cleared, because OnBoxHidden acts only on the current
    // box. Clearing it then frees the place for boxes of lower priority.
    current->Hide();
    current_.Assign(nullptr);
}

void KVUI_MSGBOX_MANAGER::Pause(bool hide) {
    paused_ = true;
    if (!hide || !isOnScreen_.Get() || GetCurrent() == nullptr) return;
    DropCurrent();
    ShowNext();
}

int32_t KVUI_MSGBOX_MANAGER::Resume() {
    paused_ = false;
    // Taken before ShowNext, which can shorten the queue: a box without a layer is removed when it
    // is asked to show.
    const int32_t length = GetQueueLength();
    ShowNext();
    return length;
}

void KVUI_MSGBOX_MANAGER::PauseTags(const std::string& tags, bool hide) {
    ForEachTag(tags, [this](const std::string& tag) { AddSorted(pausedTags_, tag); });
    MESSAGEBOX* current = GetCurrent();
    // The test runs against the whole paused set, not just the tags added now. If the current box
    // has priority 5 and a paused tag, an untagged 3 behind it may take its place; after
    // ResumeTags the 5 displaces the 3 again.
    if (!hide || !isOnScreen_.Get() || current == nullptr || !current->HasTagIn(pausedTags_)) return;
    DropCurrent();
    ShowNext();
}

int32_t KVUI_MSGBOX_MANAGER::ResumeTags(const std::string& tags) {
    ForEachTag(tags, [this](const std::string& tag) {
        auto at = std::lower_bound(pausedTags_.begin(), pausedTags_.end(), tag);
        if (at != pausedTags_.end() && *at == tag) pausedTags_.erase(at);
    });
    paused_ = false;
    const int32_t length = GetQueueLength();
    ShowNext();
    return length;
}

void KVUI_MSGBOX_MANAGER::SetNotificationTags(const std::string& tags) {
    // Tags add up over several calls; earlier ones stay.
    ForEachTag(tags, [this](const std::string& tag) { AddSorted(notificationTags_, tag); });
}

void KVUI_MSGBOX_MANAGER::SwitchOff() {
    // Queued boxes are kept for SwitchOn. Until then the create methods answer -1, while Add still
    // queues.
    switchedOff_ = true;
    DropCurrent();
}

void KVUI_MSGBOX_MANAGER::SwitchOn() {
    switchedOff_ = false;
    ShowNext();
}

void KVUI_MSGBOX_MANAGER::OnStateChanged() {
    MESSAGEBOX* current = GetCurrent();
    // A busy box is running its button action, and PressButton removes it afterwards, which asks
    // for the next box.
    if (current != nullptr && current->IsBusy()) return;
    if (current != nullptr && isOnScreen_.Get() && PickNext() == current) {
        RememberFocus();
        SHOW_MESSAGEBOX_EVENT::FireFirst(SHOW_MESSAGEBOX_EVENT::GetSignal(GetGlobalEventServer()), current);
        return;
    }
    ShowNext();
}

void KVUI_MSGBOX_MANAGER::RememberFocus() {
    // The first element is kept, so announcing the same box again does not overwrite it with
    // whatever has the focus by then.
    if (savedFocus_.Get() != nullptr || !focusSource_) return;
    savedFocus_.Set(focusSource_());
}
