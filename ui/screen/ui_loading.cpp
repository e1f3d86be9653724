// Loading UI description files into the screen's namespaces: the main UI
// file, the scheme files, the definitions built when first looked up, and
// the first state.
#include "ui/screen/kvui_screen.h"
#include "ui/screen/states/state_atoms.h"

#include "basic/assertion.h"
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/debug_logger.h"
#include "basic/fatal_exit.h"
#include "basic/property_object.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "basic/wide_path.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/ilua.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/iuserlistmodel.h"
#include "platform/clock.h"
#include "ui/description/markup/attribute_applier.h"
#include "ui/description/markup/css_link.h"
#include "ui/description/markup/definition_data.h"
#include "ui/description/markup/definition_loader.h"
#include "ui/description/definition_tables.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/description/self_frame.h"
#include "ui/description/ui_parser.h"
#include "ui/description/markup/views_container.h"
#include "ui/description/expressions/ui_script_context.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/kvui_state_manager.h"
#include "ui/screen/ui_observer.h"

#include <cstring>
#include <memory>
#include <utility>

namespace {

// The load result while no file was opened. It is not 0, so a file that cannot be opened takes the
// same path as one that fails to load.
constexpr int32_t NOT_OPENED = 10;
constexpr uint32_t LAYER_KIND = 1;
constexpr uint32_t VARIABLE_KIND = 3;
// The frame timer: once per frame (a plain timer of period 0 would be due
// again at once and keep the main loop from anything else), also while
// minimized.
constexpr uint32_t TICK_PERIOD = 0;
constexpr uint32_t TICK_FLAGS = TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FRAME_ALIGNED;
// The logic ticks of the frame pacer step the scripts (their delayed calls
// count ticks, not frames), also while minimized as the frame timer does.
constexpr TICK_LISTENER_SPEC LOGIC_TICK_SPEC{0, TICK_LISTENER_SPEC::KEEP_WHEN_MINIMIZED, 200};

// Words a UI file uses before anything else has named them: a LAYER's
// attributes are read only when their names are known.
STATIC_ATOM g_loadingAtoms[] = {
    {"TYPE", 358},
    {nullptr, 0},
};
STATIC_ATOM_TABLE g_loadingAtomList = {nullptr, g_loadingAtoms};

// Its constructor runs during static initialisation, so the words are registered before a screen
// loads its first file.
struct LOADING_ATOM_REGISTRATION {
    LOADING_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_loadingAtomList); }
} g_loadingAtomRegistration;

uint32_t Intern(const char* name) {
    return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false);
}

// The loader the script function "_escript" compiles with, for as long as
// this frame lives.
class CURRENT_LOADER {
public:
    // The former loader is remembered and put back by the destructor, so these frames can be
    // nested and every way out of the scope restores it.
    explicit CURRENT_LOADER(UI_PARSER* parser) : previous_(UI_SCRIPT_CONTEXT::GetCurrentLoader()) {
        UI_SCRIPT_CONTEXT::SetCurrentLoader(parser);
    }
    ~CURRENT_LOADER() { UI_SCRIPT_CONTEXT::SetCurrentLoader(previous_); }
    CURRENT_LOADER(const CURRENT_LOADER&) = delete;
    CURRENT_LOADER& operator=(const CURRENT_LOADER&) = delete;

private:
    UI_PARSER* previous_;
};

