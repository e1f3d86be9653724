/*
 * Reads style texts into rule groups and keeps the index of active rules in step with the media
 * conditions. Each text goes through ReadInto into a new group under the root, its params are
 * collected, and DecideNewGroup activates it with ordinary rules. Reapply decides the whole tree
 * again over fresh media values and refills the index; it detaches the watcher, which EndRestyle
 * attaches again. Both paths meet in ApplyGroup, which sets the evaluation bits that tell newly
 * switched on rules from ordinary ones.
 */
#include "ui/description/styles/css_facade.h"

#include "basic/implementation_registry.h"
#include "basic/variant_list.h"
#include "databind/model_path.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/slots.h"
#include "ui/description/styles/css_media_scope.h"
#include "ui/description/styles/css_reader.h"
#include "ui/description/ui_parser.h"

DEFINE_INTERFACE_NAME(ICSSPARSER)

namespace {

class CSSFACADE_FACTORY final : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new CSSFACADE(); }
    int IsAvailable() override { return 1; }
};

CSSFACADE_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ICSSPARSER::NAME(), "CSSFACADE");

// Appends an empty record for each selector read.
class SELECTOR_RECORDS final : public CSS_RULE_SINK {
public:
    explicit SELECTOR_RECORDS(std::vector<std::unique_ptr<CSS_SELECTOR>>& records) : records_(records) {}
    CSS_SELECTOR* CreateSelector(uint32_t) override {
        // Each record is allocated on its own, so the pointer handed out stays good when the
        // vector grows.
        records_.push_back(std::make_unique<CSS_SELECTOR>());
        return records_.back().get();
    }

private:
    std::vector<std::unique_ptr<CSS_SELECTOR>>& records_;
};

constexpr uint16_t SWITCHED_ON = CSS_RULE::SWITCHED_ON;
constexpr uint16_t ORDINARY = CSS_RULE::ORDINARY;

}  // namespace

CSSFACADE::CSSFACADE() {
    sources_.gui = static_cast<IGUI*>(AcquireExistingServiceRef(IGUI::NAME()));
    // Only this constructor acquires the GUI reference; sources passed in by a caller stay the
    // caller's, and the destructor releases nothing for them.
    ownsGui_ = sources_.gui != nullptr;
    sources_.orientation = FindModelByPath("screen.current_orientation", 0, 0);
    if (sources_.gui != nullptr && sources_.gui->CanRotateDynamically()) {
        sources_.mode = FindModelByPath("screen.current_orientation_mode", 0, 0);
    }
    mediaConditions_ = std::make_unique<CSS_MEDIA_CONDITIONS>(sources_.gui);
    StartWatching();
}

CSSFACADE::CSSFACADE(const CSS_MEDIA_SOURCES& sources)
    : sources_(sources), mediaConditions_(std::make_unique<CSS_MEDIA_CONDITIONS>(sources.gui)) {
    StartWatching();
}

// The watcher must exist before Reapply, which detaches it. Reapply does not attach it again, so
// that is done here.
void CSSFACADE::StartWatching() {
    watcher_ = std::make_unique<CSS_SCREEN_MODE_WATCHER>(sources_, reevaluationRequested_);
    Reapply();
    watcher_->Attach();
}

CSSFACADE::~CSSFACADE() {
    index_.Clear();
    root_.Clear();
    mediaValues_.Clear();
    params_.Clear();
    // The watcher and the conditions were built over the sources, so they go before the GUI
    // reference is released.
    watcher_.reset();
    mediaConditions_.reset();
    if (ownsGui_) ReleaseServiceRef(IGUI::NAME(), sources_.gui);
    if (ownNamespace_ != nullptr) ownNamespace_->Release();
}

// The global namespace is asked for on each call, so one installed later takes over. The facade's
// own is made at the first call that finds none and is kept until the destructor.
KVUI_NAMESPACE* CSSFACADE::ConditionNamespace() {
    if (KVUI_NAMESPACE* global = GetGlobalUiNamespace()) return global;
    if (ownNamespace_ == nullptr) ownNamespace_ = new KVUI_NAMESPACE(nullptr);
    return ownNamespace_;
}

// The answer is stored in the context, so one pass over the groups keeps using the same namespace.
// Without names and without a facade the result is null.
KVUI_NAMESPACE* CssContextNames(CSS_CONTEXT& context) {
    if (context.names == nullptr && context.facade != nullptr) context.names = context.facade->ConditionNamespace();
    return context.names;
}

void CSSFACADE::Clear() {
    // These are bare pointers to groups owned by root_, so they must go before the groups do.
    unstyled_.clear();
    index_.Clear();
    root_.Clear();
    params_.Clear();
    ruleNumber_ = 0;
}

int32_t CSSFACADE::CollectMatchingRules(PARSE_NODE& node, CSS_STYLE_RESULT& result) {
    return index_.CollectMatchingRules(node, result);
}

bool CSSFACADE::ReadStyleText(const char* text, int32_t length, uint32_t originFlags, bool stopAtTag) {
    ReadInto(text, length, originFlags, stopAtTag);
    return true;
}

int32_t CSSFACADE::ReadStyleBlock(const char* text, int32_t length, uint32_t originFlags) {
    return ReadInto(text, length, originFlags, true);
}

