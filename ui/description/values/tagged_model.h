// TAGGED_MODEL: a model made by a value kind, with who owns it. The word
// holds the model's address with bit 0 set when the holder owns it (and
// destroys it when the holder goes); the word 1 alone means "no model"
// (the model could not be allocated), as does 0. Move-only.
#pragma once

#include "basic/imodel.h"

#include <cstdint>

class TAGGED_MODEL {
public:
    static constexpr uintptr_t OWNED = 1;

    TAGGED_MODEL() : word_(0) {}
    TAGGED_MODEL(TAGGED_MODEL&& other) noexcept : word_(other.word_) { other.word_ = 0; }
    TAGGED_MODEL& operator=(TAGGED_MODEL&& other) noexcept {
        if (this != &other) {
            Reset();
            word_ = other.word_;
            other.word_ = 0;
        }
        return *this;
    }
    TAGGED_MODEL(const TAGGED_MODEL&) = delete;
    TAGGED_MODEL& operator=(const TAGGED_MODEL&) = delete;
    ~TAGGED_MODEL() { Reset(); }

    // Takes a new model over; null (allocation failed) gives the word 1.
    static TAGGED_MODEL Owned(IMODEL* model) { return TAGGED_MODEL(reinterpret_cast<uintptr_t>(model) | OWNED); }
    // Somebody else's model (null: no model).
    static TAGGED_MODEL Borrowed(IMODEL* model) { return TAGGED_MODEL(reinterpret_cast<uintptr_t>(model)); }

    IMODEL* Get() const { return reinterpret_cast<IMODEL*>(word_ & ~OWNED); }
    bool IsOwned() const { return (word_ & OWNED) != 0 && Get() != nullptr; }
    uintptr_t GetWord() const { return word_; }
    // Destroys an owned model; no model afterwards.
    void Reset() {
        if (IsOwned()) delete Get();
        word_ = 0;
    }
    // Gives the model up without destroying it (the caller takes over an
    // owned one); no model afterwards.
    IMODEL* Release() {
        IMODEL* model = Get();
        word_ = 0;
        return model;
    }

private:
    explicit TAGGED_MODEL(uintptr_t word) : word_(word) {}

    uintptr_t word_;
};