// Each cell of the object that holds a name gets the object of that name,
// when the namespace (its scripts and its parent included) knows one; a
// name nothing answers, and a context name (SELF, LAYER ...) that only a
// running handler can answer, stay names.
void BindNameCells(KVUI_NAMESPACE& space, KVUI_OBJECT& object) {
    for (int32_t i = 0; i < object.GetAttrCount(); ++i) {
        const uint32_t atom = object.GetAttrAtom(i);
        // Only cells that still hold a bare name are looked up; those that already hold an object
        // or a plain value are left alone.
        const VARIANT* cell = object.FindAttr(atom);
        if (cell == nullptr || cell->GetType() != VT_ATOM) continue;
        KVUI_NAMESPACE::RESOLVE_OPTIONS options;
        VARIANT value;
        // Names that resolve to something other than an object, such as a number, also stay names,
        // so nothing is copied that could change later.
        if (space.ResolveValue(cell->GetAtom(), value, &options) && !options.contextual &&
            value.GetType() == VT_OBJECT && value.GetObject() != nullptr) {
            object.SetAttr(atom, value);
        }
        value.Clear();
    }
}

}  // namespace

// Loads the main UI file. The active-state variable is added to the globals first, so the file's
// expressions can refer to it by name. The main file is not optional: a failure goes through the
// fatal path in LoadUiFile.
bool KVUI_SCREEN::LoadUi() {
    const WSTRING title = PathGetFileTitle(uiFilePath_);
    SetRendererName(WideToUtf8(title));
    UI_VARIABLE* active = states_->GetActiveStateVariable();
    active->SetStaticName("vActiveState");
    AddGlobal(active);
    loader_ = std::make_unique<UI_PARSER>(global_.get());
    if (cssLink_ != nullptr) loader_->SetStyleSheets(cssLink_->GetParser());
    // Set without a scope guard, unlike in the scheme reload: this loader stays the current one
    // after loading, for scripts that compile later.
    UI_SCRIPT_CONTEXT::SetCurrentLoader(loader_.get());
    loadResult_ = LoadUiFile(global_.get(), uiFilePath_, false);
    AddTickTimer();
    return loadResult_ == 0;
}

// Loads one file into a namespace, the global one when none is given, and returns 0 on success. A
// failing optional file just returns its code; any other failure is reported and ends the program.
// References are bound only after a successful load, when names declared further down in the file
// are known too.
int32_t KVUI_SCREEN::LoadUiFile(KVUI_NAMESPACE* space, const WSTRING& path, bool optional) {
    const uint32_t started = platform::GetTickCount();
    if (space == nullptr) space = global_.get();
    // A file may be loaded before LoadUi made the loader, so it is created here on demand with the
    // same style sheets.
    if (loader_ == nullptr) {
        loader_ = std::make_unique<UI_PARSER>(global_.get());
        if (cssLink_ != nullptr) loader_->SetStyleSheets(cssLink_->GetParser());
    }
    int32_t result = NOT_OPENED;
    if (loader_->OpenFile(WideToUtf8(path), true, -1)) {
        const uint32_t flags = loader_->GetFlags();
        // The flag is meant for this file only; the loader is shared, so the former flags are put
        // back after the load.
        if (optional) loader_->SetFlags(flags | UI_PARSER::OPTIONAL_INCLUDES);
        result = LoadParsedFile(*space, *loader_);
        loader_->SetFlags(flags);
    }
    if (result != 0) {
        if (optional) return result;
        LOAD_ERROR& error = loader_->GetLoadError();
        error.code = result;
        ReportLoaderError(error);
        KV_ASSERT_MSG(false, "Exiting");
        FatalExit(result, nullptr);
    }
    BindLoadedReferences(*space);
    LOG(kvui, 3, "kvuiscreen loading finished: took %d ms", int32_t(platform::GetTickCount() - started));
    return 0;
}