int32_t CSSFACADE::ReadInto(const char* text, int32_t length, uint32_t originFlags, bool stopAtTag) {
    CSS_RULE_GROUP* group = CssOpenNestedGroup(root_);
    if (group == nullptr) return 0;
    UI_PARSER parser(nullptr);
    parser.UseText(text, length);
    CSS_READER reader(parser, originFlags, ruleNumber_, mediaConditions_.get());
    reader.ReadRules(*group, stopAtTag ? CSS_READER::STYLE_BLOCK : CSS_READER::STYLE_SHEET);
    // Collected before the group is decided, because its refresh resolves names against params_
    // and so finds the values of its own params blocks.
    CssCollectParams(*group, params_);
    DecideNewGroup(*group);
    return text != nullptr ? int32_t(parser.GetCurrent() - text) : 0;
}

DYNAMIC_OBJECT* CSSFACADE::CreateParamObject() { return new CSS_PARAM_OBJECT(params_); }

// Borrows the caller's parser: text and flags are swapped for the selector and restored
// afterwards. Kind 1 forces KEEP_CASE on, kind 2 forces it off, and other kinds keep the caller's
// setting. New records are appended, and only those are counted in the result.
int32_t CSSFACADE::ParseSelector(UI_PARSER& parser, const char* text, int32_t length, int32_t kind,
                                 std::vector<std::unique_ptr<CSS_SELECTOR>>& records) {
    const size_t before = records.size();
    const UI_PARSER::SAVED_TEXT saved = parser.SwapText(text, length);
    uint32_t flags = saved.flags;
    if (kind == 1) flags |= UI_PARSER::KEEP_CASE;
    if (kind == 2) flags &= ~UI_PARSER::KEEP_CASE;
    parser.SetFlags(flags & ~UI_PARSER::LINE_COMMENTS);
    SELECTOR_RECORDS sink(records);
    ParseCssSelector(parser, sink);
    parser.RestoreText(saved);
    return int32_t(records.size() - before);
}

void CSSFACADE::GetParts(CSS_CONTEXT& parts) {
    // The scope and `evaluated` are left for the caller to fill in. Null names defer the namespace
    // lookup to CssContextNames.
    parts = CSS_CONTEXT{this, &index_, &mediaValues_, nullptr, false, &params_, nullptr};
}

void CSSFACADE::Reapply() {
    // Detached while conditions are decided and the UI restyled.
    watcher_->Detach();
    GetCssMediaValues(sources_, mediaValues_);
    CSS_MEDIA_SCOPE scope(mediaValues_);
    CSS_CONTEXT context;
    GetParts(context);
    context.scope = &scope;
    context.evaluated = true;
    // Emptied first because ApplyGroup adds the rules of each active group again.
    index_.Clear();
    ApplyGroup(root_, context, SWITCHED_ON);
    // The active sheets resolve their declarations over the variables of
    // now.
    root_.Refresh(context);
    // Rules read since the last restyle have not styled the UI built
    // before them: this restyle applies them in full.
    for (CSS_RULE_GROUP* group : unstyled_) SwitchOnActiveRules(*group);
    unstyled_.clear();
    reevaluationRequested_ = false;
}

void CSSFACADE::DecideNewGroup(CSS_RULE_GROUP& group) {
    watcher_->Detach();
    GetCssMediaValues(sources_, mediaValues_);
    CSS_MEDIA_SCOPE scope(mediaValues_);
    CSS_CONTEXT context;
    GetParts(context);
    context.scope = &scope;
    // Elements built from now on take the new rules as they are built.
    ApplyGroup(group, context, ORDINARY);
    group.RefreshIfApplicable(context);
    // Listed even if its condition fails now: it may hold at the next Reapply, and
    // SwitchOnActiveRules checks then whether the group is active.
    unstyled_.push_back(&group);
    watcher_->Attach();
}

// ApplyGroup gives new bits only to rules that were off, so rules read since the last restyle
// still hold ORDINARY afterwards. Exactly those are raised here; an inactive group is passed over
// with its children.
void CSSFACADE::SwitchOnActiveRules(CSS_RULE_GROUP& group) {
    if (!group.IsActive()) return;
    for (int32_t i = 0; i < group.GetRuleCount(); ++i) {
        CSS_RULE& rule = group.GetRule(i);
        if (rule.EvaluationBits() == ORDINARY) rule.SetEvaluationBits(SWITCHED_ON);
    }
    for (int32_t i = 0; i < group.GetChildCount(); ++i) SwitchOnActiveRules(group.GetChild(i));
}

void CSSFACADE::EndRestyle() {
    index_.Purge(true);
    watcher_->Attach();
}

void CSSFACADE::ApplyGroup(CSS_RULE_GROUP& group, CSS_CONTEXT& context, uint16_t switchedOn) {
    bool holds = true;
    const VARIANT& condition = group.GetCondition();
    if (condition.GetType() == VT_CODE) {
        // The namespace is looked up only for a compiled condition, so groups without one never
        // cause the facade to make its own. Any other condition type counts as holding.
        EVALUATION_STACK stack(nullptr, CssContextNames(context));
        holds = EvaluateExpressionAsBool(condition.GetList(), stack);
    }
    if (!holds) {
        // The children's conditions are not evaluated under a group that fails.
        CssDeactivateGroup(group, context.index);
        return;
    }
    group.SetActive(true);
    for (int32_t i = 0; i < group.GetRuleCount(); ++i) {
        CSS_RULE& rule = group.GetRule(i);
        // A rule that was already on keeps its bits, so a restyle can tell it from one switched on
        // just now.
        if (rule.EvaluationBits() == 0) rule.SetEvaluationBits(switchedOn);
        context.index->Add(group, rule);
    }
    for (int32_t i = 0; i < group.GetChildCount(); ++i) ApplyGroup(group.GetChild(i), context, switchedOn);
}

