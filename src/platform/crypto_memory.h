#pragma once
// Where OpenSSL takes its memory. The key derivation works through a 16 MiB table that
// a process touches once; in small pages that is thousands of page faults, a third of
// the derivation's time.

namespace mlv::platform {

// Gives OpenSSL's large blocks huge pages where the system offers them. Call first in
// main, before anything uses OpenSSL; returns false (and changes nothing) when too late
// or where the system has no such pages.
bool use_large_pages_for_crypto();

}  // namespace mlv::platform
