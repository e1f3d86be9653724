// The jobs of storing the device status onto an update medium: the
// medium's earlier gathered files are removed (only those, each removal
// failing the run when it fails), the device's files are copied or
// fingerprinted onto the medium, "device_checksum.md5" goes into both
// checksum folders and "device_status.ini" into the medium's root.
// Main thread only.
#pragma once

class DEVICE_STATUS;
class JOB_SINK;
class SYNC_DATA;

// The sync data's device status, made with its path in the medium's root
// when it has none yet.
DEVICE_STATUS& GetDeviceStatus(SYNC_DATA& syncData);

// Hands every job of storing the device status to the sink; false when a
// checksum file cannot be handed on, else the device status's answer.
bool QueueStoreStatusJobs(SYNC_DATA& syncData, JOB_SINK& sink);
