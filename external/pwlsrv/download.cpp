// Downloads and installs, each on a thread of the engine.
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>

#include "external/pwlsrv/core/decisions.h"
#include "external/pwlsrv/crypto.h"
#include "external/pwlsrv/download_job.h"
#include "external/pwlsrv/engine.h"
#include "external/pwlsrv/engine_log.h"
#include "kmevents.h"  // made by windmc
#include "win32/event_reporter.h"
#include "win32/handle.h"
#include "win32/strings.h"

namespace pwl {

namespace {

// The event the caller waits on: its own handle through done, the engine's in
// job.done. Both are closed by their owners.
bool MakeDoneEvent(DownloadJob& job, HANDLE* done) {
    // A manual-reset event stays signalled once it is set, so every waiter sees the end, and
    // Running can poll it with a zero timeout.
    job.done.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!job.done) return false;
    if (!done) return true;
    // If the duplicate fails, the caller gets false. The engine's copy in job.done is released
    // with the job.
    return ::DuplicateHandle(::GetCurrentProcess(), job.done.get(), ::GetCurrentProcess(), done, 0, FALSE,
                             DUPLICATE_SAME_ACCESS) != FALSE;
}

// A match needs the file to hash within the manifest's size and then to equal it in both byte
// count and SHA-256. A longer file fails inside HashFile.
bool SameFile(HANDLE file, const Distribution& d) {
    Sha256Digest digest{};
    std::uint64_t size = 0;
    return HashFile(file, d.size, digest, size) && size == d.size && digest == d.sha256;
}

// Takes one download to a verified final file, either by finding a complete file already there or
// by fetching into a fresh .part file and moving it into place. Progress goes to the caller's
// callback. Run stores the status derived from Fetch's outcome before the last report, so the
// callback sees the final status.
class Transfer {
public:
    Transfer(Engine& engine, PWLDownload& download, const PWLDistributionData& data, DownloadJob& job,
             PWLDownloadCallback callback, void* context, unsigned long interval)
        : engine_(engine), download_(download), data_(data), d_(data.distribution), job_(job),
          callback_(callback), context_(context), interval_(interval ? interval : 500) {}

