/*
 * Turns a text element's model and format properties into the viewer bound to its TEXT property.
 * SetElementTextViewerProperty picks the path by atom: plain models go to BindTextToModels,
 * formatted ones to BindFormattedText, and settings to SettingsViewer, which takes the current
 * binding or puts a placeholder there. The TEXT binding is the state these paths share, so
 * BindFormattedText has to read the settings off the old viewer before it replaces it. A viewer's
 * Update then writes the text into the element through SetText.
 */
#include "ui/elements/text/element_text_viewers.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "databind/model_path.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/text/text_atoms.h"
#include "ui/elements/text/text_element.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The viewer classes with a name of their own.
template <typename P>
const char* OwnClassName() {
    // Null makes GetStaticTypeName compose the name from the policy's POLICY_NAME.
    return nullptr;
}
// The specializations must stand before the explicit instantiations further down: those
// instantiate GetStaticTypeName, which uses OwnClassName<P>, and a specialization declared after
// that use is ill-formed.
template <>
const char* OwnClassName<TIME_OF_DAY_VIEWER>() {
    return "VECTOR_TEXT_TIME_VIEWER";
}
template <>
const char* OwnClassName<GCOOR_VIEWER>() {
    return "VECTOR_TEXT_GCOOR_VIEWER";
}
template <>
const char* OwnClassName<SPEED_VIEWER>() {
    return "VECTOR_TEXT_SPEED_VIEWER";
}
template <>
const char* OwnClassName<DISTANCE_VIEWER>() {
    return "VECTOR_TEXT_DISTANCE_VIEWER";
}
template <>
const char* OwnClassName<WEIGHT_VIEWER>() {
    return "VECTOR_TEXT_WEIGHT_VIEWER";
}
template <>
const char* OwnClassName<TEMPERATURE_VIEWER>() {
    return "VECTOR_TEXT_TEMPERATURE_VIEWER";
}

// The TEXTMODEL kinds that show one formatted value.
enum class FORMATTED_KIND { DOUBLE, TIME, DATE, TIMESPAN, GCOOR, SPEED, DISTANCE, WEIGHT, TEMPERATURE };

// These names have no ATOM_TX constant, so their ids are interned when the struct is built and
// compared at run time.
struct TEXT_VIEWER_ATOMS {
    uint32_t wstr = Intern("TEXTMODEL_WSTR");
    uint32_t str = Intern("TEXTMODEL_STR");
    uint32_t integer = Intern("TEXTMODEL_INT");
    // One row ties a property to the viewer class to build and to the model kind its path is
    // looked up with.
    struct FORMATTED {
        uint32_t atom;
        FORMATTED_KIND kind;
        // Cannot stand in for the viewer kind: speed, distance, weight and temperature all look up
        // an int model.
        int32_t modelKind;
    };
    // The size is written out: a tenth row needs it raised, and a row less would leave a zeroed
    // entry that matches atom 0 as DOUBLE.
    FORMATTED formatted[9] = {
        {Intern("TEXTMODEL_DOUBLE"), FORMATTED_KIND::DOUBLE, MODEL_KIND_DOUBLE},
        {Intern("TEXTMODEL_TIME"), FORMATTED_KIND::TIME, MODEL_KIND_TIME},
        {Intern("TEXTMODEL_DATE"), FORMATTED_KIND::DATE, MODEL_KIND_DATE},
        {Intern("TEXTMODEL_TIMESPAN"), FORMATTED_KIND::TIMESPAN, MODEL_KIND_TIMESPAN},
        {Intern("TEXTMODEL_GCOOR"), FORMATTED_KIND::GCOOR, MODEL_KIND_GCOOR},
        {Intern("TEXTMODEL_SPEED"), FORMATTED_KIND::SPEED, MODEL_KIND_INT},
        {Intern("TEXTMODEL_DISTANCE"), FORMATTED_KIND::DISTANCE, MODEL_KIND_INT},
        {Intern("TEXTMODEL_WEIGHT"), FORMATTED_KIND::WEIGHT, MODEL_KIND_INT},
        {Intern("TEXTMODEL_TEMPERATURE"), FORMATTED_KIND::TEMPERATURE, MODEL_KIND_INT},
    };
    uint32_t formatModel = Intern("FORMATMODEL");
    uint32_t mode = Intern("MODE");
    uint32_t displayPart = Intern("DISPLAYPART");
    uint32_t dayPeriod = Intern("DAYPERIOD");

