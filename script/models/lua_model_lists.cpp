// LUA_MODEL_TYPES: the list functions of access objects (g:size(),
// g:push_back(v), g:ListChanged() ...).
#include "databind/ilist_model.h"
#include "kvcore/interface/ilua.h"
#include "script/models/lua_filtered_list_model.h"
#include "script/models/lua_model_types.h"
#include "script/models/lua_modellist_model.h"

namespace {

// An index argument: a number, truncated.
bool IndexArgument(const LuaObject& value, int32_t& out) {
    // Only the type is checked here. The range is left to the callers, because inserting allows
    // one index more than reading or replacing does.
    if (!value.IsNumber()) return false;
    out = static_cast<int32_t>(value.GetInteger());
    return true;
}

}  // namespace

// The limits count the list itself as an argument, so g:push_back(v) has two. The rows of the
// table follow the order of the LIST_ constants; a new function needs its row at the same place.
void LUA_MODEL_TYPES::ListFunction(int32_t which, LuaObjectVector& arguments, LuaObjectVector& results) {
    static const struct {
        size_t least;
        size_t most;
    } counts[LIST_FUNCTION_COUNT] = {{1, 1}, {1, 1}, {2, 2}, {1, 1}, {3, 3}, {2, 2}, {3, 3}, {2, 2}, {1, 3}, {2, 2}};
    // Must precede the next line, which uses the number as an index into the table.
    if (which < 0 || which >= LIST_FUNCTION_COUNT) return;
    if (arguments.size() < counts[which].least || arguments.size() > counts[which].most) return;
    const LUA_MODEL_ACCESS_OBJECT* access = AsModelGet(arguments[0]);
    IMODEL* model = access != nullptr ? access->model.Get() : nullptr;
    if (model == nullptr || model->GetKind() != MODEL_KIND_LIST) return;
    ILIST_MODEL* list = dynamic_cast<ILIST_MODEL*>(model);
    if (list == nullptr) return;
    // Null for lists that are not plain script lists, filtered ones among them. The editing
    // functions then change nothing, while size, reading and the change notice work through the
    // list interface.
    LUA_MODELLIST_MODEL* own = LUA_MODELLIST_MODEL::From(model);
    const int32_t size = list->GetSize();
    int32_t index = 0;
    const auto rowFrom = [this](const LuaObject& value) {
        MODEL_TYPE_INFO inferred;
        return CreateModel(value, true, inferred);
    };
    switch (which) {
        case LIST_SIZE: {
            LuaObject n;
            n.SetInteger(host_->GetState(), size);
            results.push_back(n);
            return;
        }
        case LIST_CLEAR:
            if (own != nullptr) own->Clear();
            return;
        case LIST_PUSH_BACK: {
            // A row that finds no list to go to is deleted with the unique_ptr.
            std::unique_ptr<IMODEL> row = rowFrom(arguments[1]);
            if (own != nullptr && row != nullptr) (void)own->Append(std::move(row));
            return;
        }
        case LIST_POP_BACK:
            if (own != nullptr) own->PopBack();
            return;
        case LIST_INSERT: {
            // An index equal to the size is let through: with three rows, 3 goes on to Insert and
            // 4 does not.
            if (!IndexArgument(arguments[1], index) || index > size) return;
            std::unique_ptr<IMODEL> row = rowFrom(arguments[2]);
            if (own != nullptr && row != nullptr) (void)own->Insert(index, std::move(row));
            return;
        }
        case LIST_ERASE:
            if (own != nullptr && IndexArgument(arguments[1], index)) own->Erase(index);
            return;
        case LIST_SET_AT: {
            // Replacing needs an existing row, so with three rows 2 is the highest index.
            if (!IndexArgument(arguments[1], index) || index < 0 || index >= size) return;
            std::unique_ptr<IMODEL> row = rowFrom(arguments[2]);
            if (own != nullptr && row != nullptr) (void)own->Replace(index, std::move(row));
            return;
        }
        case LIST_GET_AT: {
            if (!IndexArgument(arguments[1], index) || index < 0 || index >= size) return;
            IMODEL* row = list->GetItemModel(index);
            // A filtered list answers with the row of its source instead of its own item model.
            if (FILTERED_LIST_MODEL* filtered = dynamic_cast<FILTERED_LIST_MODEL*>(list)) {
                row = filtered->GetSourceRowModel(index);
            }
            results.push_back(ModelValueToScript(row));
            return;
        }
        case LIST_CHANGED: {
            // These stand when an argument is missing or no number: g:ListChanged() passes 0 and
            // -1, g:ListChanged(2) passes 2 and -1.
            int32_t first = 0;
            int32_t last = -1;
            if (arguments.size() >= 2 && arguments[1].IsNumber()) first = static_cast<int32_t>(arguments[1].GetInteger());
            if (arguments.size() >= 3 && arguments[2].IsNumber()) last = static_cast<int32_t>(arguments[2].GetInteger());
            list->NotifyItemsChanged(first, last);
            return;
        }
        case LIST_SET_CONTENT:
            // Only filtered lists made by scripts take a new content this way.
            if (LUA_FILTEREDMODELLIST_MODEL* filtered = LUA_FILTEREDMODELLIST_MODEL::From(model)) {
                filtered->SetContent(arguments[1]);
            }
            return;
        default: return;
    }
}
