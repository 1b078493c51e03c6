#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The IPv4 sockets of the Internet links over the platform's socket calls.
// Addresses and ports are passed in network byte order, as the links keep
// them: an address holds the first number of its dotted form in its
// lowest-addressed byte.

// A socket handle; InvalidSocket when there is none.
using SocketHandle = int;
constexpr SocketHandle InvalidSocket = -1;

// The address that no text names: what a failed parse or look-up gives.
constexpr uint32_t NoIpv4Address = 0xFFFFFFFFu;

enum class SocketKind
{
	Stream,
	Datagram
};

// A new non-blocking IPv4 socket, or InvalidSocket when the system refuses
// one (nothing is reported).
SocketHandle OpenSocket(SocketKind kind);
// Closes a valid handle; InvalidSocket is left alone.
void CloseSocket(SocketHandle socket);

// Binds the socket to the wildcard address and the port, then reads back the
// address and port it got (the system's choice for port 0). False when either
// call fails.
bool BindSocket(SocketHandle socket, uint16_t port, uint32_t& localAddress, uint16_t& localPort);

// Sends the bytes as one datagram to the address and port. False when the
// system does not take it at once (the socket never waits).
bool SendDatagram(SocketHandle socket, uint32_t address, uint16_t port, const void* data, size_t size);

// The address of a dotted IPv4 text as the C library's inet_addr reads it
// (no name look-up); NoIpv4Address when it names none.
uint32_t ParseIpv4Address(const std::string& text);

// The first IPv4 address the name service gives for the host name;
// NoIpv4Address when it gives none. It may take as long as the name service
// takes, and may run on any thread.
uint32_t LookUpIpv4Address(const std::string& host);

// Byte order of ports and addresses.
uint16_t HostToNetworkPort(uint16_t port);
uint16_t NetworkToHostPort(uint16_t port);
uint32_t NetworkToHostAddress(uint32_t address);
