// The link's anchor peer: a bare blocking echo on a local stream socket. It
// sends back every frame (bytes up to and with the 0x00 that ends it) as soon
// as the frame is complete; one client, then it ends.
//
// bench_echo_peer SOCKET_PATH

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_echo_peer SOCKET_PATH\n");
        return 2;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof addr.sun_path)
        return 2;
    std::strcpy(addr.sun_path, argv[1]);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0) {
        std::perror("bench_echo_peer");
        return 1;
    }
    const int peer = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ::unlink(argv[1]);
    if (peer < 0)
        return 1;
    std::string pending;
    char buf[4096];
    for (ssize_t n; (n = ::read(peer, buf, sizeof buf)) > 0;) {
        pending.append(buf, static_cast<std::size_t>(n));
        const auto end = pending.rfind('\0');
        if (end == std::string::npos)
            continue;
        const std::string frames = pending.substr(0, end + 1);
        pending.erase(0, end + 1);
        if (::write(peer, frames.data(), frames.size()) != static_cast<ssize_t>(frames.size()))
            return 1;
    }
    ::close(peer);
    return 0;
}
