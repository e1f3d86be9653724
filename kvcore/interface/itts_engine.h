// ITTS_ENGINE: a speech engine, which turns a sentence into sound for a
// speech controller. Engines are services chosen by a short kind through
// ITTS_ENGINE_FACTORY ("prerec" for the prerecorded engine).
#pragma once

#include <cstdint>
#include <map>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class ITTS_CONTROLLER;
class SPEECH_REQUEST;
class VOICE_PACKAGE;

class ITTS_ENGINE : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // An engine parameter pair, passed on by the controller.
    virtual int32_t SetParameter(int32_t a, int32_t b) = 0;
    // Makes the voice current (loading what belongs to it); true when the
    // engine can speak with it.
    [[nodiscard]] virtual bool SetLanguageAndVoice(VOICE_PACKAGE* voice) = 0;
    // Starts speaking the request's text for the controller, which hears of
    // the end through its SayEnded.
    [[nodiscard]] virtual bool Say(ITTS_CONTROLLER* controller, const SPEECH_REQUEST& request) = 0;
    // Whether the text could be spoken with the current voice.
    virtual bool IsSayable(const WSTRING& text) = 0;
    virtual void Stop() = 0;
    // Raised priority while preparing and saying, set by the controller.
    virtual bool SetRaisedPriority(bool raised) = 0;
    // 1 for an engine that plays recorded files itself, 0 for one that
    // writes samples into a sound bridge.
    virtual int32_t IsPrerecorded() = 0;
    // The rate of the mono 16-bit samples a synthesising engine writes into
    // its bridge; 0 for an engine that writes none.
    virtual int32_t GetSampleRate() = 0;
    virtual int32_t SetOption(int32_t value) = 0;
    virtual void GetVoiceInfo(WSTRING* out) = 0;
    virtual void GetEngineName(WSTRING* out) = 0;
    // Adds the engine's names by key.
    virtual void GetEngineNames(std::map<uint32_t, WSTRING>* names) = 0;
    // The voice's two engine settings.
    virtual bool ApplyVoiceSetting0(int32_t value) = 0;
    virtual bool ApplyVoiceSetting1(int32_t value) = 0;
    // Replaces listed words of the text by random alternatives.
    virtual int32_t ReplaceRandomWords(WSTRING* text) = 0;
    // Loads the phrase variants of the voice.
    [[nodiscard]] virtual bool LoadVariants(VOICE_PACKAGE* voice) = 0;
};

class ITTS_ENGINE_FACTORY : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The engine kind names the implementation of ITTS_ENGINE.
    virtual void RegisterEngine(const CSTRING& kind, const CSTRING& implementationName) = 0;
    // The engine of that kind with one reference (the caller releases it
    // under ITTS_ENGINE::NAME()); null for an unknown kind.
    virtual ITTS_ENGINE* CreateEngine(const CSTRING& kind) = 0;
};
