// Screen transitions: the UI captures the old and the new picture as two
// sprites and asks a transition, frame after frame, for the picture between
// them at a progress in percent (0 the old, 100 the new). The current
// surface composes it (its DrawVertScroll ... DrawWhiteFade).
//
// Each of the ten kinds has a factory record that a static initialiser
// links into one process-wide list; the UI walks the list once and makes
// one transition of each kind.
#pragma once

#include <cstdint>

class LAYER_SPRITE;
class SCREEN_TRANSITION;
struct RENDER_CONTEXT;

struct TRANSITION_FACTORY {
    const char* name;
    int32_t nameLength;
    // A new transition, or null when memory runs out.
    SCREEN_TRANSITION* (*create)();
};

// One link of the list: next is 0 while not linked and -1 at the end.
struct TRANSITION_CELL {
    intptr_t next;
    const TRANSITION_FACTORY* factory;
};

// Links the cell behind *tail (found from the head when still null); a
// cell already linked is left alone.
void LinkTransitionFactory(intptr_t* head, TRANSITION_CELL** tail, TRANSITION_CELL* cell);
// The head of the process-wide list (0 while empty).
intptr_t GetTransitionFactories();
// The cell after cell, or null at the end.
const TRANSITION_CELL* NextTransitionCell(const TRANSITION_CELL* cell);
// The first cell of a list head, or null.
const TRANSITION_CELL* FirstTransitionCell(intptr_t head);

class SCREEN_TRANSITION {
public:
    SCREEN_TRANSITION() = default;
    virtual ~SCREEN_TRANSITION() = default;
    SCREEN_TRANSITION(const SCREEN_TRANSITION&) = delete;
    SCREEN_TRANSITION& operator=(const SCREEN_TRANSITION&) = delete;

    virtual void Reserved1() {}
    virtual void Reserved2() {}
    // The two pictures; the caller keeps them.
    virtual void SetImages(LAYER_SPRITE* from, LAYER_SPRITE* to);
    // Composes the picture at percent into the target through the current
    // surface.
    virtual void DrawFrame(RENDER_CONTEXT* target, int32_t percent) = 0;
    virtual void Clear();

    LAYER_SPRITE* GetFrom() const { return from_; }
    LAYER_SPRITE* GetTo() const { return to_; }

protected:
    LAYER_SPRITE* from_ = nullptr;
    LAYER_SPRITE* to_ = nullptr;
};
