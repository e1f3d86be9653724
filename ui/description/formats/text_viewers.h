// The plain text viewers (a model value as text, no format id) and the
// chunk viewers of combined texts.
//
// A plain viewer, like the format-based categories, makes its text with
// MakeText (the empty text while it has no model); a sink class over it
// hands the text on. COMBINED_CHUNK_VIEWER<P> is the sink that writes into
// its stretch of a COMBINED_TEXT (which owns it).
#pragma once

#include "basic/kvstring.h"
#include "basic/type_name.h"
#include "databind/viewer_for.h"
#include "ui/description/formats/combined_text.h"
#include "ui/description/formats/formatbased_viewer_kinds.h"

#include <utility>

using BOOL_MODEL = SOME_MODEL<bool, MODEL_KIND_BOOL>;
using CSTRING_MODEL = SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>;
using WSTRING_MODEL = SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>;

// The value in decimal.
class TEXT_INT_VIEWER : public VIEWER_FOR<INT_MODEL> {
public:
    static constexpr const char* POLICY_NAME = "TEXT_INT_VIEWER";
    void MakeText(WSTRING& out);
};

// "1" for true, "0" for false.
class TEXT_BOOL_VIEWER : public VIEWER_FOR<BOOL_MODEL> {
public:
    static constexpr const char* POLICY_NAME = "TEXT_BOOL_VIEWER";
    void MakeText(WSTRING& out);
};

// The narrow value as a key of the language texts: its translation, the
// empty text without one.
class TEXT_CSTRING_VIEWER : public VIEWER_FOR<CSTRING_MODEL> {
public:
    static constexpr const char* POLICY_NAME = "TEXT_CSTRING_VIEWER";
    void MakeText(WSTRING& out);
};

// The value as it is.
class TEXT_WSTRING_VIEWER : public VIEWER_FOR<WSTRING_MODEL> {
public:
    static constexpr const char* POLICY_NAME = "TEXT_WSTRING_VIEWER";
    void MakeText(WSTRING& out);
};

// The translation of the value (a wide key); the empty text without one.
class TEXT_WSTRING_VIEWER_I18N : public VIEWER_FOR<WSTRING_MODEL> {
public:
    static constexpr const char* POLICY_NAME = "TEXT_WSTRING_VIEWER_I18N";
    void MakeText(WSTRING& out);
    const TYPE_NAME& GetTypeName() const override { return GetStaticTypeName(); }
    bool IsA(const TYPE_NAME& name) const override;
    static const TYPE_NAME& GetStaticTypeName();
};

// The value, or the default text while the value is empty. TRANSLATED:
// the value is first looked up as a key of the language texts (a miss is
// reported) and stands for itself when it has no translation.
template <bool TRANSLATED>
class TEXT_DEFAULTED_WSTRING_VIEWER : public VIEWER_FOR<WSTRING_MODEL> {
public:
    static constexpr const char* POLICY_NAME =
        TRANSLATED ? "TEXT_DEFAULTED_WSTRING_VIEWER<true>" : "TEXT_DEFAULTED_WSTRING_VIEWER<false>";

    explicit TEXT_DEFAULTED_WSTRING_VIEWER(const WSTRING& defaultText) : defaultText_(defaultText) {}
    void MakeText(WSTRING& out);
    const TYPE_NAME& GetTypeName() const override { return GetStaticTypeName(); }
    bool IsA(const TYPE_NAME& name) const override;
    static const TYPE_NAME& GetStaticTypeName();

    const WSTRING& GetDefaultText() const { return defaultText_; }

private:
    WSTRING defaultText_;
};

extern template class TEXT_DEFAULTED_WSTRING_VIEWER<false>;
extern template class TEXT_DEFAULTED_WSTRING_VIEWER<true>;

// A chunk of a combined text over the text policy P: Update makes the text
// and rewrites the chunk's stretch in the owner. Type name
// "COMBINED_CHUNK_VIEWER<P>", or the chunk class's own name for the time,
// coordinate, speed and distance chunks.
template <typename P>
class COMBINED_CHUNK_VIEWER : public P {
public:
    template <typename... ARGS>
    explicit COMBINED_CHUNK_VIEWER(COMBINED_TEXT* owner, ARGS&&... args)
        : P(std::forward<ARGS>(args)...), owner_(owner) {}

    void Update() override {
        WSTRING text;
        this->MakeText(text);
        if (owner_ != nullptr) owner_->UpdateChunkText(this, text);
    }
    const TYPE_NAME& GetTypeName() const override { return GetStaticTypeName(); }
    bool IsA(const TYPE_NAME& name) const override { return name.Equals(GetStaticTypeName()) || P::IsA(name); }

    COMBINED_TEXT* GetOwner() const { return owner_; }

    static const TYPE_NAME& GetStaticTypeName();

private:
    COMBINED_TEXT* owner_;
};

using COMBINED_TIME_CHUNK = COMBINED_CHUNK_VIEWER<TIME_OF_DAY_VIEWER>;
using COMBINED_GCOOR_CHUNK = COMBINED_CHUNK_VIEWER<GCOOR_VIEWER>;
using COMBINED_SPEED_CHUNK = COMBINED_CHUNK_VIEWER<SPEED_VIEWER>;
using COMBINED_DISTANCE_CHUNK = COMBINED_CHUNK_VIEWER<DISTANCE_VIEWER>;

extern template class COMBINED_CHUNK_VIEWER<TEXT_INT_VIEWER>;
extern template class COMBINED_CHUNK_VIEWER<TEXT_BOOL_VIEWER>;
extern template class COMBINED_CHUNK_VIEWER<TEXT_CSTRING_VIEWER>;
extern template class COMBINED_CHUNK_VIEWER<TEXT_WSTRING_VIEWER>;
extern template class COMBINED_CHUNK_VIEWER<TEXT_WSTRING_VIEWER_I18N>;
extern template class COMBINED_CHUNK_VIEWER<TEXT_DEFAULTED_WSTRING_VIEWER<false>>;
extern template class COMBINED_CHUNK_VIEWER<TEXT_DEFAULTED_WSTRING_VIEWER<true>>;
extern template class COMBINED_CHUNK_VIEWER<FORMATTED_DATE_VIEWER>;
extern template class COMBINED_CHUNK_VIEWER<FORMATTED_TIMESPAN_VIEWER>;
extern template class COMBINED_CHUNK_VIEWER<FORMATED_DOUBLE_VIEWER>;
extern template class COMBINED_CHUNK_VIEWER<TIME_OF_DAY_VIEWER>;
extern template class COMBINED_CHUNK_VIEWER<GCOOR_VIEWER>;
extern template class COMBINED_CHUNK_VIEWER<SPEED_VIEWER>;
extern template class COMBINED_CHUNK_VIEWER<DISTANCE_VIEWER>;
