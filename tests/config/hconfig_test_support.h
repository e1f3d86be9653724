// Helpers of the hierarchical configuration tests: definition files as
// streams, and a repository with the event server and the configuration
// server.
#pragma once

#include "basic/kvstring.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ihierarchical_config_server.h"

#include <gtest/gtest.h>

#include <string>

class HIERARCHICAL_CONFIG;

namespace hconfig_test {

CSTRING C(const char* text);
// The markup (ASCII or UTF-8) as a definition file: FF FE and UTF-16LE.
std::string DefinitionBytes(const std::string& markup);
// Loads the markup into the configuration.
void Load(HIERARCHICAL_CONFIG& config, const std::string& markup);

class SERVICES_FIXTURE : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    IHIERARCHICAL_CONFIG_SERVER* Server() const { return server_; }
    REPOSITORY* Repository() const { return repository_; }

private:
    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
    SERVICE_OBJECT* events_ = nullptr;
    IHIERARCHICAL_CONFIG_SERVER* server_ = nullptr;
};

}  // namespace hconfig_test
