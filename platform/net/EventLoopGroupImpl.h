#pragma once
// Inside the net layer only: the Asio side of EventLoopGroup.
#include "platform/net/EventLoopGroup.h"

#include <asio.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brevanto::net {

struct EventLoopGroup::Impl {
    struct Loop {
        asio::io_context context{1}; // one thread runs it: no locking inside Asio
        std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work;
        std::thread thread;
    };
    std::vector<std::unique_ptr<Loop>> loops;
    std::atomic<std::size_t> nextIndex{0};
    std::mutex shutdownMutex;
    bool isStopped = false;

    // Round robin over the loops.
    asio::io_context& next() { return loops[nextIndex.fetch_add(1) % loops.size()]->context; }
    asio::io_context& first() { return loops.front()->context; }
    bool stopped() {
        std::lock_guard lock(shutdownMutex);
        return isStopped;
    }
};

} // namespace brevanto::net
