/*
 * Parses a UTF-16 markup definition into a tree of layers and answers inherited lookups on it.
 * Load reads the text, finds the root element and hands it to Parse, which recurses into layers,
 * fills groups through ParseGroup and expands included virtual layers in place. GetNode turns a
 * dotted path into a handle, and Lookup climbs from that layer towards the root until a store
 * yields the key. The variables point into the stores of the layers, so they have to go before the
 * layers do; the destructor and Seal both keep that order.
 */
#include "config/hierarchical_config.h"

#include "basic/debug_logger.h"
#include "basic/markup_parser.h"
#include "basic/settings_store.h"
#include "basic/text_convert.h"
#include "config/hconfig_variable.h"
#include "filesys/file_stream.h"

#include <algorithm>
#include <string>

namespace {


// The low 8 bits of every character.

bool Is(const char16_t* name, const char16_t* wanted) { return name != nullptr && std::u16string(name) == wanted; }

// The document's root element: the parse result itself, or, for the
// document node, its first element that is not a declaration.
MARKUP_NODE RootElement(const MARKUP_NODE& node) {
    const char16_t* name = node.GetName();
    // Unnamed nodes and those starting with '?' or '!' are not elements themselves, but their
    // children are searched. The result carries its own reference, which the caller releases.
    if (name != nullptr && name[0] != u'?' && name[0] != u'!') return node.AddRef();
    for (int32_t i = 0; i < node.GetChildCount(); ++i) {
        MARKUP_NODE child = node.GetChild(i);
        MARKUP_NODE found = RootElement(child);
        child.Release();
        if (!found.IsEmpty()) return found;
    }
    return MARKUP_NODE();
}

// Reads size - 2 bytes after the mark as little-endian units.
bool ReadDefinitionText(FILE_STREAM& stream, int64_t size, std::u16string& text) {
    if (!stream.Seek(2, 0)) return false;
    std::string bytes(size_t(size - 2), '\0');
    size_t done = 0;
    // A read may deliver less than asked for, so it is repeated until the buffer is full. An early
    // end or an error keeps the bytes read so far.
    while (done < bytes.size()) {
        const int32_t n = stream.Read(&bytes[done], uint32_t(bytes.size() - done));
        if (n <= 0) break;
        done += size_t(n);
    }
    bytes.resize(done);
    text.clear();
    // An odd last byte is dropped: a stream of 7 bytes leaves 5 after the mark, which make two
    // units.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The casts to unsigned keep a byte such as 0xE9 from being sign-extended and filling the
        // upper half of the unit.
        text.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    }
    return true;
}

}  // namespace

HIERARCHICAL_CONFIG::HIERARCHICAL_CONFIG() : root_(nullptr) {}

HIERARCHICAL_CONFIG::~HIERARCHICAL_CONFIG() {
    // All watchers are detached while root_ and its stores still exist, since a model change would
    // otherwise write into a group that is gone.
    for (auto& variable : variables_) variable->Detach();
    variables_.clear();
    for (auto& entry : virtualLayers_) entry.second.Release();
    virtualLayers_.clear();
}

void HIERARCHICAL_CONFIG::Load(FILE_STREAM* stream) {
    if (stream == nullptr) return;
    const int64_t size = stream->GetSize();
    // Anything shorter than the mark and one more byte holds no text, and the upper bound keeps
    // the size within 31 bits.
    if (size < 3 || size > 0x7FFFFFFF) return;
    std::u16string text;
    if (!ReadDefinitionText(*stream, size, text)) return;

    SetMarkupOptions(1, true, true, true);
    MARKUP_ERROR error{0, 0, 0};
    MARKUP_NODE document = ParseMarkup(text.c_str(), nullptr, &error);
    // An unclosed element or a missing root is tolerated: whatever tree came out is searched, and
    // nothing is parsed when it has no element.
    if (error.code == MARKUP_OK || error.code == MARKUP_NOT_CLOSED || error.code == MARKUP_ROOT_NOT_FOUND) {
        MARKUP_NODE root = RootElement(document);
        // The tree is not emptied first, so a second Load merges into the first and overwrites
        // equal keys, unless an element is sealed.
        if (!root.IsEmpty()) Parse(root, &root_);
        root.Release();
    }
    // Virtual layers last for one Load only. They refer to elements of this document, so their
    // references are given back before its own.
    for (auto& entry : virtualLayers_) entry.second.Release();
    virtualLayers_.clear();
    document.Release();
}

void HIERARCHICAL_CONFIG::Seal(HCONFIG_LAYER* layer) {
    for (auto& variable : variables_) {
        HCONFIG_LAYER* owner = variable->GetLayer();
        // Contains is also true for the layer itself, so the extra comparison spares the variables
        // of its own groups.
        if (owner != layer && layer->Contains(owner)) variable->Detach();
    }
    variables_.erase(std::remove_if(variables_.begin(), variables_.end(),
                                    [layer](const std::unique_ptr<HCONFIG_VARIABLE>& variable) {
                                        HCONFIG_LAYER* owner = variable->GetLayer();
                                        return owner != layer && layer->Contains(owner);
                                    }),
                     variables_.end());
    // Comes last because the variables removed above point into the stores destroyed here. Handles
    // to layers below this one must not be used afterwards.
    layer->ClearChildren();
}

