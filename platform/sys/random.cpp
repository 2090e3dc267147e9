// Cryptographically secure random bytes from the kernel's generator.
#include "platform/sys/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/sys/exception.h"

void SecureRandomBytes(void* buffer, size_t count) {
  // getrandom may deliver fewer bytes than asked for large requests or when
  // a signal arrives; keep asking until the buffer is full.
  auto* out = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    ssize_t got = getrandom(out, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Exception(std::string("SecureRandomBytes - the system random source failed: ") + std::strerror(errno));
    }
    out += got;
    count -= static_cast<size_t>(got);
  }
}
