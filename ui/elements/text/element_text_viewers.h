// The viewers that write a model's value as text into a text element: the
// element's TEXT binding made by its TEXTMODEL_* properties, with the
// format settings FORMATMODEL, MODE, DISPLAYPART and DAYPERIOD. Settings
// given before a TEXTMODEL property wait in an unknown-formatted viewer and
// are taken over by the real one; later ones go to the real viewer, and
// are ignored when its class has no such setting.
//
// ELEMENT_COMBINED_TEXT is a combined text whose sink is a text element:
// the assembled text as it is, or translated through the language
// dictionary. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "ui/description/formats/combined_text.h"
#include "ui/description/formats/formatbased_viewer_kinds.h"
#include "ui/description/formats/text_viewers.h"

#include <cstdint>
#include <utility>

class TEXT;
class VARIANT;

// The text policy P with the element as sink. Type name
// "VECTOR_TEXT_VIEWER<P>", or the class's own name for the time,
// coordinate and unit viewers.
template <typename P>
class VECTOR_TEXT_VIEWER : public P {
public:
    // The element (borrowed) owns the viewer through its bindings.
    template <typename... ARGS>
    explicit VECTOR_TEXT_VIEWER(TEXT* element, ARGS&&... args) : P(std::forward<ARGS>(args)...), element_(element) {}

    // The value's text (empty without a model) becomes the element's text.
    void Update() override;
    const TYPE_NAME& GetTypeName() const override { return GetStaticTypeName(); }
    bool IsA(const TYPE_NAME& name) const override { return name.Equals(GetStaticTypeName()) || P::IsA(name); }

    TEXT* GetElement() const { return element_; }
    static const TYPE_NAME& GetStaticTypeName();

private:
    TEXT* element_;
};

using VECTOR_TEXT_TIME_VIEWER = VECTOR_TEXT_VIEWER<TIME_OF_DAY_VIEWER>;
using VECTOR_TEXT_GCOOR_VIEWER = VECTOR_TEXT_VIEWER<GCOOR_VIEWER>;
using VECTOR_TEXT_SPEED_VIEWER = VECTOR_TEXT_VIEWER<SPEED_VIEWER>;
using VECTOR_TEXT_DISTANCE_VIEWER = VECTOR_TEXT_VIEWER<DISTANCE_VIEWER>;
using VECTOR_TEXT_WEIGHT_VIEWER = VECTOR_TEXT_VIEWER<WEIGHT_VIEWER>;
using VECTOR_TEXT_TEMPERATURE_VIEWER = VECTOR_TEXT_VIEWER<TEMPERATURE_VIEWER>;

extern template class VECTOR_TEXT_VIEWER<TEXT_INT_VIEWER>;
extern template class VECTOR_TEXT_VIEWER<TEXT_WSTRING_VIEWER>;
extern template class VECTOR_TEXT_VIEWER<TEXT_CSTRING_VIEWER>;
extern template class VECTOR_TEXT_VIEWER<FORMATED_DOUBLE_VIEWER>;
extern template class VECTOR_TEXT_VIEWER<FORMATTED_DATE_VIEWER>;
extern template class VECTOR_TEXT_VIEWER<FORMATTED_TIMESPAN_VIEWER>;
extern template class VECTOR_TEXT_VIEWER<TIME_OF_DAY_VIEWER>;
extern template class VECTOR_TEXT_VIEWER<GCOOR_VIEWER>;
extern template class VECTOR_TEXT_VIEWER<SPEED_VIEWER>;
extern template class VECTOR_TEXT_VIEWER<DISTANCE_VIEWER>;
extern template class VECTOR_TEXT_VIEWER<WEIGHT_VIEWER>;
extern template class VECTOR_TEXT_VIEWER<TEMPERATURE_VIEWER>;

// The settings given to an element before it names its model: it never
// has a value model; mode and display part are only stored. Its text
// reports the unknown viewer with the three settings.
class VECTOR_TEXT_UNKNOWN_FORMATTED_VIEWER
    : public FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART, INT_MODEL> {
public:
    VECTOR_TEXT_UNKNOWN_FORMATTED_VIEWER(TEXT* element, int32_t mode, int32_t displayPart)
        : element_(element), mode_(mode), displayPart_(displayPart) {}

    int32_t GetMode() const override { return mode_; }
    void SetMode(int32_t mode) override { mode_ = mode; }
    int32_t GetDisplayPart() const override { return displayPart_; }
    void SetDisplayPart(int32_t displayPart) override { displayPart_ = displayPart; }
    // "UI script ERROR! Unknown viewer, FormatID:%d, Mode:%d, DisplayPart:%d".
    void ReportUnknownViewer(WSTRING& out) const;
    void Update() override;
    const TYPE_NAME& GetTypeName() const override { return GetStaticTypeName(); }
    bool IsA(const TYPE_NAME& name) const override;
    static const TYPE_NAME& GetStaticTypeName();

private:
    TEXT* element_;
    int32_t mode_;
    int32_t displayPart_;
};

class ELEMENT_COMBINED_TEXT : public COMBINED_TEXT {
public:
    // translated: the assembled text is looked up in the language
    // dictionary (reporting a miss) and its translation shown, else the
    // text itself.
    ELEMENT_COMBINED_TEXT(TEXT* element, bool translated) : element_(element), translated_(translated) {}
    void Update() override;

private:
    TEXT* element_;
    bool translated_;
};

// The text element's TEXTMODEL_*, FORMATMODEL, MODE, DISPLAYPART and
// DAYPERIOD properties; false for any other property.
bool SetElementTextViewerProperty(TEXT& element, uint32_t member, const VARIANT& value);

// TEXTMODEL_WSTR, TEXTMODEL_STR and TEXTMODEL_INT: the "+"-separated
// paths looked up with the model kind (7, 6 or 3): one model gets the
// viewer of its kind, two a combined text of both on two lines (further
// paths take no part); without any model the TEXT binding goes.
void BindTextToModels(TEXT& element, int32_t kind, const CSTRING& paths);
