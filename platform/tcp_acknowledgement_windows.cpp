#include "platform/tcp_acknowledgement_windows.h"

// After winsock2.h; ws2tcpip.h before iphlpapi.h, which declares the IPv6
// table only when it has been included.
#include <mstcpip.h>
#include <ws2tcpip.h>
// After ws2tcpip.h:
#include <iphlpapi.h>

#include <cstring>
#include <optional>
#include <vector>

namespace platform {
namespace {

// A connection that is still there: done once our end is acknowledged.
Acknowledgement in_state(bool end_acknowledged, std::optional<std::uint64_t> outstanding) {
    if (end_acknowledged) return {Acknowledged::Everything, 0};
    return {Acknowledged::Partly, outstanding};
}

std::optional<Acknowledgement> from_tcp_info(SOCKET socket) {
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (::WSAIoctl(socket, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned, nullptr,
                   nullptr) != 0) {
        return std::nullopt;
    }
    if (info.State == TCPSTATE_CLOSED) return Acknowledgement{};  // gone
    return in_state(info.State == TCPSTATE_FIN_WAIT_2 || info.State == TCPSTATE_TIME_WAIT,
                    info.BytesInFlight);
}

// The table as GetTcpTable or GetTcp6Table gives it; empty when it fails.
// (Not their "2" forms: those name each connection's process, which wine
// finds by walking every process's descriptors, seconds on a busy machine.)
template <typename Table, typename Get>
std::vector<unsigned char> read_table(Get get) {
    std::vector<unsigned char> buffer(sizeof(Table));
    // The table may grow between the call that sizes it and the one that fills it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG size = static_cast<ULONG>(buffer.size());
        const ULONG result = get(reinterpret_cast<Table*>(buffer.data()), &size, FALSE);
        if (result == NO_ERROR) return buffer;
        if (result != ERROR_INSUFFICIENT_BUFFER) break;
        buffer.resize(size);
    }
    return {};
}

// Ports are kept in network byte order in the low 16 bits of a DWORD.
bool same_port(DWORD table_port, u_short port) {
    return static_cast<u_short>(table_port) == port;
}

// The table counts no bytes: only the state tells.
Acknowledgement of_table_state(std::optional<DWORD> state) {
    if (!state || *state == MIB_TCP_STATE_CLOSED || *state == MIB_TCP_STATE_DELETE_TCB) return {};  // gone
    return in_state(*state == MIB_TCP_STATE_FIN_WAIT2 || *state == MIB_TCP_STATE_TIME_WAIT, std::nullopt);
}

// The state in the row of the table for which ours(row) gives one.
template <typename Table, typename Get, typename Ours>
Acknowledgement from_table(Get get, Ours ours) {
    const std::vector<unsigned char> buffer = read_table<Table>(get);
    if (buffer.empty()) return {};
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        if (const std::optional<DWORD> state = ours(table->table[i])) return of_table_state(state);
    }
    return of_table_state(std::nullopt);
}

Acknowledgement from_ipv4_table(const sockaddr_in& local, const sockaddr_in& remote) {
    return from_table<MIB_TCPTABLE>(::GetTcpTable, [&](const MIB_TCPROW& row) -> std::optional<DWORD> {
        if (row.dwLocalAddr != local.sin_addr.s_addr || !same_port(row.dwLocalPort, local.sin_port) ||
            row.dwRemoteAddr != remote.sin_addr.s_addr || !same_port(row.dwRemotePort, remote.sin_port)) {
            return std::nullopt;
        }
        return row.dwState;
    });
}

Acknowledgement from_ipv6_table(const sockaddr_in6& local, const sockaddr_in6& remote) {
    return from_table<MIB_TCP6TABLE>(::GetTcp6Table, [&](const MIB_TCP6ROW& row) -> std::optional<DWORD> {
        if (std::memcmp(&row.LocalAddr, &local.sin6_addr, sizeof row.LocalAddr) != 0 ||
            !same_port(row.dwLocalPort, local.sin6_port) ||
            std::memcmp(&row.RemoteAddr, &remote.sin6_addr, sizeof row.RemoteAddr) != 0 ||
            !same_port(row.dwRemotePort, remote.sin6_port)) {
            return std::nullopt;
        }
        return static_cast<DWORD>(row.State);
    });
}

}  // namespace

TcpAcknowledgementProbe::TcpAcknowledgementProbe(SOCKET socket) : socket_(socket) {
    int local_length = sizeof local_;
    int remote_length = sizeof remote_;
    addressed_ = ::getsockname(socket, reinterpret_cast<sockaddr*>(&local_), &local_length) == 0 &&
                 ::getpeername(socket, reinterpret_cast<sockaddr*>(&remote_), &remote_length) == 0 &&
                 local_.ss_family == remote_.ss_family;
}

Acknowledgement TcpAcknowledgementProbe::look() const {
    if (const auto answer = from_tcp_info(socket_)) return *answer;
    if (!addressed_) return {};
    if (local_.ss_family == AF_INET) {
        return from_ipv4_table(reinterpret_cast<const sockaddr_in&>(local_),
                               reinterpret_cast<const sockaddr_in&>(remote_));
    }
    return from_ipv6_table(reinterpret_cast<const sockaddr_in6&>(local_),
                           reinterpret_cast<const sockaddr_in6&>(remote_));
}

}  // namespace platform