    static uint32_t Intern(const char* name) { return GetGlobalAtomTable()->Intern(name, false); }
};

// Built on the first call, so the atom table is not touched during static initialization.
const TEXT_VIEWER_ATOMS& Atoms() {
    static const TEXT_VIEWER_ATOMS atoms;
    return atoms;
}

// The viewer is borrowed from the element's bindings; take what is needed from it before
// SetBinding puts another one in its place.
VIEWER* CurrentTextBinding(TEXT& element) {
    PROPERTY_BINDINGS* bindings = FindPropertyBindings();
    return bindings != nullptr ? bindings->Find(&element, ATOM_TX_TEXT) : nullptr;
}

// The text of a narrow or wide text value; false for other values.
bool ValueText(const VARIANT& value, CSTRING& out) {
    // The type check keeps numbers from being read as paths; on false, out is left as it was.
    if (value.GetType() != VT_TEXT && value.GetType() != VT_WTEXT) return false;
    value.ToString(out);
    return true;
}

// The non-empty parts of the text between "+" signs.
std::vector<std::string> SplitPaths(const CSTRING& text) {
    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the end and reads a "+" there, which flushes the last part. "a+b" pushes
    // "a" at i = 1 and "b" at i = 3; "+a++b" gives the same two parts, as empty ones are dropped.
    // Blanks are kept as part of a path.
    for (int32_t i = 0; i <= text.GetLength(); ++i) {
        const char c = i < text.GetLength() ? text.GetText()[i] : '+';
        if (c != '+') {
            part += c;
            continue;
        }
        if (!part.empty()) parts.push_back(part);
        part.clear();
    }
    return parts;
}

// The element viewer of a plain model's kind, or null for another kind.
std::unique_ptr<VIEWER> PlainElementViewer(TEXT& element, IMODEL& model) {
    // Goes by the kind the model itself reports, not by the property that named it.
    switch (model.GetKind()) {
    case MODEL_KIND_INT: return std::make_unique<VECTOR_TEXT_VIEWER<TEXT_INT_VIEWER>>(&element);
    case MODEL_KIND_DOUBLE: return std::make_unique<VECTOR_TEXT_VIEWER<FORMATED_DOUBLE_VIEWER>>(&element);
    case MODEL_KIND_CSTRING: return std::make_unique<VECTOR_TEXT_VIEWER<TEXT_CSTRING_VIEWER>>(&element);
    case MODEL_KIND_WSTRING: return std::make_unique<VECTOR_TEXT_VIEWER<TEXT_WSTRING_VIEWER>>(&element);
    // On null, BindTextToModels returns early and the element keeps the binding it had.
    default: return nullptr;
    }
}

// The combined-text chunk of a plain model's kind, or null.
std::unique_ptr<VIEWER> PlainChunk(COMBINED_TEXT& owner, IMODEL& model) {
    // Covers the same kinds as PlainElementViewer; a kind added to only one of them would show
    // alone but not in a two-line text, or the reverse.
    switch (model.GetKind()) {
    case MODEL_KIND_INT: return std::make_unique<COMBINED_CHUNK_VIEWER<TEXT_INT_VIEWER>>(&owner);
    case MODEL_KIND_DOUBLE: return std::make_unique<COMBINED_CHUNK_VIEWER<FORMATED_DOUBLE_VIEWER>>(&owner);
    case MODEL_KIND_CSTRING: return std::make_unique<COMBINED_CHUNK_VIEWER<TEXT_CSTRING_VIEWER>>(&owner);
    case MODEL_KIND_WSTRING: return std::make_unique<COMBINED_CHUNK_VIEWER<TEXT_WSTRING_VIEWER>>(&owner);
    default: return nullptr;
    }
}