void HIERARCHICAL_CONFIG::Parse(const MARKUP_NODE& element, HCONFIG_LAYER* layer) {
    // Sealing happens before the children are read, so it discards sub-layers from earlier
    // definitions but keeps those that this element adds. An included virtual layer marked as
    // sealed acts on the layer that includes it.
    if (Is(element.FindAttribute(u"sealed"), u"true")) Seal(layer);
    for (int32_t i = 0; i < element.GetChildCount(); ++i) {
        MARKUP_NODE child = element.GetChild(i);
        const char16_t* kind = child.GetName();
        const char16_t* name = child.FindAttribute(u"name");
        const bool known = Is(kind, u"layer") || Is(kind, u"group") || Is(kind, u"virtual_layer") ||
                           Is(kind, u"include_layer");
        // Only the four known kinds need a name; other elements are skipped silently. The branches
        // below can rely on name not being null.
        if (known && name == nullptr) {
            const CSTRING kindText = WideToUtf8(kind);
            LOG(releasecheck, 1, "hierarchical config parse error: %s missing attribute 'name'", kindText.GetText());
        } else if (Is(kind, u"layer")) {
            // A name that is already there reopens the same layer, so repeated definitions add up.
            Parse(child, layer->GetOrAddChild(WideToLatin1(name)));
        } else if (Is(kind, u"group")) {
            ParseGroup(child, name, layer);
        } else if (Is(kind, u"virtual_layer")) {
            const WSTRING key = WSTRING::ConstructCopy(name);
            if (virtualLayers_.count(key) != 0) {
                const CSTRING text = WideToUtf8(name);
                LOG(releasecheck, 1, "hierarchical config parse error: duplicated virtual layer: %s", text.GetText());
            } else {
                // The first definition of a name wins. Its content is parsed only when included,
                // so the element needs a reference that outlives this loop.
                virtualLayers_[key] = child.AddRef();
            }
        } else if (Is(kind, u"include_layer")) {
            const WSTRING key = WSTRING::ConstructCopy(name);
            const auto found = virtualLayers_.find(key);
            const CSTRING text = WideToUtf8(name);
            // Elements are handled in document order, so a virtual layer has to be defined before
            // the place that includes it.
            if (found == virtualLayers_.end()) {
                LOG(releasecheck, 1,
                    "hierarchical config parse error: include_layer referencing unknown virtual layer: \"%s\"",
                    text.GetText());
            } else if (std::find_if(including_.begin(), including_.end(), [&key](const WSTRING& open) {
                           return open.Equals(key);
                       }) != including_.end()) {
                LOG(releasecheck, 1, "hierarchical config parse error: include_layer includes itself: \"%s\"",
                    text.GetText());
            } else {
                MARKUP_NODE target = found->second.AddRef();
                // The stack holds the names being expanded, which also catches loops through
                // others: if A includes B and B includes A, the stack is A, B when A is refused.
                // Popping afterwards allows a second include side by side.
                including_.push_back(key);
                // The content goes straight into the including layer; no layer is made for the
                // virtual one.
                Parse(target, layer);
                including_.pop_back();
                target.Release();
            }
        }
        child.Release();
    }
}

void HIERARCHICAL_CONFIG::ParseGroup(const MARKUP_NODE& element, const char16_t* name, HCONFIG_LAYER* layer) {
    SETTINGS_STORE* store = layer->GetOrMakeStore();
    SETTINGS_STORE* group = store->GetSubSection(WSTRING::ConstructCopy(name), true);
    if (group == nullptr) return;
    // The attributes are stored before the models are read, because a new model starts from the
    // group's value. "name" is stored like the rest: a group "video" with width="640" gets the
    // keys "name" and "width".
    for (int32_t i = 0; i < element.GetAttributeCount(); ++i) {
        const MARKUP_ATTRIBUTE attribute = element.GetAttribute(i);
        if (attribute.name == nullptr) continue;
        group->SetString(WSTRING::ConstructCopy(attribute.name),
                         attribute.value ? WSTRING::ConstructCopy(attribute.value) : WSTRING());
    }
    for (int32_t i = 0; i < element.GetChildCount(); ++i) {
        MARKUP_NODE child = element.GetChild(i);
        if (Is(child.GetName(), u"model")) {
            if (HCONFIG_VARIABLE* variable = HCONFIG_VARIABLE::Create(child, group, layer)) {
                variables_.emplace_back(variable);
            }
        }
        child.Release();
    }
}