// Runs the definition reader over an opened file with the screen, the parser and the namespace all
// pointing at each other, then builds what the reader left over. The three former links are
// restored at the end, so a file may be loaded while another one is being loaded. Returns 0 at the
// regular end of the input, otherwise an error code.
int32_t KVUI_SCREEN::LoadParsedFile(KVUI_NAMESPACE& space, UI_PARSER& parser) {
    KVUI_NAMESPACE* previousSpace = currentNamespace_;
    KVUI_NAMESPACE* previousTarget = parser.GetOwner();
    SetCurrentNamespace(&space);
    parser.SetOwner(&space);
    UI_PARSER* previousLoader = space.GetLoader();
    space.SetLoader(&parser);
    // Nodes below this index belong to a load that is still running further out; only those from
    // here on are built and removed.
    const int32_t kept = parser.GetNodes().GetCount();
    LOAD_ERROR& error = parser.GetLoadError();
    // The error record lives in the parser and is used again, so a code left by an earlier file
    // must not be taken for this one's.
    error.code = 0;
    error.detail = CSTRING();
    DEFINITION_LOADER reader(space, parser);
    const int32_t code = reader.Run();
    space.SetLoader(previousLoader);
    // What stayed in the node list: the unnamed observers that start.
    PARSE_NODE_ARRAY& nodes = parser.GetNodes();
    // Steps from one top-level node to the next by passing over its subtree: a node at 10 with 4
    // descendants is followed by the one at 15.
    for (int32_t i = kept; i < nodes.GetCount(); i += int32_t(nodes[i].descendants) + 1) LoadDefinition(space, nodes[i]);
    while (nodes.GetCount() > kept) ParseNode_RemoveSubtree(nodes, &nodes[kept]);
    // Noted after the whole file was read, and only when the file has named a start state, so
    // files without one leave the screen's default alone.
    if (uint32_t first = space.GetDefinitions().startState) NoteDefaultState(first);
    SetCurrentNamespace(previousSpace);
    parser.SetOwner(previousTarget);
    // The reader ends at the end of the input (3) or on a failure (4); a
    // failure the parser stopped the load for has the parser's code.
    if (code == TOP_LEVEL_RESULT::FAILED && error.code != 0) return error.code;
    return code == TOP_LEVEL_RESULT::END_OF_INPUT ? 0 : code;
}

// The top-level tags of a UI file, each with the loader that files its
// definition in the namespace; the screen finds them in the tag table.
struct SCREEN_DEFINITION_TAGS {
    static DYNAMIC_OBJECT* Var(KVUI_SCREEN&, KVUI_NAMESPACE& space, PARSE_NODE& definition) {
        return LoadVarDefinition(space, definition);
    }
    static DYNAMIC_OBJECT* Layer(KVUI_SCREEN& screen, KVUI_NAMESPACE& space, PARSE_NODE& definition) {
        return screen.LoadLayerDefinition(space, definition);
    }
    static DYNAMIC_OBJECT* State(KVUI_SCREEN& screen, KVUI_NAMESPACE& space, PARSE_NODE& definition) {
        screen.LoadStateDefinition(space, definition);
        // The state loader returns nothing, so the new state is fetched back from the namespace by
        // its name.
        return space.FindOwnChild(definition.name);
    }
    static DYNAMIC_OBJECT* Observer(KVUI_SCREEN& screen, KVUI_NAMESPACE& space, PARSE_NODE& definition) {
        return screen.LoadObserverDefinition(space, definition);
    }
    static DYNAMIC_OBJECT* UserList(KVUI_SCREEN& screen, KVUI_NAMESPACE& space, PARSE_NODE& definition) {
        return screen.LoadUserListDefinition(space, definition);
    }
    // dict and list: a data object; views: a views container.
    static DYNAMIC_OBJECT* Data(KVUI_SCREEN&, KVUI_NAMESPACE& space, PARSE_NODE& definition) {
        return AddData(space, definition, CreateObjectFromNode(definition, &space));
    }
    static DYNAMIC_OBJECT* Views(KVUI_SCREEN&, KVUI_NAMESPACE& space, PARSE_NODE& definition) {
        return AddData(space, definition, CreateViewsContainer(definition));
    }
    static DYNAMIC_OBJECT* Event(KVUI_SCREEN&, KVUI_NAMESPACE& space, PARSE_NODE& definition) {
        // An event is a plain property object: its cells are copied as they are, without binding
        // expressions or model references.
        auto* event = new PROPERTY_OBJECT();
        for (uint32_t i = 0; i < definition.cellCount; ++i) {
            event->SetProperty(definition.cells[i].atom, definition.cells[i].value);
        }
        event->SetNameAtom(definition.name);
        space.AddChild(event);
        return event;
    }

