// Clean-up chains: lists of static nodes, each naming a function that
// destroys one process-wide object when it exists.
//
// A chain is a pointer-sized head word; each node's link is pointer-sized
// too. A head of 0 means no node was ever linked; a link of -1 marks the
// last node (a link of 0 also ends a walk). Nodes are linked in front, so a
// chain runs in the reverse order of linking. Linking uses plain stores:
// it happens in static initialisers, on one thread.
#pragma once

#include <cstdint>

// Destroys its object and clears its pointer; nonzero when there was
// something to destroy, 0 when there was nothing.
typedef int (*CLEANUP_FUNCTION)();

struct CLEANUP_NODE {
    intptr_t next;  // 0 while not linked
    CLEANUP_FUNCTION function;
};

constexpr intptr_t CLEANUP_CHAIN_END = -1;

// Links `node` in front of the chain; a node already linked (link not 0)
// is left alone.
void LinkCleanupNode(intptr_t* head, CLEANUP_NODE* node);

// Runs the chain: passes over all nodes, calling each function, repeated
// while a pass reported work, at most 10 passes. 0 when the chain is empty
// (head 0), else 1. No lock: the functions run on the calling thread.
int RunCleanupChain(const intptr_t* head);

// The two chains the repository runs around releasing the services: the
// pre-release chain before (the services still exist), the post-release
// chain after.
struct RELEASE_CHAINS {
    intptr_t preRelease;
    intptr_t postRelease;
};
extern RELEASE_CHAINS g_releaseChains;

// The third chain: run at the end of the main thread, after the repository
// is gone (ReleaseStaticSingletons).
extern intptr_t g_mainThreadExitChain;
// Runs the main thread's exit chain; 0 when it is empty.
int ReleaseStaticSingletons();

// A static object that links its node into a chain:
//     static CLEANUP_NODE g_node{0, &DestroyChecker};
//     static CLEANUP_REGISTRATION g_link(&g_releaseChains.postRelease, &g_node);
struct CLEANUP_REGISTRATION {
    CLEANUP_REGISTRATION(intptr_t* head, CLEANUP_NODE* node) { LinkCleanupNode(head, node); }
};
