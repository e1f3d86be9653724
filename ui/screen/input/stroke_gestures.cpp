/*
 * Turns the pointer's path into a short name and runs the handler stored under that name. A press
 * resets the stroke and notes its start zone, moves add direction digits, and the release adds the
 * last sample, builds the name from zone letters and folded digits, and looks it up. Moves and
 * releases before the first press are ignored. Names and handlers meet in STROKE_HANDLERS, which
 * the recognizer holds by reference, so it must outlive the recognizer.
 */
#include "ui/screen/input/stroke_gestures.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/fixed_math.h"
#include "basic/variant_array.h"
#include "graphics/gui.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/kvui_screen.h"

#include <cctype>
#include <cstdlib>

namespace {

// Moves this short or shorter, summed over both axes, are not sampled; doubled with the double
// size UI.
constexpr int32_t WOBBLE = 20;

int32_t Manhattan(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return std::abs(x1 - x0) + std::abs(y1 - y0); }

// Column or row of a coordinate: 0 at the start border, 2 at the end
// border, 1 around the centre line, -1 elsewhere.
int32_t Band(int32_t value, int32_t size, int32_t border) {
    // With size 480 and border 40, values up to 40 give 0, 220 to 260 give 1, 440 and up give 2,
    // and 100 gives -1.
    if (value <= border) return 0;
    if (value >= size - border) return 2;
    if (std::abs(value - size / 2) <= border / 2) return 1;
    return -1;
}

}  // namespace

// On a miss the index is the list's size. The returned pointer goes into the vector, so adding or
// removing entries can invalidate it.
const STROKE_HANDLERS::ENTRY* FindHandlerByName(const std::vector<STROKE_HANDLERS::ENTRY>& list, const std::string& name,
                                                size_t* index) {
    size_t at = 0;
    while (at < list.size() && list[at].name != name) ++at;
    if (index != nullptr) *index = at;
    return at < list.size() ? &list[at] : nullptr;
}

// Keeps one entry per name: setting a known name overwrites its handler and flag in place.
void STROKE_HANDLERS::Set(const std::string& name, DYNAMIC_OBJECT* handler, bool runWhenDisabled) {
    size_t at = 0;
    if (FindHandlerByName(entries_, name, &at) == nullptr) {
        entries_.push_back(ENTRY{name, DYNAMIC_OBJECT_REF(handler), runWhenDisabled});
        return;
    }
    entries_[at].handler = DYNAMIC_OBJECT_REF(handler);
    entries_[at].runWhenDisabled = runWhenDisabled;
}

void STROKE_HANDLERS::Remove(const std::string& name) {
    size_t at = 0;
    if (FindHandlerByName(entries_, name, &at) != nullptr) entries_.erase(entries_.begin() + std::ptrdiff_t(at));
}

const STROKE_HANDLERS::ENTRY* STROKE_HANDLERS::Find(const std::string& name) const {
    return FindHandlerByName(entries_, name, nullptr);
}

STROKE_GESTURE_RECOGNIZER::STROKE_GESTURE_RECOGNIZER(KVUI_SCREEN& screen, STROKE_HANDLERS& handlers)
    : screen_(screen), handlers_(handlers) {
    ReadSettings(screen.GetScreenWidth(), screen.GetScreenHeight());
}

void STROKE_GESTURE_RECOGNIZER::ReadSettings(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    const int32_t scale = IsUiDoubleSize() ? 2 : 1;
    movementDistance_ = ReadConfigInt(u"gestures", u"movement_distance", 40) * scale;
    turnDistance_ = ReadConfigInt(u"gestures", u"dir_change_distance", 80) * scale;
    const int32_t borderHeight = ReadConfigInt(u"gestures", u"border_height", 40);
    // The default keeps the screen's proportions: 40 at 800 by 480 gives 66. It uses the unscaled
    // height, so the scale is applied once, below.
    const int32_t borderWidth = ReadConfigInt(u"gestures", u"border_width", height > 0 ? borderHeight * width / height : 0);
    borderHeight_ = borderHeight * scale;
    borderWidth_ = borderWidth * scale;
    wobble_ = WOBBLE * scale;
}

char STROKE_GESTURE_RECOGNIZER::ZoneOf(int32_t x, int32_t y) const {
    const int32_t column = Band(x, width_, borderWidth_);
    const int32_t row = Band(y, height_, borderHeight_);
    if (column < 0 || row < 0) return NO_ZONE;
    return char('A' + column + 3 * row);
}

int32_t STROKE_GESTURE_RECOGNIZER::DirectionOf(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x0 == x1 && y0 == y1) return NO_DIRECTION;
    // 0 along +y (down the screen), counting toward +x.
    const int32_t turn = FixedAtan2(y1 - y0, x1 - x0);
    // 2048 is half a turn. Adding 382 (360 plus 22) keeps the sum positive and centres each 45
    // degree sector: right is 90, and 472 / 45 = 10, modulo 8 gives 2. Up gives 4 and left gives
    // 6.
    const int32_t degrees = turn * 180 / 2048;
    return ((degrees + 382) / 45) % 8;
}

