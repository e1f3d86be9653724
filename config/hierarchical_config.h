// HIERARCHICAL_CONFIG: a tree of named layers built from definition files
// in markup ("config\media.xml" and the files merged after it). A value is
// asked for by layer path, group and key and looked up in the layer named
// by the path, then in each of its ancestors up to the nameless root.
//
// Definition files: <layer name=...> nests layers, <group name=... key=...>
// stores its attributes as keys of the layer's group, <virtual_layer> and
// <include_layer> reuse a block, sealed="true" drops the sub-layers that
// earlier files gave a layer. Later files merge into what is there; their
// values win. A "model" element inside a group declares a variable that
// mirrors a model (HCONFIG_VARIABLE).
//
// Main thread only; no locks.
#pragma once

#include "basic/kvstring.h"
#include "config/hconfig_layer.h"

#include <map>
#include <memory>
#include <vector>

class FILE_STREAM;
class HCONFIG_VARIABLE;
class MARKUP_NODE;

class HIERARCHICAL_CONFIG {
public:
    HIERARCHICAL_CONFIG();
    // Detaches and destroys the variables, then the layers.
    virtual ~HIERARCHICAL_CONFIG();
    HIERARCHICAL_CONFIG(const HIERARCHICAL_CONFIG&) = delete;
    HIERARCHICAL_CONFIG& operator=(const HIERARCHICAL_CONFIG&) = delete;

    // Reads one definition file: 2 bytes of mark, then UTF-16LE markup. A
    // stream under 3 bytes, or a document the markup reader rejects, adds
    // nothing. Definition errors are logged on "releasecheck" and the
    // element skipped.
    virtual void Load(FILE_STREAM* stream);
    // The deepest existing layer on the dotted path (the root for an empty
    // path or a missing first name).
    virtual HCONFIG_HANDLE GetNode(const CSTRING& path);
    virtual bool IsValid(const HCONFIG_HANDLE& handle);
    // Inherited lookups: the handle's layer, then its ancestors; the first
    // layer whose group has the key in a convertible form answers. Group
    // and key are widened byte by byte.
    virtual int32_t GetInt(const HCONFIG_HANDLE& handle, const CSTRING& group, const CSTRING& key, int32_t fallback);
    // The integer form, unchanged (non-zero counts as true).
    virtual int32_t GetBool(const HCONFIG_HANDLE& handle, const CSTRING& group, const CSTRING& key, int32_t fallback);
    // The text cut to the low 8 bits of each character.
    virtual CSTRING GetNarrowString(const HCONFIG_HANDLE& handle, const CSTRING& group, const CSTRING& key,
                                    const CSTRING& fallback);
    virtual WSTRING GetString(const HCONFIG_HANDLE& handle, const CSTRING& group, const CSTRING& key,
                              const WSTRING& fallback);
    // True when every layer on the path exists.
    virtual bool Exists(const CSTRING& path);
    // Empties the list and appends the sub-layers in name order.
    virtual std::vector<HCONFIG_CHILD>& GetChildren(const HCONFIG_HANDLE& handle, std::vector<HCONFIG_CHILD>& list);
    virtual SETTINGS_STORE* GetStore(const HCONFIG_HANDLE& handle);

    HCONFIG_LAYER& GetRoot() { return root_; }
    size_t GetVariableCount() const { return variables_.size(); }
    HCONFIG_VARIABLE* GetVariable(size_t index) const { return variables_[index].get(); }

private:
    // Builds from the element into the layer.
    void Parse(const MARKUP_NODE& element, HCONFIG_LAYER* layer);
    void ParseGroup(const MARKUP_NODE& element, const char16_t* name, HCONFIG_LAYER* layer);
    // Destroys the sub-layers of the layer and the variables that stood in
    // them.
    void Seal(HCONFIG_LAYER* layer);
    // The group section of the handle's layer or an ancestor that has the
    // key; lookup answers whether the section converts the value.
    template <typename READ>
    bool Lookup(const HCONFIG_HANDLE& handle, const CSTRING& group, const CSTRING& key, READ read);

    HCONFIG_LAYER root_;
    std::map<WSTRING, MARKUP_NODE, WStringLess> virtualLayers_;
    // Virtual layers being included, against an include that loops.
    std::vector<WSTRING> including_;
    std::vector<std::unique_ptr<HCONFIG_VARIABLE>> variables_;
};
