#pragma once
// A group of event loops, one thread each. Every connection is tied to one
// loop for its whole life, so its handler never runs on two threads.
#include <cstddef>
#include <memory>

namespace brevanto::net {

class EventLoopGroup {
public:
    // The system's count of online processors (at least 1).
    static std::size_t onlineProcessorCount();

    explicit EventLoopGroup(std::size_t threads = onlineProcessorCount());
    ~EventLoopGroup(); // shuts down
    EventLoopGroup(const EventLoopGroup&) = delete;
    EventLoopGroup& operator=(const EventLoopGroup&) = delete;

    std::size_t size() const;

    // Stops every loop and joins its thread; work still queued is dropped.
    // Idempotent. Must not be called from one of the group's own threads.
    void shutdownGracefully();

    // For the layer's own use (listeners pick loops through it).
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace brevanto::net
