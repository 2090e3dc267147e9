// The password header of a container or of one inner file: a random data key
// enciphered under the password, the password enciphered under the answer to
// a control question, and the question itself.
#pragma once

#include <string>
#include <string_view>

#include "engine/storage/container/container_format.h"

// The 32 plain bytes of a data key.
using TDataKey = std::string;

// A header for a new random data key. Raises when the password is longer
// than 32 characters or the question longer than 100. The question and the
// recovery of the password are kept only when both question and answer are
// given.
TPasswordHeader BuildPasswordHeader(std::string_view password, std::string_view question, std::string_view answer);
// The same for an existing data key.
TPasswordHeader BuildPasswordHeader(const TDataKey& dataKey, std::string_view password, std::string_view question,
                                    std::string_view answer);

// The data key the password unlocks; false for a wrong password.
bool UnlockDataKey(const TPasswordHeader& header, std::string_view password, TDataKey& dataKey);

// The page key string of a data key: its 32 bytes and a zero byte.
std::string PageKeyOf(const TDataKey& dataKey);

// The password the control answer recovers; false for a wrong answer.
bool RecoverPassword(const TPasswordHeader& header, std::string_view answer, std::string& password);

// The control question of an enciphered header.
std::string ControlQuestion(const TPasswordHeader& header);
