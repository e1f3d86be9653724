/*
 * Closes the inner stream through its provider, whose full type the header lacks.
 */
#include "services/resources/resource_stream.h"

#include "kvcore/interface/iresource_manager.h"

RESOURCE_STREAM::~RESOURCE_STREAM() { provider_->Close(inner_); }
