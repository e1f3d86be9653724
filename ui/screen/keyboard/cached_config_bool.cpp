/*
 * Answers a switch from memory, holding the tree lock just long enough to copy the root's change
 * count.
 */
#include "ui/screen/keyboard/cached_config_bool.h"

#include "config/config_getters.h"
#include "config/config_tree_node.h"
#include "config/sysconfig.h"

bool CACHED_CONFIG_BOOL::Get() {
    SYSCONFIG* config = GetSysConfig();
    // Without a configuration the last value read stays, or the fallback before any read.
    if (config == nullptr) return value_;
    uint8_t count = 0;
    {
        CONFIG_TREE_GUARD view = config->LockTree();
        count = view.GetRoot()->GetChangeCount();
    }
    if (read_ && count == changeCount_) return value_;
    value_ = GetConfigBool(section_.c_str(), key_.c_str(), fallback_);
    changeCount_ = count;
    read_ = true;
    return value_;
}
