#pragma once
// What the peer of a connected Windows socket has acknowledged, for the wait
// at the end of a TcpStream (tcp_windows.cpp only).

#include <winsock2.h>

#include "platform/tcp_stream_end.h"

namespace platform {

class TcpAcknowledgementProbe {
public:
    // Takes the connection's two addresses now, while it is connected.
    explicit TcpAcknowledgementProbe(SOCKET socket);

    // From SIO_TCP_INFO (Windows 10 1703 on), else from the connection's row
    // in the system's TCP table (every Windows, and wine, which lacks the
    // former). Our end is acknowledged once the connection is in FIN_WAIT_2
    // or TIME_WAIT; neither counts the end of the stream apart from the bytes,
    // so the answer is never EveryByte. Unknown once the connection is gone.
    Acknowledgement look() const;

private:
    SOCKET socket_;
    sockaddr_storage local_{};
    sockaddr_storage remote_{};
    bool addressed_ = false;  // both addresses were read
};

}  // namespace platform
