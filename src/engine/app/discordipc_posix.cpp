/*
 * Exchanges length-prefixed frames with a Discord client over a local stream socket. Open takes
 * the first socket that accepts, WriteFrame sends one frame, and Poll reads what has arrived and
 * handles the complete frames. A false from WriteFrame or Poll closes nothing: the caller must
 * call Close. Poll hands over its findings in CloseReason and ErrorPayloads, which Close leaves
 * filled, so the caller reads and clears them.
 */
#include "app/discordpresence.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The Discord client's socket on a Unix system: "discord-ipc-<n>" in the
// user's runtime folder.

namespace
{
	constexpr uint32_t OpClose = 2;
	constexpr uint32_t OpPing = 3;
	constexpr uint32_t OpPong = 4;
	constexpr uint32_t OpFrame = 1;
	// A longer frame is no client's: the buffer would grow without bound.
	constexpr uint32_t MaxPayload = 1024 * 1024;

	// Puts the bytes together lowest first, whatever the machine's own order: 2C 01 00 00 gives
	// 300. The caller must make sure that four bytes follow the offset.
	uint32_t ReadU32(const std::string& buffer, size_t offset)
	{
		uint32_t value = 0;
		for (int i = 3; i >= 0; i--)
			value = (value << 8) | static_cast<unsigned char>(buffer[offset + size_t(i)]);
		return value;
	}

	int ConnectTo(const std::string& path)
	{
		sockaddr_un address = {};
		// The terminating zero is copied too, so a path exactly as long as sun_path does not fit.
		if (path.size() >= sizeof(address.sun_path))
			return -1;
		address.sun_family = AF_UNIX;
		std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (fd < 0)
			return -1;
		if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
		{
			close(fd);
			return -1;
		}
		return fd;
	}
}

DiscordIpcConnection::~DiscordIpcConnection()
{
	Close();
}

bool DiscordIpcConnection::Open()
{
	// Also drops half-received bytes, so that a new connection starts reading at a frame boundary.
	Close();
	std::vector<std::string> folders;
	if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
	{
		folders.push_back(runtime);
	}
	else
	{
		if (const char* temp = std::getenv("TMPDIR"))
			folders.push_back(temp);
		folders.push_back("/tmp");
	}
	for (const std::string& folder : folders)
	{
		for (int i = 0; i < 10; i++)
		{
			Socket = ConnectTo(folder + "/discord-ipc-" + std::to_string(i));
			if (Socket >= 0)
				return true;
		}
	}
	return false;
}

void DiscordIpcConnection::Close()
{
	if (Socket >= 0)
		close(Socket);
	Socket = -1;
	ReadBuffer.clear();
}

bool DiscordIpcConnection::WriteFrame(uint32_t opcode, const std::string& payload)
{
	if (Socket < 0)
		return false;
	std::string frame(8, '\0');
	const uint32_t length = uint32_t(payload.size());
	for (int i = 0; i < 4; i++)
	{
		frame[size_t(i)] = char(opcode >> (8 * i));
		frame[size_t(4 + i)] = char(length >> (8 * i));
	}
	frame += payload;
	size_t written = 0;
	// A stream socket may take only part of the frame. MSG_NOSIGNAL makes a vanished peer an error
	// result instead of a SIGPIPE, which by default ends the process.
	while (written < frame.size())
	{
		ssize_t result = send(Socket, frame.data() + written, frame.size() - written, MSG_NOSIGNAL);
		if (result < 0 && errno == EINTR)
			continue;
		if (result <= 0)
			return false;
		written += size_t(result);
	}
	return true;
}

bool DiscordIpcConnection::Poll()
{
	if (Socket < 0)
		return false;
	char chunk[4096];
	while (true)
	{
		int waiting = 0;
		if (ioctl(Socket, FIONREAD, &waiting) != 0)
			return false;
		if (waiting <= 0)
		{
			// A peer that closed its end leaves nothing waiting: a read that
			// would not block tells.
			ssize_t probe = recv(Socket, chunk, 1, MSG_PEEK | MSG_DONTWAIT);
			if (probe == 0)
				return false;
			if (probe < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
				return false;
			if (probe <= 0)
				break;
			waiting = 1;
		}
		ssize_t got = recv(Socket, chunk, std::min<size_t>(size_t(waiting), sizeof(chunk)), MSG_DONTWAIT);
		if (got < 0)
		{
			if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
				break;
			return false;
		}
		if (got == 0)
			break;
		ReadBuffer.append(chunk, size_t(got));
	}

	// Handles a frame only once it is whole. With a length of 20 the frame needs 28 bytes; if 15
	// are here they stay in ReadBuffer for the next Poll.
	while (ReadBuffer.size() >= 8)
	{
		const uint32_t opcode = ReadU32(ReadBuffer, 0);
		const uint32_t length = ReadU32(ReadBuffer, 4);
		if (length > MaxPayload)
			return false;
		if (ReadBuffer.size() < 8 + size_t(length))
			return true;
		std::string payload = ReadBuffer.substr(8, length);
		ReadBuffer.erase(0, 8 + size_t(length));
		if (opcode == OpClose)
		{
			CloseReason = payload;
			return false;
		}
		if (opcode == OpPing)
		{
			if (!WriteFrame(OpPong, payload))
				return false;
		}
		else if (opcode == OpFrame)
		{
			if (payload.find("\"evt\":\"ERROR\"") != std::string::npos)
				ErrorPayloads.push_back(payload);
		}
	}
	return true;
}
