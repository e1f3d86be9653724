/*
 * Links static nodes into chains and runs them in repeated passes, so that an object made again by
 * another node's function is destroyed too.
 */
#include "kvcore/implementation/cleanup_chain.h"

RELEASE_CHAINS g_releaseChains = {0, 0};
intptr_t g_mainThreadExitChain = 0;

namespace {
constexpr int MAX_PASSES = 10;
}

void LinkCleanupNode(intptr_t* head, CLEANUP_NODE* node) {
    if (!head || !node || node->next != 0) return;
    // The first node gets -1 rather than 0: with a link of 0 it would still count as unlinked and
    // could be linked twice.
    node->next = *head != 0 ? *head : CLEANUP_CHAIN_END;
    *head = reinterpret_cast<intptr_t>(node);
}

int RunCleanupChain(const intptr_t* head) {
    if (!head || *head == 0) return 0;
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        bool worked = false;
        for (intptr_t word = *head; word != 0 && word != CLEANUP_CHAIN_END;) {
            const CLEANUP_NODE* node = reinterpret_cast<const CLEANUP_NODE*>(word);
            if (node->function && node->function() != 0) worked = true;
            word = node->next;
        }
        if (!worked) break;
    }
    return 1;
}

int ReleaseStaticSingletons() { return RunCleanupChain(&g_mainThreadExitChain); }
