// LIST2_PAGING: a list's pages: current_page kept in step with the first
// visible entry (paged) or the scroll position (smooth), the page counts,
// numbers, counter text and the availability of the page commands, the
// page commands themselves and the empty form of the pages. It works on
// the list it belongs to (its row cursor, sub-layer and published models).
#pragma once

#include <cstdint>

class LIST2;

class LIST2_PAGING {
public:
    explicit LIST2_PAGING(LIST2& list) : list_(list) {}
    LIST2_PAGING(const LIST2_PAGING&) = delete;
    LIST2_PAGING& operator=(const LIST2_PAGING&) = delete;

    // A change of current_page: the first visible entry or the scroll
    // position, the page availability and numbers, the selection kept on
    // the page.
    void OnCurrentPageChanged();
    // page_number and page_counter from current_page.
    void UpdatePageNumbers();
    // The empty form of the pages.
    void InitEmptyListCounters();
    // page_count from the entry count and the entries a page shows.
    void UpdatePageCount();
    // page_counter in smooth mode.
    void UpdatePageCounter();
    // The availability of the page commands in smooth mode.
    void RefreshSmoothPageValidity();
    // "nextpage" / "prevpage": smooth, a scroll by a page that ends on a
    // row boundary (the focus going along); paged, the next (previous)
    // page, through the selection with KEEPSELECTIONONSCREEN, round the
    // end when cyclic, else the automatic paging stops there.
    void NextPage();
    void PrevPage();
    // current_page = page (valid); a page change forgets the focused entry.
    void GoToPage(int32_t page);

private:
    // A page scroll's target across the wrap point (see LIST2_SCROLLING).
    int32_t ForwardAcrossWrap(int32_t target, int32_t direction) const;

    LIST2& list_;
};
