// VOICE_PACKAGE: what a speech engine reads of the current voice package of
// the regional settings: its identity, the folder its phrase files are in
// and the archives of external content. The regional settings own the
// package; an engine borrows it while it is current.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class ROOTDIR;

class VOICE_PACKAGE {
public:
    virtual ~VOICE_PACKAGE() = default;

    // Loads the package unless it is loaded; false when it cannot be.
    [[nodiscard]] virtual bool Load() = 0;
    // The text that tells voices apart (a change of voice changes it).
    virtual WSTRING GetIdText() = 0;
    // The two display names joined as "%s - %s".
    virtual WSTRING GetDescription() = 0;
    virtual int32_t GetNumericId() = 0;
    // The directory of the package's files; null when there is none.
    virtual ROOTDIR* GetContentRoot() = 0;
    // The directory of the external-content archives for a marker
    // character; null when the package has none for it.
    virtual ROOTDIR* GetExternalContent(char16_t marker) = 0;
    // The characters that start external content in a sentence.
    virtual WSTRING GetMarkerCharacters() = 0;
    // True when the package announces phrase variants.
    virtual bool HasRandomVariants() = 0;
    // The two engine settings of the voice (index 0 and 1).
    virtual int32_t GetEngineSetting(int32_t index) = 0;
};
