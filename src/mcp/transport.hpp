#pragma once

#include "base/result.hpp"
#include "mcp/server.hpp"

// The stdio transport: lines in, lines out, one request at a time, stoppable by a signal.
namespace quindle::mcp {

// Serves on standard input and output until the input ends (success), reading or writing
// fails, or SIGINT/SIGTERM arrives (fails with "context canceled").
Result<void> Serve(ServerOptions options);

// The loop behind Serve, on given file descriptors; `cancel_fd` becoming readable stops it
// with "context canceled" (-1: no cancellation). Before each request, and every second while
// no input comes, it sends the notifications of CheckForChanges.
Result<void> ServeFds(Server& server, int in_fd, int out_fd, int cancel_fd);

}  // namespace quindle::mcp
