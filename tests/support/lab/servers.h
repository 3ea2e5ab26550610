// The two internal modes of ganlet-lab besides the command itself.
#pragma once
#include <string>

namespace testsupport::lab {

// ganlet-lab --supervise FD: runs a lab for the Lab object at the other end
// of the stream socket FD (see protocol.h) until it says stop or goes away.
int supervisor_main(int control_fd);

// ganlet-lab --mib-server OBJECTS SETS: snmpd's pass_persist helper.
int mib_server_main(const std::string& objects, const std::string& sets);

}  // namespace testsupport::lab