    // Files a finished data object in the namespace. A null object means that nothing could be
    // built and is passed on. An unnamed one is filed too, but cannot be found by name.
    static DYNAMIC_OBJECT* AddData(KVUI_NAMESPACE& space, const PARSE_NODE& definition, DYNAMIC_OBJECT_REF data) {
        DYNAMIC_OBJECT* object = data.Get();
        if (object == nullptr) return nullptr;
        if (definition.name != 0) object->SetNameAtom(definition.name);
        object->AddRef();   // the namespace's entry takes this one
        space.AddChild(object);
        return object;
    }
};

namespace {

// These objects enter their loaders in the tag table when they are constructed; LoadDefinition
// finds them there by tag. A new top-level tag needs a function above and an entry here.
ELEMENT_TYPE_ENTRY g_varTag("VAR", &SCREEN_DEFINITION_TAGS::Var);
ELEMENT_TYPE_ENTRY g_layerTag("LAYER", &SCREEN_DEFINITION_TAGS::Layer);
ELEMENT_TYPE_ENTRY g_stateTag("state", &SCREEN_DEFINITION_TAGS::State);
ELEMENT_TYPE_ENTRY g_observerTag("OBSERVER", &SCREEN_DEFINITION_TAGS::Observer);
ELEMENT_TYPE_ENTRY g_userListTag("userlist", &SCREEN_DEFINITION_TAGS::UserList);
ELEMENT_TYPE_ENTRY g_dictTag("dict", &SCREEN_DEFINITION_TAGS::Data);
ELEMENT_TYPE_ENTRY g_listTag("list", &SCREEN_DEFINITION_TAGS::Data);
ELEMENT_TYPE_ENTRY g_viewsTag("views", &SCREEN_DEFINITION_TAGS::Views);
ELEMENT_TYPE_ENTRY g_eventTag("EVENT", &SCREEN_DEFINITION_TAGS::Event);

}  // namespace

// Dispatches one definition to its tag's loader; a tag without a loader gives null. The name under
// construction is kept in a member, where LoadPendingDefinition checks it to stop a definition
// from building itself again. Saving the former name lets one definition build another on the way.
DYNAMIC_OBJECT* KVUI_SCREEN::LoadDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition) {
    const uint32_t previous = buildingName_;
    buildingName_ = definition.name;
    DEFINITION_TAG_LOADER loader = GetElementTypeTable().FindDefinition(definition.tag);
    DYNAMIC_OBJECT* made = loader != nullptr ? loader(*this, space, definition) : nullptr;
    buildingName_ = previous;
    return made;
}

KVUI_OBJECT* KVUI_SCREEN::LoadLayerDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition) {
    return CreateLayerFromDefinition(space, definition);
}

// Picks the layer's type from its TYPE cell, creates the layer and files it in the namespace.
// Without such a cell the layer becomes a VECTOR. Null means that the type was unusable or the
// creation failed, and nothing has been filed then.
KVUI_OBJECT* KVUI_SCREEN::CreateLayerFromDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition) {
    static const uint32_t typeAtom = Intern("TYPE");
    uint32_t type = Intern("VECTOR");
    for (uint32_t i = 0; i < definition.cellCount; ++i) {
        if (definition.cells[i].atom != typeAtom) continue;
        const VARIANT& value = definition.cells[i].value;
        // The type may be written as a bare word or as a quoted text; both end as an atom. A value
        // of another kind gives up instead of falling back to VECTOR.
        if (value.GetType() == VT_ATOM) {
            type = value.GetAtom();
        } else if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
            type = GetGlobalAtomTable()->GetId(value.GetText(), int32_t(std::strlen(value.GetText())), true, true);
        } else {
            return nullptr;
        }
        // The first TYPE cell decides; later ones are not looked at.
        break;
    }
    KVUI_OBJECT* layer = CreateAndAttachLayer(type, definition.name, currentNamespace_);
    if (layer == nullptr) return nullptr;
    // Filed only after it was created and attached, so a lookup by name made during creation does
    // not find it in this namespace yet.
    space.AddChild(layer);
    return layer;
}

