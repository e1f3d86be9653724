// LIST2_FOCUS: a list and the input focus: the entry whose row holds the
// focus, the focus moved to an entry's row (its element group realised and
// scrolled into view as needed) or along with a page scroll, the focused
// entry followed through FOCUS and FOCUSOUT of the rows and through the
// scroll animation, the direction keys the dispatcher offers when its
// search found nothing ("GAIN_FOCUS"), focus trapping ("TRAPFOCUS"), and
// the first visible entry kept across an orientation change
// ("KEEP_FIRST_VISIBLE"). It works on the list it belongs to; its
// listeners are known by the list.
#pragma once

#include <cstdint>
#include <memory>

class COMMON;
class DYNAMIC_OBJECT;
class ELEMENT_GROUP;
class KVUI_INPUT;
class LIST2;
struct LIST_ROW_POSITION;
struct UI_EVENT;

class LIST2_FOCUS {
public:
    explicit LIST2_FOCUS(LIST2& list);
    ~LIST2_FOCUS();
    LIST2_FOCUS(const LIST2_FOCUS&) = delete;
    LIST2_FOCUS& operator=(const LIST2_FOCUS&) = delete;

    LIST2& List() const { return list_; }
    // The dispatcher of the running screen, null without one.
    static KVUI_INPUT* CurrentInput();

    // The focused entry, -1 when no row of the list holds the focus.
    int32_t GetFocusedRow() const { return focusedRow_; }
    void SetFocusedRow(int32_t row) { focusedRow_ = row; }
    // "TRAPFOCUS": 0 off; 1 a focus leaving a row moves on to the next row
    // that takes it; 2 as 1, and the focus stays when none does.
    int32_t GetTrapFocus() const { return trapFocus_; }
    void SetTrapFocus(int32_t trap) { trapFocus_ = trap; }
    // "SMOOTHFOCUS": the scrolls that follow the focus animate.
    void SetSmoothFocus(bool on) { smoothFocus_ = on; }
    // "GAIN_FOCUS": the list takes direction keys while none of its rows
    // holds the focus.
    bool GainsFocus() const { return gainFocus_; }
    void SetGainFocus(bool on);
    // "KEEP_FIRST_VISIBLE".
    bool KeepsFirstVisible() const { return keepFirstVisible_; }
    void SetKeepFirstVisible(bool on) { keepFirstVisible_ = on; }

    // Gives the focus to the entry's row (scrolled to and realised when it
    // is not); the key's direction (0 none) guides the pick inside the row.
    // The focused entry succeeds at once; false when no element of the row
    // takes the focus, the scroll and the focused entry left as they were.
    bool MoveFocusToEntry(int32_t entry, int32_t key);
    // After a page scroll to `target`: a row visible there (first the one
    // `offset` pixels below the target, then the others from the top,
    // each from the focused entry's column outwards) takes the focus; the
    // scroll value stays. False when none did (the focused entry stays).
    bool MoveFocusByScroll(int32_t target, int32_t offset);
    // A page scroll to `target` takes the focus along when a row has it.
    void FocusWithPage(int32_t target);
    // A direction key (1 left, 2 right, 3 up, 4 down) the dispatcher's
    // search found no element for: steps by one entry (1, 2) or a row
    // (3, 4) until an entry takes the focus, wrapping once for a cyclic or
    // circular list. Only while the focus is in the list or GAIN_FOCUS.
    bool HandleDirectionKey(COMMON* from, int32_t direction);
    // The focused entry becomes the one whose row holds the focused element;
    // once the scroll has `ended`, a focus left on a row scrolled off the
    // page, or lost with its row, moves to the row of the page nearest to
    // where it was.
    void FollowFocusedRow(bool ended);

    // Whether the object lies in the list's rows.
    bool ContainsObject(DYNAMIC_OBJECT* object) const;
    // The entry whose shown row holds the object, -1 when none.
    int32_t EntryOfObject(DYNAMIC_OBJECT* object) const;

    // The listeners of the rows' focus events.
    void AddFocusListeners();
    void RemoveFocusListeners();
    // In (out of) the dispatcher's list of objects offered the direction keys.
    void JoinFocusTakers();
    void LeaveFocusTakers();
    bool IsFocusTaker() const { return focusTakerInput_ != nullptr; }
    // The listeners of the orientation change while the list shows and
    // KEEP_FIRST_VISIBLE is set.
    void UpdateOrientationListeners();
    bool HasOrientationListeners() const { return orientationInput_ != nullptr; }

private:
    class NAVIGATION;
    // The dispatcher is the one of the running screen still.
    static bool InputStillRuns(KVUI_INPUT* input);
    // The strategy's pick among the group's focus-taking elements gets the
    // focus; true when it has it.
    bool FocusGroup(ELEMENT_GROUP& group, int32_t key);
    // The scroll value that shows the row in the middle of the page.
    int32_t CentredFocusTarget(const LIST_ROW_POSITION& row);
    // The next entry from `from` in the key's direction that takes the
    // focus, within the first and last index.
    bool StepFocus(int32_t from, int32_t key, bool wrap);
    void OnRowFocus(UI_EVENT& event);
    void OnRowFocusOut(UI_EVENT& event);
    void OnOrientationBegin(UI_EVENT& event);
    void OnOrientationEnded(UI_EVENT& event);

    LIST2& list_;
    int32_t focusedRow_ = -1;
    int32_t trapFocus_ = 0;
    bool gainFocus_ = false;
    bool smoothFocus_ = false;
    bool keepFirstVisible_ = true;
    int32_t savedFirstVisible_ = -1;
    std::unique_ptr<NAVIGATION> navigation_;
    KVUI_INPUT* focusInput_ = nullptr;         // where the row focus listeners are
    KVUI_INPUT* focusTakerInput_ = nullptr;    // where the navigation is offered keys
    KVUI_INPUT* orientationInput_ = nullptr;   // where the orientation listeners are
    DYNAMIC_OBJECT* orientationTarget_ = nullptr;
};
