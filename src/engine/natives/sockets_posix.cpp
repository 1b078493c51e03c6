// The links' sockets on POSIX: non-blocking through fcntl, datagrams through
// sendto, names through getaddrinfo (which may run on any thread).

#include "natives/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

SocketHandle OpenSocket(SocketKind kind)
{
	int handle = ::socket(AF_INET, kind == SocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM, 0);
	if (handle < 0)
		return InvalidSocket;
	// The current flags are read first so that O_NONBLOCK is added to them instead of replacing
	// them.
	int flags = ::fcntl(handle, F_GETFL, 0);
	if (flags != -1)
		::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
	::fcntl(handle, F_SETFD, FD_CLOEXEC);
	return handle;
}

void CloseSocket(SocketHandle socket)
{
	// Compared with -1 and not tested for zero, because 0 is a valid descriptor.
	if (socket != InvalidSocket)
		::close(socket);
}

// The two results are written only when true is returned; on failure the caller's variables keep
// their values.
bool BindSocket(SocketHandle socket, uint16_t port, uint32_t& localAddress, uint16_t& localPort)
{
	sockaddr_in address;
	std::memset(&address, 0, sizeof(address));
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_ANY);
	// No htons here: the port already arrives in network order.
	address.sin_port = port;
	if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
		return false;

	sockaddr_in bound;
	std::memset(&bound, 0, sizeof(bound));
	// getsockname reads this as the room available and overwrites it with the length used.
	socklen_t length = sizeof(bound);
	if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || bound.sin_family != AF_INET)
		return false;
	localAddress = bound.sin_addr.s_addr;
	localPort = bound.sin_port;
	return true;
}

// Success is any result but -1, so an empty datagram, which returns 0, counts as sent.
bool SendDatagram(SocketHandle socket, uint32_t address, uint16_t port, const void* data, size_t size)
{
	sockaddr_in target;
	std::memset(&target, 0, sizeof(target));
	target.sin_family = AF_INET;
	target.sin_addr.s_addr = address;
	target.sin_port = port;
	// A datagram socket raises no broken-pipe signal, but the flag keeps it
	// that way whatever the socket is.
	return ::sendto(socket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != -1;
}

uint32_t ParseIpv4Address(const std::string& text)
{
	// inet_addr's failure value has the same bits as NoIpv4Address, so it needs no translation.
	return ::inet_addr(text.c_str());
}

uint32_t LookUpIpv4Address(const std::string& host)
{
	addrinfo hints;
	std::memset(&hints, 0, sizeof(hints));
	// Limits the answer to IPv4, the only family the links' sockets use.
	hints.ai_family = AF_INET;
	addrinfo* found = nullptr;
	if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
		return NoIpv4Address;
	uint32_t address = NoIpv4Address;
	for (addrinfo* entry = found; entry; entry = entry->ai_next)
	{
		if (entry->ai_family == AF_INET && entry->ai_addr && entry->ai_addrlen >= sizeof(sockaddr_in))
		{
			// Copied out by value, because freeaddrinfo below releases the entry.
			address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
			break;
		}
	}
	::freeaddrinfo(found);
	return address;
}

uint16_t HostToNetworkPort(uint16_t port)
{
	// On a little-endian machine 7777 (0x1E61) becomes 0x611E; on a big-endian one it is
	// unchanged.
	return htons(port);
}

uint16_t NetworkToHostPort(uint16_t port)
{
	return ntohs(port);
}

uint32_t NetworkToHostAddress(uint32_t address)
{
	return ntohl(address);
}