// Has to name the class that MakeFormattedViewer builds for the same kind. BindFormattedText
// compares the two to decide whether the current viewer can stay; a mismatch would rebuild it each
// time or hand the model to a viewer of another class.
const TYPE_NAME& FormattedTypeName(FORMATTED_KIND kind) {
    switch (kind) {
    case FORMATTED_KIND::DOUBLE: return VECTOR_TEXT_VIEWER<FORMATED_DOUBLE_VIEWER>::GetStaticTypeName();
    case FORMATTED_KIND::TIME: return VECTOR_TEXT_TIME_VIEWER::GetStaticTypeName();
    case FORMATTED_KIND::DATE: return VECTOR_TEXT_VIEWER<FORMATTED_DATE_VIEWER>::GetStaticTypeName();
    case FORMATTED_KIND::TIMESPAN: return VECTOR_TEXT_VIEWER<FORMATTED_TIMESPAN_VIEWER>::GetStaticTypeName();
    case FORMATTED_KIND::GCOOR: return VECTOR_TEXT_GCOOR_VIEWER::GetStaticTypeName();
    case FORMATTED_KIND::SPEED: return VECTOR_TEXT_SPEED_VIEWER::GetStaticTypeName();
    case FORMATTED_KIND::DISTANCE: return VECTOR_TEXT_DISTANCE_VIEWER::GetStaticTypeName();
    case FORMATTED_KIND::WEIGHT: return VECTOR_TEXT_WEIGHT_VIEWER::GetStaticTypeName();
    case FORMATTED_KIND::TEMPERATURE: return VECTOR_TEXT_TEMPERATURE_VIEWER::GetStaticTypeName();
    }
    // The switch covers every enumerator, so this is reached only by a value outside the enum.
    return VIEWER::GetStaticTypeName();
}

// Passes on just the settings a class takes: double, date and timespan take neither, time only the
// display part, coordinates only the mode. A setting that waited in the placeholder is dropped
// when the kind has no use for it.
std::unique_ptr<FORMATBASED_VIEWER> MakeFormattedViewer(TEXT& element, FORMATTED_KIND kind, int32_t mode,
                                                        int32_t displayPart) {
    switch (kind) {
    case FORMATTED_KIND::DOUBLE: return std::make_unique<VECTOR_TEXT_VIEWER<FORMATED_DOUBLE_VIEWER>>(&element);
    case FORMATTED_KIND::TIME: return std::make_unique<VECTOR_TEXT_TIME_VIEWER>(&element, displayPart);
    case FORMATTED_KIND::DATE: return std::make_unique<VECTOR_TEXT_VIEWER<FORMATTED_DATE_VIEWER>>(&element);
    case FORMATTED_KIND::TIMESPAN: return std::make_unique<VECTOR_TEXT_VIEWER<FORMATTED_TIMESPAN_VIEWER>>(&element);
    case FORMATTED_KIND::GCOOR: return std::make_unique<VECTOR_TEXT_GCOOR_VIEWER>(&element, mode);
    case FORMATTED_KIND::SPEED: return std::make_unique<VECTOR_TEXT_SPEED_VIEWER>(&element, mode, displayPart);
    case FORMATTED_KIND::DISTANCE: return std::make_unique<VECTOR_TEXT_DISTANCE_VIEWER>(&element, mode, displayPart);
    case FORMATTED_KIND::WEIGHT: return std::make_unique<VECTOR_TEXT_WEIGHT_VIEWER>(&element, mode, displayPart);
    case FORMATTED_KIND::TEMPERATURE:
        return std::make_unique<VECTOR_TEXT_TEMPERATURE_VIEWER>(&element, mode, displayPart);
    }
    return nullptr;
}

