// The process-wide slots of the font services.
//
// Kept in its class: FREETYPE_ENGINE::Current() (freetype_engine.h), the
// process-wide engine or null. It stays a slot: the engine is the font
// manager's own object, not a service the repository hands out.
#pragma once
