// MERGEBOX_STATUS_REPORTER_DUMMY: the status reporter of last choice
// (preference class 3); it ignores every report.
#pragma once

#include <cstdint>

#include "kvcore/interface/imergebox_status_reporter.h"

class MERGEBOX_STATUS_REPORTER_DUMMY : public IMERGEBOX_STATUS_REPORTER {
public:
    void ReportStatus(int32_t stage) override;
};

// Looks the reporter up, tells it the stage and releases it at once.
void ReportStatus(int32_t stage);
