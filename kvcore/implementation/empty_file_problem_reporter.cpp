/*
 * Registers a factory for a file problem reporter that turns each report into a log line.
 * Registration runs during static initialisation; creating the reporter connects it to three file
 * error events. A fired event reaches a free function here, which calls the matching virtual
 * method, and that method logs the file name.
 */
#include "kvcore/implementation/empty_file_problem_reporter.h"

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"

DEFINE_INTERFACE_NAME(IFILE_PROBLEM_REPORTER)

namespace {

class REPORTER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new EMPTY_FILE_PROBLEM_REPORTER(); }
};

// Preference class 3 (the last choice), no shutdown order.
REPORTER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IFILE_PROBLEM_REPORTER::NAME(), "EMPTY_FILE_PROBLEM_REPORTER", 3);

// The event listeners call through the interface, so that a derived
// reporter receives the events too.
void ChecksumErrorFired(IFILE_PROBLEM_REPORTER* reporter, const CSTRING* fileName) {
    // The event must carry a name, since the pointer is dereferenced as it comes.
    reporter->OnFileChecksumError(*fileName);
}

void RenameErrorFired(IFILE_PROBLEM_REPORTER* reporter, const CSTRING* fileName) {
    reporter->OnFileRenameError(*fileName);
}

void DisappearedErrorFired(IFILE_PROBLEM_REPORTER* reporter, const CSTRING* fileName) {
    reporter->OnFileDisappearedError(*fileName);
}

}  // namespace

EMPTY_FILE_PROBLEM_REPORTER::EMPTY_FILE_PROBLEM_REPORTER() {
    IEVENT_SERVER* server = GetGlobalEventServer();
    IFILE_PROBLEM_REPORTER* self = this;
    // One holder serves all three connects because `connections_` records the copies that last.
    // Lists run in ascending priority, so listeners below 100 hear of the error before this one.
    CALLBACK_HOLDER holder;
    FILE_CHECKSUM_ERROR_EVENT::Connect(server, &holder, NewCallback(self, &ChecksumErrorFired), &connections_, 100);
    FILE_RENAME_ERROR_EVENT::Connect(server, &holder, NewCallback(self, &RenameErrorFired), &connections_, 100);
    FILE_DISAPPEARED_ERROR_EVENT::Connect(server, &holder, NewCallback(self, &DisappearedErrorFired), &connections_,
                                          100);
}

// The callbacks hold a plain pointer to this reporter; left connected, a later event would call a
// destroyed object.
EMPTY_FILE_PROBLEM_REPORTER::~EMPTY_FILE_PROBLEM_REPORTER() { connections_.Clear(2); }

// The constructor connects no event to this method or to MissingSet; they log only when called
// directly.
void EMPTY_FILE_PROBLEM_REPORTER::OnFileReadError(const CSTRING& fileName) {
    LOG(main, 1, "EMPTY_FILE_PROBLEM_REPORTER::OnFileReadError, file: %s", fileName.GetText());
}

void EMPTY_FILE_PROBLEM_REPORTER::MissingSet(int32_t set) {
    LOG(main, 1, "EMPTY_FILE_PROBLEM_REPORTER::MissingSet: %d", static_cast<int>(set));
}

void EMPTY_FILE_PROBLEM_REPORTER::OnFileChecksumError(const CSTRING& fileName) {
    LOG(main, 1, "EMPTY_FILE_PROBLEM_REPORTER::OnFileChecksumError, file: %s", fileName.GetText());
}

void EMPTY_FILE_PROBLEM_REPORTER::OnFileRenameError(const CSTRING& fileName) {
    LOG(main, 1, "EMPTY_FILE_PROBLEM_REPORTER::OnFileRenameError, file: %s", fileName.GetText());
}

void EMPTY_FILE_PROBLEM_REPORTER::OnFileDisappearedError(const CSTRING& fileName) {
    LOG(main, 1, "EMPTY_FILE_PROBLEM_REPORTER::OnFileDisappearedError, file: %s", fileName.GetText());
}
