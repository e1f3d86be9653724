/*
 * Turns a placeholder's inside into a viewer chunk of a combined text. ParseViewerSpec splits the
 * items, settles the kind, looks up the model and then takes one of two ways: plain kinds get a
 * text viewer at once, while format-based kinds read up to three more items and go through
 * CreateViewer. One table ties kind names, kind codes and model kinds together for both directions
 * of lookup. Viewers get their model before they are handed to the owner, which then owns them.
 */
#include "ui/description/formats/combined_text_chunks.h"

#include "basic/imodel.h"
#include "basic/text_types.h"
#include "databind/model_path.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/formats/text_viewers.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A row's place in KINDS must equal its kind code, since ViewerKindToModelKind indexes the table
// by the code. Names must be in lower case, as only the text compared with them is lowered.
struct KIND_ENTRY {
    const char16_t* name;
    int32_t kind;
    int32_t modelKind;
};

// The kinds by code; entry 0 stands for "not a kind name".
const KIND_ENTRY KINDS[] = {
    {u"", VIEWER_KIND_NONE, MODEL_KIND_GENERIC},
    {u"bool", VIEWER_KIND_BOOL, MODEL_KIND_BOOL},
    {u"int", VIEWER_KIND_INT, MODEL_KIND_INT},
    {u"qword", VIEWER_KIND_QWORD, MODEL_KIND_QWORD},
    {u"str", VIEWER_KIND_STR, MODEL_KIND_CSTRING},
    {u"wstr", VIEWER_KIND_WSTR, MODEL_KIND_WSTRING},
    {u"wstr_i18n", VIEWER_KIND_WSTR_I18N, MODEL_KIND_WSTRING},
    {u"date", VIEWER_KIND_DATE, MODEL_KIND_DATE},
    {u"time", VIEWER_KIND_TIME, MODEL_KIND_TIME},
    {u"timespan", VIEWER_KIND_TIMESPAN, MODEL_KIND_TIMESPAN},
    {u"geo", VIEWER_KIND_GEO, MODEL_KIND_GCOOR},
    {u"speed", VIEWER_KIND_SPEED, MODEL_KIND_INT},
    {u"dist", VIEWER_KIND_DIST, MODEL_KIND_INT},
    {u"double", VIEWER_KIND_DOUBLE, MODEL_KIND_DOUBLE},
    {u"call", VIEWER_KIND_CALL, MODEL_KIND_CALL},
};

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

std::vector<std::u16string> SplitItems(const WSTRING& spec) {
    // Starts with one empty item, so items[0] exists even for an empty text; "a::b" gives "a", ""
    // and "b".
    std::vector<std::u16string> items(1);
    const char16_t* text = spec.GetText();
    for (int32_t i = 0; i < spec.GetLength(); ++i) {
        if (text[i] == u':') {
            items.emplace_back();
        } else {
            items.back().push_back(text[i]);
        }
    }
    return items;
}