// Builds a state in two passes: first the attributes on the tag itself, then the child tags in the
// order they were written. A script under the creation tag therefore sees all the tag's
// attributes, but only those fields and layers that stand before it.
void KVUI_SCREEN::LoadStateDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition) {
    static const uint32_t fieldAtom = Intern("field");
    static const uint32_t useLayerAtom = Intern("uselayer");
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    auto* state = new KVUI_STATE();
    state->SetNameAtom(definition.name);
    // Filed before its attributes are applied, so that expressions and scripts in the definition
    // can already find the state by name.
    space.AddChild(state);
    DYNAMIC_OBJECT_REF held(state);
    // Expressions and scripts evaluated below see the new state as SELF.
    SELF_FRAME self(state);
    ATTRIBUTE_APPLIER applier(&space, state);
    for (uint32_t i = 0; i < definition.cellCount; ++i) applier.ApplyAttribute(definition.cells[i]);
    for (PARSE_NODE* child = definition.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->tag == atoms.onCreate) {
            // The tag must hold exactly one cell, the call; any other form is skipped and the
            // remaining children are still read.
            if (child->cellCount != 1 || child->cells[0].atom != atoms.call) continue;
            const VARIANT& script = child->cells[0].value;
            if (script.GetType() == VT_OBJECT && script.GetObject() != nullptr) {
                DYNAMIC_OBJECT::InvokeNoArgs(script.GetObject());
            }
        } else if (child->tag == fieldAtom) {
            // Fields are applied exactly like attributes on the tag, so a field overwrites an
            // attribute of the same name that was set before.
            for (uint32_t i = 0; i < child->cellCount; ++i) applier.ApplyAttribute(child->cells[i]);
        } else if (child->tag == useLayerAtom || child->tag == GetStateAtoms().skipLayers) {
            const auto mode = child->tag == useLayerAtom ? KVUI_STATE::USE_LAYERS : KVUI_STATE::SKIP_LAYERS;
            // A layer can be given as the tag's own name, as item cells, or both; all of them are
            // added, the tag's name first. A cell other than an item is ignored.
            if (child->name != 0) {
                VARIANT name;
                name.SetAtom(child->name);
                state->AddLayerRefs(name, mode);
            }
            for (uint32_t i = 0; i < child->cellCount; ++i) {
                if (child->cells[i].atom == ATOM_ITEM) state->AddLayerRefs(child->cells[i].value, mode);
            }
        }
    }
}

DYNAMIC_OBJECT* KVUI_SCREEN::LoadObserverDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition) {
    auto* observer = new UI_OBSERVER();
    // Reference bookkeeping: `held` keeps the observer alive while the creation reference is given
    // up and a new one is added after filing. When `held` ends, one reference is left for the
    // namespace's entry.
    DYNAMIC_OBJECT_REF held(observer);
    observer->SetNameAtom(definition.name);
    observer->Release();
    space.AddChild(observer);
    observer->AddRef();
    // A model reference or an expression binds the property; any other
    // value is set. START and STARTED come last, so the observer starts
    // with all its handlers and sources whatever order they were written in.
    ATTRIBUTE_APPLIER applier(&space, observer);
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    // Splits the cells into two passes over the same array; within each pass the written order is
    // kept.
    const auto starts = [&atoms](uint32_t atom) { return atom == atoms.start || atom == atoms.started; };
    for (uint32_t i = 0; i < definition.cellCount; ++i) {
        if (!starts(definition.cells[i].atom)) applier.Apply(definition.cells[i]);
    }
    for (uint32_t i = 0; i < definition.cellCount; ++i) {
        if (starts(definition.cells[i].atom)) applier.Apply(definition.cells[i]);
    }
    return observer;
}