    void Run() {
        const unsigned long kind = Fetch();
        // Finished maps to downloaded and Stopped to stopped. Every other outcome is stored as
        // failed.
        const unsigned long status = kind == PWLDownload::Finished ? kStatusDownloaded
                                     : kind == PWLDownload::Stopped ? kStatusStopped
                                                                    : kStatusFailed;
        engine_.SetStatus(download_, status);
        Report(kind);
    }

private:
    unsigned long Fetch() {
        const std::string final = download_.localFile.c_str();
        {
            // A complete file from an earlier run is not fetched again.
            win::Handle existing(::CreateFileA(final.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
            // done_ is set to the full size so the final report shows the file as complete.
            if (existing && SameFile(existing.get(), d_)) {
                done_ = d_.size;
                return PWLDownload::Finished;
            }
        }
        std::string partial;
        unsigned long kind;
        {
            // CreateFreshPart also writes the chosen name into partial, which the delete and move
            // below use.
            win::Handle file = CreateFreshPart(final, partial);
            if (!file) {
                Log(1, "%s: no new file could be made beside %s (%lu)", d_.name.c_str(), final.c_str(),
                    ::GetLastError());
                result_ = PWL_FILE_ERROR;
                return PWLDownload::Failed;
            }
            // The block closes the part file before it is deleted or moved. The file was opened
            // without sharing, so an open handle would stand in the way of both.
            kind = FetchInto(file.get());
        }
        if (kind != PWLDownload::Finished) {
            ::DeleteFileA(partial.c_str());
            return kind;
        }
        // MOVEFILE_REPLACE_EXISTING lets the verified file take the place of a final file that did
        // not match the manifest.
        if (!::MoveFileExA(partial.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            Log(1, "%s: cannot move the download into place (%lu)", d_.name.c_str(), ::GetLastError());
            ::DeleteFileA(partial.c_str());
            result_ = PWL_FILE_ERROR;
            return PWLDownload::Failed;
        }
        return PWLDownload::Finished;
    }

    // A file of our own under a name nobody had: a file or link planted under
    // that name is neither written through nor reused; another name is tried.
    static win::Handle CreateFreshPart(const std::string& final, std::string& partial) {
        // The counter is shared by every transfer in the process, so two attempts in the same tick
        // still get different names.
        static std::atomic<unsigned long> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            // The first attempt is plain "<final>.part". Later attempts insert the process id and
            // the tick count plus the counter, both in hex, such as "<final>.1a4-5f3e2.part".
            partial = final;
            if (attempt) {
                char unique[32];
                std::snprintf(unique, sizeof unique, ".%lx-%lx", ::GetCurrentProcessId(),
                              static_cast<unsigned long>(::GetTickCount() + ++counter));
                partial += unique;
            }
            partial += ".part";
            // CREATE_NEW fails when anything already exists under the name.
            // FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point itself rather than its target.
            win::Handle file(::CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (file) return file;
            const DWORD error = ::GetLastError();
            // Only a name collision tries another name, up to 100 attempts. Any other error gives
            // up at once with an empty handle.
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
        }
        return win::Handle();
    }

    unsigned long FetchInto(HANDLE file) {
        // The hash is set up before any network work, so a missing provider fails without a
        // connection.
        BackgroundSha256 hash;
        if (!hash.ok()) {
            result_ = PWL_FILE_ERROR;
            return PWLDownload::Failed;
        }
        OVHTTP http;
        engine_.Configure(http);
        if (http.SetURL(data_.url.c_str()) != 0) {
            result_ = PWL_BAD_ARGUMENT;
            return PWLDownload::Failed;
        }
        // A first report at zero bytes lets the caller stop before any data arrives.
        if (Report(PWLDownload::Progress)) return PWLDownload::Stopped;
        for (;;) {
            if (job_.stop) return PWLDownload::Stopped;
            // Each read goes straight into a hash slot, so the same bytes are written to the file
            // and hashed without a copy.
            char* const piece = hash.Piece();
            if (!piece) {
                result_ = PWL_FILE_ERROR;
                return PWLDownload::Failed;
            }
            int count = 0;
            // Success with a count of zero or less marks the end of the body.
            const int rc = http.DoGetIntoBuffer(piece, static_cast<int>(BackgroundSha256::kPieceSize), &count);
            if (rc != OVHTTP_SUCCESS) {
                Log(1, "%s: OVHTTP error %d after %llu bytes", d_.name.c_str(), rc,
                    static_cast<unsigned long long>(done_));
                // A missing URL or a server error counts as the server's answer. Every other error
                // counts as the server being unreachable.
                result_ = rc == OVHTTP_ServerUrlNotFound || rc == OVHTTP_ServerError ? PWL_SERVER_ANSWER
                                                                                      : PWL_SERVER_UNREACHABLE;
                return PWLDownload::Failed;
            }
            if (count <= 0) break;
            done_ += static_cast<std::uint64_t>(count);
            // A server that sends more than the manifest says is not believed.
            if (done_ > d_.size) {
                Log(1, "%s: the server sent more than %llu bytes", d_.name.c_str(),
                    static_cast<unsigned long long>(d_.size));
                result_ = PWL_VERIFY_FAILED;
                return PWLDownload::Failed;
            }
            // Handed on before it is written: both only read the piece, and
            // the hashing starts sooner.
            DWORD written = 0;
            // Once Hand returns, the worker may be hashing the piece while WriteFile reads it.
            // Piece will not give out this slot again until it has been hashed.
            if (!hash.Hand(static_cast<std::size_t>(count)) ||
                !::WriteFile(file, piece, static_cast<DWORD>(count), &written, nullptr) ||
                written != static_cast<DWORD>(count)) {
                result_ = PWL_FILE_ERROR;
                return PWLDownload::Failed;
            }
            // The GetTickCount difference is unsigned, so the interval test still holds when the
            // tick count wraps.
            if (::GetTickCount() - lastReport_ >= interval_ && Report(PWLDownload::Progress))
                return PWLDownload::Stopped;
        }
        // Drain joins the worker, so Finish below finds nothing left to wait for.
        if (!hash.Drain()) {
            result_ = PWL_FILE_ERROR;
            return PWLDownload::Failed;
        }
        Sha256Digest digest{};
        // The size is compared before the digest, so a short body fails without the digest being
        // taken.
        if (done_ != d_.size || !hash.Finish(digest) || digest != d_.sha256) {
            Log(1, "%s: %llu bytes that do not match the manifest's size and SHA-256; deleted", d_.name.c_str(),
                static_cast<unsigned long long>(done_));
            result_ = PWL_VERIFY_FAILED;
            return PWLDownload::Failed;
        }
        return PWLDownload::Finished;
    }

    // True when the caller asks to stop.
    bool Report(unsigned long kind) {
        // The time is recorded even without a callback, so the interval test restarts from here.
        lastReport_ = ::GetTickCount();
        if (!callback_) return false;
        const DWORD elapsed = lastReport_ - start_;
        // The rate is given in bytes per second once a full second has passed. For example,
        // 3,000,000 bytes after 1500 ms gives 2,000,000.
        const unsigned long rate = elapsed >= 1000 ? static_cast<unsigned long>(done_ * 1000 / elapsed)
                                                   : PWLDownload::UnknownTransferRate;
        // Sizes are narrowed to unsigned long for the callback. A nonzero return asks the transfer
        // to stop.
        return callback_(d_.name.c_str(), download_.status, result_, kind, rate, static_cast<unsigned long>(d_.size),
                         static_cast<unsigned long>(done_), elapsed, context_) != 0;
    }

    Engine& engine_;
    PWLDownload& download_;
    const PWLDistributionData& data_;
    const Distribution& d_;
    DownloadJob& job_;
    PWLDownloadCallback callback_;
    void* context_;
    DWORD interval_;
    // Set when the Transfer is constructed. Elapsed time and rate in every report count from here.
    DWORD start_ = ::GetTickCount();
    DWORD lastReport_ = 0;
    std::uint64_t done_ = 0;
    unsigned long result_ = PWL_OK;
};

}  // namespace

}  // namespace pwl

using pwl::DownloadJob;

PWLDownload::~PWLDownload() = default;

unsigned long PWLDownload::StartDownload(PWLDownloadCallback callback, void* context, unsigned long intervalMs,
                                         bool asynchronous, HANDLE* done) {
    // *done is cleared first, so on every early return the caller holds no handle.
    if (done) *done = nullptr;
    if (!engine_ || !engine_->initialized()) return PWL_NOT_INITIALIZED;
    // Only a job that is still running is refused. A finished job is replaced.
    if (job_ && job_->Running()) return PWL_BUSY;
    try {
        // Destroying the old job calls Stop, which joins its thread before a new job takes its
        // place.
        job_.reset();
        auto job = std::make_unique<DownloadJob>();
        if (!pwl::MakeDoneEvent(*job, done)) return PWL_FAILED;
        engine_->SetStatus(*this, pwl::kStatusDownloading);
        // The lambda holds its own reference to the distribution data for as long as the transfer
        // runs.
        std::shared_ptr<const PWLDistributionData> data = distribution->data_;
        DownloadJob* raw = job.get();
        // Any exception in the transfer sets the status to failed, and done is signalled in every
        // case so a waiter always returns.
        auto body = [this, data, raw, callback, context, intervalMs]() {
            try {
                pwl::Transfer(*engine_, *this, *data, *raw, callback, context, intervalMs).Run();
            } catch (...) {
                engine_->SetStatus(*this, pwl::kStatusFailed);
            }
            ::SetEvent(raw->done.get());
        };
        // The job is stored before the body runs, so Running reports it while the transfer is in
        // progress.
        job_ = std::move(job);
        if (!asynchronous) {
            body();
            // In synchronous mode the result comes from the status that Run stored.
            return status == pwl::kStatusDownloaded ? PWL_OK : PWL_FAILED;
        }
        // If the thread cannot start, the failed status and the signalled event are set here
        // instead.
        if (!job_->thread.start(body)) {
            engine_->SetStatus(*this, pwl::kStatusFailed);
            ::SetEvent(job_->done.get());
            return PWL_FAILED;
        }
        return PWL_OK;
    } catch (...) {
        return PWL_FAILED;
    }
}

namespace {

// An install's outcome in the system's event log, where administrators
// collect them: the update and its version, and why it was not installed.
void ReportInstallOutcome(const PWLDistribution& d, const char* refusal) {
    if (!refusal)
        win::ReportToEventLog(KM_EVENT_UPDATE_INSTALLED, {win::ToWide(d.name.c_str()), win::ToWide(d.version.c_str())});
    else
        win::ReportToEventLog(KM_EVENT_UPDATE_REFUSED,
                              {win::ToWide(d.name.c_str()), win::ToWide(d.version.c_str()), win::ToWide(refusal)});
}

}  // namespace

unsigned long PWLDownload::InstallDownload(bool asynchronous, HANDLE* done) {
    if (done) *done = nullptr;
    if (!engine_ || !engine_->initialized()) return PWL_NOT_INITIALIZED;
    if (job_ && job_->Running()) return PWL_BUSY;
    // Only a download already marked downloaded can be installed.
    if (status != pwl::kStatusDownloaded) return PWL_BAD_STATE;
    try {
        // Passing true also drops the download when its product is no longer installed.
        if (!engine_->KeepIfStillOffered(*this, true)) {
            ReportInstallOutcome(*distribution, PWLResultText(PWL_NOT_OFFERED));
            return PWL_NOT_OFFERED;
        }
        const pwl::Distribution& d = distribution->data_->distribution;
        // Held open without write or delete sharing from the check until the
        // installer has ended, so what runs is what was verified.
        win::Handle file(::CreateFileA(localFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        // The file is hashed again through the handle that stays open for the installer, so any
        // change since the download is caught here.
        if (!file || !pwl::SameFile(file.get(), d)) {
            pwl::Log(1, "%s: %s does not match the manifest any more; deleted", d.name.c_str(), localFile.c_str());
            // The handle is closed first because it was opened without delete sharing.
            file.reset();
            ::DeleteFileA(localFile.c_str());
            engine_->SetStatus(*this, pwl::kStatusFailed);
            ReportInstallOutcome(*distribution, PWLResultText(PWL_VERIFY_FAILED));
            return PWL_VERIFY_FAILED;
        }
        char system[MAX_PATH] = {};
        const UINT systemLength = ::GetSystemDirectoryA(system, MAX_PATH);
        // A return of 0 is an error, and a return of MAX_PATH or more means the path would not fit
        // the buffer.
        if (!systemLength || systemLength >= MAX_PATH) return PWL_FAILED;
        // Destroying the old job joins its thread before a new done event is made.
        job_.reset();
        auto job = std::make_unique<DownloadJob>();
        if (!pwl::MakeDoneEvent(*job, done)) return PWL_FAILED;
        const std::string log = engine_->LogFolder() + "\\" + d.name + ".log";
        const pwl::InstallerCommand command =
            pwl::MakeInstallerCommand(localFile.c_str(), d.arguments, log, system);
        engine_->SetStatus(*this, pwl::kStatusInstalling);
        SHELLEXECUTEINFOA info = {};
        info.cbSize = sizeof info;
        // SEE_MASK_NOCLOSEPROCESS returns the process handle to wait on. SEE_MASK_FLAG_NO_UI keeps
        // error dialogs from appearing.
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = "open";
        info.lpFile = command.program.c_str();
        info.lpParameters = command.parameters.empty() ? nullptr : command.parameters.c_str();
        info.nShow = SW_SHOWNORMAL;
        // Without a process handle there is nothing to wait on, so that case is also treated as
        // the installer not starting.
        if (!::ShellExecuteExA(&info) || !info.hProcess) {
            pwl::Log(1, "%s: the installer did not start (%lu)", d.name.c_str(), ::GetLastError());
            engine_->SetStatus(*this, pwl::kStatusInstallFailed);
            ReportInstallOutcome(*distribution, "the installer did not start");
            // The duplicate made for the caller is closed here, because no body will ever signal
            // it.
            if (done && *done) {
                ::CloseHandle(*done);
                *done = nullptr;
            }
            return PWL_FAILED;
        }
        pwl::Log(2, "%s: started %s %s", d.name.c_str(), command.program.c_str(), command.parameters.c_str());
        // The process and file handles are shared pointers so every copy of the lambda uses the
        // same handle, and each is closed with its last copy.
        auto process = std::make_shared<win::Handle>(info.hProcess);
        auto held = std::make_shared<win::Handle>(std::move(file));
        DownloadJob* raw = job.get();
        auto body = [this, raw, process, held]() {
            // The wait ends when the installer exits or when the job is stopped through stopEvent.
            HANDLE waits[2] = {process->get(), raw->stopEvent.get()};
            // A stopping engine leaves the installer running; its status stays
            // "installing" and reads as failed in the next run.
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
                // exitCode stays 1 if GetExitCodeProcess fails.
                DWORD exitCode = 1;
                ::GetExitCodeProcess(process->get(), &exitCode);
                pwl::Log(2, "%s: installer ended with %lu", distribution->name.c_str(), exitCode);
                // The verified file stays locked until this point, when the installer has ended.
                held->reset();
                const unsigned long after = pwl::StatusAfterInstall(exitCode);
                engine_->SetStatus(*this, after);
                char reason[64];
                std::snprintf(reason, sizeof reason, "the installer ended with exit code %lu", exitCode);
                // A reason is given only when the resulting status is install-failed. Any other
                // status reports the install as done.
                ReportInstallOutcome(*distribution, after == pwl::kStatusInstallFailed ? reason : nullptr);
            }
            ::SetEvent(raw->done.get());
        };
        job_ = std::move(job);
        if (!asynchronous) {
            // In synchronous mode this call blocks until the installer exits or the job is
            // stopped.
            body();
            return PWL_OK;
        }
        if (!job_->thread.start(body)) {
            body();  // waits here rather than leave the installer unwatched
        }
        return PWL_OK;
    } catch (...) {
        return PWL_FAILED;
    }
}

unsigned long PWLDownload::SetDownloadStatus(unsigned long value) {
    if (!engine_) return PWL_NOT_INITIALIZED;
    // The status cannot be changed while a download or install job is running.
    if (job_ && job_->Running()) return PWL_BUSY;
    engine_->SetStatus(*this, value);
    return PWL_OK;
}
