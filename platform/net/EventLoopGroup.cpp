/*
 * Runs a fixed set of Asio contexts, each on a thread of its own, from construction until
 * shutdown. The constructor builds every loop before it starts a thread, and a work guard keeps an
 * idle run() from returning. Shutdown, called directly or by the destructor, first stops all
 * contexts and then joins their threads.
 */
#include "platform/net/EventLoopGroupImpl.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/text/Numbers.h"

#include <unistd.h>

namespace brevanto::net {

std::size_t EventLoopGroup::onlineProcessorCount() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

EventLoopGroup::EventLoopGroup(std::size_t threads) : impl_(std::make_unique<Impl>()) {
    if (threads == 0) threads = 1;
    for (std::size_t i = 0; i < threads; ++i) {
        auto loop = std::make_unique<Impl::Loop>();
        loop->work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
            loop->context.get_executor());
        impl_->loops.push_back(std::move(loop));
    }
    for (std::size_t i = 0; i < threads; ++i) {
        Impl::Loop* loop = impl_->loops[i].get();
        loop->thread = std::thread([loop, i] {
            dispatch::setCurrentThreadName("net.loop." + numbers::toString(static_cast<std::uint64_t>(i)));
            // A handler that throws must not take the whole loop (and every
            // connection on it) down; the connection it belonged to is lost.
            while (true) {
                try {
                    // Returns normally once stop() was called; after a throw the loop enters it
                    // again and goes on with the next handler.
                    loop->context.run();
                    return;
                } catch (...) {
                }
            }
        });
    }
}

EventLoopGroup::~EventLoopGroup() { shutdownGracefully(); }

std::size_t EventLoopGroup::size() const { return impl_->loops.size(); }

void EventLoopGroup::shutdownGracefully() {
    // Held until the joins below are done, so Impl::stopped(), which takes the same mutex, reports
    // a shutdown only after the loop threads have ended.
    std::lock_guard lock(impl_->shutdownMutex);
    if (impl_->isStopped) return;
    impl_->isStopped = true;
    for (auto& loop : impl_->loops) {
        loop->work.reset();
        loop->context.stop();
    }
    for (auto& loop : impl_->loops)
        if (loop->thread.joinable()) loop->thread.join();
}

} // namespace brevanto::net