// The list model belongs to a service. Without that service, or when it declines the definition,
// the result is null and the namespace is unchanged.
DYNAMIC_OBJECT* KVUI_SCREEN::LoadUserListDefinition(KVUI_NAMESPACE& space, const PARSE_NODE& definition) {
    SERVICE_REF<IUSERLISTMODEL> lists;
    if (!lists.Acquire()) return nullptr;
    DYNAMIC_OBJECT_REF list = lists->CreateUserList(definition);
    if (list.Get() == nullptr) return nullptr;
    if (definition.name != 0) list.Get()->SetNameAtom(definition.name);
    list.Get()->AddRef();   // the namespace's entry takes this one
    space.AddChild(list.Get());
    return list.Get();
}

// Finishes a loaded namespace in two steps: it builds the named observers that have to start by
// themselves, then replaces names in layer attributes by the objects they denote. Observers come
// first, so the attributes can refer to them. Other definitions stay unbuilt until something looks
// them up.
void KVUI_SCREEN::BindLoadedReferences(KVUI_NAMESPACE& space) {
    KVUI_NAMESPACE* previous = currentNamespace_;
    SetCurrentNamespace(&space);
    NAMESPACE_DEFINITIONS& definitions = space.GetDefinitions();
    const uint32_t observerTag = GetDescriptionAtoms().observer;
    std::vector<uint32_t> starting;
    for (int32_t i = 0; i < definitions.definitions.GetCount(); ++i) {
        const DEFINITION_MAP::ENTRY& entry = definitions.definitions.GetEntry(i);
        const PARSE_NODE* root = DEFINITION_MAP::Root(entry);
        if (root == nullptr || root->tag != observerTag || !ShouldObserverStart(*root)) continue;
        // Names are collected first and built afterwards, because building may change the
        // definition map that this loop reads. An observer that exists already is left out.
        if (space.FindOwnChild(entry.key) == nullptr) starting.push_back(entry.key);
    }
    // Building may file or build more: each is looked up by name.
    for (uint32_t name : starting) space.FindChild(name, false);
    // Layer attributes that name objects get the objects.
    std::vector<DYNAMIC_OBJECT_REF> layers;
    for (int32_t i = 0; i < space.GetChildCount(); ++i) {
        // Collected as references before any binding: resolving a name may build more children,
        // which would disturb a loop over the namespace and could release a layer.
        if (space.GetChild(i)->GetKind() == LAYER_KIND) layers.emplace_back(space.GetChild(i));
    }
    for (const DYNAMIC_OBJECT_REF& held : layers) {
        auto* layer = static_cast<KVUI_LAYER*>(held.Get());
        // Binds the layer itself and its direct children. Child layers are left out here, and
        // nothing below a direct child is visited.
        std::vector<KVUI_OBJECT*> objects{layer};
        for (int32_t i = 0; i < layer->GetChildCount(); ++i) {
            DYNAMIC_OBJECT* child = layer->GetChild(i);
            if (child->GetKind() != LAYER_KIND) objects.push_back(static_cast<KVUI_OBJECT*>(child));
        }
        for (KVUI_OBJECT* object : objects) BindNameCells(space, *object);
    }
    SetCurrentNamespace(previous);
}

