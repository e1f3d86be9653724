/*
 * Wraps the graphics' screen transitions as effect programs and keeps them in a process-wide table
 * looked up by name. MakeUiEffects walks the factory list and puts each created transition into an
 * adapter; Registry calls it once, on the first lookup or replacement. FindUiEffect hands out the
 * shared program itself, so each use runs from SetPictures through DrawFrame to End, which clears
 * the transition.
 */
#include "ui/screen/layers/ui_effect_registry.h"

#include "graphics/core/screen_transition.h"

#include <map>
#include <utility>

namespace {

// A registered screen transition as an effect program. The transitions
// take no parameters.
class TRANSITION_EFFECT : public UI_EFFECT_PROGRAM {
public:
    explicit TRANSITION_EFFECT(std::unique_ptr<SCREEN_TRANSITION> transition) : transition_(std::move(transition)) {}
    void Begin() override {}
    void SetParameter(int32_t, const char*, int32_t, int32_t) override {}
    void SetPictures(LAYER_SPRITE* from, LAYER_SPRITE* to) override { transition_->SetImages(from, to); }
    void DrawFrame(RENDER_CONTEXT* context, int32_t percent) override { transition_->DrawFrame(context, percent); }
    void End() override { transition_->Clear(); }

private:
    std::unique_ptr<SCREEN_TRANSITION> transition_;
};

// Sorted by name; a name met twice keeps the later program. Destroyed with
// the process's statics, which deletes every program.
std::map<std::string, std::unique_ptr<UI_EFFECT_PROGRAM>>& Registry() {
    static std::map<std::string, std::unique_ptr<UI_EFFECT_PROGRAM>> registry =
        MakeUiEffects(GetTransitionFactories());
    return registry;
}

}  // namespace

std::map<std::string, std::unique_ptr<UI_EFFECT_PROGRAM>> MakeUiEffects(intptr_t head) {
    std::map<std::string, std::unique_ptr<UI_EFFECT_PROGRAM>> made;
    for (const TRANSITION_CELL* cell = FirstTransitionCell(head); cell != nullptr; cell = NextTransitionCell(cell)) {
        const TRANSITION_FACTORY* factory = cell->factory;
        // A cell without a factory, a factory without a create function or one that answers null
        // costs only its own entry; the walk goes on.
        if (factory == nullptr || factory->create == nullptr) continue;
        std::unique_ptr<SCREEN_TRANSITION> transition(factory->create());
        if (transition == nullptr) continue;
        // A name met again takes the later effect.
        made[std::string(factory->name, size_t(factory->nameLength))] =
            std::make_unique<TRANSITION_EFFECT>(std::move(transition));
    }
    return made;
}

UI_EFFECT_PROGRAM* FindUiEffect(const std::string& name) {
    auto& registry = Registry();
    const auto found = registry.find(name);
    // Looking up with find keeps unknown names out of the map; operator[] would enter a null
    // program for them.
    return found != registry.end() ? found->second.get() : nullptr;
}

std::unique_ptr<UI_EFFECT_PROGRAM> ReplaceUiEffect(const std::string& name, std::unique_ptr<UI_EFFECT_PROGRAM> program) {
    auto& registry = Registry();
    std::unique_ptr<UI_EFFECT_PROGRAM> previous;
    const auto found = registry.find(name);
    if (found != registry.end()) {
        // Moved out before the erase, which would otherwise delete the program. The caller owns it
        // from here, so a pointer FindUiEffect gave out earlier lives only as long as that owner
        // keeps it.
        previous = std::move(found->second);
        registry.erase(found);
    }
    // A null program just leaves the name without an entry.
    if (program != nullptr) registry[name] = std::move(program);
    return previous;
}
