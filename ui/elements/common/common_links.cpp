/*
 * Keeps the two directions of an attachment: the attached element is remembered by its follower,
 * and the follower is listed in the target's dependents word. That word avoids an allocation for
 * up to one dependent and moves to a PTRARRAY from the second on. Attach and Detach change both
 * sides together, so a follower has to be detached before it is attached elsewhere.
 */
#include "ui/elements/common/common_links.h"

#include "basic/ptr_array.h"

// --- Dependents word ---

DEPENDENTS_WORD::~DEPENDENTS_WORD() {
    // Only the array object is freed. The listed elements are left alone even when the OWNS bit is
    // set.
    if (IsArray()) delete Array();
}

void DEPENDENTS_WORD::SetOwns(bool on) { word_ = on ? (word_ | OWNS) : (word_ & ~OWNS); }

int32_t DEPENDENTS_WORD::GetCount() const {
    if (IsArray()) return Array()->GetCount();
    return (word_ & ~TAGS) != 0 ? 1 : 0;
}

COMMON* DEPENDENTS_WORD::GetAt(int32_t index) const {
    if (IsArray()) return static_cast<COMMON*>(Array()->GetAt(index));
    return index == 0 ? reinterpret_cast<COMMON*>(word_ & ~TAGS) : nullptr;
}

void DEPENDENTS_WORD::Add(COMMON* element) {
    const uintptr_t owns = word_ & OWNS;
    if (IsArray()) {
        Array()->Add(element);
        return;
    }
    COMMON* single = reinterpret_cast<COMMON*>(word_ & ~TAGS);
    if (single == nullptr) {
        // The pointer shares its word with the two tag bits, so elements must be aligned to at
        // least four bytes. The owns bit is saved and put back on each rewrite of the word.
        word_ = reinterpret_cast<uintptr_t>(element) | owns;
        return;
    }
    auto* array = new PTRARRAY();
    array->Add(single);
    array->Add(element);
    word_ = reinterpret_cast<uintptr_t>(array) | ARRAY | owns;
}

bool DEPENDENTS_WORD::Remove(const COMMON* element) {
    const uintptr_t owns = word_ & OWNS;
    if (!IsArray()) {
        // The null test matters because an empty word also yields null and would otherwise count
        // as a match.
        if (reinterpret_cast<COMMON*>(word_ & ~TAGS) != element || element == nullptr) return false;
        word_ = owns;
        return true;
    }
    PTRARRAY* array = Array();
    int32_t found = -1;
    for (int32_t i = 0; i < array->GetCount(); ++i) {
        if (array->GetAt(i) == element) {
            found = i;
            break;
        }
    }
    if (found < 0) return false;
    const int32_t remaining = array->GetCount() - 1;
    // An array holds at least two entries, so one left over is the entry that was not found: index
    // 1 when 0 goes, index 0 when 1 goes.
    if (remaining == 1) {
        word_ = reinterpret_cast<uintptr_t>(array->GetAt(found == 0 ? 1 : 0)) | owns;
        delete array;
        return true;
    }
    // The remaining entries are copied in their old order, so removing B from A, B, C leaves A, C.
    auto* rest = new PTRARRAY();
    for (int32_t i = 0; i < array->GetCount(); ++i) {
        if (i != found) rest->Add(array->GetAt(i));
    }
    delete array;
    word_ = reinterpret_cast<uintptr_t>(rest) | ARRAY | owns;
    return true;
}

// --- Links ---

COMMON_LINKS::COMMON_LINKS() = default;
COMMON_LINKS::~COMMON_LINKS() = default;

ELEMENT_ATTACHMENT& COMMON_LINKS::GetOrMakeAttachment() {
    if (attachment_ == nullptr) attachment_ = std::make_unique<ELEMENT_ATTACHMENT>();
    return *attachment_;
}

int32_t COMMON_LINKS::GetDependentCount() const {
    return attachment_ != nullptr ? attachment_->dependents.GetCount() : 0;
}

COMMON* COMMON_LINKS::GetDependent(int32_t index) const {
    return attachment_ != nullptr ? attachment_->dependents.GetAt(index) : nullptr;
}

void COMMON_LINKS::Attach(COMMON* self, COMMON* target, COMMON_LINKS& targetLinks) {
    targetLinks.GetOrMakeAttachment().dependents.Add(self);
    attached_ = target;
}

void COMMON_LINKS::Detach(const COMMON* self, COMMON_LINKS& attachedLinks) {
    if (ELEMENT_ATTACHMENT* record = attachedLinks.attachment_.get()) record->dependents.Remove(self);
    attached_ = nullptr;
}

// This also forgets the list owner and the row group, which live in the same record.
void COMMON_LINKS::FreeAttachment() { attachment_.reset(); }
