/*
 * Offers a list's models and commands under their published names, and forms the page counter
 * text. A lookup goes through the member node to the shared table, whose functions get the list as
 * an untyped owner and return either a model the list keeps or one made for that lookup, telling
 * the two apart through isNew. Commands call back into the list and take their availability from
 * its validity models. The numbers for an empty list come from the configuration at first use, the
 * empty counter text at each call.
 */
#include "ui/lists/rows/list2_published.h"

#include "config/config_getters.h"
#include "databind/accessor_models.h"
#include "databind/call_model.h"
#include "databind/lazy_member_node.h"
#include "databind/member_table.h"
#include "ui/binding/member_model.h"
#include "ui/lists/rows/list2.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {


// The cast holds only for a pointer that was stored as a LIST2, not as one of its bases.
LIST2* List(void* owner) { return static_cast<LIST2*>(owner); }

// For models that live in the list or its sub-layer: the caller is told that nothing was
// allocated.
IMODEL* Kept(IMODEL* model, bool* isNew) {
    *isNew = false;
    return model;
}

// For models allocated by this very lookup, which the list keeps no pointer to.
IMODEL* Made(IMODEL* model, bool* isNew) {
    *isNew = true;
    return model;
}

// The functor holds the owner as a plain pointer and valid points into the list, so the command
// must not be used once the list is gone.
IMODEL* Command(void* owner, VOID_CALL_FUNCTION function, CALL_MODEL::BOOL_MODEL* valid, bool* isNew) {
    return Made(new CALL_MODEL(std::make_unique<VOID_CALL_FUNCTOR>(owner, function), valid), isNew);
}

IMODEL* FirstVisible(void* owner, bool* isNew) { return Kept(&List(owner)->FirstVisibleIndex(), isNew); }
IMODEL* IsFast(void* owner, bool* isNew) {
    // Looking up this name or is_grabbed asks for the sub-layer's player, which is made if there
    // is none yet.
    return Kept(&List(owner)->GetSublayer().GetOrMakePlayer().GetFastModel(), isNew);
}
IMODEL* IsGrabbed(void* owner, bool* isNew) {
    return Kept(&List(owner)->GetSublayer().GetOrMakePlayer().GetActiveModel(), isNew);
}
// The mode is not copied into a model of its own: reads and writes go through the sub-layer's
// getter and setter.
IMODEL* Autopage(void* owner, bool* isNew) {
    return Made(new MEMBER_INT_MODEL<VECTOR_LAYER>(
                    &List(owner)->GetSublayer(), [](VECTOR_LAYER& layer) { return layer.GetAutopage(); },
                    [](VECTOR_LAYER& layer, int32_t mode) { layer.SetAutopage(mode); }),
                isNew);
}
IMODEL* CurrentIndex(void* owner, bool* isNew) { return Kept(&List(owner)->CurrentIndex(), isNew); }
IMODEL* CurrentPage(void* owner, bool* isNew) { return Kept(&List(owner)->CurrentPage(), isNew); }
IMODEL* ItemPerPage(void* owner, bool* isNew) {
    // Read-only: setting it changes nothing and tells no viewer.
    return Made(new ACCESSOR_INT_MODEL(
                    List(owner), [](void* list) { return List(list)->GetItemsPerRow() * List(list)->GetRows(); },
                    nullptr),
                isNew);
}
IMODEL* LastVisible(void* owner, bool* isNew) { return Kept(&List(owner)->LastVisibleIndex(), isNew); }
IMODEL* NextPageCommand(void* owner, bool* isNew) {
    return Command(owner, [](void* list) { List(list)->NextPage(); }, &List(owner)->NextPageValid(), isNew);
}
IMODEL* NextPageValid(void* owner, bool* isNew) { return Kept(&List(owner)->NextPageValid(), isNew); }
IMODEL* PageCount(void* owner, bool* isNew) { return Kept(&List(owner)->PageCount(), isNew); }
IMODEL* PageCounter(void* owner, bool* isNew) { return Kept(&List(owner)->PageCounter(), isNew); }
IMODEL* PageNumber(void* owner, bool* isNew) { return Kept(&List(owner)->PageNumber(), isNew); }
IMODEL* PrevPageCommand(void* owner, bool* isNew) {
    return Command(owner, [](void* list) { List(list)->PrevPage(); }, &List(owner)->PrevPageValid(), isNew);
}
IMODEL* PrevPageValid(void* owner, bool* isNew) { return Kept(&List(owner)->PrevPageValid(), isNew); }
IMODEL* ScrollPos(void* owner, bool* isNew) { return Kept(&List(owner)->GetScrollModel(), isNew); }
IMODEL* StepDown(void* owner, bool* isNew) {
    return Command(owner, [](void* list) { List(list)->StepDown(); }, &List(owner)->StepDownValid(), isNew);
}
IMODEL* StepUp(void* owner, bool* isNew) {
    return Command(owner, [](void* list) { List(list)->StepUp(); }, &List(owner)->StepUpValid(), isNew);
}

