// Another user's end of the instance socket, run under that user's id by the
// instance channel's test (plain POSIX, so that it needs nothing of the
// build tree but itself).
//
//   foreign-peer probe          does nothing: whether this user may run it at all
//   foreign-peer connect PATH   sends a well-formed message, prints the answer or "closed"
//   foreign-peer listen PATH    prints "ready", takes one connection and prints
//                               how many bytes it sent before it closed
//
// Each waits at most ten seconds for its peer.

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

sockaddr_un addressOf(const char* path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    return address;
}

bool readable(int descriptor)
{
    pollfd entry{descriptor, POLLIN, 0};
    return ::poll(&entry, 1, 10'000) == 1;
}

// Everything the peer sends until it closes.
std::string readAll(int descriptor)
{
    std::string received;
    char buffer[256];
    while (readable(descriptor)) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count <= 0)
            break;
        received.append(buffer, size_t(count));
    }
    return received;
}

int connectTo(const char* path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 2;
    }
    const char message[] = "{\"files\":[\"/tmp/from-another-user.flac\"]}\n";
    if (::write(descriptor, message, sizeof message - 1) < 0) {
        std::puts("closed");
        return 0;
    }
    const std::string answer = readAll(descriptor);
    std::puts(answer.empty() ? "closed" : answer.c_str());
    return 0;
}

int listenOn(const char* path)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    ::unlink(path);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(path, 0777) != 0 || ::listen(listener, 4) != 0) {
        std::perror("listen");
        return 2;
    }
    std::puts("ready");
    std::fflush(stdout);
    if (!readable(listener))
        return 3;
    const int connection = ::accept(listener, nullptr, nullptr);
    std::printf("%zu\n", readAll(connection).size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "probe")
        return 0;
    if (argc != 3)
        return 2;
    if (mode == "connect")
        return connectTo(argv[2]);
    if (mode == "listen")
        return listenOn(argv[2]);
    return 2;
}