// Builds a definition when its name is first looked up, and answers the object of that name or
// null. The name may be the definition's own or that of an element inside a layer; in the second
// case the whole layer is built and the element is then fetched from the namespace. For example, a
// lookup of "title" declared in layer "menu" builds "menu" and returns "title".
DYNAMIC_OBJECT* KVUI_SCREEN::LoadPendingDefinition(KVUI_NAMESPACE& space, uint32_t atom) {
    NAMESPACE_DEFINITIONS& definitions = space.GetDefinitions();
    DEFINITION_MAP::ENTRY* entry = definitions.definitions.Find(atom);
    uint32_t name = atom;
    if (entry == nullptr) {
        // A name declared inside a layer builds that layer.
        PARSE_NODE* layer = definitions.FindLayerOf(atom);
        if (layer == nullptr || layer->name == 0) return nullptr;
        name = layer->name;
        entry = definitions.definitions.Find(name);
        if (entry == nullptr) return nullptr;
    }
    // Already built: the object is only fetched. A definition that is marked as used but whose
    // object is gone from the namespace is built again below.
    if (DEFINITION_MAP::IsUsed(*entry) && space.FindOwnChild(name) != nullptr) return space.FindOwnChild(atom);
    PARSE_NODE* root = DEFINITION_MAP::Root(*entry);
    // A definition that looks up its own name while it is being built gets null here; building it
    // again would recurse without end.
    if (root == nullptr || name == buildingName_) return nullptr;
    DEFINITION_MAP::MarkUsed(*entry);
    KVUI_NAMESPACE* previous = currentNamespace_;
    // The lookup can come from any namespace, but the definition's names have to resolve in the
    // one that declares it, so that one is current during the build.
    SetCurrentNamespace(&space);
    LoadDefinition(space, *root);
    SetCurrentNamespace(previous);
    return space.FindOwnChild(atom);
}

// Loads a scheme file into the global namespace with a parser of its own. The screen's loader is
// set aside and put back afterwards, so its nodes, flags and error record are not touched. Without
// the theme service nothing happens.
void KVUI_SCREEN::ReloadSchemeFile(int32_t kind) {
    SERVICE_REF<ITHEME_MANAGER> themes;
    if (!themes.Acquire()) return;
    // The theme manager names the scheme file from the UI name (kind 5) or
    // takes the common "scheme.ui" (kind 6).
    const CSTRING& renderer = SCENE_RENDERER::GetName();
    const WSTRING name = Utf8ToWString(renderer.GetText(), renderer.GetLength());
    WSTRING path;
    themes->ResolvePath(path, name, kind);
    std::unique_ptr<UI_PARSER> previous = std::move(loader_);
    loader_ = std::make_unique<UI_PARSER>(global_.get());
    if (cssLink_ != nullptr) loader_->SetStyleSheets(cssLink_->GetParser());
    // Scripts compiled while the scheme loads have to use the temporary parser; the guard puts the
    // former one back when the function ends.
    CURRENT_LOADER current(loader_.get());
    // A scheme file that cannot be opened or fails to load is passed over, in contrast to the main
    // UI file. The references are not bound here either.
    if (loader_->OpenFile(WideToUtf8(path), true, -1)) LoadParsedFile(*global_, *loader_);
    loader_ = std::move(previous);
}

// Chooses the first state from three sources in order: START_STATE in the global namespace, the
// name given by the caller, and the default noted while loading. A source that yields nothing, or
// an object that is not a state, leads to the next one.
void KVUI_SCREEN::StartFirstState(const char* name) {
    static const uint32_t startStateAtom = Intern("START_STATE");
    DYNAMIC_OBJECT* candidate = global_->FindChild(startStateAtom, false);
    // START_STATE may be the state itself or a variable that holds it; a variable is replaced by
    // its object here, or by null when it holds something else.
    if (candidate != nullptr && candidate->GetKind() == VARIABLE_KIND) {
        const VARIANT& value = static_cast<UI_VARIABLE*>(candidate)->GetValue();
        candidate = value.GetType() == VT_OBJECT ? value.GetObject() : nullptr;
    }
    if (candidate == nullptr || candidate->GetKind() != KVUI_STATE::KIND) {
        candidate = nullptr;
        if (name != nullptr && name[0] != '\0') {
            // Only an existing atom is used: a name that was never interned cannot belong to a
            // definition, and no new atom is made for it.
            const uint32_t atom = GetGlobalAtomTable()->Find(name);
            candidate = atom != 0 ? global_->FindChild(atom, false) : nullptr;
        }
    }
    if ((candidate == nullptr || candidate->GetKind() != KVUI_STATE::KIND) && defaultState_ != 0) {
        candidate = global_->FindChild(defaultState_, false);
    }
    if (candidate != nullptr && candidate->GetKind() != KVUI_STATE::KIND) candidate = nullptr;
    // Null when no source gave a state; the manager is called all the same.
    states_->SwitchState(static_cast<KVUI_STATE*>(candidate));
}

