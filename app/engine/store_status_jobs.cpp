/*
 * Queues the jobs that bring an update medium up to date with the device, in a fixed order:
 * removals of the old gathered files, the device's files, the two checksum files, then the status.
 * The removals come first so that they cannot take away a file the later jobs have just written.
 */
#include "app/engine/store_status_jobs.h"

#include <memory>

#include "app/engine/capacity_datas.h"
#include "app/engine/checksums.h"
#include "app/engine/device_status.h"
#include "app/engine/file_data.h"
#include "app/engine/file_set.h"
#include "app/engine/job_sink.h"
#include "app/engine/sync_data.h"

DEVICE_STATUS& GetDeviceStatus(SYNC_DATA& syncData) {
    if (!syncData.deviceStatus) {
        syncData.deviceStatus = std::make_shared<DEVICE_STATUS>(&syncData);
        // This path is set only when the status is made; Prepare sets it again from rootPath.
        const WSTRING& root =
            syncData.rootPath.IsEmpty() ? syncData.updateMediaFileSet.GetRoot() : syncData.rootPath;
        syncData.deviceStatus->SetPath(root);
    }
    return *syncData.deviceStatus;
}

bool QueueStoreStatusJobs(SYNC_DATA& syncData, JOB_SINK& sink) {
    // Only the files gathered below the pairs' update-media folders go,
    // never a folder; the status and checksum files are replaced by their
    // write jobs.
    ForEachEntry(syncData.updateMediaFileSet, [&](FILE_ENTRY& entry, const WSTRING&, const WSTRING&) {
        for (FILE_DATA* file : {entry.GetContent(), entry.GetMd5(), entry.GetFingerprint()}) {
            if (file != nullptr) sink.AddDelete(file->GetPath(), 0);
        }
    });
    QueueDeviceFiles(syncData.deviceFileSet, sink);
    const WSTRING name = WSTRING::ConstructLiteral(u"device_checksum.md5");
    // Both sides get the device's checksum, the medium's own is not computed here.
    if (!WriteChecksumFile(syncData.deviceFileSet, sink, name, syncData.deviceChecksum)) return false;
    if (!WriteChecksumFile(syncData.updateMediaFileSet, sink, name, syncData.deviceChecksum)) return false;

    DEVICE_STATUS& status = GetDeviceStatus(syncData);
    if (syncData.deviceCapacities) {
        status.Fill(*syncData.deviceCapacities);
    } else {
        // Without measured capacities the status is filled from an empty list.
        status.Fill(CAPACITY_DATAS());
    }
    return status.AddJobs(&sink);
}
