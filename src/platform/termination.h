#pragma once
// Waiting for the request to end a headless process (Ctrl+C, SIGTERM, console close;
// on Windows also taskkill without /F and the end of the session).

namespace mlv::platform {

// Call before any other thread starts, so the request reaches only the waiter.
void prepare_termination_wait();

// Blocks the calling thread, using no processor time, until the process is asked to end.
void wait_for_termination();

}  // namespace mlv::platform
