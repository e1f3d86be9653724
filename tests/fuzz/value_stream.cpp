// fuzz-libs: ui_description_expressions
// The binary value stream reader: the first byte picks the reader's modes
// (bit 0 UTF-8 texts, bit 1 extended tags), the rest is read value by value
// until the reader stops; every value read is written again, and entry
// lists are walked with their values taken twice.
#include "basic/variant.h"
#include "ui/description/expressions/value_stream.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    VALUE_STREAM_READER_MODES modes;
    modes.utf8Texts = (data[0] & 1) != 0;
    modes.extended = (data[0] & 2) != 0;
    VALUE_STREAM_WRITER_MODES writeModes;
    writeModes.utf8Texts = modes.utf8Texts;
    VALUE_STREAM_WRITER writer(writeModes);
    {
        VALUE_STREAM_READER reader(data + 1, size - 1, modes);
        VARIANT value;
        while (reader.Read(value)) writer.WriteValue(value);
        value.Clear();
    }
    {
        VALUE_STREAM_READER reader(data + 1, size - 1, modes);
        if (auto entries = VALUE_STREAM_ENTRY_READER::Open(reader)) {
            for (; entries->HasItem(); entries->Next()) {
                VARIANT value;
                entries->Current(value);
                entries->Current(value);
                value.Clear();
            }
        }
    }
    return 0;
}
