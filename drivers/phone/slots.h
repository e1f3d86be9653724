// The process-wide slots of the phone drivers.
//
// Kept in its class: PHONE_PROVIDER_ZEPHAL::Current()
// (phone_provider_zephal.h), the provider made last, which the
// device-abstraction library's phone notifications reach. It stays a slot:
// the notifications carry no context and arrive on the library's threads,
// and they belong to this provider even when another phone provider is the
// one the repository hands out.
#pragma once
