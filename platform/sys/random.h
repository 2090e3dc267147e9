// Cryptographically secure random bytes from the operating system.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills buffer with count random bytes; throws Exception when the system's
// random source fails.
void SecureRandomBytes(void* buffer, size_t count);
