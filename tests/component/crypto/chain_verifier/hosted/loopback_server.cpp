/*
 * Serves HTTP on a loopback port from a table of ready-made responses. An acceptor thread gives
 * each connection its own thread, which reads the request, counts it, waits while the server is
 * held, and then sends the stored response or a 404. The tables and the held flag are shared with
 * the test's thread under one mutex, and one condition variable announces both new requests and a
 * release.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace test {
namespace {

/// Before any thread exists: a proxy of the machine must not get these requests.
const int kProxyBypassed = setenv("no_proxy", "127.0.0.1", true);

std::string MakeResponse(int status, const std::string& headers, const Bytes& body)
{
    // No Content-Length is added here, so closing the connection is what ends the body.
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers + "Connection: close\r\n\r\n" +
           std::string(body.begin(), body.end());
}

std::string ReadPath(int connection)
{
    std::string request;
    for (char c = 0; !request.ends_with("\r\n\r\n") && read(connection, &c, 1) == 1;)
        request += c;
    const size_t start = request.find(' ') + 1;
    // "GET /a HTTP/1.1" gives "/a". If the peer closes before sending anything, npos + 1 wraps to
    // 0 and the path is empty.
    return request.substr(start, request.find(' ', start) - start);
}

} // namespace

LoopbackServer::LoopbackServer() : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* const generic = reinterpret_cast<sockaddr*>(&address);
    // Port 0 lets the kernel pick a free port, which getsockname then writes back into the
    // address.
    if (kProxyBypassed != 0 || bind(listener_, generic, size) || listen(listener_, SOMAXCONN) ||
        getsockname(listener_, generic, &size))
    {
        throw std::runtime_error("cannot listen on the loopback interface");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

LoopbackServer::~LoopbackServer()
{
    // Held answers must be let go first, because the acceptor joins their threads before it ends.
    // The shutdown wakes the blocked accept4, and the descriptor is closed only when no thread
    // uses it.
    Release();
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
}

std::string LoopbackServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LoopbackServer::Serve(const std::string& path, const Bytes& body, const std::string& headers, int status)
{
    const std::lock_guard lock(mutex_);
    responses_[path] = MakeResponse(status, headers, body);
    return Url(path);
}

void LoopbackServer::Hold()
{
    const std::lock_guard lock(mutex_);
    held_ = true;
}

void LoopbackServer::Release()
{
    const std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
}

int LoopbackServer::Requests(const std::string& path)
{
    const std::lock_guard lock(mutex_);
    return requests_[path];
}

void LoopbackServer::WaitForRequest(const std::string& path)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return requests_[path] > 0; });
}

void LoopbackServer::Accept()
{
    std::vector<std::jthread> connections;
    for (int connection = 0; (connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        connections.emplace_back([this, connection] { Answer(connection); });
}

void LoopbackServer::Answer(int connection)
{
    const std::string path = ReadPath(connection);
    std::unique_lock lock(mutex_);
    ++requests_[path];
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    // Looked up after the wait, so a response set while the server is held is the one sent.
    const std::string response = responses_.contains(path) ? responses_[path] : MakeResponse(404, "", {});
    lock.unlock();

    send(connection, response.data(), response.size(), MSG_NOSIGNAL);
    close(connection);
}

} // namespace test
