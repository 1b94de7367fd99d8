// The sandbox server's core, compiled into the tests so that they can start it
// in-process on a free port.
#include "../../tools/sandbox_server/server_core.inc"
