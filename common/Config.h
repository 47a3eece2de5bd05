#pragma once
#include <string>

#include "common/BuildConfig.h"

namespace veltra {

// The service's base URL: the build setting, or $VELTRA_API_BASE_URL when set
// (local runs and tests point the client at the local service that way).
// Read once, on first use.
std::u16string ApiBaseUrl();

// Tests that start their own service on a free port set it here.
void SetApiBaseUrlForTesting(std::u16string url);

}  // namespace veltra
