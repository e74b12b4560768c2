// The sampler-state dump of the multi-image samplers: the labels of every
// image after the latest sample, in a text file that readers only ever see
// complete.
#ifndef ZEL_GATEWAYS_ZEL_SAMPLER_DUMP_H
#define ZEL_GATEWAYS_ZEL_SAMPLER_DUMP_H

#include <string>
#include <vector>

#include "../sampler/zel_sampler.h"

// Where the plug-ins dump their state unless the environment names another
// file (TOPICSEG_DUMP_FILE).
constexpr const char* kSamplerStatePath = "/tmp/sample_stater.dat";

// Replaces the file at `path` by the labels after sample `sample`
// (0-based). Only a regular file, a symbolic link (itself, not what it
// points to) or nothing may be at `path`; anything else is refused. When
// the state cannot be saved, throws a std::runtime_error whose text is
// zel_messages::kDumpFile followed by what could not be done to which file
// and the system's reason.
void SaveAllSamplersStates(const std::vector<ZelSamplerType*>& samplers, unsigned sample,
                           const std::string& path);

#endif
