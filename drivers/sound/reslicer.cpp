/*
 * Gathers pushed audio into slices of a fixed frame count and emits each one as it fills.
 * ProcessPushed switches format when needed, then copies the input across as many slices as it
 * spans; Reset and Discard end a partial slice early. NewSlice replaces slice_ and zeroes written_
 * together, since written_ is the fill offset into that slice.
 */
#include "drivers/sound/reslicer.h"

#include <algorithm>

#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_format_registry.h"

namespace {

constexpr char RESLICER_NAME[] = "reslicer";

}  // namespace

RESLICER::RESLICER(const SOUND_GRAPH_PARTS& parts, int32_t sliceFrames)
    : SOUND_NODE(RESLICER_NAME, sliceFrames), parts_(parts), sliceFrames_(sliceFrames) {
    SetFlags(GetFlags() | NODE_KEEPS_STATE_AT_END_JOINED);
}

void RESLICER::NewSlice() {
    slice_ = parts_.pool->AllocData(output_, nullptr, -1);
    written_ = 0;
}

void RESLICER::EmitSlice() {
    Emit(std::move(slice_), 0);
    NewSlice();
}

void RESLICER::ChangeFormat(const SOUND_FORMAT* input) {
    input_ = input;
    SOUND_FORMAT_DESCRIPTION description = input->Description();
    description.framesPerBuffer = sliceFrames_;
    output_ = parts_.formats->GetFormat(description);
    slice_.reset();
    NewSlice();
}

void RESLICER::ProcessPushed(SOUND_BUFFER_OWNER in) {
    if (in->format != input_) ChangeFormat(in->format);
    // A buffer that already is a slice goes on uncopied, but only while nothing is held, or it
    // would overtake the earlier bytes.
    if (input_ == output_ && written_ == 0 && in->frames == sliceFrames_) {
        Emit(std::move(in), 0);
        return;
    }
    // A slice of no bytes could never be filled.
    if (slice_->size <= 0) return;
    int32_t read = 0;
    while (read < in->size) {
        // With slices of 1920 bytes and inputs of 1500, the second input gives 420 bytes to finish
        // the first slice and 1080 to start the next.
        const int32_t n = std::min(in->size - read, slice_->size - written_);
        slice_->CopyIn(in->data + read, n, written_);
        read += n;
        written_ += n;
        if (written_ == slice_->size) EmitSlice();
    }
}

void RESLICER::Reset() {
    // With nothing held, no slice of pure silence is sent.
    if (!slice_ || written_ == 0) return;
    slice_->ClearFrom(written_, false);
    EmitSlice();
}

void RESLICER::Discard(int32_t) {
    if (!slice_) return;
    slice_.reset();
    NewSlice();
}
