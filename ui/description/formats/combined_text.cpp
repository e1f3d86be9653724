/*
 * Keeps one running text of literal characters and chunk texts, and splices a chunk's new text
 * into its own stretch. Literals and chunks are appended in reading order; attaching the container
 * lets the chunk viewers write, and later changes arrive through UpdateChunkText, which ends in
 * Update.
 */
#include "ui/description/formats/combined_text.h"

#include "basic/imodel.h"
#include "basic/value_object.h"

#include <string>

COMBINED_TEXT::~COMBINED_TEXT() {
    Detach();
    chunks_.clear();
}

int32_t COMBINED_TEXT::GetModelKind() { return MODEL_KIND_WSTRING; }

void COMBINED_TEXT::Attach() {
    if (IsAttached()) return;
    for (CHUNK& chunk : chunks_) chunk.viewer->Attach();
    // Set only after the loop, so the stretches written while the viewers attach do not each run
    // Update; the one call below covers them.
    SetAttachedBit(true);
    Update();
}

void COMBINED_TEXT::Detach() {
    if (!IsAttached()) return;
    for (CHUNK& chunk : chunks_) chunk.viewer->Detach();
    SetAttachedBit(false);
}

void COMBINED_TEXT::AppendText(const WSTRING& piece) { text_.AppendChars(piece.GetText(), piece.GetLength()); }

void COMBINED_TEXT::AddChunk(std::unique_ptr<VIEWER> viewer) {
    if (viewer == nullptr) return;
    chunks_.push_back(CHUNK{text_.GetLength(), 0, std::move(viewer)});
}

void COMBINED_TEXT::UpdateChunkText(const VIEWER* viewer, const WSTRING& text) {
    int32_t before = 0;
    for (CHUNK& chunk : chunks_) {
        if (chunk.viewer.get() != viewer) {
            before += chunk.length;
            continue;
        }
        // For "ab", chunk 1, "cd", chunk 2, the positions are 2 and 4; with "xyz" in chunk 1,
        // chunk 2 starts at 3 + 4 = 7.
        const int32_t start = before + chunk.position;
        if (chunk.length == text.GetLength() &&
            std::char_traits<char16_t>::compare(text_.GetText() + start, text.GetText(), size_t(chunk.length)) == 0) {
            return;
        }
        text_.ReplaceRange(start, chunk.length, text.GetText(), text.GetLength());
        chunk.length = text.GetLength();
        if (IsAttached()) Update();
        return;
    }
}

void VALUE_COMBINED_TEXT::Update() {
    if (target_ == nullptr) return;
    // The text is not written back into a model the object is bound to.
    target_->SetFlags(VALUE_OBJECT::LOADING);
    target_->GetValue().SetWString(GetText().GetText());
    target_->ClearFlags(VALUE_OBJECT::LOADING);
}
