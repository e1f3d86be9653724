// The message boxes' priorities by title: one entry per key of the
// configuration section "msgbox_priorities" (key = title, value =
// priority; 0 makes no entry), the title in lower case. A box of the
// template whose flags ask for it takes the priority of its title. Main
// thread only.
#pragma once

#include "basic/kvstring.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "ui/binding/member_model.h"

#include <memory>
#include <string>
#include <vector>

// One entry: a model node with "title" (the translation of the name, read
// anew each time; empty without one) and "priority".
class MSGBOX_PRIORITY_ENTRY : public MODEL_NODE {
public:
    MSGBOX_PRIORITY_ENTRY(std::string name, int32_t priority);
    ~MSGBOX_PRIORITY_ENTRY() override;

    const std::string& GetName() const { return name_; }
    WSTRING GetTitle() const;
    INT_VALUE_MODEL& GetPriorityModel() { return priority_; }

private:
    std::string name_;
    MEMBER_WSTRING_MODEL<MSGBOX_PRIORITY_ENTRY> title_;
    INT_VALUE_MODEL priority_;
};

class MSGBOX_PRIORITIES {
public:
    MSGBOX_PRIORITIES() = default;
    // Saves the priorities (Save).
    ~MSGBOX_PRIORITIES();
    MSGBOX_PRIORITIES(const MSGBOX_PRIORITIES&) = delete;
    MSGBOX_PRIORITIES& operator=(const MSGBOX_PRIORITIES&) = delete;

    // Drops every entry and reads the section again.
    void Load();
    // Writes the entries back into "msgbox_priorities": every key there is
    // set to 0 first, then each entry's name gets its priority. Nothing is
    // written when the section holds no key.
    void Save() const;
    // The entry of the name (lower-cased) gets the priority, or a new entry
    // is added at the end.
    void Set(const std::string& name, int32_t priority);
    // The priority of the title (lower-cased), 0 when no entry has it.
    int32_t Find(const std::string& title) const;
    MSGBOX_PRIORITY_ENTRY* FindEntry(const std::string& name) const;
    int32_t GetCount() const { return int32_t(entries_.size()); }
    MSGBOX_PRIORITY_ENTRY& GetAt(int32_t index) { return *entries_[size_t(index)]; }

private:
    std::vector<std::unique_ptr<MSGBOX_PRIORITY_ENTRY>> entries_;
};
