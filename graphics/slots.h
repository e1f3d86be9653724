// The process-wide slots of the upper graphics library.
//
// Kept in its class: BITMAP_PROVIDER::GetInstance() (bitmap_provider.h), the
// provider that lives, or null. It stays: its user, the probe whether an
// image name's file exists, calls the provider's own FileExists, which the
// service interface does not offer, and a replacement provider (as the
// tests install) must not be taken for it. What the graphics core reaches
// of the provider is installed in graphics/core/slots.h.
#pragma once
