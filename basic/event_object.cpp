/*
 * Implements an event that scripts trigger, calling its listeners one after another and then an
 * optional default handler. Script calls arrive in CallMethod, which passes them to Fire, Register
 * or UpdateListener and pushes an int answer on the caller's stack. The listener array stays
 * sorted by registration number and holds one reference per entry; Fire walks its own copy, so
 * listeners may register, pause or unregister during a trigger. The firing flag blocks nested
 * triggers and also gates the two cancel methods, whose marks Fire resets at its start and reads
 * between and after the calls.
 */
#include "basic/event_object.h"

#include "basic/base_atoms.h"
#include "basic/memory.h"
#include "basic/variant.h"
#include "basic/variant_array.h"

#include <cstring>

namespace {

// Needs the method atoms to be numbered consecutively from trigger to stop_propagation; a method
// atom outside that span would be taken for an extra property.
bool IsEventMethod(uint32_t member) { return member >= ATOM_TRIGGER && member <= ATOM_STOP_PROPAGATION; }

}  // namespace

EVENT_OBJECT::EVENT_OBJECT(bool cancellable)
    : DYNAMIC_OBJECT(6),
      nextNumber_(1),
      listeners_(nullptr),
      listenerCount_(0),
      listenerCapacity_(0),
      cancellable_(cancellable ? 1 : 0),
      firing_(0),
      propagationStopped_(0),
      defaultPrevented_(0) {}

EVENT_OBJECT::~EVENT_OBJECT() {
    properties_.Clear();
    while (listenerCount_ > 0) RemoveListenerAt(listenerCount_ - 1);
    FreeMemory(listeners_);
    listeners_ = nullptr;
    listenerCapacity_ = 0;
    defaultHandler_.Assign(nullptr);
}

bool EVENT_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    switch (member) {
    case ATOM_CANCELLABLE:
    case ATOM_CANCELABLE:
        out.SetInt(cancellable_);
        return true;
    case ATOM_DEFAULT:
        out.SetObject(defaultHandler_.Get());
        return true;
    case ATOM_PRIVATE_EVENT_SELF:
        out.SetRawPointer(this);
        return true;
    default:
        if (IsEventMethod(member)) return false;
        return properties_.GetCopy(member, out);
    }
}

bool EVENT_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    switch (member) {
    case ATOM_CANCELLABLE:
    case ATOM_CANCELABLE:
        // A value of another type leaves the setting unchanged, yet the member still counts as
        // handled and does not land among the extra properties.
        if (value.GetType() == VT_INT) cancellable_ = value.GetInt() != 0 ? 1 : 0;
        return true;
    case ATOM_DEFAULT:
        if (value.IsCallableObject()) {
            defaultHandler_.Assign(value.GetObject());
        } else if (value.GetType() == VT_NIL) {
            defaultHandler_.Assign(nullptr);
        }
        return true;
    default:
        if (IsEventMethod(member)) return false;
        properties_.Set(member, value);
        return true;
    }
}

uint32_t EVENT_OBJECT::QueryCapability(uint32_t member) {
    if (member == ATOM_META_CALL) return CAN_CALL;
    if (IsEventMethod(member)) return 0;
    return CAN_READ | CAN_WRITE;
}

int32_t EVENT_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    VARIANT_ARRAY& stack = *frame.stack;
    switch (member) {
    case ATOM_META_CALL:
    case ATOM_TRIGGER:
        // Fire first: the frame's items are read before the result goes on
        // the stack.
        {
            // Fire may drop the last reference to this event as it ends, so afterwards just the
            // caller's stack is touched, no member.
            const int32_t fired = Fire(stack, frame.first, frame.count);
            stack.PushInt(fired);
        }
        return 1;
    case ATOM_REGISTER:
        // A missing or uncallable argument pushes nothing and answers 0 results, while a
        // registration that Register refuses pushes the number 0 and answers 1.
        if (frame.count < 1 || !frame.GetArg(0).IsCallableObject()) return 0;
        {
            const int32_t number = Register(frame.GetArg(0).GetObject());
            stack.PushInt(number);
        }
        return 1;
    case ATOM_UNREGISTER:
    case ATOM_PAUSE:
    case ATOM_RESUME:
        return UpdateListener(member, frame);
    case ATOM_PREVENT_DEFAULT:
    case ATOM_STOP_PROPAGATION: {
        // Marks count only during a trigger of a cancellable event; otherwise the script gets 0
        // and nothing changes. The setting is read at this moment, so a listener that changes
        // CANCELLABLE affects later calls within the same trigger.
        const bool marked = firing_ != 0 && cancellable_ != 0;
        if (marked) (member == ATOM_PREVENT_DEFAULT ? defaultPrevented_ : propagationStopped_) = 1;
        stack.PushInt(marked ? 1 : 0);
        return 1;
    }
    default:
        return NO_SUCH_METHOD;
    }
}

