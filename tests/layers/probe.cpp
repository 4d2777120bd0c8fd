// Compiled in the place of one floor's code, with the include path that
// floor has: LAYER_PROBE_HEADER names a header the floor may or may not see.
#include LAYER_PROBE_HEADER
