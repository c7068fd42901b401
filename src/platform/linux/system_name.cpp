/*
 * Joins uname's system name, release and machine with spaces, or gives plain "Linux" when uname
 * fails.
 */
#include "platform/system_name.h"

#include <sys/utsname.h>

namespace korvane {

std::string system_name() {
    utsname name{};
    if (uname(&name) != 0) return "Linux";
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

}  // namespace korvane
