// EDatabaseError: the data-access framework's own failure (a dataset in the
// wrong state, a field that is not found, a bad field value).
#pragma once

#include "platform/sys/exception.h"

class EDatabaseError : public Exception {
public:
  using Exception::Exception;
};
