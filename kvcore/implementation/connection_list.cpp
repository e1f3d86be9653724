/*
 * Keeps connection handles in a ring closed by header_, so appending and splicing need no special
 * case for an empty list. Clear resets the holders first and frees the nodes only afterwards,
 * through Forget.
 */
#include "kvcore/implementation/connection_list.h"

CONNECTION_LIST::CONNECTION_LIST() {
    header_.next = &header_;
    header_.prev = &header_;
}

CONNECTION_LIST::~CONNECTION_LIST() { Clear(2); }

void CONNECTION_LIST::Append(const CALLBACK_HOLDER& holder) {
    NODE* node = new NODE{&header_, header_.prev, holder};
    header_.prev->next = node;
    header_.prev = node;
}

void CONNECTION_LIST::Clear(int code) {
    // A release may append to this list; such nodes are walked too.
    for (NODE* node = header_.next; node != &header_; node = node->next) node->holder.Reset(code);
    Forget();
}

void CONNECTION_LIST::Forget() {
    NODE* node = header_.next;
    // The ring is emptied before any node is deleted, so the list never links to a freed node.
    header_.next = &header_;
    header_.prev = &header_;
    while (node != &header_) {
        NODE* next = node->next;
        delete node;
        node = next;
    }
}

void CONNECTION_LIST::MoveTo(CONNECTION_LIST* target) {
    // Splicing an empty list would tie this list's own header into the target.
    if (target == this || IsEmpty()) return;
    NODE* first = header_.next;
    NODE* last = header_.prev;
    NODE* tail = target->header_.prev;
    tail->next = first;
    first->prev = tail;
    last->next = &target->header_;
    target->header_.prev = last;
    header_.next = &header_;
    header_.prev = &header_;
}
