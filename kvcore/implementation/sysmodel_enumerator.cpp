/*
 * Presents the root's children and the current private group as one sequence, delegating to the
 * child enumerator until it runs out. The private group is only borrowed, so it must not be
 * removed while the enumerator is in use.
 */
#include "kvcore/implementation/sysmodel_enumerator.h"

#include "basic/kvstring.h"

SYSMODEL_ENUMERATOR::SYSMODEL_ENUMERATOR(MEMBER_ENUMERATOR* children, IMODEL* myGroup)
    : children_(children), myGroup_(myGroup), done_(false) {}

SYSMODEL_ENUMERATOR::~SYSMODEL_ENUMERATOR() { delete children_; }

bool SYSMODEL_ENUMERATOR::HasCurrent() { return (children_ != nullptr && children_->HasCurrent()) || !done_; }

void SYSMODEL_ENUMERATOR::GetName(CSTRING& out) {
    if (children_ != nullptr && children_->HasCurrent()) {
        children_->GetName(out);
    } else if (!done_) {
        out.AssignLiteral("my");
    } else {
        out.Clear();
    }
}

IMODEL* SYSMODEL_ENUMERATOR::GetModel() {
    if (children_ != nullptr && children_->HasCurrent()) return children_->GetModel();
    return done_ ? nullptr : myGroup_;
}

// done_ is set only after the children are used up: with two children, the third call steps past
// "my".
void SYSMODEL_ENUMERATOR::Next() {
    if (children_ != nullptr && children_->HasCurrent()) {
        children_->Next();
        return;
    }
    done_ = true;
}