// TEXTMODEL_DOUBLE ... TEXTMODEL_TEMPERATURE: the first path's model, when
// found, goes to a viewer of the kind that takes over the settings of the
// current binding (or to the current one when it is of the kind).
void BindFormattedText(TEXT& element, FORMATTED_KIND kind, int32_t modelKind, const CSTRING& paths) {
    const std::vector<std::string> parts = SplitPaths(paths);
    // No path, or a path without a model, leaves the current binding alone; BindTextToModels
    // removes it when its single path finds nothing.
    if (parts.empty()) return;
    IMODEL* model = FindModelByPath(parts[0].c_str(), modelKind, 0);
    if (model == nullptr) return;
    VIEWER* current = CurrentTextBinding(element);
    // Only the model changes here, so the viewer keeps its format, mode and display part.
    if (current != nullptr && current->GetTypeName().Equals(FormattedTypeName(kind))) {
        current->SetModel(model);
        return;
    }
    // -1 stands for "no format id": the calls below test for 0 or more, so an id of 0 is carried
    // over.
    int32_t formatId = -1;
    INT_MODEL* formatModel = nullptr;
    int32_t mode = 0;
    int32_t displayPart = 0;
    // The three casts are independent, so a viewer hands over just the settings its class has and
    // the rest keep their defaults. The placeholder passes all three, which is how settings given
    // before the model arrive here.
    if (auto* formatted = CastViewer<FORMATBASED_VIEWER>(current)) {
        formatId = formatted->GetFormatId();
        formatModel = formatted->GetFormatModel();
    }
    if (auto* withMode = CastViewer<FORMATBASED_VIEWER_WITH_MODE>(current)) mode = withMode->GetMode();
    if (auto* withPart = CastViewer<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART>(current)) {
        displayPart = withPart->GetDisplayPart();
    }
    std::unique_ptr<FORMATBASED_VIEWER> viewer = MakeFormattedViewer(element, kind, mode, displayPart);
    viewer->SetModel(model);
    if (formatId >= 0) viewer->SetFormatId(formatId);
    // Runs for an id alone too. With id 3 and no format model, SetFormatId(3) is followed by
    // FollowFormatModel(nullptr); with neither, the new viewer is left with its own defaults.
    if (formatId >= 0 || formatModel != nullptr) viewer->FollowFormatModel(formatModel);
    // Comes last because current is no longer the binding after it.
    element.SetBinding(std::move(viewer), ATOM_TX_TEXT);
}

// The current binding as a T, or, when there is none, a new unknown-
// formatted viewer with the mode and display part bound to TEXT; null when
// a binding of another class is there.
template <typename T>
T* SettingsViewer(TEXT& element, int32_t mode, int32_t displayPart) {
    VIEWER* current = CurrentTextBinding(element);
    // A binding of another class is not replaced: the caller gets null and drops the setting, so
    // the text already bound stays on screen.
    if (current != nullptr) return CastViewer<T>(current);
    auto viewer = std::make_unique<VECTOR_TEXT_UNKNOWN_FORMATTED_VIEWER>(&element, mode, displayPart);
    // Taken before the move; the pointer stays usable afterwards because the bindings then own the
    // viewer.
    T* raw = viewer.get();
    element.SetBinding(std::move(viewer), ATOM_TX_TEXT);
    return raw;
}

void SetFormatModel(TEXT& element, const VARIANT& value) {
    const bool isText = value.GetType() == VT_TEXT || value.GetType() == VT_WTEXT;
    const bool isInt = value.GetType() == VT_INT;
    // The viewer is fetched before the value's type is acted on, so an unbound element gets its
    // placeholder whatever the value is.
    FORMATBASED_VIEWER* viewer = SettingsViewer<FORMATBASED_VIEWER>(element, 0, 0);
    if (viewer == nullptr) return;
    if (isText) {
        CSTRING path;
        value.ToString(path);
        // An empty path, a path that finds nothing and a model that is no INT_MODEL all end as
        // FollowFormatModel(nullptr), since dynamic_cast gives null for each.
        IMODEL* model = path.GetLength() > 0 ? FindModelByPath(path.GetText(), MODEL_KIND_INT, 0) : nullptr;
        viewer->FollowFormatModel(dynamic_cast<INT_MODEL*>(model));
    } else if (isInt) {
        viewer->SetFormatId(value.AsInt());
    }
}