// A whole item of an optional '-' and decimal digits within the int range.
bool ParseDecimal(const std::u16string& item, int32_t* value) {
    size_t i = 0;
    const bool negative = !item.empty() && item[0] == u'-';
    if (negative) i = 1;
    if (i >= item.size()) return false;
    int64_t number = 0;
    for (; i < item.size(); ++i) {
        if (item[i] < u'0' || item[i] > u'9') return false;
        number = number * 10 + (item[i] - u'0');
        // Checked after each digit, so the 64-bit number cannot overflow on a long item. One more
        // than INT32_MAX passes here so that "-2147483648" can be read; without the minus sign the
        // range check below refuses it.
        if (number > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) number = -number;
    if (number > INT32_MAX || number < INT32_MIN) return false;
    *value = static_cast<int32_t>(number);
    return true;
}

WSTRING ToWide(const std::u16string& item) {
    return WSTRING::ConstructFromChars(item.data(), static_cast<int32_t>(item.size()));
}

// The model of the path with the kind; the lookup logs a miss.
IMODEL* LookUp(const std::u16string& path, int32_t modelKind) {
    const CSTRING narrow = WideToUtf8(ToWide(path));
    return FindModelByPath(narrow.GetText(), modelKind, 0);
}

WSTRING TranslateWideKey(const WSTRING& key) {
    SERVICE_REF<ILOCALIZATION> localization;
    // Without the localization service the key itself serves as the text, whereas a null
    // translation gives an empty one.
    if (!localization.Acquire()) return key;
    const char16_t* text = localization->Translate(key, ILOCALIZATION::TYPE_LANGUAGE);
    return text != nullptr ? WSTRING::ConstructCopy(text) : WSTRING();
}

// The kind a model of kind 0's own kind stands for.
int32_t KindOfModel(IMODEL* model) {
    switch (model->GetKind()) {
    case MODEL_KIND_DOUBLE:
        return VIEWER_KIND_DOUBLE;
    case MODEL_KIND_DATE:
        return VIEWER_KIND_DATE;
    case MODEL_KIND_TIME:
        return VIEWER_KIND_TIME;
    case MODEL_KIND_TIMESPAN:
        return VIEWER_KIND_TIMESPAN;
    case MODEL_KIND_GCOOR:
        return VIEWER_KIND_GEO;
    default:
        // Bool, int and text models stay at kind 0 and so get a plain chunk; an int model shows as
        // speed or distance only when the spec names that kind.
        return VIEWER_KIND_NONE;
    }
}

template <typename V, typename... ARGS>
void AddChunkOver(COMBINED_TEXT& owner, IMODEL* model, ARGS&&... args) {
    auto viewer = std::make_unique<V>(&owner, std::forward<ARGS>(args)...);
    // The viewer is not yet one of the owner's chunks here, so an UpdateChunkText call for it
    // would change nothing; its stretch is filled once the owner attaches.
    viewer->SetModel(model);
    owner.AddChunk(std::move(viewer));
}

// The format-based chunk of the kind, or null.
std::unique_ptr<FORMATBASED_VIEWER> MakeFormattedChunk(COMBINED_TEXT& owner, int32_t kind, int32_t mode,
                                                       int32_t displayPart) {
    switch (kind) {
    case VIEWER_KIND_DATE:
        return std::make_unique<COMBINED_CHUNK_VIEWER<FORMATTED_DATE_VIEWER>>(&owner);
    case VIEWER_KIND_TIME:
        return std::make_unique<COMBINED_TIME_CHUNK>(&owner, displayPart);
    case VIEWER_KIND_TIMESPAN:
        return std::make_unique<COMBINED_CHUNK_VIEWER<FORMATTED_TIMESPAN_VIEWER>>(&owner);
    case VIEWER_KIND_GEO:
        return std::make_unique<COMBINED_GCOOR_CHUNK>(&owner, mode);
    case VIEWER_KIND_SPEED:
        return std::make_unique<COMBINED_SPEED_CHUNK>(&owner, mode, displayPart);
    case VIEWER_KIND_DIST:
        return std::make_unique<COMBINED_DISTANCE_CHUNK>(&owner, mode, displayPart);
    case VIEWER_KIND_DOUBLE: {
        auto viewer = std::make_unique<COMBINED_CHUNK_VIEWER<FORMATED_DOUBLE_VIEWER>>(&owner);
        // This viewer takes its mode by a call, where the geo, speed and distance chunks take
        // theirs in the constructor.
        viewer->SetMode(mode);
        return viewer;
    }
    default:
        return nullptr;
    }
}

}  // namespace

int32_t ViewerKindFromName(const WSTRING& name) {
    const int32_t length = name.GetLength();
    if (length == 0) return VIEWER_KIND_NONE;
    const char16_t* text = name.GetText();
    for (const KIND_ENTRY& entry : KINDS) {
        if (entry.kind == VIEWER_KIND_NONE || LowerAscii(text[0]) != entry.name[0]) continue;
        int32_t i = 0;
        while (i < length && entry.name[i] != 0 && LowerAscii(text[i]) == entry.name[i]) ++i;
        // Both texts must end together: "dat" stops at the "e" of "date" and "dates" runs past its
        // end, so neither is a kind name.
        if (i == length && entry.name[i] == 0) return entry.kind;
    }
    return VIEWER_KIND_NONE;
}

int32_t ViewerKindToModelKind(int32_t kind) {
    if (kind < VIEWER_KIND_NONE || kind > VIEWER_KIND_CALL) return -1;
    return KINDS[kind].modelKind;
}

bool AddPlainTextChunk(COMBINED_TEXT& owner, IMODEL* model) {
    if (model == nullptr) return false;
    switch (model->GetKind()) {
    case MODEL_KIND_BOOL:
        AddChunkOver<COMBINED_CHUNK_VIEWER<TEXT_BOOL_VIEWER>>(owner, model);
        return true;
    case MODEL_KIND_INT:
        AddChunkOver<COMBINED_CHUNK_VIEWER<TEXT_INT_VIEWER>>(owner, model);
        return true;
    case MODEL_KIND_CSTRING:
        AddChunkOver<COMBINED_CHUNK_VIEWER<TEXT_CSTRING_VIEWER>>(owner, model);
        return true;
    case MODEL_KIND_WSTRING:
        AddChunkOver<COMBINED_CHUNK_VIEWER<TEXT_WSTRING_VIEWER>>(owner, model);
        return true;
    default:
        return false;
    }
}

void CreateViewer(COMBINED_TEXT& owner, int32_t kind, IMODEL* model, int32_t formatId, INT_MODEL* formatModel,
                  int32_t mode, int32_t displayPart) {
    std::unique_ptr<FORMATBASED_VIEWER> viewer = MakeFormattedChunk(owner, kind, mode, displayPart);
    if (viewer == nullptr) return;
    viewer->SetModel(model);
    // A negative id counts as none, so an item like "-5" leaves the kind's regional format in
    // place. ParseViewerSpec passes an id or a format model, not both.
    if (formatId >= 0) viewer->SetFormatId(formatId);
    if (formatModel != nullptr) viewer->FollowFormatModel(formatModel);
    owner.AddChunk(std::move(viewer));
}

