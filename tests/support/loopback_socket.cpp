#include "tests/support/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/panic.h"

namespace zp_test {

LoopbackSocket listen_on_loopback(std::optional<int> receive_buffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = fd >= 0 &&
                    (!receive_buffer || ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &*receive_buffer,
                                                     sizeof *receive_buffer) == 0) &&
                    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 1) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (!ok) {
        if (fd >= 0) ::close(fd);
        core::panic("cannot listen on 127.0.0.1");
    }
    return {fd, ntohs(address.sin_port)};
}

}  // namespace zp_test
