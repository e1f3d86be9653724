// The process-wide slots of the device-abstraction binding.
//
// Kept in its class: ZEPHAL::Instance() (zephal.h), the one binding object
// while it exists. It stays a slot: the library's plain callbacks carry no
// context and reach the binding's own state through it, on the library's
// threads, where a repository lookup (which takes the repository's lock)
// has no place.
#pragma once
