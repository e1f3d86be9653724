// STROKE_GESTURE_RECOGNIZER: names a one-pointer stroke by where it starts
// and ends on the screen and by the directions it takes, and runs the
// script handler registered for that name (STROKE_HANDLERS, the screen
// method "GESTURE"). The input dispatcher feeds it every primary pointer
// record after handling the record itself.
//
// Zones: the letters A-I name the top-left, top-middle, top-right,
// middle-left, centre, middle-right, bottom-left, bottom-middle and
// bottom-right zones of the display; a point outside every zone has none.
// Directions: 0 down, 1 down-right, 2 right, 3 up-right, 4 up, 5 up-left,
// 6 left, 7 down-left; a circle folds into 9 and 1 (counter-clockwise on
// the screen) or 9 and 0 (clockwise). A name is the start zone, the end
// zone and at most 20 direction digits ("DF2"). Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "basic/dynamic_object.h"

#include <cstdint>
#include <string>
#include <vector>

class KVUI_SCREEN;

// The handlers of stroke names, in the order registered.
class STROKE_HANDLERS {
public:
    STROKE_HANDLERS() = default;
    STROKE_HANDLERS(const STROKE_HANDLERS&) = delete;
    STROKE_HANDLERS& operator=(const STROKE_HANDLERS&) = delete;

    // Adds the entry, or replaces the handler and the flag of the entry of
    // that name. runWhenDisabled: the handler runs while the UI is disabled.
    void Set(const std::string& name, DYNAMIC_OBJECT* handler, bool runWhenDisabled);
    void Remove(const std::string& name);
    void Clear() { entries_.clear(); }
    struct ENTRY {
        std::string name;
        DYNAMIC_OBJECT_REF handler;
        bool runWhenDisabled;
    };
    const ENTRY* Find(const std::string& name) const;
    const std::vector<ENTRY>& GetEntries() const { return entries_; }
    size_t GetCount() const { return entries_.size(); }

private:
    std::vector<ENTRY> entries_;
};

// The first entry named exactly `name` (byte comparison); `index` gets its
// position, or the list's size when none matches.
const STROKE_HANDLERS::ENTRY* FindHandlerByName(const std::vector<STROKE_HANDLERS::ENTRY>& list,
                                                const std::string& name, size_t* index);

class STROKE_GESTURE_RECOGNIZER {
public:
    static constexpr int32_t NO_DIRECTION = -1;
    static constexpr char NO_ZONE = 0;
    static constexpr size_t MAX_DIGITS = 20;

    // Reads the "gestures" settings for the screen's display (doubled
    // with the double-size flag). The screen and the handlers are borrowed
    // and outlive the recogniser.
    STROKE_GESTURE_RECOGNIZER(KVUI_SCREEN& screen, STROKE_HANDLERS& handlers);
    // Reads the settings again for a display of that size (a press does
    // so when the display's size changed).
    void ReadSettings(int32_t width, int32_t height);

    // A pointer record of the dispatcher: 4 starts a stroke, 3 adds a
    // sample while tracking, 5 ends the stroke and handles its name; other
    // types are ignored.
    void OnPointer(uint32_t type, int32_t x, int32_t y);
    // One sample of the stroke; `final` for the release's.
    void AddSample(int32_t x, int32_t y, bool final);
    // The end point: the directions fold, the name is built and handled.
    void AddPoint(int32_t x, int32_t y);
    // Runs the handler of the name or of its shorter forms; true when an
    // entry with a handler was found (also when the disabled UI kept it
    // from running).
    bool HandleGesture(const std::string& name);

    // The zone letter of a point, or NO_ZONE.
    char ZoneOf(int32_t x, int32_t y) const;
    // The direction code from (x0, y0) to (x1, y1); NO_DIRECTION when
    // they coincide.
    static int32_t DirectionOf(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Runs of at least five codes that keep turning the same way become
    // 9 and 1 (rising) or 9 and 0 (falling).
    static std::vector<int32_t> FoldCircles(const std::vector<int32_t>& codes);

    int32_t GetBorderWidth() const { return borderWidth_; }
    int32_t GetBorderHeight() const { return borderHeight_; }
    const std::vector<int32_t>& GetDirections() const { return directions_; }
    // The name the last finished stroke got (empty for none).
    const std::string& GetLastName() const { return lastName_; }

private:
    KVUI_SCREEN& screen_;
    STROKE_HANDLERS& handlers_;
    bool tracking_ = false;
    char startZone_ = NO_ZONE;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t borderWidth_ = 0;
    int32_t borderHeight_ = 0;
    int32_t movementDistance_ = 0;
    int32_t turnDistance_ = 0;
    int32_t wobble_ = 0;
    int32_t startX_ = 0;
    int32_t startY_ = 0;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
    std::vector<int32_t> directions_;
    std::string lastName_;
};
