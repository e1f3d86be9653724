// The order of user-list rows by one column, shared by the list's sort and
// the sorted view.
//
// UserListModelPrecedes compares two cell models: models of different
// kinds, and kinds without an order of their own (0, lists, nodes, calls),
// compare equal; a NaN double comes after every number and equals another
// NaN. Since a column of kind 0 can still mix kinds, the answer is not
// always a strict weak ordering, so the rows are put in order by
// StableMergeSort, which stays inside the sequence whatever the comparison
// answers and keeps equal rows in their order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class IMODEL;
class USERLIST_ROW;

// True when `first` comes before `second`; null models compare equal to
// everything.
bool UserListModelPrecedes(IMODEL* first, IMODEL* second);

// True when row `first` comes before row `second` by the column's value;
// descending swaps the operands.
bool CompareListItemsByColumn(const USERLIST_ROW& first, const USERLIST_ROW& second, int32_t column,
                              bool descending);

// A stable merge sort with one buffer of items; `precedes`(a, b) is asked
// only about items of the sequence and may answer anything.
template <typename ITEM, typename PRECEDES>
void StableMergeSort(std::vector<ITEM>& items, PRECEDES precedes) {
    const size_t count = items.size();
    if (count < 2) return;
    std::vector<ITEM> buffer(count);
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t low = 0; low < count; low += 2 * width) {
            const size_t middle = std::min(low + width, count);
            const size_t high = std::min(low + 2 * width, count);
            size_t left = low;
            size_t right = middle;
            size_t out = low;
            // The right item goes first only when it strictly precedes,
            // which keeps equal items in their order.
            while (left < middle && right < high) {
                if (precedes(items[right], items[left])) {
                    buffer[out++] = std::move(items[right++]);
                } else {
                    buffer[out++] = std::move(items[left++]);
                }
            }
            while (left < middle) buffer[out++] = std::move(items[left++]);
            while (right < high) buffer[out++] = std::move(items[right++]);
        }
        items.swap(buffer);
    }
}
