/*
 * Holds owned callbacks in two circular linked lists whose header nodes are members, so linking
 * and unlinking need no null checks. Run walks both lists through the shared cursor_, which Remove
 * corrects when it takes out the node due next.
 */
#include "kvcore/implementation/frame_listeners.h"

#include <initializer_list>

FRAME_LISTENERS::FRAME_LISTENERS() {
    early_.next = early_.prev = &early_;
    late_.next = late_.prev = &late_;
    early_.listener = late_.listener = nullptr;
}

FRAME_LISTENERS::~FRAME_LISTENERS() {
    FreeList(&early_);
    FreeList(&late_);
}

void FRAME_LISTENERS::FreeList(NODE* header) {
    NODE* node = header->next;
    while (node != header) {
        NODE* next = node->next;
        delete node->listener;
        delete node;
        node = next;
    }
    header->next = header->prev = header;
}

void FRAME_LISTENERS::Append(NODE* header, NODE* node) {
    node->next = header;
    node->prev = header->prev;
    header->prev->next = node;
    header->prev = node;
}

void FRAME_LISTENERS::Add(FRAME_LISTENER* listener, uint32_t word) {
    if (!listener) return;
    Append(word == 0 ? &early_ : &late_, new NODE{nullptr, nullptr, listener});
    ++count_;
}

bool FRAME_LISTENERS::Remove(FRAME_LISTENER* listener) {
    for (NODE* header : {&early_, &late_}) {
        for (NODE* node = header->next; node != header; node = node->next) {
            if (node->listener != listener) continue;
            // Without this step RunList would go on with a freed node after a listener removed the
            // one behind it.
            if (cursor_ == node) cursor_ = node->next;
            node->prev->next = node->next;
            node->next->prev = node->prev;
            delete node->listener;
            delete node;
            --count_;
            return true;
        }
    }
    return false;
}

void FRAME_LISTENERS::RunList(NODE* header) {
    cursor_ = header->next;
    while (cursor_ != header) {
        NODE* node = cursor_;
        // Moved on before the call, because the listener may remove its own node and node->next
        // could not be read afterwards.
        cursor_ = node->next;
        node->listener->Invoke();
    }
    cursor_ = nullptr;
}

void FRAME_LISTENERS::Run() {
    RunList(&early_);
    RunList(&late_);
}
