// SYSMODEL_ENUMERATOR: walks the registry's root children, then one last
// entry "my" whose model is the private group found when the enumerator
// was made (null when there was none).
#pragma once

#include "basic/member_enumerator.h"

class SYSMODEL_ENUMERATOR : public MEMBER_ENUMERATOR {
public:
    // Takes the root's child enumerator over.
    SYSMODEL_ENUMERATOR(MEMBER_ENUMERATOR* children, IMODEL* myGroup);
    ~SYSMODEL_ENUMERATOR() override;
    SYSMODEL_ENUMERATOR(const SYSMODEL_ENUMERATOR&) = delete;
    SYSMODEL_ENUMERATOR& operator=(const SYSMODEL_ENUMERATOR&) = delete;

    // True while the children last, then once more for "my".
    bool HasCurrent() override;
    void GetName(CSTRING& out) override;
    IMODEL* GetModel() override;
    void Next() override;

private:
    MEMBER_ENUMERATOR* children_;
    IMODEL* myGroup_;
    bool done_;
};
