// Real USB keyers through hidapi's hidraw backend.
#pragma once

#include "kyrolink/transport.h"

namespace kyrolink {

std::unique_ptr<Transport> makeHidapiTransport();

}  // namespace kyrolink
