// USERLIST_ROW: one row of a user list: a value cell per column, in column
// order, and the row's model, made on first use. A cell holds a typed value
// model and whether the row owns it (bit 0 of the cell word); an owned
// model is destroyed with the row or when the cell gets another model.
//
// USERLIST_ROW_MODEL: the model of a row, a node (kind 14) whose members
// are the row's cells by column name: "name" is the cell's model and
// "name.x" goes on into it. Main thread only.
#pragma once

#include "basic/imodel.h"
#include "basic/kvstring.h"
#include "ui/description/values/tagged_model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class USERLIST_COLUMNS;
class USERLIST_ROW;

class USERLIST_ROW_MODEL : public IMODEL {
public:
    explicit USERLIST_ROW_MODEL(USERLIST_ROW& row) : row_(row) {}

    // The head of the path (up to the first '.') names a column; a tail is
    // asked of that column's model. At the last segment a requested kind
    // (not 0) takes the model only when it is of that kind or of kind 0.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    int32_t GetKind() const override { return MODEL_KIND_NODE; }
    // {column name, cell model} in column order.
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override;

    USERLIST_ROW& GetRow() const { return row_; }

private:
    USERLIST_ROW& row_;
};

class USERLIST_ROW {
public:
    // Every cell empty. The columns outlive the row.
    explicit USERLIST_ROW(const USERLIST_COLUMNS& columns);
    // The row model, then the owned cells.
    ~USERLIST_ROW();
    USERLIST_ROW(const USERLIST_ROW&) = delete;
    USERLIST_ROW& operator=(const USERLIST_ROW&) = delete;

    const USERLIST_COLUMNS& GetColumns() const { return columns_; }
    int32_t GetCellCount() const { return int32_t(cells_.size()); }
    // The cell's model; null for an empty cell or outside the row.
    IMODEL* GetCell(int32_t column) const;
    bool IsCellOwned(int32_t column) const;
    // The cell takes the model; the old one is destroyed when it was owned
    // and is not the new one. Nothing outside the row.
    void SetCell(int32_t column, TAGGED_MODEL model);
    // Every empty cell gets its column's default.
    void FillDefaults();

    // The cell's text: a narrow text model, or one of kind 0 that can
    // present itself as one. False for any other cell or outside the row.
    bool ReadCellText(int32_t column, CSTRING& out) const;

    // A token that expires when the row dies: objects that borrow the row
    // (its script objects) keep it weakly and look before each use.
    std::weak_ptr<const void> GetLifeToken();

    // The row's one model, made on first use.
    USERLIST_ROW_MODEL* GetModel();
    // The model when it was made already, else null.
    USERLIST_ROW_MODEL* PeekModel() const { return model_.get(); }

private:
    // Destroys an owned model, telling its type first.
    void DropCell(int32_t column);

    const USERLIST_COLUMNS& columns_;
    std::unique_ptr<USERLIST_ROW_MODEL> model_;
    std::vector<TAGGED_MODEL> cells_;
    std::shared_ptr<const void> lifeToken_;
};

// Appends the row as one line of the rows file: each cell's text in its
// column's form, in column order while both last, ';' between them (an
// empty cell writes nothing), then CR LF.
void WriteUserListRow(const USERLIST_COLUMNS& columns, const USERLIST_ROW& row, std::u16string& line);
