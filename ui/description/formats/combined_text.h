// COMBINED_TEXT: a text of literal pieces and chunks, each chunk a viewer
// of one model that writes its value's text into its own stretch. A chunk
// is recorded with the text's length when it was added (its position among
// the literal characters) and the length of its current text; its stretch
// starts at its position plus the lengths of the chunks before it.
//
// While attached, every chunk that really changes its stretch runs the
// container's Update once, which hands the whole text to the sink: this
// class has none; VALUE_COMBINED_TEXT stores it into a value object. The
// container owns its chunk viewers; it has no model of its own.
//
// Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "basic/viewer.h"

#include <cstdint>
#include <memory>
#include <vector>

class VALUE_OBJECT;

class COMBINED_TEXT : public VIEWER {
public:
    struct CHUNK {
        int32_t position;  // length of the text when the chunk was added
        int32_t length;    // length of its current text
        std::unique_ptr<VIEWER> viewer;
    };

    COMBINED_TEXT() = default;
    // Detaches every chunk viewer from its model when attached, then
    // destroys them.
    ~COMBINED_TEXT() override;

    // The container has no model: nothing is stored, none is answered.
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override;
    // Hands the text to the sink; this class has none.
    void Update() override {}
    // When not attached: attaches every chunk viewer in order (each writes
    // its stretch), marks the container attached and runs Update once.
    void Attach() override;
    // When attached: detaches every chunk viewer and clears the mark.
    void Detach() override;

    // Appends a literal piece.
    void AppendText(const WSTRING& piece);
    // Appends the chunk {current length of the text, 0, viewer}; null adds
    // nothing.
    void AddChunk(std::unique_ptr<VIEWER> viewer);
    // Replaces the stretch of the viewer's chunk by the text; nothing for a
    // viewer that is not a chunk here or an unchanged text.
    void UpdateChunkText(const VIEWER* viewer, const WSTRING& text);

    const WSTRING& GetText() const { return text_; }
    const std::vector<CHUNK>& GetChunks() const { return chunks_; }

private:
    WSTRING text_;
    std::vector<CHUNK> chunks_;
};

// A combined text whose Update stores the text into a value object as
// wide text (an equal text changes nothing). The object is borrowed: it
// owns the container.
class VALUE_COMBINED_TEXT : public COMBINED_TEXT {
public:
    explicit VALUE_COMBINED_TEXT(VALUE_OBJECT* target) : target_(target) {}
    void Update() override;

private:
    VALUE_OBJECT* target_;
};
