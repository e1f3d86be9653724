// FRAME_LISTENERS: the callbacks the main loop runs for every frame, in two
// lists: the early list first, then the late list, each in the order of
// addition. A listener may remove itself or any other listener while the
// lists run.
#pragma once

#include <cstdint>

#include "kvcore/interface/callback_object.h"

typedef CALLBACK_OBJECT<void()> FRAME_LISTENER;

class FRAME_LISTENERS {
public:
    FRAME_LISTENERS();
    // Destroys the listeners still held.
    ~FRAME_LISTENERS();
    FRAME_LISTENERS(const FRAME_LISTENERS&) = delete;
    FRAME_LISTENERS& operator=(const FRAME_LISTENERS&) = delete;

    // Takes the listener over; `word` 0 appends it to the early list, any
    // other value to the late list.
    void Add(FRAME_LISTENER* listener, uint32_t word);
    // Destroys the listener; false when it is not held.
    bool Remove(FRAME_LISTENER* listener);
    // Invokes every early listener, then every late one.
    void Run();

    int32_t GetCount() const { return count_; }

private:
    struct NODE {
        NODE* next;
        NODE* prev;
        FRAME_LISTENER* listener;
    };

    static void Append(NODE* header, NODE* node);
    void RunList(NODE* header);
    void FreeList(NODE* header);

    NODE early_;
    NODE late_;
    // The node to run next while a list runs, else null.
    NODE* cursor_ = nullptr;
    int32_t count_ = 0;
};
