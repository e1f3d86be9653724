// The phone at start-up: a Startup hook (order 100) binds the phone
// manager to its provider and publishes its models; before the services
// are released the manager lets the provider go again.
#pragma once

void StartPhoneManager(void* repository);
// Nonzero when a started manager was stopped.
int StopPhoneManager();
