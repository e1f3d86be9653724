// Dump writers: where the value dumps of scripts go (lua_value_dump.h). A
// writer takes text pieces through Printf (formatted by the system's printf
// engine) or Write (unchanged); the file writer puts them into a file of the
// file system's "debug" root, the null writer drops them, the string writer
// collects them.
//
//     LUA_DUMP_WRITER writer;
//     if (writer.Open("+dump.txt")) writer.Printf("%d", 5);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class FILE_STREAM;

// Opens the dump file of a name from a script in the "debug" root: a
// leading '+' opens the rest of the name for appending, any other name is
// created or emptied. Null when the name is empty, absolute, carries a
// drive or a ".." component, or the file cannot be opened.
FILE_STREAM* LuaDumpOpenFile(const char* name, size_t length);

class LUA_DUMP_WRITER {
public:
    // Printf formats into a buffer of this size; a longer piece is
    // formatted whole on the heap.
    static constexpr size_t PIECE_BUFFER_SIZE = 800;

    LUA_DUMP_WRITER();
    virtual ~LUA_DUMP_WRITER();
    LUA_DUMP_WRITER(const LUA_DUMP_WRITER&) = delete;
    LUA_DUMP_WRITER& operator=(const LUA_DUMP_WRITER&) = delete;

    // Closes the current file, then LuaDumpOpenFile.
    virtual bool Open(const char* name, size_t length);
    virtual void Close();
    // Writes the text unchanged.
    virtual void Write(const char* text, size_t length);
    void Write(const char* text);
    void Printf(const char* format, ...);

private:
    std::unique_ptr<FILE_STREAM> file_;
};

// Formats and discards: Open succeeds and Close does nothing.
class LUA_DUMP_NULL_WRITER : public LUA_DUMP_WRITER {
public:
    bool Open(const char* name, size_t length) override;
    void Close() override;
    void Write(const char* text, size_t length) override;
};

// Collects the text in a buffer that grows in steps of 10,000 bytes and
// stays zero-terminated. When the buffer cannot grow, the writer fails and
// takes no more text.
class LUA_DUMP_STRING_WRITER : public LUA_DUMP_WRITER {
public:
    static constexpr size_t GROWTH_STEP = 10000;

    bool Open(const char* name, size_t length) override;
    void Close() override;
    void Write(const char* text, size_t length) override;

    const char* GetText() const { return buffer_.empty() ? "" : buffer_.data(); }
    size_t GetLength() const { return length_; }
    bool HasFailed() const { return failed_; }

private:
    std::vector<char> buffer_;
    size_t length_ = 0;
    bool failed_ = false;
};