// An int value, or a text read as a decimal number; false for others.
bool SettingNumber(const VARIANT& value, int32_t& out) {
    // Text goes through strtol in base 10: "12abc" gives 12, and "abc" gives 0 and still counts as
    // a number.
    if (value.GetType() == VT_INT) {
        out = value.AsInt();
        return true;
    }
    CSTRING text;
    if (!ValueText(value, text)) return false;
    out = int32_t(std::strtol(text.GetText(), nullptr, 10));
    return true;
}

}  // namespace

// --- Viewers ---

template <typename P>
void VECTOR_TEXT_VIEWER<P>::Update() {
    WSTRING text;
    // The this-> is required: MakeText comes from the dependent base P and would not be found by
    // plain name lookup.
    this->MakeText(text);
    if (element_ != nullptr) element_->SetText(text);
}

// The name is made once per instantiation and returned by reference to the static, so it stays
// valid for the program's run.
template <typename P>
const TYPE_NAME& VECTOR_TEXT_VIEWER<P>::GetStaticTypeName() {
    static const TYPE_NAME name = [] {
        if (const char* own = OwnClassName<P>()) return TYPE_NAME::Make(own);
        TYPE_NAME composed = TYPE_NAME::Make("VECTOR_TEXT_VIEWER<");
        composed.Append(P::POLICY_NAME);
        composed.Append(">");
        return composed;
    }();
    return name;
}

// Update and GetStaticTypeName have their bodies only in this source file and the header declares
// the instantiations extern, so a new policy needs a line in both lists or the link fails.
template class VECTOR_TEXT_VIEWER<TEXT_INT_VIEWER>;
template class VECTOR_TEXT_VIEWER<TEXT_WSTRING_VIEWER>;
template class VECTOR_TEXT_VIEWER<TEXT_CSTRING_VIEWER>;
template class VECTOR_TEXT_VIEWER<FORMATED_DOUBLE_VIEWER>;
template class VECTOR_TEXT_VIEWER<FORMATTED_DATE_VIEWER>;
template class VECTOR_TEXT_VIEWER<FORMATTED_TIMESPAN_VIEWER>;
template class VECTOR_TEXT_VIEWER<TIME_OF_DAY_VIEWER>;
template class VECTOR_TEXT_VIEWER<GCOOR_VIEWER>;
template class VECTOR_TEXT_VIEWER<SPEED_VIEWER>;
template class VECTOR_TEXT_VIEWER<DISTANCE_VIEWER>;
template class VECTOR_TEXT_VIEWER<WEIGHT_VIEWER>;
template class VECTOR_TEXT_VIEWER<TEMPERATURE_VIEWER>;

void VECTOR_TEXT_UNKNOWN_FORMATTED_VIEWER::ReportUnknownViewer(WSTRING& out) const {
    out.Format(u"UI script ERROR! Unknown viewer, FormatID:%d, Mode:%d, DisplayPart:%d", GetFormatId(), mode_,
               displayPart_);
}

// Until a real viewer takes the binding, an update shows the stored settings as the element's
// text, which makes a missing TEXTMODEL property visible.
void VECTOR_TEXT_UNKNOWN_FORMATTED_VIEWER::Update() {
    WSTRING text;
    ReportUnknownViewer(text);
    if (element_ != nullptr) element_->SetText(text);
}

// Falls back to the base so that the placeholder also answers to the names of the classes it
// derives from.
bool VECTOR_TEXT_UNKNOWN_FORMATTED_VIEWER::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) ||
           FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART, INT_MODEL>::IsA(name);
}

const TYPE_NAME& VECTOR_TEXT_UNKNOWN_FORMATTED_VIEWER::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("VECTOR_TEXT_UNKNOWN_FORMATTED_VIEWER");
    return name;
}

void ELEMENT_COMBINED_TEXT::Update() {
    if (element_ == nullptr) return;
    if (!translated_) {
        element_->SetText(GetText());
        return;
    }
    // Held to the end of the function, so the service stays acquired while the translation pointer
    // is in use.
    SERVICE_REF<ILOCALIZATION> localization;
    const char16_t* translation = localization.Acquire()
                                      ? localization->TranslateOrReport(GetText(), ILOCALIZATION::TYPE_LANGUAGE)
                                      : nullptr;
    // No localization service and no translation end alike: the untranslated text is shown.
    if (translation == nullptr) {
        element_->SetText(GetText());
        return;
    }
    element_->SetText(WSTRING::ConstructCopy(translation));
}

