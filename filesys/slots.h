// The process-wide slots of the file layer: what tests install here, and
// the instances reached without the service repository. New collaborators
// are repository services, not new slots.
//
// Kept in their classes, one instance per process each: FILECACHE::GetInstance
// (file_cache.h), FILE_CHECKSUMS::Get (file_checksums.h), RELEASE_CHECKER::Get
// and Find (release_checker.h), ZIP_DIR_INFO_CACHE::Get and Find
// (zip_dir_info_cache.h).
#pragma once

class ROOTDIR_FACTORY;
class TRANSFER_CLOCK;

// The clock of the transfer queue's waits: the installed one, else the
// platform's. A test installs one (null restores the platform's) and the
// previous one is answered; it must outlive its installation
// (transfer_clock.h).
TRANSFER_CLOCK& GetTransferClock();
TRANSFER_CLOCK* SetTransferClock(TRANSFER_CLOCK* clock);

// --- Current instances ---

// The directory factory service while it exists, else null
// (rootdir_factory.h).
ROOTDIR_FACTORY* GetRootDirFactory();