bool ParseViewerSpec(COMBINED_TEXT& owner, const WSTRING& spec, bool alreadyTranslated) {
    const std::vector<std::u16string> items = SplitItems(spec);
    int32_t kind = ViewerKindFromName(ToWide(items[0]));
    // When the first item is no kind name, it is itself the model path and is read again from
    // index 0.
    size_t next = kind == VIEWER_KIND_NONE ? 0 : 1;
    if (next >= items.size() || items[next].empty()) return false;
    IMODEL* model = LookUp(items[next++], ViewerKindToModelKind(kind));
    if (model == nullptr) return false;
    // Done after the lookup, because only the found model can tell its kind. A path to a double
    // model alone thus goes on to the format items below, as if "double" had been written.
    if (kind == VIEWER_KIND_NONE) kind = KindOfModel(model);

    // Relies on the order of VIEWER_KIND: codes 0 to 6 are the plain kinds, and the format-based
    // ones begin at VIEWER_KIND_DATE.
    if (kind <= VIEWER_KIND_WSTR_I18N) {
        // An empty item still counts as a default: "wstr:user.name:" has one with no characters,
        // "wstr:user.name" has none.
        const bool hasDefault = (kind == VIEWER_KIND_WSTR || kind == VIEWER_KIND_WSTR_I18N) && next < items.size();
        WSTRING defaultText;
        if (hasDefault) {
            defaultText = ToWide(items[next]);
            if (!alreadyTranslated) defaultText = TranslateWideKey(defaultText);
        }
        if (kind == VIEWER_KIND_WSTR && hasDefault) {
            AddChunkOver<COMBINED_CHUNK_VIEWER<TEXT_DEFAULTED_WSTRING_VIEWER<false>>>(owner, model, defaultText);
        } else if (kind == VIEWER_KIND_WSTR_I18N && hasDefault) {
            AddChunkOver<COMBINED_CHUNK_VIEWER<TEXT_DEFAULTED_WSTRING_VIEWER<true>>>(owner, model, defaultText);
        } else if (kind == VIEWER_KIND_WSTR_I18N) {
            AddChunkOver<COMBINED_CHUNK_VIEWER<TEXT_WSTRING_VIEWER_I18N>>(owner, model);
        } else {
            // The answer is dropped on purpose of the contract: a model without a plain viewer,
            // such as a qword, adds no chunk, yet the spec is accepted.
            AddPlainTextChunk(owner, model);
        }
        return true;
    }
    if (kind == VIEWER_KIND_CALL) return true;

    // Format, then mode and display part where the kind has them.
    int32_t formatId = -1;
    INT_MODEL* formatModel = nullptr;
    // Items are taken by place, so an empty one keeps the later ones in step:
    // "time:clock.now::1:2" has no format, mode 1 and display part 2. In
    // "speed:nav.speed:fmt.units:0:1" the format item is no number, so it is looked up as an int
    // model, followed by mode 0 and display part 1.
    if (next < items.size()) {
        const std::u16string& item = items[next++];
        int32_t number = 0;
        if (ParseDecimal(item, &number)) {
            formatId = number;
        } else if (!item.empty()) {
            // A path that finds no int model leaves this null, and the chunk is still made, with
            // the kind's regional format.
            formatModel = dynamic_cast<INT_MODEL*>(LookUp(item, MODEL_KIND_INT));
        }
    }
    const bool hasMode = kind == VIEWER_KIND_TIME || kind == VIEWER_KIND_GEO || kind == VIEWER_KIND_SPEED ||
                         kind == VIEWER_KIND_DIST || kind == VIEWER_KIND_DOUBLE;
    const bool hasDisplayPart = kind == VIEWER_KIND_TIME || kind == VIEWER_KIND_SPEED || kind == VIEWER_KIND_DIST;
    // Kinds without a mode carry -1, and items after their format are ignored.
    int32_t mode = hasMode ? 0 : -1;
    if (hasMode && next < items.size()) {
        const std::u16string& item = items[next++];
        // Geo also takes the word "lon" for mode 1, in exactly this lower-case form; other text
        // that is no number means 0. Numbers pass through without a range check here.
        if (!ParseDecimal(item, &mode)) mode = kind == VIEWER_KIND_GEO && item == u"lon" ? 1 : 0;
    }
    int32_t displayPart = hasDisplayPart ? 0 : -1;
    if (hasDisplayPart && next < items.size()) {
        if (!ParseDecimal(items[next++], &displayPart)) displayPart = 0;
    }
    CreateViewer(owner, kind, model, formatId, formatModel, mode, displayPart);
    return true;
}
