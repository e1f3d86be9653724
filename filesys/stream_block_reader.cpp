/*
 * Fills pipe blocks from the source on its own thread. Run takes a free block, reads into it and
 * hands it on with its length or error, until a read comes back short; then it ends production.
 */
#include "filesys/stream_block_reader.h"

#include "filesys/block_pipe.h"
#include "filesys/file_stream.h"
#include "filesys/stream_codes.h"

STREAM_BLOCKREADER::STREAM_BLOCKREADER(BLOCK_PIPE* pipe, FILE_STREAM* source)
    : THREAD("stream_blockreader", nullptr), pipe_(pipe), source_(source) {}

STREAM_BLOCKREADER::~STREAM_BLOCKREADER() {
    done_ = true;
    pipe_->EndProduction();
    while (!Join(10)) {
    }
}

bool STREAM_BLOCKREADER::Start() {
    if (running_.load()) {
        done_ = true;
        return false;
    }
    // Set before the thread starts, since a quick Run could otherwise clear the flag before it is
    // set.
    running_ = true;
    if (!THREAD::Start(STACK_SIZE, false)) {
        error_ = FILE_READ_FAILED;
        running_ = false;
        ended_ = true;
        pipe_->EndProduction();
        return false;
    }
    return true;
}

void STREAM_BLOCKREADER::Run() {
    while (!done_.load()) {
        BLOCK_PIPE::BLOCK* block = pipe_->TakeFreeBlock();
        if (!block) {
            pipe_->WaitForSpace();
            continue;
        }
        const int32_t got = source_->Read(block->data, uint32_t(block->capacity));
        block->length = got;
        if (got < 0) {
            // A failed read without an error code is still a failed read.
            const int32_t error = source_->GetError();
            block->error = error != 0 ? error : FILE_READ_FAILED;
            error_ = block->error;
        } else {
            block->error = 0;
            bytesRead_.fetch_add(got);
        }
        // A short read ends the source, and its block is still handed on. A source of exactly two
        // full blocks needs a third read, which gives 0 and an empty block.
        if (got < block->capacity) done_ = true;
        pipe_->FillDone(block);
    }
    pipe_->EndProduction();
    ended_ = true;
    running_ = false;
}
