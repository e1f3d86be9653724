// The style rules of an element being built: the matched rules'
// ordinary declarations join the element's attribute chain ahead of its
// own attributes (a rule with a higher key later, so that it wins), and
// their important declarations are applied after the chain.
#pragma once

#include "ui/description/markup/attribute_applier.h"
#include "ui/description/markup/definition_chain.h"
#include "ui/description/styles/css_rule_index.h"

// Adds one inherited run per matched rule with ordinary declarations, in
// ascending key order, each with the rule's evaluation bits as its kind.
void CssAddStyleRuns(DEFINITION_CHAIN& chain, const CSS_STYLE_RESULT& result);
// Applies the matched rules' important declarations in rising precedence
// (each later one replaces an earlier one of the same property).
void CssApplyImportant(ATTRIBUTE_APPLIER& applier, const CSS_STYLE_RESULT& result);
