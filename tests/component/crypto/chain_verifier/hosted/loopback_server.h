// An HTTP server on 127.0.0.1 whose answers a test writes, and can hold back.
#pragma once

#include <support/files.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace test {

class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();

    std::string Url(const std::string& path) const;
    /// Each header line ends in CR LF. Any other path gives 404. Returns the URL.
    std::string Serve(const std::string& path, const Bytes& body, const std::string& headers = "", int status = 200);

    /// Requests are counted but not answered until Release.
    void Hold();
    void Release();
    int Requests(const std::string& path);
    void WaitForRequest(const std::string& path);

private:
    void Accept();
    void Answer(int connection);

    int listener_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::map<std::string, std::string> responses_;
    std::map<std::string, int> requests_;
    std::thread acceptor_;
};

} // namespace test
