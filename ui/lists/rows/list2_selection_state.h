// LIST2_SELECTION: how a list treats its selection (current_index): shown
// on its row, kept on screen, kept at its place on the page, brought on
// screen when the list shows (at the top or centred), and whether the
// drop gap of a drag has been confirmed; with the rules that keep the
// selection and the scroll position in step.
#pragma once

#include <cstdint>

class LIST2_SELECTION {
public:
    // "SHOWSELECTION": the current entry's row shows selected.
    bool ShowsSelection() const { return showSelection_; }
    void SetShowSelection(bool on) { showSelection_ = on; }
    // "KEEPSELECTIONONSCREEN".
    bool KeepsOnScreen() const { return keepOnScreen_; }
    void SetKeepOnScreen(bool on) { keepOnScreen_ = on; }
    // Its value 2: the selection also keeps its place on the page.
    bool KeepsPosition() const { return keepPosition_; }
    void SetKeepPosition(bool on) { keepPosition_ = on; }
    // "STARTSELECTIONONSCREEN".
    bool StartsOnScreen() const { return startOnScreen_; }
    void SetStartOnScreen(bool on) { startOnScreen_ = on; }
    // "SELECTIONONSCREENPOS" bit 0: the selection scrolled to shows at the
    // top of the page rather than in its middle.
    bool PlacesAtTop() const { return placeAtTop_; }
    void SetPlaceAtTop(bool on) { placeAtTop_ = on; }
    // A drag's drop gap the pointer entered.
    bool IsGapConfirmed() const { return gapConfirmed_; }
    void SetGapConfirmed(bool confirmed) { gapConfirmed_ = confirmed; }

    // "has next item" and "has previous item" of a current index in
    // [minimum, maximum]; a wrapping list of more than one entry has both.
    struct STEPS {
        bool down;
        bool up;
    };
    static STEPS StepValidity(int32_t value, int32_t minimum, int32_t maximum, bool wraps);
    // The scroll value that shows a row of a smooth list whole with the
    // least movement: its top when it starts above the page, its bottom
    // at the page's bottom when it ends below it, else the value as it is.
    static int32_t ScrollShowingRow(int32_t rowOffset, int32_t rowHeight, int32_t value, int32_t page);
    // The selection kept on screen: a current entry outside the entries the
    // page shows whole [firstFull, lastFull] moves to the first of them, or
    // to the last when the rows last moved backward; else it stays.
    static int32_t KeptOnScreen(int32_t current, int32_t firstFull, int32_t lastFull, bool backward);

private:
    bool showSelection_ = false;
    bool keepOnScreen_ = true;
    bool keepPosition_ = false;
    bool startOnScreen_ = false;
    bool placeAtTop_ = false;
    bool gapConfirmed_ = false;
};
