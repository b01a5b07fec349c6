// What TcpStream does alike on every system; each system's file has the rest.

#include <utility>

#include "platform/tcp.h"

namespace platform {

TcpStream::TcpStream(TcpStream&& other) noexcept : socket_(std::exchange(other.socket_, -1)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        close();
        socket_ = std::exchange(other.socket_, -1);
    }
    return *this;
}

TcpStream::~TcpStream() {
    close();
}

}  // namespace platform
