#include "printing/network/network.h"

#include "platform/tcp.h"

namespace printing::network {
namespace {

std::string framed(std::string_view frame, std::string_view target, const std::string& error) {
    std::string text(frame);
    text += target;
    text += ": ";
    text += error;
    return text;
}

// Parses the target and connects to it, with the two error texts that both
// operations share.
core::Result<platform::TcpStream> connect_to(const std::string& target, std::chrono::milliseconds timeout) {
    const auto address = platform::parse_socket_address(target);
    if (!address) {
        return core::make_error("Direccion invalida '" + target + "': invalid socket address syntax");
    }
    auto stream = platform::TcpStream::connect(*address, timeout);
    if (!stream) return core::make_error(framed("No se pudo conectar a ", target, stream.error()));
    return std::move(stream).value();
}

}  // namespace

std::string target_text(std::string_view address, std::uint16_t port) {
    std::string target;
    target.reserve(address.size() + 6);
    target += address;
    target += ':';
    target += std::to_string(port);
    return target;
}

core::Result<void> send_network(std::string_view address, std::uint16_t port,
                                std::span<const std::uint8_t> data, Timeouts timeouts) {
    const std::string target = target_text(address, port);
    platform::TcpStream stream = ZP_TRY(connect_to(target, timeouts.connect));
    // The stream closes its socket on every return.
    if (auto set = stream.set_send_timeout(timeouts.send); !set) {
        return core::make_error("Error configurando timeout: " + set.error());
    }
    // Written whole, then the printer is given time to read it all: closing
    // while it still answers (status bytes) would reset the connection and
    // drop the tail it has not read yet.
    if (auto written = stream.write_all(data); !written) {
        return core::make_error(framed("Error enviando datos a ", target, written.error()));
    }
    if (auto finished = stream.finish({.idle = timeouts.send, .grace = timeouts.end_grace}); !finished) {
        return core::make_error(framed("Error enviando datos a ", target, finished.error()));
    }
    return core::success();
}

core::Result<void> check_network_printer(std::string_view address, std::uint16_t port,
                                         std::chrono::milliseconds connect_timeout) {
    // Connected is all that is asked: the stream closes at once, unused.
    auto stream = connect_to(target_text(address, port), connect_timeout);
    if (!stream) return std::move(stream).take_error();
    return core::success();
}

core::Result<void> send_network(std::string_view address, std::uint16_t port,
                                std::span<const std::uint8_t> data) {
    return send_network(address, port, data, {kSendConnectTimeout, kSendTimeout});
}

core::Result<void> check_network_printer(std::string_view address, std::uint16_t port) {
    return check_network_printer(address, port, kCheckConnectTimeout);
}

}  // namespace printing::network
