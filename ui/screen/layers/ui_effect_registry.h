// The UI effect programs of the effect layers: the screen transitions the
// graphics register at start-up ("vert_scroll" ... "white_fade"), one
// program each, found by name. The registry is process-wide, built on
// first use, and its programs are deleted when the program ends.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class LAYER_SPRITE;
struct RENDER_CONTEXT;

class UI_EFFECT_PROGRAM {
public:
    virtual ~UI_EFFECT_PROGRAM() = default;
    // Resets the parameters.
    virtual void Begin() = 0;
    // One parameter: its time in percent, its name and its value.
    virtual void SetParameter(int32_t time, const char* name, int32_t nameLength, int32_t value) = 0;
    // The pictures of progress 0 and 100; the caller keeps them.
    virtual void SetPictures(LAYER_SPRITE* from, LAYER_SPRITE* to) = 0;
    // Draws the picture at percent (1 to 99).
    virtual void DrawFrame(RENDER_CONTEXT* context, int32_t percent) = 0;
    virtual void End() = 0;
};

// One effect program for each transition factory of the list (its head),
// entered under the factory's name; a name met twice keeps the later one.
std::map<std::string, std::unique_ptr<UI_EFFECT_PROGRAM>> MakeUiEffects(intptr_t head);

// The program of that name (borrowed; it lives until the program ends), or
// null.
UI_EFFECT_PROGRAM* FindUiEffect(const std::string& name);

// Tests: enters the program under the name (replacing one of that name)
// and answers the one it replaced, or null.
std::unique_ptr<UI_EFFECT_PROGRAM> ReplaceUiEffect(const std::string& name, std::unique_ptr<UI_EFFECT_PROGRAM> program);
