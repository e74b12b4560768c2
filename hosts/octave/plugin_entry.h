// The host side of every Octave or MATLAB plug-in: its mexFunction builds the
// call's context from the environment and runs the plug-in's body with it.
//   TOPICSEG_LOG        unset or empty: log lines on the standard error
//                       stream; "quiet": none; otherwise the file they are
//                       appended to.
//   TOPICSEG_DUMP_FILE  unset or empty: the multi-image samplers dump their
//                       state to /tmp/sample_stater.dat; otherwise to this
//                       file.
//   TOPICSEG_THREADS    unset or empty: one thread per core the process
//                       may run on; otherwise at most this many.
// A pending Ctrl-C is noticed between units of work where the host offers a
// way to ask for it (Octave); the call then releases what it holds and ends
// as the host ends an interrupted built-in.
#ifndef ZEL_HOSTS_OCTAVE_PLUGIN_ENTRY_H
#define ZEL_HOSTS_OCTAVE_PLUGIN_ENTRY_H

#include "base/call_context.h"

namespace zel_host {

// Whether the plug-in writes log lines: only those need TOPICSEG_LOG's sink.
enum class PluginLog { kWrites, kSilent };

void RunPlugin(zel::PluginBody body, PluginLog log, int nlhs, mxArray* plhs[], int nrhs,
               const mxArray* prhs[]);

}  // namespace zel_host

#endif
