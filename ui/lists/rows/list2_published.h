// LIST2_PUBLISHED: what a list publishes about its selection, its scroll
// state and its pages: the models current_index, current_page,
// first_visible_index, last_visible_index, page_number, page_count,
// prevpage_valid, nextpage_valid and the step validities, the
// page_counter text, and the member node that offers them with the list's
// commands under their published names.
#pragma once

#include "basic/kvstring.h"
#include "databind/ranged_int_model.h"
#include "databind/value_models.h"

#include <cstdint>
#include <memory>

class IMODEL;
class LAZY_MEMBER_NODE;
class LIST2;

class LIST2_PUBLISHED {
public:
    LIST2_PUBLISHED();
    ~LIST2_PUBLISHED();
    LIST2_PUBLISHED(const LIST2_PUBLISHED&) = delete;
    LIST2_PUBLISHED& operator=(const LIST2_PUBLISHED&) = delete;

    RANGED_INT_MODEL& CurrentIndex() { return currentIndex_; }
    RANGED_INT_MODEL& CurrentPage() { return currentPage_; }
    INT_VALUE_MODEL& FirstVisibleIndex() { return firstVisible_; }
    INT_VALUE_MODEL& LastVisibleIndex() { return lastVisible_; }
    INT_VALUE_MODEL& PageNumber() { return pageNumber_; }
    INT_VALUE_MODEL& PageCount() { return pageCount_; }
    BOOL_VALUE_MODEL& PrevPageValid() { return prevValid_; }
    BOOL_VALUE_MODEL& NextPageValid() { return nextValid_; }
    BOOL_VALUE_MODEL& StepUpValid() { return stepUpValid_; }
    BOOL_VALUE_MODEL& StepDownValid() { return stepDownValid_; }
    WSTRING_VALUE_MODEL& PageCounter() { return pageCounter_; }

    // The member node of the list's 18 published members, made on first
    // lookup; it lives until DropMemberNode or the end of the part.
    IMODEL* GetMemberNode(LIST2& list);
    void DropMemberNode();

    // page_counter as "<page>/<count>".
    void ShowPageCounter(int32_t page, int32_t count);
    // page_counter of a list without entries: "interface"/"emptylist_counter"
    // (read anew each time), "0/0" by default.
    void ShowEmptyCounter();
    // page_counter of a smooth list without pages.
    void ShowNoPagesCounter();
    // The page a smooth list's counter names for the scroll value: 1 at or
    // before the start, the last at the end of a range that does not wrap,
    // else the share of the range passed, within 1 .. count.
    static int32_t CounterPage(int32_t value, int32_t maximum, bool wraps, int32_t count);

    // "interface"/"emptylist_page_number" and "emptylist_page_count", each
    // read once per process; the reset forgets them (tests).
    static int32_t EmptyPageNumber();
    static int32_t EmptyPageCount();
    static void ResetEmptyPageSettings();

    // The page numberings so far: a caller sees whether a change numbered
    // the page already.
    void CountPageNumbering() { ++pageNumberings_; }
    int32_t GetPageNumberings() const { return pageNumberings_; }

private:
    RANGED_INT_MODEL currentIndex_;
    RANGED_INT_MODEL currentPage_;
    INT_VALUE_MODEL firstVisible_;
    INT_VALUE_MODEL lastVisible_;
    INT_VALUE_MODEL pageNumber_;
    INT_VALUE_MODEL pageCount_;
    BOOL_VALUE_MODEL prevValid_;
    BOOL_VALUE_MODEL nextValid_;
    BOOL_VALUE_MODEL stepUpValid_;
    BOOL_VALUE_MODEL stepDownValid_;
    WSTRING_VALUE_MODEL pageCounter_;
    std::unique_ptr<LAZY_MEMBER_NODE> members_;
    int32_t pageNumberings_ = 0;
};
