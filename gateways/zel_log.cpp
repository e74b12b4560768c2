#include "zel_log.h"

#include <iostream>

// std::cerr lives as long as the library, so nothing here needs tearing
// down when a call ends by an error.
std::ostream& flog = std::cerr;

void zel_init_log() {}
void zel_close_log() {}
