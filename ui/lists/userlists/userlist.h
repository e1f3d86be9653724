// USERLIST: a user list, the small typed in-memory table a UI description
// declares. Typed columns (USERLIST_COLUMNS), an ordered set of rows (owned)
// and views (owned; the first is the default view) that list elements
// show. The list has two faces:
// - a script object (kind 6) that scripts hold by reference count;
// - a model (kind 0, no value of its own) whose member lookup is the
//   default view's, so that "list.current" or "list.size" reach the view.
// A list built from a one-line definition is held through its model
// face only (USERLIST_MODEL_HOLDER) and is never handed to scripts.
//
// Destroying a list destroys its views, then its rows (each with its model
// and owned cells), the template row, the defaults record and the columns.
// Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/imodel.h"
#include "basic/kvstring.h"
#include "ui/lists/userlists/userlist_columns.h"

#include <cstdint>
#include <memory>
#include <vector>

class IUSERLISTMODEL;
class MEMBER_ENUMERATOR;
class TEXT_BUFFER;
class USERLIST;
class USERLIST_ORDER;
class USERLIST_ROW;
class USERLIST_VIEW;
template <class KIND>
class PROPERTY_TABLE;

// The private members through which objects recognise the user lists'
// script objects: each answers a raw pointer to itself.
constexpr uint32_t ATOM_PRIVATE_USERLIST = 0xC0554C54;
constexpr uint32_t ATOM_PRIVATE_USERLIST_ROW = 0xC0554C45;
constexpr uint32_t ATOM_PRIVATE_USERLIST_VIEW = 0xC0554C56;

// The model face: answers members through the list's default view.
class USERLIST_MODEL_FACE : public IMODEL {
public:
    explicit USERLIST_MODEL_FACE(USERLIST& list) : list_(list) {}
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    int32_t GetKind() const override { return MODEL_KIND_GENERIC; }
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override;
    USERLIST& GetList() const { return list_; }

private:
    USERLIST& list_;
};

