// USERLIST_ORDER: the order record of a user list. It remembers in which
// order rows first appeared (a sequence number per row) and, for rows
// whose key text the user changed, the key they had at first; its order
// file puts a list rebuilt from the UI description back into the order
// and the names the user chose.
//
// It stands among the list's views, so that it hears of every row added,
// removed and refreshed, but shows no rows. The list owns it.
//
// The order file, little-endian 32-bit words: the magic 0x42000024, the
// sequence numbers of the rows in list order; when keys are recorded,
// 0xFFFFFFFF, the key column index and, per row with a recorded key and a
// key cell that reads as text, the initial key and the current text, each
// ended by a 0 byte. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "ui/lists/userlists/userlist_view.h"

#include <cstdint>
#include <map>
#include <vector>

class USERLIST_ORDER : public USERLIST_VIEW {
public:
    static constexpr uint32_t MAGIC = 0x42000024;
    static constexpr uint32_t END_OF_SEQUENCE = 0xFFFFFFFF;

    explicit USERLIST_ORDER(USERLIST& list) : USERLIST_VIEW(list) {}

    // --- The view protocol: the record keeps numbers, shows nothing ---
    void RowRemoved(USERLIST_ROW* row) override;
    void RowAdded(USERLIST_ROW* row) override;
    void Refresh() override;
    bool ShowsRow(USERLIST_ROW* /*row*/) override { return false; }

    // --- Fixed answers: the record is no list model of its own ---
    // It keeps no members: a borrowed model is not entered, an owned one
    // is destroyed at once.
    void SetMember(const char* name, IMODEL* model) override;
    void SetOwnedMember(const char* name, IMODEL* model) override;
    // No list-model face, no script object, no current row.
    ILIST_MODEL* GetListFace() override { return nullptr; }
    DYNAMIC_OBJECT* CreateScriptObject() override { return nullptr; }
    USERLIST_ROW* GetCurrentRow() override { return nullptr; }

    // Reads the order file named by the name ("userlists\name"; empty:
    // the last one) and applies it; nothing when it does not open.
    void Load(const CSTRING& name);
    // Writes the order file; nothing when the name is refused or no name
    // was ever given.
    void Save(const CSTRING& name);
    // Applies an order file's bytes: the rows it names come first, in its
    // order; recorded keys get their saved texts back. A wrong magic
    // changes nothing and refreshes no view.
    void Apply(const uint8_t* data, size_t size);
    std::vector<uint8_t> Format();

    // Records the row's initial key unless it has one already.
    void RecordKey(USERLIST_ROW* row, const CSTRING& key);
    void SetKeyColumn(int32_t column) { keyColumn_ = column; }
    int32_t GetKeyColumn() const { return keyColumn_; }
    // The row's sequence number, or -1.
    int64_t GetSequence(const USERLIST_ROW* row) const;
    const WSTRING& GetFileName() const { return fileName_; }

private:
    void Number(const USERLIST_ROW* row);
    void ApplyKeys(int32_t column, const uint8_t* at, const uint8_t* end);

    std::map<const USERLIST_ROW*, uint32_t> sequences_;
    uint32_t nextSequence_ = 0;
    WSTRING fileName_;
    std::map<const USERLIST_ROW*, CSTRING> keys_;
    int32_t keyColumn_ = -1;
};
