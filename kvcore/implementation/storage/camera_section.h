// The "[camera]" section stored beside a screenshot ("camera.ini"): the map
// camera's position, zoom, tilt, rotation and engine, in UTF-16
// little-endian with a byte-order mark.
#pragma once

class STREAM_SINK;

// Writes the mark and the lines "[camera]", "gcx=", "gcy=", "zoom=" (six
// decimals), "tilt=", "rotation=" and "engine=", each ended by "\n", from
// the process-wide camera state (all 0: nothing sets it). False when a
// write did not take all its bytes.
bool WriteCameraSection(STREAM_SINK& stream);
