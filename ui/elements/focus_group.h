// FOCUS_GROUP: a numbered set of elements (their FOCUS_GROUP attribute)
// with its own remembered focus and its own trapping. The input
// dispatcher makes the groups on demand; scripts reach them through
// Focus.groups. Both modes are three-valued: 0 on, 1 off, 2 the
// dispatcher's screen-wide default. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/elements/weak_object_ref.h"

#include <cstdint>

template <class KIND>
class PROPERTY_TABLE;

// The screen-wide defaults the groups fall back to.
struct FOCUS_GROUP_DEFAULTS {
    bool rememberLastFocus = true;
    bool trapFocus = true;
    bool cyclic = false;
};

class FOCUS_GROUP : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;
    static constexpr uint8_t MODE_ON = 0;
    static constexpr uint8_t MODE_OFF = 1;
    static constexpr uint8_t MODE_DEFAULT = 2;
    // Property ids.
    static constexpr uint32_t ATOM_ID = 244;
    static constexpr uint32_t ATOM_TRAPFOCUS = 245;
    static constexpr uint32_t ATOM_REMEMBER_LAST_FOCUS = 250;
    // The private id ("2hf") that answers the group itself as a raw
    // pointer.
    static constexpr uint32_t ATOM_SELF_POINTER = 0x666832;

    // Both modes MODE_DEFAULT; group 0 (the elements without a group)
    // remembers its last focus and never traps, whatever is written. The
    // defaults are borrowed and outlive the group.
    FOCUS_GROUP(const FOCUS_GROUP_DEFAULTS& defaults, int32_t id);

    int32_t GetId() const { return id_; }
    uint8_t GetRememberMode() const { return remember_; }
    uint8_t GetTrapMode() const { return trap_; }
    void SetRememberMode(uint8_t mode) { remember_ = mode; }
    void SetTrapMode(uint8_t mode) { trap_ = mode; }
    // The modes resolved through the defaults.
    bool Remembers() const;
    bool Traps() const;

    // The element that last had the focus in the group; null once it died.
    DYNAMIC_OBJECT* GetLastFocus() const { return lastFocus_.Get(); }
    void SetLastFocus(DYNAMIC_OBJECT* element) { lastFocus_.Set(element); }

    // ID as an int; TRAPFOCUS and REMEMBER_LAST_FOCUS as 0/1; the private
    // id as the group's own pointer.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // TRAPFOCUS and REMEMBER_LAST_FOCUS: nil back to the default, else
    // the value's truth; false (nothing taken) for group 0.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<FOCUS_GROUP>& Properties();

    // The group a value names: a FOCUS_GROUP object, or null.
    static FOCUS_GROUP* FromValue(const VARIANT& value);

private:
    static bool Resolve(uint8_t mode, bool fallback) { return mode == MODE_DEFAULT ? fallback : mode == MODE_ON; }

    WEAK_OBJECT_REF lastFocus_;
    const FOCUS_GROUP_DEFAULTS* defaults_;
    int32_t id_;
    uint8_t remember_ = MODE_DEFAULT;
    uint8_t trap_ = MODE_DEFAULT;
};
