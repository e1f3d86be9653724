// ICSSPARSER: the style sheets of the UI screen. Style text is read into
// rule groups whose conditions follow the screen's media values; the
// service answers which rules match a node.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class DYNAMIC_OBJECT;
class UI_PARSER;
struct CSS_CONTEXT;
struct CSS_SELECTOR;
struct CSS_STYLE_RESULT;
struct PARSE_NODE;

class ICSSPARSER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();
    // Origin bits of style text from UI descriptions (style tags and
    // ".css" files).
    static constexpr uint32_t DESCRIPTION_ORIGIN = 0x20000000;

    // Drops every rule and group; rules are numbered from 0 again.
    virtual void Clear() = 0;
    // The active rules that match the node, into the result; their number.
    virtual int32_t CollectMatchingRules(PARSE_NODE& node, CSS_STYLE_RESULT& result) = 0;
    // Reads style text into a new group (up to "<" when it comes from a
    // style tag) and applies its conditions. Always true.
    virtual bool ReadStyleText(const char* text, int32_t length, uint32_t originFlags, bool stopAtTag) = 0;
    // As ReadStyleText for the text of a style tag (up to "<"): the number
    // of bytes read.
    virtual int32_t ReadStyleBlock(const char* text, int32_t length, uint32_t originFlags) = 0;
    // A new "CSS" object (one reference for the caller) whose "Param"
    // shows the params blocks read so far.
    virtual DYNAMIC_OBJECT* CreateParamObject() = 0;
    // Refreshes the media values and decides every condition again; the
    // watcher stays detached until EndRestyle (or the next style text).
    virtual void Reapply() = 0;
    // True when a screen model the conditions read changed since the last
    // Reapply.
    virtual bool IsReevaluationRequested() = 0;
    // After the rules were applied to the whole UI: the rules left without
    // evaluation bits leave the index (the others lose bit 0) and the
    // watcher, detached by Reapply, hears the screen models again.
    virtual void EndRestyle() = 0;
    // Reads the selector list `text` on the parser, whose text, position
    // and flags are restored afterwards; one record per selector is
    // appended. Kind 1 keeps the names' case, kind 2 upper-cases tags, any
    // other follows the parser. The number of records appended.
    virtual int32_t ParseSelector(UI_PARSER& parser, const char* text, int32_t length, int32_t kind,
                                  std::vector<std::unique_ptr<CSS_SELECTOR>>& records) = 0;
    // The facade, its rule index and its media values; no scope, not
    // evaluated yet.
    virtual void GetParts(CSS_CONTEXT& parts) = 0;
};
