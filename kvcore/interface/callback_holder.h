// CALLBACK_HOLDER: the two-word handle {owner, cookie} that every
// registration which can be undone hands back (event connections, timers,
// phase callbacks and locks, idle tasks, wait handlers, ...). The owner is
// the object that made the registration; the cookie names the registration
// inside it. An empty holder is {null, null}.
//
// A holder is a plain value: copying it copies the handle, and destroying
// it releases nothing. Reset releases the registration:
//
//     CALLBACK_HOLDER holder;
//     TOUCH_EVENT::Connect(GetEventServer(), &holder, callback, nullptr, 100);
//     ...
//     holder.Reset(0);   // disconnects; the owner field becomes null
#pragma once

struct CALLBACK_HOLDER;

// The releasing side of a holder, implemented by every owner.
class CALLBACK_OWNER {
public:
    // Releases what holder->cookie names. `code` is the reset code the
    // holder was reset with; what it means is the owner's business (thread
    // owners read it as the call flags of the release).
    virtual void ReleaseHolder(CALLBACK_HOLDER* holder, int code) = 0;

protected:
    ~CALLBACK_OWNER() = default;
};

struct CALLBACK_HOLDER {
    // Reset codes with bit 1 or bit 2 set hand the owner the holder itself;
    // any other code hands it a copy, so the release may run after the
    // holder is gone.
    static constexpr int RESET_PASS_ITSELF = 2 | 4;

    CALLBACK_OWNER* owner = nullptr;
    void* cookie = nullptr;

    CALLBACK_HOLDER() = default;
    CALLBACK_HOLDER(CALLBACK_OWNER* holderOwner, void* holderCookie) : owner(holderOwner), cookie(holderCookie) {}

    bool IsEmpty() const { return owner == nullptr; }

    // Nothing for an empty holder. Otherwise calls the owner's
    // ReleaseHolder with the holder (codes 2 and 4) or a copy of it (other
    // codes), then clears the owner field; the cookie keeps its value.
    void Reset(int code);
};
