#include "tests/support/loopback_socket.h"

#include "core/panic.h"
#include "tests/support/test_socket.h"

namespace zp_test {

LoopbackSocket listen_on_loopback(std::optional<int> receive_buffer) {
    ListenOptions options;
    options.backlog = 1;
    options.receive_buffer = receive_buffer;
    auto socket = listen_on_loopback_address(LoopbackFamily::Ipv4, options);
    if (!socket) core::panic("cannot listen on 127.0.0.1: " + socket.error());
    auto port = local_port(socket->get(), LoopbackFamily::Ipv4);
    if (!port) core::panic("cannot listen on 127.0.0.1: " + port.error());
    // A SOCKET's value fits the int of the interface: Windows keeps handle
    // values within 32 bits so that they can be shared with 32-bit processes.
    return {static_cast<int>(socket->release()), *port};
}

}  // namespace zp_test
