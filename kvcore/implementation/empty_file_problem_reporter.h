// EMPTY_FILE_PROBLEM_REPORTER: the reporter of last choice. It writes every
// report to the log (channel "main", level 1) and listens to the three file
// error events so that their reports reach the log as well.
#pragma once

#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/ifile_problem_reporter.h"

class EMPTY_FILE_PROBLEM_REPORTER : public IFILE_PROBLEM_REPORTER {
public:
    // Connects to the file error events of the global event server.
    EMPTY_FILE_PROBLEM_REPORTER();
    // Disconnects them.
    ~EMPTY_FILE_PROBLEM_REPORTER() override;

    void OnFileReadError(const CSTRING& fileName) override;
    void MissingSet(int32_t set) override;
    void OnFileChecksumError(const CSTRING& fileName) override;
    void OnFileRenameError(const CSTRING& fileName) override;
    void OnFileDisappearedError(const CSTRING& fileName) override;

private:
    CONNECTION_LIST connections_;
};
