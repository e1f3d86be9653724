// CONFIG_FILE: a settings section over a tree of configuration text nodes.
// The file object makes and owns the root text node; GetSubSection hands out
// section objects over its child nodes, kept until the file object goes.
// Reads and writes change only memory: a CONFIG_FILE is never saved.
#pragma once

#include "basic/settings_store.h"

#include <map>
#include <memory>

class CONFIG_TEXT_NODE;

class CONFIG_FILE : public SETTINGS_STORE {
public:
    // An empty file object: a root text node with an empty name.
    explicit CONFIG_FILE(bool caseSensitive);
    // Destroys the section objects, then a root text node it owns.
    ~CONFIG_FILE() override;

    // The text node this object serves (the root for the file object).
    CONFIG_TEXT_NODE& GetTextNode() const { return *node_; }
    // The object this one is a section of; null for the file object.
    CONFIG_FILE* GetOwner() const { return owner_; }

    // The keys of its node, in their present order, into the set.
    void ListValueNames(WSTRING_SET& names) override;
    // The names of its node's children.
    void ListSubSectionNames(WSTRING_SET& names) override;
    // The section object handed out before under the name (lower-cased
    // unless case-sensitive). Without create, a section never handed out
    // is not found; with create, the node's child (made when missing) gets
    // a section object that lives until this one goes.
    SETTINGS_STORE* GetSubSection(const WSTRING& name, bool create) override;
    // The value of the key, looked up exactly as given.
    bool GetString(const WSTRING& name, WSTRING& out) override;
    // Replaces the value of the key as given; otherwise stores it under the
    // key lower-cased unless case-sensitive.
    void SetString(const WSTRING& name, const WSTRING& text) override;
    // Does nothing.
    void DeleteValue(const WSTRING& name) override;
    // Numbers repeated keys of its node (CONFIG_TEXT_NODE::NumberDuplicateKeys).
    virtual void NumberDuplicateKeys();

protected:
    // A section object over a child node, which it does not own.
    CONFIG_FILE(CONFIG_FILE* owner, CONFIG_TEXT_NODE* node);

    using SECTION_MAP = std::map<WSTRING, std::unique_ptr<CONFIG_FILE>, WStringLess>;

    // The name as the text tree stores section names.
    WSTRING SectionKey(const WSTRING& name) const;

    CONFIG_FILE* owner_;
    // The root text node of the file object; none for a section object.
    std::unique_ptr<CONFIG_TEXT_NODE> ownNode_;
    // The node served: the own root or a child borrowed from the owner.
    CONFIG_TEXT_NODE* node_;
    SECTION_MAP sections_;
};