// --- Properties ---

void BindTextToModels(TEXT& element, int32_t kind, const CSTRING& paths) {
    const std::vector<std::string> parts = SplitPaths(paths);
    // Slots keep the order of the paths: if the first of "a+b" is not found, b still sits in slot
    // 1. A third path is not even looked up.
    IMODEL* models[2] = {nullptr, nullptr};
    for (size_t i = 0; i < parts.size() && i < 2; ++i) models[i] = FindModelByPath(parts[i].c_str(), kind, 0);
    if (parts.size() < 2) {
        // Also reached with no paths at all, for example for "+", so such a value clears the
        // binding.
        if (models[0] == nullptr) {
            element.RemoveBinding(ATOM_TX_TEXT);
            return;
        }
        std::unique_ptr<VIEWER> viewer = PlainElementViewer(element, *models[0]);
        if (viewer == nullptr) return;
        viewer->SetModel(models[0]);
        element.SetBinding(std::move(viewer), ATOM_TX_TEXT);
        return;
    }
    // false: model text is shown as assembled, without a dictionary lookup.
    auto combined = std::make_unique<ELEMENT_COMBINED_TEXT>(&element, false);
    if (models[0] != nullptr) {
        if (std::unique_ptr<VIEWER> chunk = PlainChunk(*combined, *models[0])) {
            chunk->SetModel(models[0]);
            combined->AddChunk(std::move(chunk));
        }
    }
    if (models[1] != nullptr) {
        // Added only with a second model, so a missing one leaves no empty last line. It does not
        // depend on the first, which keeps the second model on line two.
        combined->AppendText(WSTRING::ConstructLiteral(u"\n"));
        if (std::unique_ptr<VIEWER> chunk = PlainChunk(*combined, *models[1])) {
            chunk->SetModel(models[1]);
            combined->AddChunk(std::move(chunk));
        }
    }
    element.SetBinding(std::move(combined), ATOM_TX_TEXT);
}

// The result tells whether the property belongs here, not whether the value had an effect: a value
// of a wrong type still gives true, and TEXT::SetProperty does not pass it on to COMMON.
bool SetElementTextViewerProperty(TEXT& element, uint32_t member, const VARIANT& value) {
    const TEXT_VIEWER_ATOMS& atoms = Atoms();
    if (member == atoms.wstr || member == atoms.str || member == atoms.integer) {
        CSTRING paths;
        if (!ValueText(value, paths)) return true;
        const int32_t kind =
            member == atoms.wstr ? MODEL_KIND_WSTRING : member == atoms.str ? MODEL_KIND_CSTRING : MODEL_KIND_INT;
        BindTextToModels(element, kind, paths);
        return true;
    }
    for (const TEXT_VIEWER_ATOMS::FORMATTED& formatted : atoms.formatted) {
        if (member != formatted.atom) continue;
        CSTRING paths;
        if (ValueText(value, paths)) BindFormattedText(element, formatted.kind, formatted.modelKind, paths);
        return true;
    }
    if (member == atoms.formatModel) {
        SetFormatModel(element, value);
        return true;
    }
    int32_t number = 0;
    if (member == atoms.mode) {
        if (!SettingNumber(value, number)) return true;
        // The number goes in twice on purpose: SettingsViewer uses it only for a new placeholder,
        // while SetMode is what reaches a viewer already bound.
        if (auto* viewer = SettingsViewer<FORMATBASED_VIEWER_WITH_MODE>(element, number, 0)) viewer->SetMode(number);
        return true;
    }
    // Both names write the same setting, so the one set last wins.
    if (member == atoms.displayPart || member == atoms.dayPeriod) {
        if (!SettingNumber(value, number)) return true;
        if (auto* viewer = SettingsViewer<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART>(element, 0, number)) {
            viewer->SetDisplayPart(number);
        }
        return true;
    }
    return false;
}
