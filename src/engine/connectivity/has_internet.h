#pragma once
// The connectivity check made before every run.

#include "config/installation.h"
#include "engine/logger.h"

namespace mlvutil {

// Three stages, the first success answers true: a TCP connection to port 53 of each
// resolver endpoint (2 s each), IPv4 resolution of the resolution host through the
// system resolver, a GET of the probe URL answered with a 2xx status (3 s, redirects
// not followed). Logs exactly one line per call; never throws on its own.
bool has_internet(mlv::engine::Logger& appcls, const mlv::config::InstallationSettings& settings);

}  // namespace mlvutil
