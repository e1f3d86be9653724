// CONNECTION_LIST: a subscriber's record of its connection handles. Services
// keep one as a member, pass it to every connect and drop all their
// connections at once with Clear (the destructor clears with code 2).
//
// It is a circular doubly linked list with a header node; new nodes go to
// the tail. Like the event objects it takes no lock.
#pragma once

#include "kvcore/interface/callback_holder.h"

class CONNECTION_LIST {
public:
    CONNECTION_LIST();
    // Clear(2).
    virtual ~CONNECTION_LIST();
    CONNECTION_LIST(const CONNECTION_LIST&) = delete;
    CONNECTION_LIST& operator=(const CONNECTION_LIST&) = delete;

    // Appends a node holding a copy of the holder.
    void Append(const CALLBACK_HOLDER& holder);
    // Resets every recorded holder in order (as CALLBACK_HOLDER::Reset with
    // `code` does), then frees every node; the list is empty afterwards.
    void Clear(int code);
    // Frees every node without resetting its holder: for connections of an
    // event server that is already gone (its signals went with it).
    void Forget();
    // Moves every node behind those of `target`, keeping their order; this
    // list is left empty. Nothing is reset.
    void MoveTo(CONNECTION_LIST* target);

    bool IsEmpty() const { return header_.next == &header_; }

private:
    struct NODE {
        NODE* next;
        NODE* prev;
        CALLBACK_HOLDER holder;
    };

    NODE header_;
};
