// WATCH_TABLE: the process-wide bookkeeping of watched value objects: per
// object a record of the viewer that binds it to a model, its change
// callback and its own model. Records are sorted by the object's address;
// the table exists only while it holds records. Record pointers are valid
// until the next call that adds or removes a record. Main thread only.
#pragma once

#include <cstdint>

class DYNAMIC_OBJECT;
class IMODEL;
class VALUE_OBJECT;
class VARIANT;
class VIEWER;

struct WATCH_RECORD {
    VALUE_OBJECT* object;         // the key
    VIEWER* viewer;               // owned; its model is the bound model
    DYNAMIC_OBJECT* callback;     // one reference; called after each change
    IMODEL* model;                // owned; the object's own model (its value seen as a
                                  // model, or a list model the UI gave it)
};

class WATCH_TABLE {
public:
    // Sets the object's watched bit and answers its record, adding an empty
    // one (and the table) when needed.
    static WATCH_RECORD* Add(VALUE_OBJECT* object);
    // The record, or null when the object is not watched or has none.
    static WATCH_RECORD* Get(VALUE_OBJECT* object);
    // Removes the record (deleting the viewer, releasing the callback,
    // deleting the model), clears the watched bit, and frees the table when
    // it is empty.
    static void Remove(VALUE_OBJECT* object);
    // Removes the record when it holds nothing.
    static void RemoveIfUnused(VALUE_OBJECT* object);
    // Clears the text width swap bit, deletes the viewer, and removes the
    // record when nothing is left in it.
    static void Unbind(VALUE_OBJECT* object);

    // Stores the viewer (owned) in the object's record, deleting the one
    // there; null unbinds.
    static void SetViewer(VALUE_OBJECT* object, VIEWER* viewer);
    // Stores the callback (a reference taken) in the object's record; null
    // removes it.
    static void SetCallback(VALUE_OBJECT* object, DYNAMIC_OBJECT* callback);

    // The number of records; 0 when there is no table.
    static int32_t GetCount();
    // True while the table exists.
    static bool Exists();
    // The value object holding a watched variant, or null.
    static VALUE_OBJECT* FindOwner(const VARIANT* value);

private:
    WATCH_TABLE() = default;
    ~WATCH_TABLE();

    // Where the object's record is, or would be inserted.
    int32_t Search(const VALUE_OBJECT* object, bool& found) const;
    // Takes the record out; frees the table when it was the last.
    static WATCH_RECORD TakeOut(int32_t index);
    // Deletes the viewer and the model, releases the callback.
    static void Dispose(const WATCH_RECORD& record);

    WATCH_RECORD* records_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};
