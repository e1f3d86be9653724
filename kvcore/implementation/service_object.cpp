/*
 * Default behaviour of services and factories; Destroy requires an object made with new.
 */
#include "kvcore/interface/service_object.h"

SERVICE_OBJECT::~SERVICE_OBJECT() = default;

SERVICE_OBJECT* SERVICE_OBJECT::Self() { return this; }

void SERVICE_OBJECT::Destroy() { delete this; }

int IMPL_FACTORY::IsAvailable() { return 1; }
