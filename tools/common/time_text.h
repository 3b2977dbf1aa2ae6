// Times on the command line: ISO 8601 in, ISO 8601 out.
#pragma once

#include "platform/time.h"

#include <string>

namespace tools {

// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fff]]" (a blank may stand for the T), with an
// optional zone "Z" or "+HH[:MM]"/"-HH[:MM]". Without a zone the time is the phone's
// local time. Gives the UTC FILETIME; false for anything else.
bool parse_iso8601(const std::string& text, threadly::FileTime& utc);

// "YYYY-MM-DDTHH:MM:SS" of a FILETIME, without a zone.
std::string iso8601(threadly::FileTime time);

// The current time as a UTC FILETIME.
threadly::FileTime utc_now();

}  // namespace tools
