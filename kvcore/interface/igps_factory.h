// IGPS_FACTORY: makes GPS devices; the main window hands it the virtual
// serial port of the GPS multiplexer when the registry names one.
#pragma once

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class GPS_DEVICE;

class IGPS_FACTORY : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The device made for the port, or null when the port is refused.
    virtual GPS_DEVICE* AddGpsPort(const WSTRING& port) = 0;
};
