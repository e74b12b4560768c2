// The toolbox's log: every progress and diagnostic line goes to `flog`, the
// standard error stream, as whole lines, each ended and flushed.
#ifndef ZEL_GATEWAYS_ZEL_LOG_H
#define ZEL_GATEWAYS_ZEL_LOG_H

#include <ostream>

extern std::ostream& flog;

// Called at the entry and the exit of every sampler gateway.
void zel_init_log();
void zel_close_log();

#endif
