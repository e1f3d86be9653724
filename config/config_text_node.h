// CONFIG_TEXT_NODE: one section of parsed configuration text, with its
// key/value entries, its child sections (the root's children are the
// sections of the text) and the text buffers its spans point into.
//
// Entries stay in reading order until the first lookup or write, which
// sorts them by key and keeps the last of equal keys. Keys of a tree that is
// not case-sensitive are stored lower-case; lookups take the key exactly as
// given.
#pragma once

#include "basic/kvstring.h"
#include "basic/settings_store.h"
#include "config/config_line_readers.h"
#include "config/text_ref.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FILE_STREAM;
class CONFIG_INCLUDE_OPENER;
class STREAM_SINK;

class CONFIG_TEXT_NODE {
public:
    using CHILD_MAP = std::map<WSTRING, std::unique_ptr<CONFIG_TEXT_NODE>, WStringLess>;

    // Holds a reference on the save filter while it lives.
    CONFIG_TEXT_NODE(const WSTRING& name, bool caseSensitive);
    virtual ~CONFIG_TEXT_NODE();
    CONFIG_TEXT_NODE(const CONFIG_TEXT_NODE&) = delete;
    CONFIG_TEXT_NODE& operator=(const CONFIG_TEXT_NODE&) = delete;

    // Empties the node, then reads the whole text of the stream (by the
    // encoding code, basic/stream_encoding.h) into it and its children: key
    // lines before the first header into this node, each header into the
    // child of that name. Included texts are opened through opener. The
    // stream stays the caller's. False when a line was rejected.
    [[nodiscard]] virtual bool Load(FILE_STREAM& stream, int encoding, CONFIG_INCLUDE_OPENER* opener,
                      int32_t expectedVersion, const WSTRING& path);

    // Writes the node's text and, after it, its children's, in the encoding
    // (config_text_writer.h): entries the save filter lets through, in their
    // present order, as key="value" lines, after a "[name]" header (preceded
    // by an empty line) for a named node. Nothing in save-filter mode
    // exclude_all. Write results are not checked.
    void Write(STREAM_SINK& stream, int encoding) const;

    const WSTRING& GetName() const { return name_; }
    bool IsCaseSensitive() const { return caseSensitive_; }

    // Sorts the entries by key (stable) and keeps the last of equal keys,
    // when the node needs sorting.
    void Normalize();
    // The entry of the key (exact), after Normalize; null when absent. The
    // pointer is valid until the entries change.
    CONFIG_ENTRY* FindEntry(const WSTRING& key);
    // Assigns an owned copy of the value to the key's entry, or inserts the
    // entry in key order. The key is lower-cased unless case-sensitive.
    void SetEntry(const WSTRING& key, const WSTRING& value);
    // A new child under the name (lower-cased unless case-sensitive); a
    // name that has a child already gives that child.
    CONFIG_TEXT_NODE* AddChild(const WSTRING& name);
    // The child of that name (exact), or null.
    CONFIG_TEXT_NODE* GetChild(const WSTRING& name) const;
    // Renames runs of equal keys in the present order: each later entry of a
    // run gets the key "key#n", with one counter from 1 for the whole node.
    void NumberDuplicateKeys();
    // Adds the keys (present order, no sorting) or the child names.
    void ListKeys(WSTRING_SET& keys) const;
    void ListChildNames(WSTRING_SET& names) const;

    int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
    const CONFIG_ENTRY& GetEntry(int32_t index) const { return entries_[static_cast<size_t>(index)]; }
    const CHILD_MAP& GetChildren() const { return children_; }
    bool NeedsSorting() const { return needsSorting_; }

    // --- For the reader ---
    // Appends an empty entry (the array grows by half of itself plus two).
    CONFIG_ENTRY& AppendEntry();
    void RemoveLastEntry() { entries_.pop_back(); }
    void SetNeedsSorting() { needsSorting_ = true; }
    // Keeps a text buffer that spans point into.
    void AddBuffer(std::unique_ptr<WIDE_LINE_READER> reader);
    void AddBuffer(std::unique_ptr<UTF8_LINE_READER> reader);
    // The child of that name, made with this node's flag when missing.
    CONFIG_TEXT_NODE* GetOrAddChild(const WSTRING& name);

private:
    // Write's text, appended to bytes.
    void AppendText(std::string& bytes, int encoding) const;
    // Removes children, entries and the buffers they pointed into.
    void Clear();
    void GrowForOneMore();

    WSTRING name_;
    std::vector<CONFIG_ENTRY> entries_;
    CHILD_MAP children_;
    bool caseSensitive_;
    bool needsSorting_ = false;
    std::vector<std::unique_ptr<WIDE_LINE_READER>> wideBuffers_;
    std::vector<std::unique_ptr<UTF8_LINE_READER>> utf8Buffers_;
};