bool EVENT_OBJECT::FindListener(const VARIANT& argument, int32_t& index) const {
    index = -1;
    if (argument.GetType() == VT_INT) {
        const int32_t number = argument.GetInt();
        // Binary search works because numbers ascend along the array, gaps included: among 1, 3
        // and 4, a search for 3 hits at the first middle, index 1. An unknown number leaves the
        // index at -1 but still returns true, as the argument was of a valid type.
        int32_t low = 0;
        int32_t high = listenerCount_ - 1;
        while (low <= high) {
            const int32_t middle = low + (high - low) / 2;
            if (listeners_[middle].number == number) {
                index = middle;
                break;
            }
            if (listeners_[middle].number < number) {
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        return true;
    }
    if (!argument.IsCallableObject()) return false;
    for (int32_t i = 0; i < listenerCount_; ++i) {
        if (DYNAMIC_OBJECT::ValueEquals(listeners_[i].listener, argument.GetObject())) {
            index = i;
            break;
        }
    }
    return true;
}

int32_t EVENT_OBJECT::UpdateListener(uint32_t member, CALL_ARGS& frame) {
    int32_t index = -1;
    if (frame.count < 1 || !FindListener(frame.GetArg(0), index)) return 0;
    if (index >= 0) {
        if (member == ATOM_UNREGISTER) {
            RemoveListenerAt(index);
        } else {
            // Pausing keeps the entry's number and place in the order, so resuming needs no new
            // registration.
            listeners_[index].enabled = member == ATOM_RESUME ? 1 : 0;
        }
    }
    frame.stack->PushInt(index >= 0 ? 1 : 0);
    return 1;
}

void EVENT_OBJECT::RemoveListenerAt(int32_t index) {
    DYNAMIC_OBJECT* listener = listeners_[index].listener;
    // Closes the gap and keeps the order: removing index 1 of 4 moves 2 entries down. For the last
    // entry the move is 0 bytes.
    std::memmove(&listeners_[index], &listeners_[index + 1], size_t(listenerCount_ - index - 1) * sizeof(LISTENER));
    --listenerCount_;
    // Released once the list is consistent: its destructor may call back.
    listener->Release();
}

int32_t EVENT_OBJECT::Register(DYNAMIC_OBJECT* listener) {
    if (listener == nullptr || (listener->QueryCapability(MEMBER_CALL) & CAN_CALL) == 0) return 0;
    for (int32_t i = 0; i < listenerCount_; ++i) {
        if (DYNAMIC_OBJECT::ValueEquals(listeners_[i].listener, listener)) return 0;
    }
    if (listenerCount_ == listenerCapacity_) {
        // Grows by half plus 2, so that an empty array can grow as well: 0, 2, 5, 9, 15.
        listenerCapacity_ = listenerCapacity_ + listenerCapacity_ / 2 + 2;
        listeners_ = static_cast<LISTENER*>(ReallocMemory(listeners_, size_t(listenerCapacity_) * sizeof(LISTENER)));
    }
    listener->AddRef();
    // Numbers only grow: appending keeps the list in number order.
    const int32_t number = nextNumber_++;
    listeners_[listenerCount_++] = LISTENER{number, listener, 1};
    return number;
}

void EVENT_OBJECT::CallHandler(DYNAMIC_OBJECT* handler, const VARIANT_ARRAY& arguments) {
    // Each handler gets a fresh stack, so replacing or removing items there does not affect the
    // next handler.
    VARIANT_ARRAY stack(arguments.GetCount() + 1);
    stack.AddObject(this);
    for (int32_t i = 0; i < arguments.GetCount(); ++i) stack.AddCopy(arguments[i]);
    DYNAMIC_OBJECT::Invoke(handler, stack, 0);
}

int32_t EVENT_OBJECT::Fire(const VARIANT_ARRAY& stack, int32_t first, int32_t count) {
    // Refused before the marks are reset, since they still belong to the outer trigger.
    if (firing_ != 0) return 0;
    firing_ = 1;
    propagationStopped_ = 0;
    defaultPrevented_ = 0;
    // A listener may drop the last other reference to the event.
    AddRef();

    // Copies of the arguments, and a snapshot of the listeners: what the
    // listeners change takes effect with the next trigger.
    VARIANT_ARRAY arguments(count);
    for (int32_t i = 0; i < count; ++i) arguments.AddCopy(stack[first + i]);
    const int32_t snapshotCount = listenerCount_;
    LISTENER* snapshot = nullptr;
    if (snapshotCount > 0) {
        snapshot = static_cast<LISTENER*>(AllocMemory(size_t(snapshotCount) * sizeof(LISTENER)));
        std::memcpy(snapshot, listeners_, size_t(snapshotCount) * sizeof(LISTENER));
        // These references keep the copied pointers valid: a listener unregistered by an earlier
        // one is still called in this trigger.
        for (int32_t i = 0; i < snapshotCount; ++i) snapshot[i].listener->AddRef();
    }

    for (int32_t i = 0; i < snapshotCount; ++i) {
        if (snapshot[i].enabled == 0) continue;
        CallHandler(snapshot[i].listener, arguments);
        if (propagationStopped_ != 0) break;
    }
    // Stopping propagation ends the loop above but does not hold back the default handler; that
    // takes prevent_default. The handler is read after the listeners have run, so replacing it
    // from a listener takes effect in this same trigger.
    if (defaultHandler_.Get() != nullptr && defaultPrevented_ == 0) {
        // Holds the handler while it runs, even if it sets DEFAULT to nil.
        const DYNAMIC_OBJECT_REF handler(defaultHandler_.Get());
        CallHandler(handler.Get(), arguments);
    }

    // Cleared before the releases below, so a listener's destructor can trigger the event anew.
    firing_ = 0;
    for (int32_t i = 0; i < snapshotCount; ++i) snapshot[i].listener->Release();
    FreeMemory(snapshot);
    arguments.Free();
    Release();
    return 1;
}