// A name is paired with the function that finds its model; a new published member needs a line
// here.
const MEMBER_DEF kListMembers[] = {
    {"first_visible_index", &FirstVisible}, {"is_fast", &IsFast},
    {"is_grabbed", &IsGrabbed},             {"autopage", &Autopage},
    {"current_index", &CurrentIndex},       {"current_page", &CurrentPage},
    {"item_per_page", &ItemPerPage},        {"last_visible_index", &LastVisible},
    {"nextpage", &NextPageCommand},         {"nextpage_valid", &NextPageValid},
    {"page_count", &PageCount},             {"page_counter", &PageCounter},
    {"page_number", &PageNumber},           {"prevpage", &PrevPageCommand},
    {"prevpage_valid", &PrevPageValid},     {"scroll_pos", &ScrollPos},
    {"step_down", &StepDown},               {"step_up", &StepUp},
};

// One table serves the lists of the process, as the owner comes from the node. Its length is taken
// from the array, so added lines are counted by themselves.
MEMBER_TABLE g_listMembers(kListMembers, int32_t(sizeof(kListMembers) / sizeof(kListMembers[0])));

// A setting read at its first use and kept for the process.
struct ONCE_READ_SETTING {
    const char* key;
    bool read;
    int32_t value;

    int32_t Get() {
        // A separate flag is needed because 0 is also a possible setting and the default.
        if (!read) {
            value = GetConfigInt("interface", key, 0);
            read = true;
        }
        return value;
    }
};

ONCE_READ_SETTING g_emptyPageNumber{"emptylist_page_number", false, 0};
ONCE_READ_SETTING g_emptyPageCount{"emptylist_page_count", false, 0};

WSTRING PageText(int32_t page, int32_t count) {
    // Two 32-bit numbers of at most 11 characters, the slash and the terminator need 24, so the
    // text fits.
    char text[32];
    const int length = std::snprintf(text, sizeof(text), "%d/%d", page, count);
    return WSTRING::ConstructFromNarrow(text, length);
}

// "interface"/"emptylist_counter", read anew each time.
WSTRING EmptyCounterText() { return GetConfigStringOr("interface", "emptylist_counter", u"0/0"); }

}  // namespace

LIST2_PUBLISHED::LIST2_PUBLISHED() = default;

// Defined here because the header only declares LAZY_MEMBER_NODE, and the unique_ptr needs the
// full type to delete it.
LIST2_PUBLISHED::~LIST2_PUBLISHED() = default;

// The node is tied to the list of the first call; later calls return it without looking at the
// argument.
IMODEL* LIST2_PUBLISHED::GetMemberNode(LIST2& list) {
    if (members_ == nullptr) members_ = std::make_unique<LAZY_MEMBER_NODE>(&list, &g_listMembers);
    return members_.get();
}

// Pointers got from GetMemberNode end here; the next lookup makes a new node.
void LIST2_PUBLISHED::DropMemberNode() { members_.reset(); }

void LIST2_PUBLISHED::ShowPageCounter(int32_t page, int32_t count) { pageCounter_.SetDirect(PageText(page, count)); }

void LIST2_PUBLISHED::ShowEmptyCounter() { pageCounter_.SetDirect(EmptyCounterText()); }

void LIST2_PUBLISHED::ShowNoPagesCounter() { pageCounter_.SetDirect(WSTRING::ConstructLiteral(u"-/-")); }

int32_t LIST2_PUBLISHED::CounterPage(int32_t value, int32_t maximum, bool wraps, int32_t count) {
    if (value <= 0) return 1;
    // At the end of a range that does not wrap the last page is named directly; where the range
    // wraps, the maximum is treated like other values below.
    if (!wraps && value >= maximum) return count;
    // Keeps the division below from a zero or negative maximum.
    if (maximum <= 0) return 1;
    // Value 500 of 1000 with 5 pages gives 1 + floor(2.5) = 3. A wrapping list at value 1000 would
    // get 6, which the next line brings down to 5.
    const double exact = 1.0 + std::floor(double(value) / double(maximum) * double(count));
    return int32_t(std::max(1.0, std::min(exact, double(count))));
}

int32_t LIST2_PUBLISHED::EmptyPageNumber() { return g_emptyPageNumber.Get(); }

int32_t LIST2_PUBLISHED::EmptyPageCount() { return g_emptyPageCount.Get(); }

// Clearing the flags is enough, as the next Get overwrites the old values.
void LIST2_PUBLISHED::ResetEmptyPageSettings() {
    g_emptyPageNumber.read = false;
    g_emptyPageCount.read = false;
}
