#pragma once

// A desktop portal of the tests' own on a private session bus: a
// dbus-daemon that owns no services, and a fake portal on its own
// connection and thread that answers the file chooser's calls as a test
// scripts it and records what it saw.

#include "scratch.h"

#include <dbus/dbus.h>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace widgettest
{
	// A dbus-daemon of the test's own, listening in a scratch folder and
	// owning no services; ended with the object.
	class PrivateBus
	{
	public:
		PrivateBus();
		~PrivateBus();
		PrivateBus(const PrivateBus&) = delete;
		PrivateBus& operator=(const PrivateBus&) = delete;

		qetest::ScratchFolder folder{ "qe-bus" };
		std::string address;
		pid_t pid = 0;
	};

	// What the fake portal does with a chooser request.
	enum class Behaviour
	{
		Respond,          // accept it, then send the scripted response
		RespondElsewhere, // the same under a request path of its own making
		Refuse,           // answer the call with an error
		Quit,             // accept it, then give up the portal's name
		Wait              // accept it and send the response only at Answer
	};

	// One chooser call as the fake portal saw it.
	struct SeenCall
	{
		std::string method;
		std::string parentWindow;
		std::string title;
		std::map<std::string, bool> flags;
		std::map<std::string, std::string> strings;
		std::string currentFolder; // the bytes, closing NUL included
		std::vector<std::pair<std::string, std::vector<std::string>>> filters;
		std::string currentFilter;
	};

	// A portal on its own connection and thread: it answers the version
	// query and the chooser calls as scripted, and records what it saw.
	class FakePortal
	{
	public:
		explicit FakePortal(const std::string& address, uint32_t version = 4);
		~FakePortal();
		FakePortal(const FakePortal&) = delete;
		FakePortal& operator=(const FakePortal&) = delete;

		// The script, set before the call.
		Behaviour behaviour = Behaviour::Respond;
		uint32_t responseCode = 0;
		std::vector<std::string> uris;
		std::chrono::milliseconds delay{ 0 };
		// Which interfaces' version it knows: none makes it a portal without
		// a file chooser.
		bool hasFileChooser = true;

		// Sends the response to a request that waits (Behaviour::Wait), now
		// or as soon as one comes in.
		void Answer() { answerNow = true; }
		// How many responses it sent so far.
		int ResponsesSent() const { return responsesSent; }

		std::vector<SeenCall> Calls();
		std::vector<std::string> ClosedRequests();

	private:
		void Serve();
		void Handle(DBusMessage* message);
		void SendResponse();
		void Reply(DBusMessage* message);

		DBusConnection* bus = nullptr;
		uint32_t version;
		std::thread thread;
		std::atomic<bool> stop{ false };
		std::atomic<bool> answerNow{ false };
		std::atomic<int> responsesSent{ 0 };
		std::mutex mutex;
		std::vector<SeenCall> calls;
		std::vector<std::string> closed;
		std::string pendingHandle;
		std::string pendingSender;
		std::chrono::steady_clock::time_point pendingTime;
	};
}
