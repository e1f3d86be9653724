/*
 * Keeps a process-wide list of named transition kinds, each a thin call into the current surface.
 * Static registration objects link their cells into the list; a caller walks it with
 * FirstTransitionCell and NextTransitionCell and makes a transition through a record's create.
 * SetImages has to come before DrawFrame, which hands both sprites to the surface along with the
 * percentage.
 */
#include "graphics/core/screen_transition.h"

#include <cstring>
#include <new>

#include "graphics/core/isurface.h"
#include "kvcore/interface/inightmode_manager.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Both start from constants, so they already hold 0 and null when the constructors of the
// registrations below use them.
intptr_t g_head = 0;
TRANSITION_CELL* g_tail = nullptr;

TRANSITION_CELL* CellOf(intptr_t link) {
    return link == 0 || link == -1 ? nullptr : reinterpret_cast<TRANSITION_CELL*>(link);
}

// A kind: the surface operation it calls.
template <void (ISURFACE::*DRAW)(RENDER_CONTEXT*, int32_t, LAYER_SPRITE*, LAYER_SPRITE*)>
class SURFACE_TRANSITION : public SCREEN_TRANSITION {
public:
    void DrawFrame(RENDER_CONTEXT* target, int32_t percent) override {
        if (ISURFACE* surface = GetTheSurface()) (surface->*DRAW)(target, percent, from_, to_);
    }
    static SCREEN_TRANSITION* Create() { return new (std::nothrow) SURFACE_TRANSITION(); }
};

// "white_fade": through black instead of white at night.
class WHITE_FADE : public SCREEN_TRANSITION {
public:
    void DrawFrame(RENDER_CONTEXT* target, int32_t percent) override {
        bool night = false;
        SERVICE_REF<INIGHTMODE_MANAGER> nightMode;
        // Without the manager, night stays false and the fade goes through white.
        if (nightMode.Acquire()) night = nightMode->IsNightMode();
        nightMode.Release();
        if (ISURFACE* surface = GetTheSurface()) surface->DrawWhiteFade(target, percent, from_, to_, night);
    }
    static SCREEN_TRANSITION* Create() { return new (std::nothrow) WHITE_FADE(); }
};

// A kind's record and cell, linked when the program starts.
struct TRANSITION_REGISTRATION {
    // The cell points at the factory beside it and the list points at the cell, so a registration
    // must stay at its address while the list is in use.
    TRANSITION_REGISTRATION(const char* name, SCREEN_TRANSITION* (*create)())
        : factory{name, static_cast<int32_t>(std::strlen(name)), create}, cell{0, &factory} {
        LinkTransitionFactory(&g_head, &g_tail, &cell);
    }
    TRANSITION_FACTORY factory;
    TRANSITION_CELL cell;
};

// Objects in one source file are constructed in the order of their definitions, so this is also
// the list order: vert_scroll first, white_fade last.
TRANSITION_REGISTRATION g_vertScroll("vert_scroll", &SURFACE_TRANSITION<&ISURFACE::DrawVertScroll>::Create);
TRANSITION_REGISTRATION g_horzScroll("horz_scroll", &SURFACE_TRANSITION<&ISURFACE::DrawHorzScroll>::Create);
TRANSITION_REGISTRATION g_horzSlide("horz_slide", &SURFACE_TRANSITION<&ISURFACE::DrawHorzSlide>::Create);
TRANSITION_REGISTRATION g_horzSplit("horz_split", &SURFACE_TRANSITION<&ISURFACE::DrawHorzSplit>::Create);
TRANSITION_REGISTRATION g_vertSplit("vert_split", &SURFACE_TRANSITION<&ISURFACE::DrawVertSplit>::Create);
TRANSITION_REGISTRATION g_blinds("blinds", &SURFACE_TRANSITION<&ISURFACE::DrawBlinds>::Create);
TRANSITION_REGISTRATION g_flowBlinds("flow_blinds", &SURFACE_TRANSITION<&ISURFACE::DrawFlowBlinds>::Create);
TRANSITION_REGISTRATION g_fade("fade", &SURFACE_TRANSITION<&ISURFACE::DrawFade>::Create);
TRANSITION_REGISTRATION g_flowFade("flow_fade", &SURFACE_TRANSITION<&ISURFACE::DrawFlowFade>::Create);
TRANSITION_REGISTRATION g_whiteFade("white_fade", &WHITE_FADE::Create);

}  // namespace

void LinkTransitionFactory(intptr_t* head, TRANSITION_CELL** tail, TRANSITION_CELL* cell) {
    // The last cell holds -1 rather than 0, so this test recognises it as linked too, and linking
    // it again cannot tie the list into a ring.
    if (cell == nullptr || cell->next != 0) return;
    if (*tail == nullptr) {
        TRANSITION_CELL* walk = CellOf(*head);
        while (walk && CellOf(walk->next)) walk = CellOf(walk->next);
        *tail = walk;
    }
    if (*tail == nullptr) {
        cell->next = *head == 0 ? -1 : *head;
        *head = reinterpret_cast<intptr_t>(cell);
    } else {
        // The first cell linked got -1 as its next; the second takes that -1 over from the tail,
        // whose next then points at the second.
        cell->next = (*tail)->next == 0 ? -1 : (*tail)->next;
        (*tail)->next = reinterpret_cast<intptr_t>(cell);
    }
    *tail = cell;
}

intptr_t GetTransitionFactories() { return g_head; }

const TRANSITION_CELL* FirstTransitionCell(intptr_t head) { return CellOf(head); }

const TRANSITION_CELL* NextTransitionCell(const TRANSITION_CELL* cell) { return cell ? CellOf(cell->next) : nullptr; }

void SCREEN_TRANSITION::SetImages(LAYER_SPRITE* from, LAYER_SPRITE* to) {
    from_ = from;
    to_ = to;
}

void SCREEN_TRANSITION::Clear() {
    from_ = nullptr;
    to_ = nullptr;
}