class USERLIST : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // Empty: no columns, rows or views; one reference held by the caller.
    USERLIST();

    USERLIST_COLUMNS& GetColumns() { return columns_; }
    const USERLIST_COLUMNS& GetColumns() const { return columns_; }

    // --- Rows ---
    const std::vector<std::unique_ptr<USERLIST_ROW>>& GetRows() const { return rows_; }
    // The rows for the operations that change them wholesale, which call
    // RefreshViews afterwards.
    std::vector<std::unique_ptr<USERLIST_ROW>>& MutableRows() { return rows_; }
    int32_t IndexOfRow(const USERLIST_ROW* row) const;
    // Appends the row and tells every view, in view order.
    void AddRow(std::unique_ptr<USERLIST_ROW> row);
    // Takes the row out, tells every view in order, then destroys it.
    // Nothing for a row the list does not hold.
    void RemoveRow(USERLIST_ROW* row);
    // Tells every view, in view order, that the rows changed wholesale.
    void RefreshViews();

    // --- Operations shared by the model paths and the script face ---
    // A count meaning "to the end" for Splice.
    static constexpr int32_t TO_END = 0x7FFFFFFF;
    // Replaces the rows [start, start + count) (a negative start counts
    // from the end; both are cut to the rows) with the new rows: they fill
    // the freed places in order, the rest are inserted after them, freed
    // places left over close up. The views are refreshed once, then the
    // rows taken out are destroyed. Nothing when count is 0 and there are
    // no new rows.
    void Splice(int32_t start, int32_t count, std::vector<std::unique_ptr<USERLIST_ROW>> rows);
    // A negative n counts as 0. Fewer rows: the tail is spliced out. More:
    // rows of defaults are added one at a time (each view hears of each).
    void Resize(int32_t n);
    // Puts the rows in stable order by the column (nothing for an index
    // that names no column), then refreshes every view.
    void Sort(int32_t column, bool descending);
    // One row read from the whole text (line feeds belong to the fields),
    // added with AddRow.
    void AddFromText(const WSTRING& text);
    // One row per line, appended without telling the views; then every
    // view is refreshed once.
    void AddLinesFromText(const WSTRING& text);
    // The row takes the target row's place; the rows between move one
    // place toward its old one; every view is refreshed. Nothing when
    // either is not in the list.
    void MoveRow(USERLIST_ROW* row, USERLIST_ROW* target);

    // A row read from the text at the reader's record: each column takes
    // the next field parsed by its type, or its default when the field is
    // empty. In line mode the rest of the record's line is skipped.
    std::unique_ptr<USERLIST_ROW> RowFromText(TEXT_BUFFER& text) const;
    // A row from {atom, value} pairs: a pair naming a column (by atom)
    // gives that cell a model made by the column's type, a later pair
    // replacing an earlier one; other pairs are skipped; the cells left
    // empty get their defaults.
    struct PAIR {
        uint32_t atom;
        const VARIANT* value;
    };
    std::unique_ptr<USERLIST_ROW> RowFromPairs(const std::vector<PAIR>& pairs) const;
    // The row of every column's default, made once on first use and kept
    // (later changes of the defaults leave it as it is).
    USERLIST_ROW* GetTemplateRow();

    // --- Views ---
    const std::vector<std::unique_ptr<USERLIST_VIEW>>& GetViews() const { return views_; }
    // The first view, or null.
    USERLIST_VIEW* GetDefaultView() const { return views_.empty() ? nullptr : views_.front().get(); }
    // Appends the view and refreshes it; the first view enters itself in
    // its member map as "list".
    USERLIST_VIEW* AddView(std::unique_ptr<USERLIST_VIEW> view);

    // The list's part of a view's member lookup, after the view's own
    // members. A member made here (a call model of an operation, or the
    // "unfiltered_list" view) is kept under its name in the default view's
    // member map, and an entry already there is answered first, so every
    // view reaches the same model. "@column=value" answers the model of the
    // first row holding the value in a text or int column, else the
    // template row's (null for an int value that is no decimal 32-bit
    // integer). Null for any other name.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length);

    const WSTRING& GetFileName() const { return fileName_; }

    // --- Files ---
    // A name given here is a plain file name ("userlists/name" in the saved
    // state); an empty one means the last name, and any other is refused.
    // Appends the rows of the rows file, else of the file of that name in
    // the skin's "ui/" folder, and refreshes every view once. False when
    // the name is refused, neither file reads, or it is shorter than 2
    // bytes.
    [[nodiscard]] bool LoadFile(const CSTRING& name);
    // Writes every row as a line of the rows file; nothing for a refused
    // name or when no name was ever given.
    void SaveFile(const CSTRING& name);
    // Appends the rows of a rows file's bytes without telling the views:
    // UTF-16 (or 32-bit units), with or without the byte-order mark.
    void AppendRowsFromFile(const uint8_t* data, size_t size);
    // The rows file's bytes: the byte-order mark, then each row's cells
    // (escaped) separated by ';' and ended by CR LF; nothing without rows.
    std::vector<uint8_t> FormatRowsFile() const;
    // The order record, made and added to the views on first use.
    USERLIST_ORDER* GetOrderRecord();
    USERLIST_ORDER* PeekOrderRecord() const { return order_; }

    // --- The two faces ---
    IMODEL* GetModel() override { return &face_; }
    USERLIST_MODEL_FACE& GetModelFace() { return face_; }
    // The script face. Reads: a number n is the row object of row n
    // (negative counts from the end; outside: not found); "__len" and
    // "size" the number of rows; a view's name atom (the default view's
    // is "list" unless it has one) that view's script object; the private
    // members of the type (ATOM_PRIVATE_USERLIST: the list, the container
    // tag: 1).
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // Writing a number n replaces row n by a row made from a table, or
    // removes it for any other value.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The names GetProperty answers after the private members.
    static const PROPERTY_TABLE<USERLIST>& Properties();
    // {number atom of i, row object of row i} for every row.
    MEMBER_ITERATOR* CreateIterator() override;
    // The array methods ("__getitem", "append", "insert", "remove",
    // "splice", "__splice", "resize", "clear", "sort", "get_index");
    // others go to the base object.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

protected:
    // Views first, then rows, the template row, the file name and the
    // columns with the defaults record.
    ~USERLIST() override;

private:
    friend class USERLIST_MODEL_HOLDER;

    // The call model or view for an operation member; null for others.
    IMODEL* MakeMember(const char* name, int32_t length);
    IMODEL* FindRowByCell(const char* name, int32_t length);

    USERLIST_COLUMNS columns_;
    std::vector<std::unique_ptr<USERLIST_ROW>> rows_;
    WSTRING fileName_;
    std::vector<std::unique_ptr<USERLIST_VIEW>> views_;
    std::unique_ptr<USERLIST_ROW> templateRow_;
    USERLIST_ORDER* order_ = nullptr;   // one of the views
    USERLIST_MODEL_FACE face_;
};

// The model face of a list built from a definition, owning the list
// (its one reference): destroying the holder destroys the list.
class USERLIST_MODEL_HOLDER : public IMODEL {
public:
    // Takes over the caller's reference.
    explicit USERLIST_MODEL_HOLDER(USERLIST* list) : list_(list) {}
    ~USERLIST_MODEL_HOLDER() override;
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override {
        return list_->GetModelFace().GetMember(kind, name, length);
    }
    int32_t GetKind() const override { return MODEL_KIND_GENERIC; }
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override { return list_->GetModelFace().CreateMemberEnumerator(); }
    USERLIST& GetList() const { return *list_; }

private:
    USERLIST* list_;
};