// The screen size is taken over before the first state is switched to, so the state's handlers
// find it set. Without a running GUI service the size stays as it was.
void KVUI_SCREEN::Start(const char* firstState) {
    SERVICE_REF<IGUI> gui;
    if (gui.AcquireExisting()) SetScreenSize(gui->GetGuiWidth(), gui->GetGuiHeight());
    StartFirstState(firstState);
}

// Connects the screen to the main thread's frame timer and to its logic ticks. The connections are
// kept in a list owned by the screen. Without a thread server or a main thread the screen gets no
// ticks from here.
void KVUI_SCREEN::AddTickTimer() {
    THREAD_SERVER* server = GetThreadServer();
    auto* main = server != nullptr ? static_cast<MAIN_THREAD*>(server->GetMainThread()) : nullptr;
    if (main == nullptr) return;
    if (connections_ == nullptr) connections_ = std::make_unique<CONNECTION_LIST>();
    TIMER_SPEC spec{TICK_PERIOD, TICK_FLAGS, nullptr};
    connections_->Append(main->AddTimer(NewCallback(this, &KVUI_SCREEN::OnTickTimer), &spec, 0, nullptr));
    connections_->Append(main->AddTickListener(NewCallback(this, &KVUI_SCREEN::OnLogicTicks), LOGIC_TICK_SPEC, 0,
                                               nullptr));
}

void KVUI_SCREEN::OnTickTimer(const TIMER_PAYLOAD* frame) {
    if (frame != nullptr) Tick(*frame);
}

// Passes on the number of ticks that have elapsed, so several logic ticks reported in one call
// reach the script host together. Before a host is attached they are dropped.
void KVUI_SCREEN::OnLogicTicks(const TICK_PAYLOAD* ticks) {
    ILUA* host = lua_.Get();
    if (ticks != nullptr && host != nullptr) host->Tick(ticks->ticks);
}

// Makes an unnamed state that is not filed in any namespace; the caller gets the object as
// created. A base that is a state passes on its settings, while null or another kind of object
// gives a plain new state.
DYNAMIC_OBJECT* KVUI_SCREEN::NewState(DYNAMIC_OBJECT* base) {
    auto* state = new KVUI_STATE();
    if (base != nullptr && base->GetKind() == KVUI_STATE::KIND) state->CopySettingsFrom(*static_cast<KVUI_STATE*>(base));
    return state;
}

DYNAMIC_OBJECT* KVUI_SCREEN::NewObserver() { return new UI_OBSERVER(); }

void KVUI_SCREEN::MergeState(DYNAMIC_OBJECT* target, DYNAMIC_OBJECT* source) {
    if (target == nullptr || source == nullptr) return;
    // The kinds are checked before the casts, as both objects arrive untyped; a pair that is not
    // two states is ignored.
    if (target->GetKind() != KVUI_STATE::KIND || source->GetKind() != KVUI_STATE::KIND) return;
    static_cast<KVUI_STATE*>(target)->MergeSettingsFrom(*static_cast<KVUI_STATE*>(source));
}
