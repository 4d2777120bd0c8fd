#ifndef PATHMTU_H
#define PATHMTU_H

#include <cstdint>

// The MTU of the route toward an IPv4 address (host byte order), as the
// kernel knows it; 0 when it cannot be told.
int pathMtuToIpv4(std::uint32_t address);

#endif