HCONFIG_HANDLE HIERARCHICAL_CONFIG::GetNode(const CSTRING& path) {
    HCONFIG_HANDLE handle;
    handle.path = path;
    HCONFIG_LAYER* layer = &root_;
    int32_t start = 0;
    // For "a.b" the first round takes "a" and moves start to 2, the second takes "b" and moves it
    // to 4, past the end. An unknown name stops the walk at the layer reached, so lookups still
    // get inherited values; an empty path gives the root.
    while (start < path.GetLength()) {
        int32_t dot = path.FindChar('.', start);
        if (dot < 0) dot = path.GetLength();
        HCONFIG_LAYER* child = layer->FindChild(path.Mid(start, dot - start));
        if (child == nullptr) break;
        layer = child;
        start = dot + 1;
    }
    handle.layer = layer;
    return handle;
}

bool HIERARCHICAL_CONFIG::Exists(const CSTRING& path) {
    HCONFIG_LAYER* layer = &root_;
    int32_t start = 0;
    // Unlike GetNode, a missing step fails. A trailing dot is ignored, so "a." equals "a", while
    // "a..b" asks for a child with an empty name.
    while (start < path.GetLength()) {
        int32_t dot = path.FindChar('.', start);
        if (dot < 0) dot = path.GetLength();
        layer = layer->FindChild(path.Mid(start, dot - start));
        if (layer == nullptr) return false;
        start = dot + 1;
    }
    return true;
}

bool HIERARCHICAL_CONFIG::IsValid(const HCONFIG_HANDLE& handle) { return handle.layer != nullptr; }

template <typename READ>
bool HIERARCHICAL_CONFIG::Lookup(const HCONFIG_HANDLE& handle, const CSTRING& group, const CSTRING& key, READ read) {
    const WSTRING groupName = WidenLatin1(group);
    const WSTRING keyName = WidenLatin1(key);
    // The nearest layer wins. A layer without the group, or whose group cannot deliver the key,
    // passes the question to its parent; a null handle ends at once with false.
    for (HCONFIG_LAYER* layer = handle.layer; layer != nullptr; layer = layer->GetParent()) {
        SETTINGS_STORE* store = layer->GetStore();
        if (store == nullptr) continue;
        SETTINGS_STORE* section = store->GetSubSection(groupName, false);
        if (section != nullptr && read(section, keyName)) return true;
    }
    return false;
}

int32_t HIERARCHICAL_CONFIG::GetInt(const HCONFIG_HANDLE& handle, const CSTRING& group, const CSTRING& key,
                                    int32_t fallback) {
    int32_t value = fallback;
    Lookup(handle, group, key, [&value](SETTINGS_STORE* section, const WSTRING& name) {
        // Reading into a separate variable protects the fallback from a failed read.
        int32_t read = 0;
        if (!section->GetInt(name, read)) return false;
        value = read;
        return true;
    });
    return value;
}

int32_t HIERARCHICAL_CONFIG::GetBool(const HCONFIG_HANDLE& handle, const CSTRING& group, const CSTRING& key,
                                     int32_t fallback) {
    // The stored integer is returned as it is, so 2 stays 2; callers compare with 0.
    return GetInt(handle, group, key, fallback);
}

CSTRING HIERARCHICAL_CONFIG::GetNarrowString(const HCONFIG_HANDLE& handle, const CSTRING& group, const CSTRING& key,
                                             const CSTRING& fallback) {
    CSTRING value = fallback;
    Lookup(handle, group, key, [&value](SETTINGS_STORE* section, const WSTRING& name) {
        // The store writes straight into value, so the fallback depends on a failed read leaving
        // its output unchanged.
        return section->GetNarrowString(name, value);
    });
    return value;
}

WSTRING HIERARCHICAL_CONFIG::GetString(const HCONFIG_HANDLE& handle, const CSTRING& group, const CSTRING& key,
                                       const WSTRING& fallback) {
    WSTRING value = fallback;
    Lookup(handle, group, key, [&value](SETTINGS_STORE* section, const WSTRING& name) {
        return section->GetString(name, value);
    });
    return value;
}

std::vector<HCONFIG_CHILD>& HIERARCHICAL_CONFIG::GetChildren(const HCONFIG_HANDLE& handle,
                                                            std::vector<HCONFIG_CHILD>& list) {
    list.clear();
    if (handle.layer == nullptr) return list;
    // Only direct children are listed, in the order of the map's name comparison and not of the
    // definition. The layers still belong to the tree.
    for (const auto& entry : handle.layer->GetChildren()) list.push_back({entry.second.get(), entry.first});
    return list;
}

SETTINGS_STORE* HIERARCHICAL_CONFIG::GetStore(const HCONFIG_HANDLE& handle) {
    // Gives the layer's own store without inheritance, so it can be null even where a lookup would
    // succeed.
    return handle.layer ? handle.layer->GetStore() : nullptr;
}