// Replaces five or more codes that keep turning one way, by one or two eighths a step, with 9 and
// a turn digit. 0 1 2 3 4 becomes 9 1, and 0 7 6 5 4 becomes 9 0. Shorter runs are copied
// unchanged. 9 cannot clash with a direction, as those end at 7.
std::vector<int32_t> STROKE_GESTURE_RECOGNIZER::FoldCircles(const std::vector<int32_t>& codes) {
    std::vector<int32_t> folded;
    const size_t count = codes.size();
    size_t start = 0;
    while (start < count) {
        const bool rising = start + 1 >= count || (codes[start + 1] - codes[start] + 8) % 8 < 4;
        size_t end = start + 1;
        while (end < count) {
            const int32_t step = (codes[end] - codes[end - 1] + 8) % 8;
            const bool continues = rising ? (step == 1 || step == 2) : (step == 7 || step == 6);
            if (!continues) break;
            ++end;
        }
        if (end - start >= 5) {
            folded.push_back(9);
            folded.push_back(rising ? 1 : 0);
        } else {
            folded.insert(folded.end(), codes.begin() + long(start), codes.begin() + long(end));
        }
        start = end;
    }
    return folded;
}

void STROKE_GESTURE_RECOGNIZER::OnPointer(uint32_t type, int32_t x, int32_t y) {
    switch (type) {
    case UI_EVENT_PRESS:
        if (screen_.GetScreenWidth() != width_ || screen_.GetScreenHeight() != height_) {
            ReadSettings(screen_.GetScreenWidth(), screen_.GetScreenHeight());
        }
        tracking_ = true;
        startX_ = lastX_ = x;
        startY_ = lastY_ = y;
        directions_.clear();
        // Taken now because startX_ and startY_ move along with each turn.
        startZone_ = ZoneOf(x, y);
        break;
    case UI_EVENT_MOVE:
        if (tracking_) AddSample(x, y, false);
        break;
    case UI_EVENT_RELEASE:
        if (!tracking_) break;
        tracking_ = false;
        // Must come before AddPoint, so that the last stretch is in the name.
        AddSample(x, y, true);
        AddPoint(x, y);
        break;
    default:
        break;
    }
}

// Compares the heading from the segment's start with the one from the last sample. When they
// differ, the next segment starts at the last sample, but this sample still records the old
// segment's heading. With the default distance of 40, samples going down from y 100 to 130 and 155
// add nothing at 30 travelled, then a single 0 at 55.
void STROKE_GESTURE_RECOGNIZER::AddSample(int32_t x, int32_t y, bool final) {
    if (!final && Manhattan(lastX_, lastY_, x, y) <= wobble_) return;
    const int32_t travelled = Manhattan(startX_, startY_, x, y);
    const int32_t heading = DirectionOf(startX_, startY_, x, y);
    const int32_t latest = DirectionOf(lastX_, lastY_, x, y);
    if (heading != NO_DIRECTION) {
        const bool turned = heading != latest;
        if (turned) {
            startX_ = lastX_;
            startY_ = lastY_;
        }
        if (travelled > movementDistance_ || (turned && travelled > turnDistance_)) {
            if (directions_.empty() || directions_.back() != heading) directions_.push_back(heading);
        }
    }
    lastX_ = x;
    lastY_ = y;
}

void STROKE_GESTURE_RECOGNIZER::AddPoint(int32_t x, int32_t y) {
    const std::vector<int32_t> folded = FoldCircles(directions_);
    std::string name;
    // The end letter is added only after a start letter. A stroke from the top left to the top
    // right corner gives AC2; a tap outside the zones gives an empty name and runs nothing.
    if (startZone_ != NO_ZONE) {
        name.push_back(startZone_);
        const char endZone = ZoneOf(x, y);
        if (endZone != NO_ZONE) name.push_back(endZone);
    }
    for (size_t i = 0; i < folded.size() && i < MAX_DIGITS; ++i) name.push_back(char('0' + folded[i]));
    lastName_ = name;
    if (!name.empty()) HandleGesture(name);
}

// Tries the full name, then without the end zone, then the digits alone: AC2, A2, 2. A name of
// letters only has no such fallback.
bool STROKE_GESTURE_RECOGNIZER::HandleGesture(const std::string& name) {
    const STROKE_HANDLERS::ENTRY* entry = handlers_.Find(name);
    if (entry == nullptr && name.size() >= 2 && !std::isdigit(static_cast<unsigned char>(name[0]))) {
        const size_t letters = std::isdigit(static_cast<unsigned char>(name[1])) ? 1 : 2;
        if (name.size() > letters) {
            entry = handlers_.Find(name.substr(0, 1) + name.substr(letters));
            if (entry == nullptr) entry = handlers_.Find(name.substr(letters));
        }
    }
    if (entry == nullptr || entry->handler.Get() == nullptr) return false;
    // On a disabled screen the gesture counts as handled although its handler is not run.
    if (!screen_.IsEnabled() && !entry->runWhenDisabled) return true;
    LOG(kvui, 3, "HandleGesture %s", entry->name.c_str());
    // Held: the handler may remove its own entry.
    DYNAMIC_OBJECT_REF handler = entry->handler;
    VARIANT_ARRAY arguments;
    screen_.RunHandler(handler.Get(), arguments);
    return true;
}
