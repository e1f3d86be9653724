// The filter and sort functions of a list view ("filter" and "sort_by" of
// a view): UI expressions or script functions, evaluated over one row (a
// filter: keep the row?) or two rows (a comparison: does the first come
// before the second?). The answer is the truth of the first value the
// function leaves; a function that leaves none answers false.
//
// An expression function watches every model its evaluations read; when
// one of them changes, its view is refreshed, which evaluates the rows
// again. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/description/expressions/expression_binding.h"

#include <cstdint>

class VARIANT;

// The view a function belongs to, as the functions reach it.
class REFRESHABLE_VIEW {
public:
    // Collects, filters and sorts the view's rows again.
    virtual void Refresh() = 0;

protected:
    ~REFRESHABLE_VIEW() = default;
};

class VIEW_FUNCTION {
public:
    VIEW_FUNCTION() = default;
    VIEW_FUNCTION(const VIEW_FUNCTION&) = delete;
    VIEW_FUNCTION& operator=(const VIEW_FUNCTION&) = delete;
    virtual ~VIEW_FUNCTION() = default;

    // A filter over the row.
    bool Accepts(const VARIANT& row) { return Run(&row, 1); }
    // A comparison: true when `first` must come before `second`.
    bool Precedes(const VARIANT& first, const VARIANT& second);

protected:
    // The rows are borrowed for the call.
    virtual bool Run(const VARIANT* rows, int32_t count) = 0;
};

// A UI expression over the rows ($1, $2), compiled from the setting's text.
class VIEW_EXPRESSION_FUNCTION : public VIEW_FUNCTION {
public:
    // `view` is borrowed and outlives the function.
    VIEW_EXPRESSION_FUNCTION(REFRESHABLE_VIEW* view, const char* text);

    // The models the evaluations read so far.
    const EXPRESSION_BINDING& GetBinding() const { return binding_; }

protected:
    bool Run(const VARIANT* rows, int32_t count) override;

private:
    // Watches what the evaluations read; a change refreshes the view.
    class BINDING : public EXPRESSION_BINDING {
    public:
        explicit BINDING(REFRESHABLE_VIEW* view) : view_(view) {}
        void Update() override;

    private:
        REFRESHABLE_VIEW* view_;
    };

    BINDING binding_;
};

class VIEW_EXPRESSION_FILTER : public VIEW_EXPRESSION_FUNCTION {
public:
    using VIEW_EXPRESSION_FUNCTION::VIEW_EXPRESSION_FUNCTION;
};

class VIEW_EXPRESSION_COMPARE : public VIEW_EXPRESSION_FUNCTION {
public:
    using VIEW_EXPRESSION_FUNCTION::VIEW_EXPRESSION_FUNCTION;
};

// A script function (any callable object) called with the rows; only a
// call that returns exactly one value answers its truth.
class VIEW_SCRIPT_FUNCTION : public VIEW_FUNCTION {
public:
    // Holds one reference to the function.
    explicit VIEW_SCRIPT_FUNCTION(DYNAMIC_OBJECT* function) : function_(function) {}

protected:
    bool Run(const VARIANT* rows, int32_t count) override;

private:
    DYNAMIC_OBJECT_REF function_;
};

class VIEW_SCRIPT_FILTER : public VIEW_SCRIPT_FUNCTION {
public:
    using VIEW_SCRIPT_FUNCTION::VIEW_SCRIPT_FUNCTION;
};

class VIEW_SCRIPT_COMPARE : public VIEW_SCRIPT_FUNCTION {
public:
    using VIEW_SCRIPT_FUNCTION::VIEW_SCRIPT_FUNCTION;
};
