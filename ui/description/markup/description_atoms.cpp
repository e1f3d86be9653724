/*
 * Turns the words of the description grammar into atom ids once and hands every caller the same
 * filled struct, so tags and attribute names can be compared as integers. GetDescriptionAtoms runs
 * MakeAtoms on its first call and returns the stored result afterwards. MakeAtoms also interns the
 * words of UI_VARIABLE and VIEWS_CONTAINER without keeping their ids, so the first call has to
 * come before any head that uses them is parsed.
 */
#include "ui/description/markup/description_atoms.h"

#include "basic/atom_table.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/markup/views_container.h"

#include <cstring>

namespace {

// Case is kept, so "LAYER" and "layer" would be two different atoms; each spelling must match the
// markup exactly.
uint32_t Intern(const char* name) {
    return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false);
}

DESCRIPTION_ATOMS MakeAtoms() {
    // The fields have no initial values, so a field added to the struct holds garbage until it
    // gets a line here.
    DESCRIPTION_ATOMS a;
    a.instruction = Intern("_PI_");
    a.dict = Intern("dict");
    a.defineElement = Intern("DEFINE_ELEMENT");
    a.elementTemplate = Intern("ELEMENT_TEMPLATE");
    a.event = Intern("EVENT");
    a.fontType = Intern("FONTTYPE");
    a.header = Intern("HEADER");
    a.list = Intern("list");
    a.layerTemplate = Intern("LAYER_TEMPLATE");
    a.layer = Intern("LAYER");
    a.modify = Intern("modify");
    a.observer = Intern("OBSERVER");
    a.state = Intern("state");
    a.style = Intern("STYLE");
    a.attributeTemplate = Intern("TEMPLATE");
    a.userlist = Intern("userlist");
    a.var = Intern("VAR");
    a.views = Intern("views");
    a.lscript = Intern("lscript");
    a.onCreate = Intern("ONCREATE");
    a.call = Intern("CALL");
    a.value = Intern("VALUE");
    a.classList = Intern("CLASS");
    a.binding = Intern("BINDING");
    a.start = Intern("START");
    a.started = Intern("STARTED");
    a.condition = Intern("condition");
    a.override = Intern("OVERRIDE");
    a.ifWord = Intern("if");
    a.elseWord = Intern("else");
    a.elsifWord = Intern("elsif");
    a.endWord = Intern("end");
    a.enable = Intern("ENABLE");
    a.disable = Intern("DISABLE");
    a.insert = Intern("insert");
    a.remove = Intern("remove");
    a.into = Intern("into");
    a.before = Intern("before");
    a.after = Intern("after");
    a.firstChild = Intern("first_child");
    a.lastChild = Intern("last_child");
    a.element = Intern("element");
    a.font = Intern("FONT");
    a.color = Intern("COLOR");
    // COLOR2 and EMPTYCOLOR stay separate atoms; FONTTYPE_OBJECT::SetProperty maps both to one
    // value.
    a.color2 = Intern("COLOR2");
    a.emptyColor = Intern("EMPTYCOLOR");
    a.color3 = Intern("COLOR3");
    a.valueColor = Intern("VALUECOLOR");
    a.fontSize = Intern("FONTSIZE");
    a.fontAspect = Intern("FONTASPECT");
    a.fontBold = Intern("FONTBOLD");
    a.fontItalic = Intern("FONTITALIC");
    // A VAR head drops attribute names that are no atoms yet.
    for (const char* const* word = UI_VARIABLE::PROPERTY_WORDS; *word != nullptr; ++word) Intern(*word);
    // So do "views" heads and their "view" children.
    for (const char* const* word = VIEWS_CONTAINER::ATTRIBUTE_WORDS; *word != nullptr; ++word) Intern(*word);
    return a;
}

}  // namespace

const DESCRIPTION_ATOMS& GetDescriptionAtoms() {
    // Built on the first call, not at program start, so the global atom table must be usable by
    // then.
    static const DESCRIPTION_ATOMS atoms = MakeAtoms();
    return atoms;
}
