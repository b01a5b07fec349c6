#pragma once
// Device addresses of spooler queues can carry a user name and password
// ("smb://user:secret@host/queue"); the printer list must not show them.

#include <string>
#include <string_view>

namespace platform {

// The device URI without the user-information part of its authority
// ("smb://host/queue"); a URI without one comes back unchanged.
std::string device_uri_without_userinfo(std::string_view uri);

}  // namespace platform
