// CSSFACADE: the implementation "CSSFACADE" of ICSSPARSER. It keeps the
// root rule group (one child group per style text read), the rule index of
// the active rules, the running rule number, the media values and the
// params values.
//
// A group is active while its condition (none, or a compiled expression
// evaluated in a CSS_MEDIA_SCOPE over the media values) holds; its rules
// then have evaluation bits other than 0 and stand in the index. Reapply
// and EndRestyle bracket a restyle of the UI: rules switched on in between
// are applied in full, rules switched off reset their properties. Main
// thread only.
#pragma once

#include "basic/variant_map.h"
#include "ui/description/styles/css_media_values.h"
#include "ui/description/styles/css_reader.h"
#include "ui/description/styles/css_screen_mode_watcher.h"
#include "ui/description/styles/css_rule_group.h"
#include "ui/description/styles/css_rule_index.h"
#include "ui/description/styles/icss_parser.h"

#include <memory>
#include <vector>

class CSS_MEDIA_SCOPE;
class CSSFACADE;
class KVUI_NAMESPACE;

// What rule activation works with while conditions are decided.
struct CSS_CONTEXT {
    CSSFACADE* facade;
    CSS_RULE_INDEX* index;
    VARIANT_MAP* mediaValues;
    CSS_MEDIA_SCOPE* scope;   // the scope pushed for the evaluation
    bool evaluated;
    // The style variables a refresh resolves names against and adds the
    // params blocks' values to (null: none), and where conditions and
    // expressions evaluated at refresh resolve their names (null: the
    // facade's, see CssContextNames).
    VARIANT_MAP* variables = nullptr;
    KVUI_NAMESPACE* names = nullptr;
};

// Where the context's conditions resolve names: its own namespace, else
// the facade's (looked up only now: the UI may not exist before).
KVUI_NAMESPACE* CssContextNames(CSS_CONTEXT& context);

class CSSFACADE final : public ICSSPARSER {
public:
    // Media sources from the model registry ("screen.current_orientation",
    // and "screen.current_orientation_mode" when the GUI can rotate at run
    // time) and the GUI service, when they exist (the GUI is not started
    // for it).
    CSSFACADE();
    // For tests and embedding: the given sources.
    explicit CSSFACADE(const CSS_MEDIA_SOURCES& sources);
    ~CSSFACADE() override;

    void Clear() override;
    int32_t CollectMatchingRules(PARSE_NODE& node, CSS_STYLE_RESULT& result) override;
    bool ReadStyleText(const char* text, int32_t length, uint32_t originFlags, bool stopAtTag) override;
    int32_t ReadStyleBlock(const char* text, int32_t length, uint32_t originFlags) override;
    DYNAMIC_OBJECT* CreateParamObject() override;
    void Reapply() override;
    bool IsReevaluationRequested() override { return reevaluationRequested_; }
    void EndRestyle() override;
    int32_t ParseSelector(UI_PARSER& parser, const char* text, int32_t length, int32_t kind,
                          std::vector<std::unique_ptr<CSS_SELECTOR>>& records) override;
    void GetParts(CSS_CONTEXT& parts) override;

    const VARIANT_MAP& GetMediaValues() const { return mediaValues_; }
    // Where condition names resolve: the screen's global namespace, else a
    // namespace of the facade's own.
    KVUI_NAMESPACE* ConditionNamespace();
    CSS_RULE_GROUP& GetRootGroup() { return root_; }
    uint32_t GetRuleNumber() const { return ruleNumber_; }

private:
    // Reads the text into a new group; the number of bytes read.
    int32_t ReadInto(const char* text, int32_t length, uint32_t originFlags, bool stopAtTag);
    // Decides the group's condition and, recursively, its children's; a
    // rule that was off gets the bits `switchedOn`.
    void ApplyGroup(CSS_RULE_GROUP& group, CSS_CONTEXT& context, uint16_t switchedOn);
    // Decides a group just read; its rules count as ordinary ones.
    void DecideNewGroup(CSS_RULE_GROUP& group);
    void SwitchOnActiveRules(CSS_RULE_GROUP& group);
    // Builds the watcher over the sources' models, applies, then attaches.
    void StartWatching();

    CSS_MEDIA_SOURCES sources_;
    bool ownsGui_ = false;
    CSS_RULE_GROUP root_;
    CSS_RULE_INDEX index_;
    uint32_t ruleNumber_ = 0;
    VARIANT_MAP mediaValues_;
    VARIANT_MAP params_;
    std::unique_ptr<CSS_MEDIA_CONDITIONS> mediaConditions_;   // over sources_.gui
    bool reevaluationRequested_ = false;
    std::unique_ptr<CSS_SCREEN_MODE_WATCHER> watcher_;        // over sources_' models
    KVUI_NAMESPACE* ownNamespace_ = nullptr;   // one reference, or null
    // Groups read since the last Reapply, owned by root_.
    std::vector<CSS_RULE_GROUP*> unstyled_;
};
