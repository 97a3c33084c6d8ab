/*
 * Sends incoming links to the settings window or to the print inbox, by their scheme. Local files
 * are queued straight away on the calling thread, while downloads go through queue_ to a small set
 * of threads that are started on demand and kept until destruction. mutex_ guards the queue and
 * the counts that decide on refusing a link or starting a thread; the transfers themselves run
 * without it.
 */
#include "BrevantoPrintUtility/services/urls/URLHandler.h"

#include <QUrl>

#include <cstdio>
#include <system_error>

#include "BrevantoPrintUtility/services/urls/DirectPrintDownload.h"
#include "shared-model/Edition.h"

namespace brevanto::utility {

URLHandler::URLHandler(Environment environment, QObject* parent) : QObject(parent), env_(std::move(environment)) {
    if (env_.inbox.empty()) env_.inbox = inboxFolder();
    if (env_.downloads.empty()) env_.downloads = temporaryFolder();
    if (!env_.log) env_.log = standardOutputLine;
    // Replaces any flag the caller supplied, so that the destructor can stop the transfers under
    // way.
    env_.downloadLimits.cancelled = &cancelled_;
}

// Waiting downloads are dropped and running ones cancelled. The threads use this object's members,
// so all are joined before those go away; log and downloadFinished may still be called meanwhile.
URLHandler::~URLHandler() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    cancelled_ = true;
    waiting_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void URLHandler::runDownloads() {
    for (;;) {
        DirectPrintRequest request;
        {
            std::unique_lock lock(mutex_);
            ++idleThreads_;
            // The condition is checked before sleeping too, so a request queued before this thread
            // got here is not missed.
            waiting_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            --idleThreads_;
            if (stopping_) return;
            request = std::move(queue_.front());
            queue_.pop_front();
            // Raised under the same lock that takes the request off the queue, so it never drops
            // out of the total that the limit is checked against.
            ++running_;
        }
        finishDownload(request, env_.downloads, env_.inbox, env_.log, env_.downloadLimits);
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        // Called on the download thread, after a failure as well, and once the place is free
        // again.
        if (env_.downloadFinished) env_.downloadFinished();
    }
}

void URLHandler::routeURLs(const QStringList& urls) {
    for (const QString& url : urls) {
        const std::string scheme = urlScheme(url.toStdString());
        if (scheme == "bvprint") handleDirectPrintURL(url);
        else if (scheme == model::Edition::urlScheme) handleAppSchemeURL(url);
    }
}

void URLHandler::handleDirectPrintURL(const QString& url) {
    DirectPrintRequest request = interpretDirectPrintURL(url.toStdString());
    switch (request.kind) {
    case DirectPrintRequest::Kind::none: return;
    case DirectPrintRequest::Kind::localFile: writeInboxJob(request.job, env_.inbox, env_.log); return;
    case DirectPrintRequest::Kind::download: break;
    }
    {
        std::lock_guard lock(mutex_);
        // Those under way and those waiting, so links that threads have not
        // picked up yet count once.
        if (queue_.size() + running_ >= maxDownloads + maxWaitingDownloads) {
            env_.log("[bvprint] download refused: " + std::to_string(maxDownloads) + " downloads are under way and " +
                     std::to_string(maxWaitingDownloads) + " waiting (" + request.address + ")");
            if (env_.downloadFinished) env_.downloadFinished();
            return;
        }
        queue_.push_back(std::move(request));
        // A thread that was notified but has not woken yet still counts as idle, hence the
        // comparison with the queue's length. With one idle thread, a first link gives 1 < 1 and
        // starts none; a second right after gives 1 < 2 and starts another, if the maximum allows.
        if (idleThreads_ < queue_.size() && threads_.size() < maxDownloads)
            threads_.emplace_back([this] { runDownloads(); });
    }
    waiting_.notify_one();
}

void URLHandler::finishDownload(const DirectPrintRequest& request, const std::filesystem::path& downloadFolder,
                                const std::filesystem::path& inbox, const LineLog& log, const DownloadLimits& limits) {
    auto downloaded = downloadDocument(request.address, downloadFolder, limits);
    if (!downloaded) {
        log("[bvprint] download failed: " + downloaded.error().description);
        return;
    }
    const std::filesystem::path destination = downloadDestination(request.address, downloadFolder);
    std::error_code ec;
    // Both names are in the same folder, so this is a plain rename and no copy. The job is written
    // only afterwards, when its file is in place.
    std::filesystem::rename(*downloaded, destination, ec);
    if (ec) {
        // The job would name a file that is not there.
        const std::string why = ec.message();
        // This call overwrites ec, which is why the message was taken first.
        std::filesystem::remove(*downloaded, ec);
        log("[bvprint] download failed: couldn't move it to " + destination.string() + ": " + why);
        return;
    }
    model::InboxJob job = request.job;
    job.file = destination.string();
    job.deleteAfter = true;
    job.media.clear();
    writeInboxJob(job, inbox, log);
}

void URLHandler::handleAppSchemeURL(const QString& url) {
    const QUrl parsed(url);
    QString page = parsed.host();
    if (page.isEmpty()) {
        page = parsed.path();
        while (page.startsWith('/')) page.remove(0, 1);
        while (page.endsWith('/')) page.chop(1);
    }
    if (page.toLower() != "devices" || !env_.router) return;
    env_.router->openDevicesSettings();
}

} // namespace brevanto::utility
