// A handler object for state tests: calling it writes its label into the
// trace it was given.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/variant_array.h"

#include <string>
#include <utility>
#include <vector>

namespace screen_test {

class TRACE_HANDLER : public DYNAMIC_OBJECT {
public:
    TRACE_HANDLER(std::vector<std::string>* trace, std::string label)
        : DYNAMIC_OBJECT(6), trace_(trace), label_(std::move(label)) {}
    int32_t CallMethod(uint32_t member, CALL_ARGS&) override {
        if (member != MEMBER_CALL) return NO_SUCH_METHOD;
        trace_->push_back(label_);
        return 0;
    }

private:
    std::vector<std::string>* trace_;
    std::string label_;
};

}  // namespace screen_test
