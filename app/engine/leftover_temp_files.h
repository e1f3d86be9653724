// Leftovers of an interrupted replacement: a replacement copies the new
// file to "<name>_temp" beside the old one and renames it over "<name>".
// A run stopped between the two leaves the temporary file behind, where it
// would count in the device's checksum and space. Main thread only.
#pragma once

class SYNC_DATA;

// In every device folder of the gathered record, deletes each file
// "<name>_temp" whose "<name>" exists beside it or is a copy target (a
// content or ".md5" file) of an instruction for that folder, and drops it
// from the device file set. Any other file stays.
void DropLeftoverTempFiles(SYNC_DATA& syncData);
